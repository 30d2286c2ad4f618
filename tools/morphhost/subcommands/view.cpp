// `morphhost view OBJECT [OBJECT2] -o page.html`: one self-contained HTML
// page that shows an object and its morphs, or a before and an after side by
// side with what differs (see page.h).
#include "tools/morphhost/io/files.h"
#include "tools/morphhost/io/paths.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/text.h"
#include "tools/morphhost/view/page.h"

namespace morphhost {

namespace {

std::string DisplayName(const std::string &path) { return IsStandardInput(path) ? "<stdin>" : path; }

} // namespace

int ShowView(const ViewOptions &options) {
    if (options.inputs.empty() || options.inputs.size() > 2)
        throw UsageError("view takes one object, or two to compare (a before and an after)");
    if (options.inputs.size() == 2 && IsStandardInput(options.inputs[0]) && IsStandardInput(options.inputs[1]))
        throw UsageError("standard input is named as more than one object");
    if (options.output.empty()) throw UsageError("view needs -o PAGE.html (- for standard output)");
    const OutputTarget target = CheckOutputTarget(options.output, "page");
    FileKeys keys;
    const FileKey targetKey = keys.ofTarget(target);
    for (const std::string &input : options.inputs) {
        const std::optional<FileKey> key = keys.ofInput(input);
        if (key && *key == targetKey && target.kind != TargetKind::StandardOutput)
            throw UsageError("page " + Quoted(options.output) + " is the object " + Quoted(input) +
                             "; name another file");
    }
    std::vector<ObjectHandle> objects;
    std::vector<PageObject> pages;
    for (const std::string &input : options.inputs) objects.push_back(LoadObject(input));
    for (std::size_t i = 0; i < objects.size(); ++i) pages.push_back({objects[i].get(), DisplayName(options.inputs[i])});
    WriteViewPage(pages, target);
    return EXIT_CLEAN;
}

} // namespace morphhost

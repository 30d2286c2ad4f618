// `morphhost view OBJECT [OBJECT2] -o page.html`: one self-contained HTML
// page that shows an object and its morphs, or a before and an after side by
// side with what differs (see page.h).
#include "tools/morphhost/files.h"
#include "tools/morphhost/subcommands.h"
#include "tools/morphhost/text.h"
#include "tools/morphhost/view/page.h"

namespace morphhost {

// Carries out the view command, from its help text to the finished page. ShowView refuses bad
// combinations of inputs and output first, so that a wrong command line costs no loading. It then
// loads the objects in the order given, pairs each with a display name and hands the pairs to the
// page writer. Refusals leave as UsageError; the one status returned is that of success.
const char kViewHelp[] =
    "morphhost view OBJECT [OBJECT2] -o PAGE.html\n"
    "\n"
    "Writes one HTML page that shows the object in a browser: no network, no\n"
    "server and no other file needed (open it from the file system in a current\n"
    "Chrome, Firefox or Safari). The page shows the object lit and framed, to\n"
    "turn with the mouse; flat or smooth shading and a wireframe; a slider per\n"
    "morph map (0 to 1, or a value typed) with its name, how many points it\n"
    "moves and its largest displacement, starting at the file's default weights\n"
    "(glTF), and a button that sets every weight to 0; and a show/hide switch per\n"
    "layer (glTF: per mesh).\n"
    "\n"
    "With two objects (a before and an after, of the same points) the page shows\n"
    "them side by side or overlaid (the before as a wireframe), each vertex\n"
    "coloured by how far it lies from the other object's at the current weights,\n"
    "with a legend, and a line on what differs, from the comparison that\n"
    "morphhost diff makes (its lines are on the page too).\n"
    "\n"
    "Polygons are split into triangles; 'MORF' maps are shown as displacements\n"
    "and 'SPOT' maps as their positions minus the base; weight, UV and other\n"
    "maps are not shown, which the page says. The objects are embedded in the\n"
    "page: a page of 64 MB or more is written with a warning that browsers may\n"
    "struggle with it.\n"
    "\n"
    "  -o, --output PAGE   the page; - is standard output. Written whole or not\n"
    "                      at all, as every output of morphhost is.\n"
    "\n"
    "morphhost run ... --view PAGE writes the page of a run's input against its\n"
    "output (morphhost help run).\n"
    "\n"
    "Exit status 0 the page was written, 3 an error (an object could not be read,\n"
    "the page could not be written).\n";

namespace {

std::string DisplayName(const std::string &path) { return IsStandardInput(path) ? "<stdin>" : path; }

} // namespace

int ShowView(const ViewOptions &options) {
    if (options.inputs.empty() || options.inputs.size() > 2)
        throw UsageError("view takes one object, or two to compare (a before and an after)");
    // Standard input can be read through only once, so a second object named as "-" would find
    // nothing left of it.
    if (options.inputs.size() == 2 && IsStandardInput(options.inputs[0]) && IsStandardInput(options.inputs[1]))
        throw UsageError("standard input is named as more than one object");
    if (options.output.empty()) throw UsageError("view needs -o PAGE.html (- for standard output)");
    const OutputTarget target = CheckOutputTarget(options.output, "page");
    // Files are compared by key and not by the text of their paths. An input without a key cannot
    // be matched and passes, and a page bound for standard output replaces no input file, so it is
    // exempt.
    FileKeys keys;
    const FileKey targetKey = keys.ofTarget(target);
    for (const std::string &input : options.inputs) {
        const std::optional<FileKey> key = keys.ofInput(input);
        if (key && *key == targetKey && target.kind != TargetKind::StandardOutput)
            throw UsageError("page '" + EscapedLine(options.output) + "' is the object '" + EscapedLine(input) +
                             "'; name another file");
    }
    // Owns the loaded objects. The entries of `pages` hold plain pointers to them, so this vector
    // has to live until the page is written.
    std::vector<ObjectHandle> objects;
    std::vector<PageObject> pages;
    for (const std::string &input : options.inputs) objects.push_back(LoadObject(input));
    for (std::size_t i = 0; i < objects.size(); ++i) pages.push_back({objects[i].get(), DisplayName(options.inputs[i])});
    WriteViewPage(ViewPageText(pages), target);
    return EXIT_CLEAN;
}

} // namespace morphhost

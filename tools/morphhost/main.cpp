// morphhost: runs the module's commands on LWO2 and binary glTF object files.
//
//   morphhost list [--module FILE]
//   morphhost info OBJECT.lwo... [--layers ...] [--select ...] [--json]
//   morphhost values OBJECT.lwo MAP [--layers ...] [--select ...] [--format csv|json]
//   morphhost diff A.lwo B.lwo [--tolerance T] [--json]
//   morphhost map add|copy|rename|delete OBJECT.lwo ... [-o FILE]
//   morphhost run COMMAND OBJECT.lwo... [options]
//   morphhost session SCRIPT [options]
//   morphhost help [TOPIC]
//   morphhost --version
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "host/exception_text.h"
#include "tools/morphhost/app.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/io/signals.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/text/text.h"

namespace {

int Main(const std::vector<std::string> &args) {
    morphhost::InstallSignalHandlers();
    try {
        return morphhost::RunApp(args);
    } catch (const std::bad_alloc &) {
        morphhost::Note("out of memory");
    } catch (const morphhost::UsageError &error) {
        morphhost::NoteError("", error);
    } catch (const std::exception &error) {
        // Never a library's own text.
        morphhost::Note(host::ExceptionText(error));
    }
    return morphhost::EXIT_UNUSABLE;
}

} // namespace

#ifdef _WIN32
// Arguments arrive as UTF-16 and are used as UTF-8 everywhere, as on Linux.
int wmain(int argc, wchar_t **argv) {
    // The same bytes on every system: no "\r\n" in place of line ends.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(morphhost::Utf8FromWide(argv[i]));
    return Main(args);
}
#else
int main(int argc, char **argv) { return Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif

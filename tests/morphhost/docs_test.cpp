// The documentation against the programs: every command line of README.md
// and docs/ runs on the examples (with the output shown after a "$ " prompt,
// and a help page shown whole), every session script there runs, every link
// and anchor resolves, the manual page names every option of the help pages,
// and the README keeps its two commands and a line for each command.
#include "fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace mhtest {
namespace {

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// --- Links ------------------------------------------------------------------

// The anchor a heading gets: lower case, spaces as hyphens, punctuation
// other than hyphens and underscores dropped (bytes of UTF-8 characters kept).
std::string Slug(const std::string &heading) {
    std::string slug;
    for (unsigned char c : heading) {
        if (c >= 0x80 || std::isalnum(c) || c == '-' || c == '_') slug += char(std::tolower(c));
        else if (c == ' ') slug += '-';
    }
    return slug;
}

// The anchors of a page's headings (outside code blocks); a repeated
// heading's anchor gets -1, -2 ... as the renderers number them.
std::set<std::string> Anchors(const std::string &text) {
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    bool code = false;
    for (const std::string &line : Lines(text)) {
        if (line.compare(std::min(line.find_first_not_of(' '), line.size()), 3, "```") == 0) code = !code;
        if (code || line.empty() || line[0] != '#') continue;
        const std::size_t start = line.find_first_not_of('#');
        if (start == std::string::npos || line[start] != ' ') continue;
        const std::string slug = Slug(line.substr(start + 1));
        const int n = seen[slug]++;
        anchors.insert(n == 0 ? slug : slug + "-" + std::to_string(n));
    }
    return anchors;
}

// The targets of a page's links, [text](target) and ![alt](target), outside
// code blocks and code spans.
std::vector<std::string> LinkTargets(const std::string &text) {
    std::vector<std::string> targets;
    bool code = false;
    for (const std::string &line : Lines(text)) {
        if (line.compare(std::min(line.find_first_not_of(' '), line.size()), 3, "```") == 0) code = !code;
        if (code) continue;
        bool span = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '`') span = !span;
            if (span || line.compare(i, 2, "](") != 0) continue;
            const std::size_t end = line.find(')', i + 2);
            if (end == std::string::npos) continue;
            targets.push_back(line.substr(i + 2, end - i - 2));
        }
    }
    return targets;
}

// What is wrong with the links of the page at `path` (relative to `root`):
// a file that is not there or lies outside the tree, an anchor that no
// heading of its page has. Web addresses are not followed.
std::vector<std::string> BrokenLinks(const fs::path &root, const std::string &path, const std::string &text) {
    std::vector<std::string> broken;
    const fs::path tree = fs::weakly_canonical(root);
    for (const std::string &target : LinkTargets(text)) {
        if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 || target.rfind("mailto:", 0) == 0)
            continue;
        const std::size_t hash = target.find('#');
        const std::string file = target.substr(0, hash), anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
        const fs::path resolved =
            fs::weakly_canonical(file.empty() ? root / fs::u8path(path) : (root / fs::u8path(path)).parent_path() / fs::u8path(file));
        const std::string relative = resolved.lexically_relative(tree).generic_u8string();
        if (relative.empty() || relative.rfind("..", 0) == 0) {
            broken.push_back(path + ": " + target + ": outside the source tree");
            continue;
        }
        if (!fs::exists(resolved)) {
            broken.push_back(path + ": " + target + ": no such file");
            continue;
        }
        if (anchor.empty()) continue;
        std::vector<uint8_t> bytes = ReadBytes(resolved.u8string());
        if (!Anchors(std::string(bytes.begin(), bytes.end())).count(anchor))
            broken.push_back(path + ": " + target + ": no heading for #" + anchor);
    }
    return broken;
}

TEST(Docs, EveryLinkAndAnchorResolves) {
    const fs::path root = fs::u8path(MORPHTOOLS_SOURCE_DIR);
    std::size_t links = 0;
    for (const DocPage &page : DocPages()) {
        links += LinkTargets(page.text).size();
        for (const std::string &problem : BrokenLinks(root, page.path, page.text)) ADD_FAILURE() << problem;
    }
    EXPECT_GE(links, 20u) << "the README and docs link to each other";
}

// The check itself, on a small tree: each kind of broken link is found, and
// working ones (a file, a folder, a heading with code and punctuation, a
// repeated heading, a link in a code span) are not.
TEST(Docs, TheLinkCheckFindsEachKindOfBrokenLink) {
    TempDir dir;
    fs::create_directories(fs::u8path(dir.file("docs/guide")));
    WriteText(dir.file("docs/guide/run.md"), "# morphhost run\n\n## The `-o` option, and more\n\n## Help\n\n## Help\n");
    const std::string page = "# Top\n\n"
                             "[ok](docs/guide/run.md) [folder](docs/guide) [anchor](docs/guide/run.md#the--o-option-and-more)\n"
                             "[repeat](docs/guide/run.md#help-1) [here](#top) `[code](missing.md)`\n"
                             "```\n[block](missing.md)\n```\n"
                             "[gone](docs/missing.md) [no heading](docs/guide/run.md#usage) [away](../elsewhere.md)\n"
                             "![picture](docs/images/none.png) [web](https://example.org/x)\n";
    WriteText(dir.file("README.md"), page);
    EXPECT_EQ(BrokenLinks(fs::u8path(dir.path()), "README.md", page),
              (std::vector<std::string>{"README.md: docs/missing.md: no such file",
                                        "README.md: docs/guide/run.md#usage: no heading for #usage",
                                        "README.md: ../elsewhere.md: outside the source tree",
                                        "README.md: docs/images/none.png: no such file"}));
}

// --- Help pages and the manual page -----------------------------------------

TEST_F(MorphhostTest, TheManualPageNamesEveryOptionOfTheHelpPages) {
    std::vector<uint8_t> bytes = ReadBytes(MORPHTOOLS_SOURCE_DIR "/tools/morphhost/morphhost.1");
    std::string manual(bytes.begin(), bytes.end());
    // As the page reads: \- is a hyphen, font changes are dropped.
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.replace(at, 2, "-");
    for (const char *font : {"\\fB", "\\fI", "\\fR", "\\fP"})
        for (std::size_t at; (at = manual.find(font)) != std::string::npos;) manual.erase(at, 3);
    for (const char *topic : {"run", "session", "info", "values", "compare", "view", "map", "select", "panel", "exit", "faults"}) {
        Result help = Run({"help", topic});
        ASSERT_EQ(help.status, 0) << topic;
        for (std::size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
            std::size_t end = at + 2;
            while (end < help.out.size() && (std::isalnum(static_cast<unsigned char>(help.out[end])) || help.out[end] == '-'))
                ++end;
            const std::string option = help.out.substr(at, end - at);
            // Options, not placeholders (--NAME) or rules (----).
            if (option.size() > 2 && std::islower(static_cast<unsigned char>(option[2]))) {
                EXPECT_NE(manual.find(option), std::string::npos) << "morphhost help " << topic << ": " << option;
            }
            at = end - 2;
        }
    }
}

// --- The README's facts -----------------------------------------------------

TEST_F(MorphhostTest, TheReadmeGivesTheTwoCommandsAndAnExampleOfEachCommand) {
    const std::string readme = ReadmeText();
    EXPECT_NE(readme.find("\nbash scripts/demo.sh"), std::string::npos);
    EXPECT_NE(readme.find("\nbash scripts/ci.sh"), std::string::npos);
    Result names = Run({"list", "--names"});
    ASSERT_EQ(names.status, 0) << names.err;
    std::vector<std::string> commands = Lines(names.out);
    ASSERT_EQ(commands.size(), 8u);
    for (std::string name : commands) {
        if (!name.empty() && name.back() == '\r') name.pop_back();
        EXPECT_NE(readme.find("\nmorphhost run " + name + " "), std::string::npos) << name;
    }
}

#ifndef _WIN32
// --- Command lines ----------------------------------------------------------

// A folder for each page holding what its lines expect: the examples, a few
// objects under objects/, and what the demo leaves in build-demo/.
class DocsTest : public MorphhostTest {
protected:
    std::string Prepare(std::size_t n) {
        const std::string folder = dir.file("page" + std::to_string(n));
        fs::create_directories(fs::u8path(folder + "/objects"));
        fs::create_directories(fs::u8path(folder + "/build-demo"));
        fs::copy(fs::u8path(MORPHTOOLS_SOURCE_DIR "/examples"), fs::u8path(folder + "/examples"));
        for (const char *name : {"a.lwo", "b.lwo", "c.lwo"})
            fs::copy_file(fs::u8path(folder + "/examples/sample.lwo"), fs::u8path(folder + "/objects/" + name));
        Result demo = Morphhost({"run", "diff", "examples/sample.lwo", "--select", "map:Tall", "--base", "on", "--src1",
                                 "Tall", "--dst1", "Stretch", "-o", "build-demo/sample-out.lwo"},
                                folder);
        EXPECT_EQ(demo.status, 0) << demo.err;
        return folder;
    }

    // Runs a command line with /bin/sh in `folder`, the programs under test
    // first on the PATH; standard error joined to the output.
    Result Shell(const std::string &line, const std::string &folder) {
        const std::string bin = fs::path(MorphhostProgram()).parent_path().string();
        WriteText(folder + "/.line.sh", line + "\n");
        const std::string command = "cd '" + folder + "' && PATH='" + bin + "':\"$PATH\" sh .line.sh 2>&1 </dev/null";
        Result result;
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe) return result;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }
};

// Each line runs as written, on a fresh copy of the examples for each page
// (the lines of one page run in order: a later one may read what an earlier
// one wrote), and ends with status 0 or 1 (a warning shown, or objects that
// differ). Shown output lines must come in the output in their order; a help
// page shown after its command must be the whole output. The GNU parallel
// recipe needs ssh logins: scripts/check_parallel_ssh.sh runs it.
TEST_F(DocsTest, EveryCommandLineOfTheDocsRunsOnTheExamples) {
    std::size_t ran = 0, shown = 0, sessions = 0;
    const std::vector<DocPage> pages = DocPages();
    for (std::size_t n = 0; n < pages.size(); ++n) {
        const DocPage &page = pages[n];
        const std::string folder = Prepare(n);
        for (const DocCommand &command : DocCommands(page)) {
            if (command.text.find("--sshlogin") != std::string::npos) continue;
            const std::string where = command.path + ":" + std::to_string(command.line) + ": " + command.text;
            Result r = Shell(command.text, folder);
            ++ran;
            EXPECT_LE(r.status, 1) << where << "\n" << r.out;
            if (!command.prompted) continue;
            ++shown;
            const std::vector<std::string> out = Lines(r.out);
            const bool help = command.text.rfind("morphhost help ", 0) == 0 ||
                              command.text.find(" --help") != std::string::npos;
            if (help) {
                EXPECT_EQ(out, command.output) << where << ": the page shows another help text (scripts/update_docs_help.sh BIN_DIR)";
                continue;
            }
            std::size_t from = 0;
            for (const std::string &expected : command.output) {
                auto found = std::find(out.begin() + std::ptrdiff_t(from), out.end(), expected);
                EXPECT_NE(found, out.end()) << where << ": the output has no line '" << expected << "' here:\n" << r.out;
                if (found != out.end()) from = std::size_t(found - out.begin()) + 1;
            }
        }
        for (const std::string &script : DocSessionScripts(page)) {
            WriteText(folder + "/session.txt", script);
            Result r = Morphhost({"session", "session.txt"}, folder);
            ++sessions;
            EXPECT_EQ(r.status, 0) << page.path << ": session\n" << script << r.err;
        }
    }
    EXPECT_GE(ran, 40u);
    EXPECT_GE(shown, 10u);
    EXPECT_GE(sessions, 2u);
}
#endif

} // namespace
} // namespace mhtest

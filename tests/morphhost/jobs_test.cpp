// Batches in worker processes (-j N) against the same batch in one process,
// the recipe for many objects in its one-machine form, and help
// pages that fit 80 columns when standard output is no terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixture.h"
#include "tools/morphhost/names/short_names.h"

using namespace mhtest;

namespace {

// 50 objects: every seventh is no object at all (status 3, not written),
// every fifth has its absolute morph under another name.
void WriteBatch(const TempDir &dir, std::vector<std::string> &names) {
    for (int i = 0; i < 50; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "obj%02d.lwo", i);
        names.push_back(std::string("in/") + name);
        if (i % 7 == 3) WriteText(dir.file(names.back()), "not an object");
        else WriteBytes(dir.file(names.back()), SampleObject(i % 5 == 4 ? "other" : "pose"));
    }
}

// -j 2 gives each worker several consecutive objects, -j 8 one each.
TEST_F(MorphhostTest, WorkerProcessesGiveWhatOneProcessGives) {
    std::vector<std::string> inputs;
    std::filesystem::create_directory(dir.file("in"));
    WriteBatch(dir, inputs);
    const char *jobs[3] = {"1", "2", "8"};
    Result runs[3];
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string> args = {"run", "axis"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), {"--map", "smile", "--operation", "multi", "--factor-x", "-2", "-j", jobs[k], "--output-dir", std::string("out") + jobs[k], "--report",
                                 std::string("r") + jobs[k] + ".json"});
        runs[k] = Run(args);
    }
    EXPECT_EQ(runs[0].status, 3) << runs[0].err;
    const std::vector<uint8_t> oneReport = ReadBytes(dir.file("r1.json"));
    const std::vector<std::string> written = ListDir(dir.file("out1"));
    EXPECT_EQ(written.size(), 50u - 7u); // the non-objects are not written
    for (int k = 1; k < 3; ++k) {
        SCOPED_TRACE(std::string("-j ") + jobs[k]);
        EXPECT_EQ(runs[k].status, runs[0].status);
        // Messages grouped per object, in the batch's order; the report the
        // same. The runs differ only in the output folder's name.
        const std::string folder = std::string("out") + jobs[k] + "/";
        auto same = [&folder](std::string text) {
            for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
                text.replace(at, folder.size(), "out1/");
            return text;
        };
        EXPECT_EQ(same(runs[k].err), runs[0].err);
        EXPECT_EQ(runs[k].out, runs[0].out);
        const std::vector<uint8_t> report = ReadBytes(dir.file(std::string("r") + jobs[k] + ".json"));
        EXPECT_EQ(same(std::string(report.begin(), report.end())), std::string(oneReport.begin(), oneReport.end()));
        EXPECT_EQ(ListDir(dir.file(folder)), written);
        for (const std::string &name : written)
            EXPECT_TRUE(ReadBytes(dir.file("out1/" + name)) == ReadBytes(dir.file(folder + name))) << name;
    }
    const Json report = ReadReport(dir.file("r8.json"));
    ASSERT_EQ(report["objects"].items.size(), 50u);
    EXPECT_EQ(report["objects"][3]["exitStatus"].number, 3);
    EXPECT_EQ(report["objects"][0]["exitStatus"].number, 0);
    EXPECT_EQ(report["written"].number, 43);
}

// Workers get the arguments as given: names with blanks, quotes and
// Japanese characters, a panel script with double quotes (on Windows through
// a command line in UTF-16, where file names take no double quote).
TEST_F(MorphhostTest, WorkerProcessesTakeAnyName) {
#ifdef _WIN32
    const std::vector<std::string> names = {"顔 1.lwo", "体 2 .lwo", "a'b.lwo"};
#else
    const std::vector<std::string> names = {"顔 \"1\".lwo", "体\\ 2 .lwo", "a'b.lwo"};
#endif
    for (const std::string &name : names) WriteBytes(dir.file(name), SampleObject());
    for (const char *jobs : {"1", "3"}) {
        std::vector<std::string> args = {"run", "axis"};
        args.insert(args.end(), names.begin(), names.end());
        args.insert(args.end(), {"--panel", "set map \"sm\\x69le\"; set x off", "-j", jobs, "--output-dir",
                                 std::string("出力 ") + jobs, "--report", std::string("r") + jobs + ".json"});
        Result r = Run(args);
        ASSERT_EQ(r.status, 0) << jobs << ": " << r.err;
    }
    for (const std::string &name : names)
        EXPECT_TRUE(ReadBytes(dir.file("出力 1/" + name)) == ReadBytes(dir.file("出力 3/" + name))) << name;
    EXPECT_EQ(ReadReport(dir.file("r3.json"))["objects"][0]["input"].text, names[0]);
}

TEST_F(MorphhostTest, WorkerProcessesRefuseWhatTheyCannotShare) {
    WriteBytes(dir.file("b.lwo"), SampleObject());
    Result stdinObject = Run({"run", "axis", "-", "b.lwo", "-j", "2"}, input);
    EXPECT_EQ(stdinObject.status, 3);
    EXPECT_NE(stdinObject.err.find("standard input cannot be one"), std::string::npos) << stdinObject.err;
    Result pictures = Run({"run", "axis", "obj.lwo", "b.lwo", "-j", "2", "--panel-image", "pics"});
    EXPECT_EQ(pictures.status, 3);
    EXPECT_NE(pictures.err.find("use -j 1"), std::string::npos) << pictures.err;
}

#ifndef _WIN32
// The recipe for many machines (docs/many-objects.md), in its one-machine form: xargs
// runs one morphhost per object, four at a time, over a shared folder.
TEST_F(MorphhostTest, TheReadmeRecipeForManyObjectsRunsOnOneMachine) {
    std::vector<std::string> inputs;
    std::filesystem::create_directory(dir.file("in"));
    for (int i = 0; i < 6; ++i) {
        inputs.push_back("in/o" + std::to_string(i) + ".lwo");
        WriteBytes(dir.file(inputs.back()), SampleObject());
    }
    const std::string morphhost = (std::filesystem::current_path() / "morphhost").string();
    const std::string command = "cd '" + dir.path() + "' && printf '%s\\0' in/*.lwo | xargs -0 -P 4 -n 1 '" +
                                morphhost + "' run axis --map smile --x off --output-dir done -q";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> args = {"run", "axis"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"--map", "smile", "--x", "off", "--output-dir", "batch"});
    ASSERT_EQ(Run(args).status, 0);
    ASSERT_EQ(ListDir(dir.file("done")).size(), 6u);
    for (const std::string &name : ListDir(dir.file("batch")))
        EXPECT_TRUE(ReadBytes(dir.file("done/" + name)) == ReadBytes(dir.file("batch/" + name))) << name;
}
#endif

// Columns of a line: UTF-8 characters, East Asian wide ones as two.
std::size_t Columns(const std::string &line) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if ((c & 0xC0) == 0x80) continue;
        columns += c >= 0xE3 ? 2 : 1;
    }
    return columns;
}

TEST_F(MorphhostTest, NoHelpLineIsWiderThan80Columns) {
    std::vector<std::vector<std::string>> pages = {{"--help"}, {"run", "--help"}, {"session", "--help"},
                                                   {"info", "--help"}, {"list", "--help"}, {"help", "--help"},
                                                   {"list"}};
    for (const char *topic : {"run", "session", "panel", "exit", "faults"}) pages.push_back({"help", topic});
    for (const morphhost::CommandAlias &alias : morphhost::CommandAliases()) pages.push_back({"help", alias.shortName});
    for (const std::vector<std::string> &page : pages) {
        Result r = Run(page);
        EXPECT_EQ(r.status, 0) << page[0] << " " << r.err;
        EXPECT_FALSE(r.out.empty());
        std::size_t start = 0;
        while (start < r.out.size()) {
            std::size_t end = r.out.find('\n', start);
            if (end == std::string::npos) end = r.out.size();
            const std::string line = r.out.substr(start, end - start);
            EXPECT_LE(Columns(line), 80u) << page.back() << ": " << line;
            start = end + 1;
        }
    }
    // The fault options are under help faults, not in run's own help.
    EXPECT_EQ(Run({"run", "--help"}).out.find("--fail-allocation"), std::string::npos);
}

} // namespace

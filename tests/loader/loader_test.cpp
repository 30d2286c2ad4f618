// The loader: refusing bad module files with a clear reason, reading a sound
// descriptor, running activations, and starting a module anew at each load.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/loader.h"
#include "tests/support/harness.h"

namespace {

// The name picks one build of the test module: "good" becomes loader_good plus the suffix the
// build supplies, in the folder of the test executable. The module files must therefore stand
// beside the test program.
std::string TestModule(const std::string &name)
{
    return host::ExecutableDirectory() + "loader_" + name + TEST_MODULE_SUFFIX;
}

TEST(Loader, RefusesBadModuleFilesNamingTheReason)
{
    // Each reason is matched as a part of the error text. The numbers in it come from the
    // descriptor the module exports: 0x14C is shown padded to eight digits, next to the value the
    // loader expects.
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {TestModule("missing"), "no such file"},
        {TestModule("no_descriptor"), "does not export _mod_descrip"},
        {TestModule("bad_sync"), "wrong sync word 0x19941204 (expected 0x04121994)"},
        {TestModule("bad_version"), "unsupported descriptor version 2 (expected 3)"},
        {TestModule("bad_machine"), "wrong machine type 0x0000014C (expected 0x00000300)"},
        {TestModule("null_startup"), "no startup operation"},
        {TestModule("null_servers"), "no server table"},
        {TestModule("startup_fails"), "startup failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(host::LoadModule(c.path, &error), nullptr);
        EXPECT_NE(error.find("cannot load module \"" + c.path + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(Loader, RefusesAFileThatIsNoLibrary)
{
    // The test program's own source folder holds no library: use this file.
    const std::string path = std::string(MORPHTOOLS_SOURCE_DIR) + "/tests/loader/loader_test.cpp";
    std::string error;
    // The file exists, so the refusal has to differ from the "no such file" of a missing path.
    EXPECT_EQ(host::LoadModule(path, &error), nullptr);
    EXPECT_NE(error.find("not a loadable library"), std::string::npos) << error;
}

TEST(Loader, ReadsTheServersAndRunsThem)
{
    std::string error;
    auto module = host::LoadModule(TestModule("good"), &error);
    ASSERT_TRUE(module) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(module->startupValue(), reinterpret_cast<void *>(static_cast<uintptr_t>(4)));
    // Eight records come before the all-null one that ends the module's table; the end record is
    // not counted.
    ASSERT_EQ(module->servers().size(), 8u);
    const host::ServerInfo &count = module->servers()[0];
    EXPECT_EQ(count.className, COMMAND_SEQUENCE_CLASS);
    EXPECT_EQ(count.name, "CountRuns");
    using Tags = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(count.tags, (Tags{{"pnt", 0x00050000u}, {"Test", 0x00020000u}}));
    EXPECT_EQ(module->servers()[1].className, "OtherClass");
    EXPECT_TRUE(module->servers()[1].tags.empty()); // a null tag list
    // The result is the address of the entry inside the module's own list, so it is compared as a
    // pointer, and it must not be used after the module is gone.
    EXPECT_EQ(module->find("EchoVersion"), &module->servers()[1]);
    EXPECT_EQ(module->find("Nothing"), nullptr);

    host::Host h;
    // EchoVersion returns the version only if its local pointer is set, and -1 otherwise, so a
    // result of 3 proves both. The host notes any such nonzero result as a fault.
    EXPECT_EQ(h.run(*module, "EchoVersion"), 3); // version 3 and a command context
    EXPECT_EQ(h.record().faults, std::vector<std::string>{"activation returned 3"});
    EXPECT_EQ(h.run(*module, "Nothing"), -1);
    // An unknown server gives one fault of its own. The count is one, not two, because each run
    // starts a new record.
    EXPECT_EQ(h.record().faults.size(), 1u);
    EXPECT_EQ(h.run(*module, "CountRuns"), 0);
    EXPECT_TRUE(h.record().faults.empty());
    EXPECT_TRUE(h.record().hasMessage(host::MessageKind::Info, "1"));
}

// Runs CountRuns and reads the counter back from the text of the last message. The -1 for no
// message can't be mistaken for a count, as the module adds one before it shows the number.
int RunsShown(host::Host &h, const host::LoadedModule &module)
{
    EXPECT_EQ(h.run(module, "CountRuns"), 0);
    return h.record().messages.empty() ? -1 : std::stoi(h.record().messages.back().text);
}

TEST(Loader, EveryLoadStartsTheModulesStaticDataAnew)
{
    host::Host h;
    std::string error;
    auto first = host::LoadModule(TestModule("good"), &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(RunsShown(h, *first), 1);
    EXPECT_EQ(RunsShown(h, *first), 2);

    // A second load while the first is alive has data of its own.
    auto second = host::LoadModule(TestModule("good"), &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(RunsShown(h, *second), 1);
    // The first module goes on from 2 to 3: loading and running the second neither reset its
    // counter nor shared it.
    EXPECT_EQ(RunsShown(h, *first), 3);

    // Both modules are released first, so the loop loads with no other copy alive. Each pass also
    // drops its own module before the next load; a counter that survived would show 3 instead of
    // 1.
    first.reset();
    second.reset();
    for (int load = 0; load < 3; ++load) {
        auto again = host::LoadModule(TestModule("good"), &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(RunsShown(h, *again), 1);
        EXPECT_EQ(RunsShown(h, *again), 2);
    }
}

// The descriptor of the built module, read as raw memory the way the modeller
// reads it: three 32-bit words and a zero pad, then three pointers; server
// records of four pointers; tag entries of a text pointer and a 32-bit code
// padded to 16 bytes.
template <typename T> T At(const void *base, std::size_t offset)
{
    // Copying the bytes lets any trivially copyable type be read from raw memory, function
    // pointers included, without regard to alignment or aliasing.
    T value;
    std::memcpy(&value, static_cast<const unsigned char *>(base) + offset, sizeof value);
    return value;
}

TEST(Loader, TheBuiltModulesDescriptorHasItsLayout)
{
    std::string error;
    auto module = host::LoadModule(host::DefaultModulePath(), &error);
    ASSERT_TRUE(module) << error;
    const void *descriptor = &module->descriptor();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(descriptor) % 8, 0u);
    EXPECT_EQ(At<uint32_t>(descriptor, 0), 0x04121994u);
    EXPECT_EQ(At<uint32_t>(descriptor, 4), 3u);
    EXPECT_EQ(At<uint32_t>(descriptor, 8), 0x300u);
    // The zero word fills bytes 12 to 15, so that the pointers start at 16, a multiple of 8.
    EXPECT_EQ(At<uint32_t>(descriptor, 12), 0u);
    auto startup = At<void *(*)(void)>(descriptor, 16);
    auto shutdown = At<void (*)(void *)>(descriptor, 24);
    const void *servers = At<const void *>(descriptor, 32);
    ASSERT_TRUE(startup && shutdown && servers);
    EXPECT_EQ(module->startupValue(), reinterpret_cast<void *>(static_cast<uintptr_t>(4)));
    EXPECT_EQ(startup(), reinterpret_cast<void *>(static_cast<uintptr_t>(4)));

    // The commands stand in this order; those the module offers keep it.
    const std::vector<std::string> order = {"Apply_Morphs",   "Dedud_Aviv",     "Dedud_Aviv2",
                                            "Scale_Morph",    "Ruzera_Vazar",   "SetAbsMorphVal",
                                            "RozezEredaDaror", "MorphModAnyAxis"};
    std::size_t next = 0, count = 0;
    const void *tags = nullptr;
    for (;; ++count) {
        // Eight commands allow a count of 8 for the end record, read at offset 256. The limit
        // stops the reads from running on when a table has no end record.
        ASSERT_LE(count, order.size()) << "more servers than commands";
        const std::size_t record = 32 * count;
        const char *className = At<const char *>(servers, record);
        const char *name = At<const char *>(servers, record + 8);
        const void *activate = At<const void *>(servers, record + 16);
        const void *recordTags = At<const void *>(servers, record + 24);
        // Only a record with all four pointers null ends the table; one that is partly null fails
        // the next check.
        if (!className && !name && !activate && !recordTags)
            break;
        ASSERT_TRUE(className && name && activate && recordTags) << "server record " << count;
        EXPECT_STREQ(className, "CommandSequence");
        // Skips commands the module leaves out. If it offers only the first and fourth, next goes
        // from 0 to 1, then past 1 and 2 to 3. A repeated or misplaced name finds no match ahead
        // and runs next to the end.
        while (next < order.size() && order[next] != name)
            ++next;
        EXPECT_LT(next, order.size()) << "\"" << name << "\" is out of order or no command";
        ++next;
        if (!tags)
            tags = recordTags;
        EXPECT_EQ(recordTags, tags) << name << " has a tag list of its own";
        ASSERT_LT(count, module->servers().size());
        EXPECT_EQ(module->servers()[count].name, name);
    }
    EXPECT_EQ(count, module->servers().size());
    // Without a single record, tags would still be null and the reads below would go through it.
    ASSERT_GE(count, 1u);

    const struct {
        const char *text;
        uint32_t code;
    } expected[] = {{"pnt", 0x00050000u}, {"Kelvara", 0x00020000u}, {nullptr, 0u}};
    for (std::size_t t = 0; t < 3; ++t) {
        SCOPED_TRACE("tag entry " + std::to_string(t));
        const char *text = At<const char *>(tags, 16 * t);
        if (expected[t].text)
            EXPECT_STREQ(text, expected[t].text);
        else
            EXPECT_EQ(text, nullptr);
        EXPECT_EQ(At<uint32_t>(tags, 16 * t + 8), expected[t].code);
        EXPECT_EQ(At<uint32_t>(tags, 16 * t + 12), 0u);
    }
}

// Modules that break the host's contract: the run that did it fails its test,
// and what the module left behind is discarded, the object as it was.
class ContractBreakingModule : public support::ModuleTest {
protected:
    // The base set-up runs first, as the module and object are handed to it. The pointer is set
    // last, so it stays null if the module does not load.
    void SetUp() override
    {
        ModuleTest::SetUp();
        ASSERT_TRUE(loadModule(TestModule("good")));
        useObject(support::ObjectBuilder().layer(1).points({{1, 2, 3}, {4, 5, 6}}).build());
        current = this;
    }
    void TearDown() override { current = nullptr; }

public:
    // RunCurrent is static and has no object of its own, so it reaches the running test through
    // this pointer, which is valid only between SetUp and TearDown.
    static ContractBreakingModule *current;
    static void RunCurrent(const char *server) { current->run(server); }
};

ContractBreakingModule *ContractBreakingModule::current = nullptr;

TEST_F(ContractBreakingModule, HostFaultsFailTheRunThatCausedThem)
{
    const struct {
        const char *server;
        const char *fault;
        const char *script = ""; // the panel's user, for the servers that open one
    } cases[] = {
        {"LeaveEditOpen", "mesh edit still open when the activation returned (discarded)"},
        {"EndEditTwice", "mesh edit ended twice"},
        {"UseEditAfterEnd", "mesh edit used after its end (pointPosition)"},
        {"LeaveUndoOpen", "undo group still open when the activation returned"},
        {"LeavePanel", "panel: LWPanelServices: panel \"Left\" was never destroyed", "accept"},
        {"LeaveForm", "panel: LWXPanel: panel \"\" was never destroyed", "accept"},
    };
    // A copy, taken before any run. Four of the commands move point 0 to (100, 200, 300), so an
    // edit that was kept would show as a difference.
    const host::Object before = object();
    static const char *server = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        server = c.server;
        // The answers must be in place before the run, since the panel opens and closes within it.
        script(c.script);
        // Catches the failure the run raises, so that it does not fail this test, and demands
        // exactly one, with the fault in its text.
        EXPECT_NONFATAL_FAILURE(RunCurrent(server), c.fault);
        ASSERT_EQ(record().faults.size(), 1u) << record().faultText();
        EXPECT_EQ(record().faults[0], c.fault);
        EXPECT_TRUE(support::SameObject(object(), before));
        // The next run starts clean.
        EXPECT_EQ(run("CountRuns"), 0);
    }
}

} // namespace

// The loader: refusing bad module files with a clear reason, reading a sound
// descriptor, running activations, and starting a module anew at each load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/loader.h"

namespace {

std::string TestModule(const std::string &name)
{
    return host::ExecutableDirectory() + "loader_" + name + TEST_MODULE_SUFFIX;
}

TEST(Loader, RefusesBadModuleFilesNamingTheReason)
{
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
    ASSERT_EQ(module->servers().size(), 2u);
    const host::ServerInfo &count = module->servers()[0];
    EXPECT_EQ(count.className, COMMAND_SEQUENCE_CLASS);
    EXPECT_EQ(count.name, "CountRuns");
    using Tags = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(count.tags, (Tags{{"pnt", 0x00050000u}, {"Test", 0x00020000u}}));
    EXPECT_EQ(module->servers()[1].className, "OtherClass");
    EXPECT_TRUE(module->servers()[1].tags.empty()); // a null tag list
    EXPECT_EQ(module->find("EchoVersion"), &module->servers()[1]);
    EXPECT_EQ(module->find("Nothing"), nullptr);

    host::Host h;
    EXPECT_EQ(h.run(*module, "EchoVersion"), 3); // version 3 and a command context
    EXPECT_EQ(h.record().faults, std::vector<std::string>{"activation returned 3"});
    EXPECT_EQ(h.run(*module, "Nothing"), -1);
    EXPECT_EQ(h.record().faults.size(), 1u);
    EXPECT_EQ(h.run(*module, "CountRuns"), 0);
    EXPECT_TRUE(h.record().faults.empty());
    EXPECT_TRUE(h.record().hasMessage(host::MessageKind::Info, "1"));
}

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
    EXPECT_EQ(RunsShown(h, *first), 3);

    first.reset();
    second.reset();
    for (int load = 0; load < 3; ++load) {
        auto again = host::LoadModule(TestModule("good"), &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(RunsShown(h, *again), 1);
        EXPECT_EQ(RunsShown(h, *again), 2);
    }
}

TEST(Loader, ReadsTheBuiltModulesTableAsItStands)
{
    std::string error;
    auto module = host::LoadModule(host::DefaultModulePath(), &error);
    ASSERT_TRUE(module) << error;
    const ModuleDescriptor &descriptor = module->descriptor();
    EXPECT_EQ(descriptor.syncWord, MODULE_SYNC_WORD);
    std::size_t i = 0;
    for (; descriptor.servers[i].serverName; ++i) {
        ASSERT_LT(i, module->servers().size());
        const host::ServerInfo &server = module->servers()[i];
        EXPECT_EQ(server.name, descriptor.servers[i].serverName);
        EXPECT_EQ(server.record, &descriptor.servers[i]);
        EXPECT_EQ(server.tags, (std::vector<std::pair<std::string, uint32_t>>{
                                   {"pnt", 0x00050000u}, {"Kelvara", 0x00020000u}}));
    }
    EXPECT_EQ(i, module->servers().size());
    EXPECT_GE(i, 1u);
}

} // namespace

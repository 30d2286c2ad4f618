// The host's core: a run's beginning and its checks at the end, the fault
// plan's fallible calls, and the run's helpers (the services and the global
// lookup are in services.cpp, the scene, state and records in records.cpp,
// the command context in context.cpp, edits in edit/).
#include <algorithm>
#include <cstring>
#include <sstream>

#include "host/host_impl.h"
#include "host/service_guard.h"

namespace host {

// The host of the run in progress (between beginRun and finishRun).
Host::Impl *currentImpl = nullptr;

namespace {

constexpr std::size_t MAX_FAULTS = 200; // a runaway module does not flood the record

} // namespace

// ---------------------------------------------------------------- the run's helpers

ServiceCallCounter gServiceCalls;

void ServiceCallFailed(bool outOfMemory) noexcept
{
    Host::Impl *impl = currentImpl;
    if (!impl)
        return;
    RunRecord &record = impl->record();
    ++record.failedServiceCalls;
    if (outOfMemory)
        record.outOfMemory = true;
    try {
        impl->fault(outOfMemory ? "out of memory in a host service: the call failed"
                                : "a host service failed on an error of its own: the call failed");
    } catch (...) {
        // The flag and the count above say it without memory.
    }
}

void Host::Impl::fault(const std::string &text)
{
    // The notice takes the list to 201 entries: with 200 recorded, the 201st call adds it, and
    // later calls match neither branch and are dropped. The end-of-run checks of finishRun report
    // through here too, so after a flood they are dropped as well.
    std::vector<std::string> &faults = record().faults;
    if (faults.size() < MAX_FAULTS)
        faults.push_back(text);
    else if (faults.size() == MAX_FAULTS)
        faults.push_back("further host faults not recorded");
}

Object &Host::Impl::editObject()
{
    // A reference is returned, so with no current object the caller works on emptyObject and needs
    // no null check.
    Object *object = host.currentObject();
    return object ? *object : emptyObject;
}

std::string NotOfferedFault(const std::string &operation, uint32_t build, uint32_t lastWithout)
{
    // For example, build 997 with lastWithout 997 ends in "host build 997 (offered above build 997
    // only)": lastWithout is itself a build that lacks the operation.
    return operation + " called on host build " + std::to_string(build) + " (offered above build " +
           std::to_string(lastWithout) + " only)";
}

std::vector<uint8_t> ForegroundLayerMarks(const ModellerState &state, const Object &object)
{
    std::vector<uint8_t> marks(object.layers.size(), 0);
    for (int number : state.foregroundLayers)
        if (number >= 1 && static_cast<std::size_t>(number) <= object.layers.size())
            marks[static_cast<std::size_t>(number) - 1] = 1;
    return marks;
}

// ---------------------------------------------------------------- Host

Host::Host() : panels_(std::make_unique<PanelToolkit>()), impl_(std::make_unique<Impl>(*this))
{
    Impl &impl = *impl_;
    panels_->setFaultHook([this](FallibleCall kind) { return fallibleCallFails(kind); });
    FillCommandContext(impl);
    FillServices(impl);
}

Host::~Host()
{
    // Ending the run also clears currentImpl, which would otherwise leave the services pointing at
    // a destroyed host.
    if (impl_->running)
        finishRun();
}

Object *Host::currentObject()
{
    // Checked on every call, since both the index and the scene can change between calls; -1 means
    // no object.
    if (state_.currentObject < 0 || static_cast<std::size_t>(state_.currentObject) >= scene_.size())
        return nullptr;
    return &scene_.object(static_cast<std::size_t>(state_.currentObject));
}

Host *Host::current() { return currentImpl ? &currentImpl->host : nullptr; }

bool Host::running() const { return impl_->running; }

GlobalLookupFunc Host::globalLookup() const { return Guarded<GlobalLookup>; }

CommandContext *Host::commandContext() { return &impl_->context; }

bool Host::fallibleCallFails(FallibleCall kind)
{
    Impl &impl = *impl_;
    // The open edit's map writes are counted first (see EditState::mapWrites).
    CountOpenEditWrites(impl);
    // The kind indexes both the counters and kindPlan, so the entries of kindPlan must follow the
    // order of the FallibleCall enumeration.
    const int k = static_cast<int>(kind);
    // Both counters start at 1 for the first call of a run and advance whether or not the call
    // fails, so a planned failure does not shift the calls after it.
    const int ofKind = ++impl.fallibleCallsOfKind[k];
    const int all = ++impl.fallibleCalls;
    // A 0 means no planned failure by number for that kind.
    const int kindPlan[] = {faults_.refuseMapWrite, faults_.noWriteSelection, 0, faults_.failPanelCreate,
                            faults_.failControlAdd};
    // Any one of the three plans is enough. With failControlAdd 2 and failFallibleCall 5, the
    // second control add fails and so does the fifth call of any kind.
    const bool fails = (kind == FallibleCall::MeshView && faults_.refuseMeshView) ||
                       (kindPlan[k] > 0 && kindPlan[k] == ofKind) ||
                       (faults_.failFallibleCall > 0 && faults_.failFallibleCall == all);
    // The open edit's next refused write moved with the counters.
    PlanOpenEditRefusal(impl);
    if (fails)
        ++record_.failedFallibleCalls;
    return fails;
}

void Host::beginRun()
{
    Impl &impl = *impl_;
    if (currentImpl && currentImpl != &impl)
        currentImpl->host.finishRun();
    if (impl.running)
        finishRun();
    record_ = RunRecord();
    impl.running = true;
    impl.order = 0;
    impl.editBegins = 0;
    impl.fallibleCalls = 0;
    for (int &count : impl.fallibleCallsOfKind)
        count = 0;
    impl.runAllocations = 0;
    impl.undoOpen = false;
    impl.givenCommandCodes.clear();
    impl.blocks.clear();
    ForgetRunNames();
    panels_->setHostBuild(state_.build);
    gServiceCalls.calls = 0;
    gServiceCalls.failAt = faults_.failServiceMemory > 0 ? uint64_t(faults_.failServiceMemory) : 0;
    currentImpl = &impl;
}

void Host::finishRun()
{
    Impl &impl = *impl_;
    if (!impl.running)
        return;
    CloseOpenEdits(impl);
    if (impl.undoOpen)
        impl.fault("undo group still open when the activation returned");
    impl.undoOpen = false;
    std::size_t leaked = 0, bytes = 0;
    for (const auto &block : impl.blocks) {
        ++leaked;
        bytes += block.second;
    }
    if (leaked)
        impl.fault("module left " + std::to_string(leaked) + " block(s), " + std::to_string(bytes) +
                   " bytes, unreleased (leak)");
    impl.blocks.clear();
    for (const std::string &fault : panels_->endRun())
        impl.fault("panel: " + fault);
    ForgetEditsAndViews(impl);
    impl.running = false;
    record_.serviceCalls = gServiceCalls.calls;
    if (currentImpl == &impl) {
        currentImpl = nullptr;
        gServiceCalls = ServiceCallCounter();
    }
    ForgetRunNames();
}

int Host::run(const LoadedModule &module, const std::string &serverName)
{
    const ServerInfo *server = module.find(serverName);
    if (!server) {
        // No run is begun for an unknown server, but the record is replaced all the same, so
        // results of the previous run are not mistaken for this one's.
        record_ = RunRecord();
        record_.faults.push_back("the module has no server named \"" + serverName + "\"");
        return -1;
    }
    return run(*server);
}

int Host::run(const ServerInfo &server)
{
    beginRun();
    int result = -1;
    if (server.activate)
        result = server.activate(static_cast<int>(MODULE_INTERFACE_VERSION), Guarded<GlobalLookup>,
                                 &impl_->context, nullptr);
    else
        impl_->fault("server \"" + server.name + "\" has no activation function");
    finishRun();
    record_.result = result;
    if (server.activate && result != ACTIVATE_OK && result != ACTIVATE_BAD_HOST)
        record_.faults.push_back("activation returned " + std::to_string(result));
    return result;
}

} // namespace host
// The host's core: the global lookup and the services it answers with, and a
// run's beginning and its checks at the end (the scene, state and records are
// in records.cpp, the command context in context.cpp, edits in edit_*.cpp).
//
// The services are plain C functions without a context argument (as the
// modeller's are), so they reach the host through the pointer to the host of
// the run in progress.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "host/host_impl.h"
#include "host/service_guard.h"

namespace host {

namespace {

// The host of the run in progress (between beginRun and finishRun).
Host::Impl *currentImpl = nullptr;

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
    std::vector<std::string> &faults = record().faults;
    if (faults.size() < MAX_FAULTS)
        faults.push_back(text);
    else if (faults.size() == MAX_FAULTS)
        faults.push_back("further host faults not recorded");
}

Object &Host::Impl::editObject()
{
    Object *object = host.currentObject();
    return object ? *object : emptyObject;
}

std::string NotOfferedFault(const std::string &operation, uint32_t build, uint32_t lastWithout)
{
    return operation + " called on host build " + std::to_string(build) + " (offered above build " +
           std::to_string(lastWithout) + " only)";
}

std::vector<uint8_t> ForegroundLayerMarks(const ModellerState &state, const Object &object)
{
    std::vector<uint8_t> marks(object.layers.size(), 0);
    for (int number : state.foregroundLayers) {
        int layer = object.layerIndex(number);
        if (layer >= 0)
            marks[static_cast<std::size_t>(layer)] = 1;
    }
    return marks;
}

namespace {

// Kept blocks (remembered values) outlive runs and may be released in a run
// of another host; they are known process-wide.
std::unordered_map<void *, std::size_t> &KeptBlocks()
{
    static std::unordered_map<void *, std::size_t> blocks;
    return blocks;
}

// Map names handed to the module stay valid for the whole run, even when a
// kept edit adds or removes maps (which moves the object's maps in memory).
std::unordered_map<std::string, std::unique_ptr<std::string>> runNames;

const char *StableName(uint32_t type, const std::string &name)
{
    std::string key(reinterpret_cast<const char *>(&type), sizeof type);
    key += name;
    auto found = runNames.find(key);
    if (found == runNames.end())
        found = runNames.emplace(key, std::make_unique<std::string>(name)).first;
    return found->second->c_str();
}

// ---- "Info Messages 2"

void ShowMessage(MessageKind kind, const char *text, const char *second)
{
    Host::Impl *impl = currentImpl;
    if (!impl)
        return;
    MessageRecord message;
    message.kind = kind;
    message.text = text ? text : "";
    message.hasSecond = second != nullptr;
    message.second = second ? second : "";
    message.order = impl->nextOrder();
    if (!text)
        impl->fault("message box shown without a text");
    impl->record().messages.push_back(message);
    if (impl->host.onMessage)
        impl->host.onMessage(message);
}

void MessageInfo(const char *text, const char *second) { ShowMessage(MessageKind::Info, text, second); }
void MessageError(const char *text, const char *second) { ShowMessage(MessageKind::Error, text, second); }
void MessageWarning(const char *text, const char *second) { ShowMessage(MessageKind::Warning, text, second); }

// ---- "LWM: State Query 3"

const char *StateLayerList(int layerCode, const char *objectName)
{
    (void)objectName;
    Host::Impl *impl = currentImpl;
    if (!impl)
        return "";
    impl->layerListText.clear();
    if (layerCode == STATE_LAYERS_FOREGROUND) {
        for (int number : impl->host.state().foregroundLayers) {
            if (!impl->layerListText.empty())
                impl->layerListText += ' ';
            impl->layerListText += std::to_string(number);
        }
    }
    return impl->layerListText.c_str();
}

const char *StateObject(void)
{
    Host::Impl *impl = currentImpl;
    Object *object = impl ? impl->host.currentObject() : nullptr;
    if (!object)
        return nullptr;
    if (!object->fileName.empty())
        return object->fileName.c_str();
    if (!object->referenceName.empty())
        return object->referenceName.c_str();
    return nullptr;
}

int StateMode(int which)
{
    Host::Impl *impl = currentImpl;
    if (!impl || which != STATE_MODE_SELECTION)
        return 0;
    return impl->host.state().selectionMode;
}

const char *StateVmap(int kind, uint32_t *type)
{
    Host::Impl *impl = currentImpl;
    const ModellerState *state = impl ? &impl->host.state() : nullptr;
    if (!state || kind != STATE_VMAP_MORPH || !state->hasCurrentMorph()) {
        if (type)
            *type = 0;
        return nullptr;
    }
    if (type)
        *type = state->currentMorphType;
    return StableName(state->currentMorphType, state->currentMorphName);
}

// ---- "Scene Objects 4"

const Object *SceneObject(int index)
{
    Host::Impl *impl = currentImpl;
    if (!impl || index < 0 || static_cast<std::size_t>(index) >= impl->host.scene().size())
        return nullptr;
    return &impl->host.scene().object(static_cast<std::size_t>(index));
}

int SceneObjectCount(void)
{
    return currentImpl ? static_cast<int>(currentImpl->host.scene().size()) : 0;
}

const char *SceneFileName(int index)
{
    const Object *object = SceneObject(index);
    return object && !object->fileName.empty() ? object->fileName.c_str() : nullptr;
}

const char *SceneReferenceName(int index)
{
    const Object *object = SceneObject(index);
    return object && !object->referenceName.empty() ? object->referenceName.c_str() : nullptr;
}

// `layer` is the index of the layer among the object's layers.
void ScenePivot(int objectIndex, int layer, float pivot[3])
{
    pivot[0] = pivot[1] = pivot[2] = 0.0f;
    const Object *object = SceneObject(objectIndex);
    if (object && layer >= 0 && static_cast<std::size_t>(layer) < object->layers.size())
        std::memcpy(pivot, object->layers[static_cast<std::size_t>(layer)].pivot, sizeof(float) * 3);
}

// Map counts and names are those of the current object, in its maps' order.
int SceneMapCount(uint32_t type)
{
    Object *object = currentImpl ? currentImpl->host.currentObject() : nullptr;
    if (!object)
        return 0;
    int count = 0;
    for (const VertexMap &map : object->maps)
        count += map.type == type;
    return count;
}

const char *SceneMapName(uint32_t type, int index)
{
    Object *object = currentImpl ? currentImpl->host.currentObject() : nullptr;
    if (!object || index < 0)
        return nullptr;
    for (const VertexMap &map : object->maps)
        if (map.type == type && index-- == 0)
            return StableName(type, map.name);
    return nullptr;
}

MeshView *SceneMeshView(int object, int layer)
{
    return currentImpl ? TakeMeshView(*currentImpl, object, layer) : nullptr;
}

// ---- "Allocation Monitor"

int MonitorAllow(std::size_t size, int kept)
{
    (void)size;
    (void)kept;
    Host::Impl *impl = currentImpl;
    if (!impl)
        return 1;
    ++impl->runAllocations;
    ++impl->record().allocations;
    if (impl->host.faults().failAllocation > 0 &&
        impl->runAllocations == static_cast<uint64_t>(impl->host.faults().failAllocation)) {
        ++impl->record().failedAllocations;
        return 0;
    }
    return 1;
}

void MonitorAllocated(void *block, std::size_t size, int kept)
{
    if (kept) {
        KeptBlocks()[block] = size;
        if (currentImpl)
            ++currentImpl->record().keptBlocks;
        return;
    }
    if (currentImpl)
        currentImpl->blocks[block] = size;
}

void MonitorReleased(void *block)
{
    if (currentImpl && currentImpl->blocks.erase(block))
        return;
    if (KeptBlocks().erase(block))
        return;
    if (currentImpl)
        currentImpl->fault("module released a block it did not obtain");
}

// ---- "Desktop Metrics"

void DesktopClientSize(int *width, int *height)
{
    const ModellerState *state = currentImpl ? &currentImpl->host.state() : nullptr;
    if (width)
        *width = state ? state->desktopWidth : 0;
    if (height)
        *height = state ? state->desktopHeight : 0;
}

// ---- the global lookup

void *GlobalLookup(const char *serviceName, int useCode)
{
    (void)useCode;
    Host::Impl *impl = currentImpl;
    if (!impl || !serviceName)
        return nullptr;
    const std::string name = serviceName;
    void *service = nullptr;
    if (!impl->host.faults().withheld.count(name)) {
        if (name == SERVICE_MESSAGES)
            service = &impl->messages;
        else if (name == SERVICE_STATE_QUERY)
            service = &impl->stateQuery;
        else if (name == SERVICE_SCENE_OBJECTS)
            service = &impl->sceneObjects;
        else if (name == SERVICE_PRODUCT_INFO)
            service = reinterpret_cast<void *>(
                PRODUCT_INFO_WORD(impl->host.state().build, impl->host.state().major));
        else if (name == SERVICE_PANELS)
            service = impl->host.panels().panelServices();
        else if (name == SERVICE_XPANELS)
            service = impl->host.panels().xpanelServices();
        else if (name == SERVICE_ALLOCATION_MONITOR)
            service = &impl->monitor;
        else if (name == SERVICE_DESKTOP_METRICS)
            service = &impl->desktop;
    }
    impl->record().lookups.push_back(LookupRecord{name, service != nullptr});
    return service;
}

} // namespace

// ---------------------------------------------------------------- Host

Host::Host() : panels_(std::make_unique<PanelToolkit>()), impl_(std::make_unique<Impl>(*this))
{
    Impl &impl = *impl_;
    panels_->setFaultHook([this](FallibleCall kind) { return fallibleCallFails(kind); });
    FillCommandContext(impl);
    impl.messages = MessageService{Guarded<MessageInfo>, Guarded<MessageError>, Guarded<MessageWarning>};
    impl.stateQuery = StateQueryService{Guarded<StateLayerList>, GuardedNoAllocation<StateObject>, GuardedNoAllocation<StateMode>,
                                        Guarded<StateVmap>};
    impl.sceneObjects = SceneObjectsService{GuardedNoAllocation<SceneObjectCount>, GuardedNoAllocation<SceneFileName>,
                                            GuardedNoAllocation<SceneReferenceName>, GuardedNoAllocation<ScenePivot>,
                                            GuardedNoAllocation<SceneMapCount>, Guarded<SceneMapName>, Guarded<SceneMeshView>};
    impl.monitor = AllocationMonitor{GuardedNoAllocation<MonitorAllow>, Guarded<MonitorAllocated>, GuardedNoAllocation<MonitorReleased>};
    impl.desktop = DesktopMetrics{GuardedNoAllocation<DesktopClientSize>};
}

Host::~Host()
{
    if (impl_->running)
        finishRun();
}

Object *Host::currentObject()
{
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
    const int k = static_cast<int>(kind);
    const int ofKind = ++impl.fallibleCallsOfKind[k];
    const int all = ++impl.fallibleCalls;
    const int kindPlan[] = {faults_.refuseMapWrite, faults_.noWriteSelection, 0, faults_.failPanelCreate,
                            faults_.failControlAdd};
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
    impl.blocks.clear();
    runNames.clear();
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
    runNames.clear();
}

int Host::run(const LoadedModule &module, const std::string &serverName)
{
    const ServerInfo *server = module.find(serverName);
    if (!server) {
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
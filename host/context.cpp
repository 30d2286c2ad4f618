// The command context of a run: mesh edits begun, host commands looked up and executed, undo groups.
#include <algorithm>
#include <cstring>

#include "host/host_impl.h"
#include "host/service_guard.h"

namespace host {

namespace {

// Supplies the callbacks through which a module begins mesh edits, runs selection commands and
// marks undo groups. Every callback is handed an untyped data pointer, which most of them turn
// back into the run's Host::Impl. A command name is first looked up to get a code, and execution
// then takes that code. Each execution is recorded with its order number and status, refused ones
// included. Edits and commands need a running activation, and a command is refused while an edit
// is open.
enum HostCommand {
    COMMAND_POINT_MODE = 1,
    COMMAND_POLY_MODE,
    COMMAND_EDGE_MODE,
    COMMAND_SEL_POINT,
    COMMAND_SEL_POLYGON,
};

// Searched by name for lookups and by code for records. What a command does is decided separately
// in ContextExecute's switch, so a new command needs an entry in both.
const struct {
    const char *name;
    int code;
} HostCommands[] = {
    {"POINT_MODE", COMMAND_POINT_MODE}, {"POLY_MODE", COMMAND_POLY_MODE},
    {"EDGE_MODE", COMMAND_EDGE_MODE},   {"SEL_POINT", COMMAND_SEL_POINT},
    {"SEL_POLYGON", COMMAND_SEL_POLYGON},
};

// Returns null for a code outside the table; ContextExecute then records an empty name.
const char *CommandName(int code)
{
    for (const auto &command : HostCommands)
        if (command.code == code)
            return command.name;
    return nullptr;
}

MeshEdit *ContextBeginEdit(void *data, int pointBuffer, int polygonBuffer, int selectionCode)
{
    Host::Impl *impl = static_cast<Host::Impl *>(data);
    // Returning before BeginMeshEdit means this attempt leaves no edit record and does not advance
    // the count that the fault plan's refuseEdit is compared with.
    if (!impl->running) {
        impl->fault("mesh edit begun outside an activation");
        return nullptr;
    }
    // The commands ask for no point or polygon buffers of their own.
    if (pointBuffer != 0 || polygonBuffer != 0)
        impl->fault("mesh edit begun with buffers " + std::to_string(pointBuffer) + ", " +
                    std::to_string(polygonBuffer) + " (the commands pass 0, 0)");
    // Nonzero buffers are reported but do not stop the edit. The result can still be null, when
    // another edit is open or the fault plan refuses this one.
    return BeginMeshEdit(*impl, selectionCode);
}

// The code given out for `name` (COMMAND_UNKNOWN, or -1 when the codes start
// at 0, for a name this host does not know), noted as given out in the run.
int ContextLookupCommand(void *data, const char *name)
{
    Host::Impl *impl = static_cast<Host::Impl *>(data);
    const bool fromZero = impl->host.behaviour().commandCodesFromZero;
    int code = fromZero ? -1 : COMMAND_UNKNOWN;
    for (const auto &command : HostCommands)
        if (name && std::strcmp(command.name, name) == 0)
            code = fromZero ? command.code - 1 : command.code;
    impl->givenCommandCodes.insert(code);
    return code;
}

// Accepts exactly one of two words and tells through isFirst which it was. On false, isFirst is
// left as it came in.
bool TextArgument(const CommandArgument &argument, const char *a, const char *b, bool &isFirst)
{
    if (argument.type != ARGUMENT_STRING || !argument.value.text)
        return false;
    if (std::strcmp(argument.value.text, a) == 0) {
        isFirst = true;
        return true;
    }
    if (std::strcmp(argument.value.text, b) == 0) {
        isFirst = false;
        return true;
    }
    return false;
}

// The older selection commands: no arguments only switch the mode; four
// arguments (SET or CLEAR, VOLUME or VOLEXCL, two corners of a box) also
// change the selection of the foreground points of the current object:
// VOLUME acts on the points inside the box (bounds included), VOLEXCL on the
// points outside it. Polygons have no selection of their own here, so
// SEL_POLYGON switches the mode only. Returns nonzero for bad arguments.
int SelectByVolume(Host::Impl &impl, int code, int count, const CommandArgument *arguments)
{
    if (count == 0)
        return 0;
    bool set = false, inside = false;
    // The count and null tests come first because the later ones index the array.
    if (count != 4 || !arguments || !TextArgument(arguments[0], "SET", "CLEAR", set) ||
        !TextArgument(arguments[1], "VOLUME", "VOLEXCL", inside) ||
        arguments[2].type != ARGUMENT_VECTOR || arguments[3].type != ARGUMENT_VECTOR)
        return 1;
    // Tested after the arguments, so a malformed SEL_POLYGON call still fails instead of switching
    // the mode.
    if (code != COMMAND_SEL_POINT)
        return 0;
    Object *object = impl.host.currentObject();
    if (!object)
        return 0;
    // The corners may come in any order, so they are sorted per axis: (2, 0, 5) and (-1, 3, 5)
    // give low (-1, 0, 5) and high (2, 3, 5).
    double low[3], high[3];
    for (int k = 0; k < 3; ++k) {
        low[k] = std::min(arguments[2].value.vector[k], arguments[3].value.vector[k]);
        high[k] = std::max(arguments[2].value.vector[k], arguments[3].value.vector[k]);
    }
    ModellerState &state = impl.host.state();
    const std::vector<uint8_t> foreground = ForegroundLayerMarks(state, *object);
    // The selection array may be shorter than the object. The added points start unselected, and
    // the array is never shrunk here.
    if (state.selected.size() < object->pointCount())
        state.selected.resize(object->pointCount(), 0);
    for (std::size_t i = 0; i < object->pointCount(); ++i) {
        uint32_t layer = object->pointLayer[i];
        // A layer index beyond the marks counts as background, and such points keep their
        // selection.
        if (layer >= foreground.size() || !foreground[layer])
            continue;
        bool within = true;
        for (int k = 0; k < 3; ++k) {
            double p = object->positions[3 * i + k];
            within = within && p >= low[k] && p <= high[k];
        }
        // For VOLEXCL inside is false, so the points outside the box match. Points that don't
        // match keep their state: SET adds to the selection rather than replacing it.
        if (within == inside)
            state.selected[i] = set ? 1 : 0;
    }
    return 0;
}

int ContextExecute(void *data, int code, int argumentCount, const CommandArgument *arguments,
                   int selectionCode, void *result)
{
    (void)result;
    Host::Impl *impl = static_cast<Host::Impl *>(data);
    CommandRecord command;
    const bool given = impl->givenCommandCodes.count(code) != 0;
    // The code as this host numbers its commands.
    const int own = impl->host.behaviour().commandCodesFromZero ? code + 1 : code;
    const char *name = given ? CommandName(own) : nullptr;
    command.name = name ? name : "";
    command.code = code;
    command.selectionCode = selectionCode;
    command.order = impl->nextOrder();
    for (int i = 0; arguments && i < argumentCount; ++i) {
        CommandArgumentRecord argument;
        argument.type = arguments[i].type;
        switch (arguments[i].type) {
        case ARGUMENT_STRING:
            argument.text = arguments[i].value.text ? arguments[i].value.text : "";
            break;
        case ARGUMENT_INTEGER: argument.integer = arguments[i].value.integer; break;
        case ARGUMENT_FLOAT: argument.number = arguments[i].value.number; break;
        case ARGUMENT_VECTOR:
            std::memcpy(argument.vector, arguments[i].value.vector, sizeof argument.vector);
            break;
        default: break;
        }
        command.arguments.push_back(argument);
    }

    int status = 1;
    if (!impl->running) {
        impl->fault("host command executed outside an activation");
    } else if (!given) {
        impl->fault("host command executed with code " + std::to_string(code) + ", which the lookup never gave out");
    } else if (impl->openEdit) {
        impl->fault("host command executed while a mesh edit is open (refused)");
    } else if (argumentCount < 0 || (argumentCount > 0 && !arguments)) {
        status = 1;
    } else {
        ModellerState &state = impl->host.state();
        switch (own) {
        case COMMAND_POINT_MODE: state.selectionMode = 0; status = 0; break;
        case COMMAND_POLY_MODE: state.selectionMode = 1; status = 0; break;
        case COMMAND_EDGE_MODE: state.selectionMode = 2; status = 0; break;
        case COMMAND_SEL_POINT:
        case COMMAND_SEL_POLYGON:
            status = SelectByVolume(*impl, own, argumentCount, arguments);
            if (status == 0)
                state.selectionMode = own == COMMAND_SEL_POINT ? 0 : 1;
            break;
        default: status = 1; break;
        }
    }
    command.result = status;
    impl->record().commands.push_back(command);
    return status;
}

// Undo groups are recorded even on a build that offers none, so that the
// fault is seen beside the group's place in the run.
void RecordUndo(Host::Impl &impl, UndoEvent event, const char *operation)
{
    impl.record().undo.push_back(UndoRecord{event, impl.nextOrder()});
    uint32_t build = impl.host.state().build;
    if (build <= LAST_BUILD_WITHOUT_MAP_WRITES)
        impl.fault(NotOfferedFault(operation, build, LAST_BUILD_WITHOUT_MAP_WRITES));
}

void ContextUndoBegin(void *data)
{
    Host::Impl *impl = static_cast<Host::Impl *>(data);
    RecordUndo(*impl, UndoEvent::Begin, "undoBegin");
    // Openness is a flag, not a depth: after begin, begin, end the group is closed, and a second
    // end is a fault.
    if (impl->undoOpen)
        impl->fault("undo group begun inside another");
    impl->undoOpen = true;
}

void ContextUndoEnd(void *data)
{
    Host::Impl *impl = static_cast<Host::Impl *>(data);
    RecordUndo(*impl, UndoEvent::End, "undoEnd");
    if (!impl->undoOpen)
        impl->fault("undo group ended without being begun");
    impl->undoOpen = false;
}

} // namespace

void FillCommandContext(Host::Impl &impl)
{
    CommandContext &context = impl.context;
    context.data = &impl;
    context.beginEdit = Guarded<ContextBeginEdit>;
    context.lookupCommand = Guarded<ContextLookupCommand>;
    context.execute = Guarded<ContextExecute>;
    context.undoBegin = Guarded<ContextUndoBegin>;
    context.undoEnd = Guarded<ContextUndoEnd>;
}

} // namespace host

/* The command context: the host's record for one run of a CommandSequence
 * command, through which it begins mesh edits and runs host commands.
 * The layouts of the records here (CommandContext, CommandArgument) are this
 * project's: the modeller's are not known here. */
#ifndef PLATFORM_COMMAND_CONTEXT_H
#define PLATFORM_COMMAND_CONTEXT_H

#include <stdint.h>

#include "mesh_edit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Type codes of command arguments. Given: 1 a string, 6 a vector of three
 * doubles (the only ones the commands pass). Chosen: 2 and 3, which only this
 * project's host knows. */
enum CommandArgumentType {
    ARGUMENT_STRING = 1,  /* value.text */
    ARGUMENT_INTEGER = 2, /* value.integer */
    ARGUMENT_FLOAT = 3,   /* value.number */
    ARGUMENT_VECTOR = 6   /* value.vector, three doubles */
};

typedef struct CommandArgument {
    uint32_t type; /* a CommandArgumentType */
    union {
        const char *text;
        int32_t integer;
        double number;
        double vector[3];
    } value;
} CommandArgument;

/* lookupCommand's result for a name this project's host does not know.
 * Chosen: the interface gives only that the lookup answers a code, and no
 * code that means "unknown"; the commands execute whatever code the lookup
 * gave (a host may give 0 to a command it knows), and this project's host
 * makes executing a code it never gave out a host fault. */
#define COMMAND_UNKNOWN 0

/* Given: the operations, their arguments (buffers 0, the selection codes;
 * execute's selection code 1 and no result), a null edit when the host
 * refuses one, that lookupCommand answers a code, and undo groups above
 * build 1447 only. Chosen: `data`; the result of execute (0 when it ran),
 * which no command reads; the argument record's layout (type code, then the
 * value). */
typedef struct CommandContext {
    void *data; /* the host's own state; passed back to every operation */

    /* [inside an activation] Begins a mesh edit (buffers 0, 0; selection code
     * EDIT_SELECT_USER or EDIT_SELECT_LISTING); null when the host refuses. */
    MeshEdit *(*beginEdit)(void *data, int pointBuffer, int polygonBuffer, int selectionCode);

    /* [inside an activation] The code of the host command `name` (this
     * project's host: COMMAND_UNKNOWN for a name it does not know). */
    int (*lookupCommand)(void *data, const char *name);

    /* [inside an activation; chosen: with no mesh edit open, which this
     * project's host requires] Runs a host command; `result` is null.
     * Returns 0 when it ran (chosen). */
    int (*execute)(void *data, int code, int argumentCount, const CommandArgument *arguments,
                   int selectionCode, void *result);

    /* [inside an activation; builds above 1447] Opens and closes an undo group. */
    void (*undoBegin)(void *data);
    void (*undoEnd)(void *data);
} CommandContext;

#ifdef __cplusplus
}
#endif

#endif

/* SetAbsMorphVal: sets the selected points' values in the current absolute
 * ('SPOT') morph map to their base positions. No panel, nothing remembered. */
#ifndef COMMANDS_VALUE_SET_ABS_MORPH_VAL_H
#define COMMANDS_VALUE_SET_ABS_MORPH_VAL_H

#include "platform/plugin.h"

/* The command's activation: 0 when the run is over, 2 when a host service is
 * missing or the host refused the mesh edit. `version` and `serverData` are
 * not read; `local` is the run's CommandContext. */
int RunSetAbsMorphVal(int version, GlobalLookupFunc global, void *local, void *serverData);

#endif

/* Everything a module sees of its host, in one include.
 *
 * Each record says what is given and what is chosen:
 * - Given: the names, codes, operations, arguments and results that the
 *   modeller's interface gives and that the commands rely on as they stand.
 * - Chosen: what this project settled for its own host where the modeller's
 *   interface says nothing: the order of the fields of the service records
 *   (the modeller's own layouts are not known here), results that the
 *   interface does not give (such as a map write's), and the services that
 *   only this project's host offers ("Allocation Monitor" and "Desktop
 *   Metrics", the project's own: a host that answers null to them changes
 *   nothing in any command's result). A command may rely on a chosen result
 *   only where its code says so, and it must also be sound on a host that
 *   answers otherwise within what is given. */
#ifndef PLATFORM_PLUGIN_H
#define PLATFORM_PLUGIN_H

#include "allocation_monitor.h"
#include "command_context.h"
#include "descriptor.h"
#include "desktop.h"
#include "globals.h"
#include "map_types.h"
#include "mesh_edit.h"
#include "messages.h"
#include "panels.h"
#include "scene_objects.h"
#include "state_query.h"
#include "xpanels.h"

#endif

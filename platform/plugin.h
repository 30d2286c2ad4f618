/* Everything a module sees of its host, in one include. */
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

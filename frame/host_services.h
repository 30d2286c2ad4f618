/* The three host services every command needs, fetched once per run, and
 * the release of a mesh view the scene-objects service gives. */
#ifndef FRAME_HOST_SERVICES_H
#define FRAME_HOST_SERVICES_H

#include "platform/plugin.h"

typedef struct HostServices {
    const MessageService *messages;         /* "Info Messages 2" */
    const StateQueryService *stateQuery;    /* "LWM: State Query 3" */
    const SceneObjectsService *sceneObjects; /* "Scene Objects 4" */
} HostServices;

/* Looks up the three services, in this order and always all three.
 * Returns 0 when all are there, else 2 (and shows nothing). */
int FetchHostServices(GlobalLookupFunc global, HostServices *services);

/* Releases a mesh view of the scene-objects service; a view without a
 * release needs none. */
void ReleaseMeshView(MeshView *view);

#endif

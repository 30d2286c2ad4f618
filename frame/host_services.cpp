// Fetching the three host services that every command needs.
#include "frame/host_services.h"

int FetchHostServices(GlobalLookupFunc global, HostServices *services)
{
    // All three are asked for, in this order, even when an earlier one is missing.
    services->messages =
        static_cast<const MessageService *>(global(SERVICE_MESSAGES, GLOBAL_USE_TRANSIENT));
    services->stateQuery =
        static_cast<const StateQueryService *>(global(SERVICE_STATE_QUERY, GLOBAL_USE_TRANSIENT));
    services->sceneObjects = static_cast<const SceneObjectsService *>(
        global(SERVICE_SCENE_OBJECTS, GLOBAL_USE_TRANSIENT));
    if (!services->messages || !services->stateQuery || !services->sceneObjects)
        return 2;
    return 0;
}

void ReleaseMeshView(MeshView *view)
{
    if (view->release)
        view->release(view);
}

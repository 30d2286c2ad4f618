/* Collecting the points of a mesh edit into a point list. */
#ifndef FRAME_POINTS_H
#define FRAME_POINTS_H

#include <stdint.h>

#include "platform/plugin.h"

/* Every point of the foreground layers, in the host's order; never more than
 * capacity. Returns the number stored. */
int CollectAllPoints(MeshEdit *edit, PointId *points, int capacity, uint32_t hostBuild);
/* The selected points of the foreground layers, likewise. */
int CollectSelectedPoints(MeshEdit *edit, PointId *points, int capacity, uint32_t hostBuild);

#endif

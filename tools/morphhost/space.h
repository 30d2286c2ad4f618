// `--space world`: a run on the points and morph values of meshes placed in
// a scene by a node's transform W works on them in world space and leaves
// them in their mesh's own frame again, so that what the command does (a
// scale about a centre, a turn about an axis) is T in the scene and
// W^-1 T W in the mesh: positions and absolute values go through W, relative
// displacements through its linear part. A point or value the run left as
// it was keeps the bits it was read with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/object.h"

namespace morphhost {

// An affine transform as glTF writes a node's matrix: 16 numbers, column
// after column (element 4 * column + row), the last row 0, 0, 0, 1.
struct Affine {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool identity() const;
    // y = M x (a point) or y = L x (a direction, the linear part only).
    void point(const double x[3], double y[3]) const;
    void direction(const double x[3], double y[3]) const;
    // The inverse; false when the linear part is singular.
    bool inverse(Affine &out) const;
};

// Where a layer's mesh is in the scene: the nodes that use it and, for one,
// its world transform (the product of its own and its ancestors').
struct Placement {
    int nodes = 0;        // the nodes that use the mesh
    std::string mesh;     // "mesh 1 'Prop'", for messages
    std::string node;     // "'Prop'" or "1", the one node's name for messages
    Affine world;         // the one node's world transform (for a skinned mesh, its skin's at rest)
    bool skinned = false; // the node skins the mesh: its skin's joints place it
    bool posed = false;   // ... and they hold a pose: no one transform places it
    bool identity() const { return world.identity(); }
};

// Holds the foreground layers of an object in world space while a command
// runs: the constructor moves them there, restore() (or the destructor) moves
// them back. `placements` has one entry per layer of the object: the
// transform of the layer's one node, or none (the layer stays as it is).
class WorldSpace {
public:
    WorldSpace(host::Object &object, const std::vector<uint32_t> &layers,
               const std::vector<std::optional<Affine>> &placements);
    ~WorldSpace();
    WorldSpace(const WorldSpace &) = delete;
    WorldSpace &operator=(const WorldSpace &) = delete;
    void restore();

private:
    struct Saved;
    host::Object &object_;
    std::vector<Saved> saved_;
    bool restored_ = false;
};

} // namespace morphhost

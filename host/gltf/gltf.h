// Binary glTF 2.0 (.glb) object files: reading into the host's object model
// and writing back.
//
// The mapping: each mesh is a layer, numbered from 1 in file order and named after
// it; its points are the vertices of its primitives, one primitive after
// another (a primitive that uses the same POSITION and target accessors as an
// earlier one of its mesh adds no points of its own). Each morph target's
// POSITION displacements are a 'MORF' map named by the mesh's
// extras.targetNames (a target without a name gets the shown name
// "(target N)"); a point holds a value where its displacement is not zero.
// A map name found in several meshes is one map.
//
// The writer keeps everything it does not need to change as read, and writes
// an unchanged object back byte for byte. It rewrites only the POSITION
// accessors of moved layers and the target accessors whose values changed
// (with their min and max), adds and removes targets for maps added to or
// removed from a layer (targetNames and weights with them), and refuses maps
// that glTF cannot hold ('SPOT' and other types).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/object.h"
#include "host/output_file.h"

namespace host {

// What the reader keeps of the file for the writer (the parsed document, its
// binary chunk and where each layer's points come from). Shared by copies.
struct GltfSource;

// What the writer does with normals and tangents where positions moved:
// keep them as read, make them follow the move by its exact rule (a turn, a
// scale, a blend of targets baked), or recompute them from the triangles.
enum class GltfNormals { Keep, Follow, Recompute };

struct GltfFile {
    Object object;
    std::shared_ptr<const GltfSource> source;
    // What the reader has to tell: "WARNING TEXT".
    std::vector<std::string> warnings;
    GltfNormals normals = GltfNormals::Follow; // for the writer
};

// True when the bytes start as a binary glTF file does ("glTF").
bool IsGlbHeader(const uint8_t *bytes, std::size_t size);
// True when the bytes look like a glTF JSON file (.gltf): a '{' first.
bool IsGltfJsonHeader(const uint8_t *bytes, std::size_t size);

// Reads a .glb file from bytes in memory (the buffer is taken over). On
// failure returns false, `error` says why (and the fix, for the features that
// are refused), `out` is empty.
bool ReadGltfBytes(std::vector<uint8_t> bytes, GltfFile &out, std::string &error);
// Reads a stream to its end (a file, standard input, a pipe) and then its
// bytes; `name` is the stream's name in messages.
bool ReadGltfStream(std::FILE *stream, const std::string &name, GltfFile &out, std::string &error);

// What the writer has to tell about a written file.
struct GltfWriteNotes {
    std::vector<std::string> warnings; // normals and tangents not recomputed
    std::vector<std::string> notes;    // values written as zero, which read back as none
};

// Encodes the object into .glb bytes. Fails, with nothing encoded, when the
// object holds a map glTF cannot store, when a target would be added to or
// removed from a mesh whose weights are animated, or when its layers or point
// counts no longer match the file.
bool EncodeGltf(const GltfFile &file, ByteSink &sink, std::string &error, GltfWriteNotes *notes = nullptr);

// The glTF side of `info`: per mesh its primitives, targets (with the shown
// name of an unnamed one) and default weights, one line each.
std::vector<std::string> GltfInfoLines(const GltfFile &file);

// What the file holds beyond the object model (host/object_file.h).
struct FileDescription;
FileDescription DescribeGltf(const GltfFile &file);
// The values of a primitive's attribute (`target` -1) or of its target's, as floats.
bool GltfAttributeValues(const GltfFile &file, std::size_t mesh, std::size_t primitive, int target,
                         const std::string &name, std::vector<float> &values, int &width, std::string &error);

// Where the nodes place a mesh: how many use it, and the world transform
// (column-major, as glTF's matrices) of the first of them.
struct GltfPlacement {
    int nodes = 0;
    int node = -1;          // the first node that uses the mesh
    std::string nodeName;   // its name, empty when it has none
    double world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
std::vector<GltfPlacement> GltfMeshPlacements(const GltfFile &file);

} // namespace host

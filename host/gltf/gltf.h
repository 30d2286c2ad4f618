// glTF 2.0 object files, binary (.glb) or JSON (.gltf) with its buffers as
// data: URIs or files beside it: reading into the host's object model and
// writing back, in the file's own form or packed as one .glb. Positions and
// targets may be quantised (KHR_mesh_quantization: read as the floats they
// stand for) and buffer views meshopt-compressed (EXT_ and
// KHR_meshopt_compression: decoded, and encoded again where they change).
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

// Reads a .glb or .gltf file from bytes in memory (the buffer is taken over).
// Buffers named by a relative URI are read from `folder` by the rules of
// gltf_uri.h (none when `folder` is empty: the bytes came from a stream with
// no folder). On failure returns false, `error` says why (and the fix, for
// the features that are refused), `out` is empty.
bool ReadGltfBytes(std::vector<uint8_t> bytes, GltfFile &out, std::string &error,
                   const std::string &folder = std::string());
// Reads a stream to its end (a file, standard input, a pipe) and then its
// bytes; `name` is the stream's name in messages.
bool ReadGltfStream(std::FILE *stream, const std::string &name, GltfFile &out, std::string &error,
                    const std::string &folder = std::string());

// The form a glTF object was read in.
bool GltfIsJson(const GltfFile &file);
// Per buffer of the file: the URI of the file it was read from, empty for a
// data: URI, the binary chunk or a fallback buffer.
std::vector<std::string> GltfBufferFiles(const GltfFile &file);
// Per image of the file: its URI when that names a file (not a data: URI nor a
// buffer view), else empty.
std::vector<std::string> GltfImageFiles(const GltfFile &file);

// A .gltf as written: its document's text and the bytes of the buffer files
// it names, in buffer order.
struct GltfFileSet {
    std::vector<uint8_t> document; // the .gltf's text (a .glb's bytes, for a .glb read with buffer files)
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files; // (URI, bytes)
};

// What the writer has to tell about a written file.
struct GltfWriteNotes {
    std::vector<std::string> warnings; // normals and tangents not recomputed
    std::vector<std::string> notes;    // values written as zero, which read back as none
};

// Encodes the object into .glb bytes. Fails, with nothing encoded, when the
// object holds a map glTF cannot store, when a target would be added to or
// removed from a mesh whose weights are animated, or when its layers or point
// counts no longer match the file.
// A .gltf object is encoded here as its document alone, its buffer URIs as
// read: only one whose buffers are all data: URIs is whole that way.
bool EncodeGltf(const GltfFile &file, ByteSink &sink, std::string &error, GltfWriteNotes *notes = nullptr);
// Encodes a .gltf object (or a .glb one) as a .gltf and its buffer files:
// `fileUris` gives, per buffer, the URI its file gets (GltfBufferFiles' for
// the same names; empty: the buffer is written as a data: URI, or has no
// bytes of its own).
bool EncodeGltfFileSet(const GltfFile &file, const std::vector<std::string> &fileUris, GltfFileSet &out,
                       std::string &error, GltfWriteNotes *notes = nullptr);
// Encodes any glTF object as one .glb: buffers and images (read from
// `folder` by the safe rules) packed into the binary chunk; an image that
// cannot be packed stays a URI, told in the notes.
bool EncodeGltfAsGlb(const GltfFile &file, const std::string &folder, ByteSink &sink, std::string &error,
                     GltfWriteNotes *notes = nullptr);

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
    // The first node skins the mesh: glTF ignores that node's own transform
    // and places the mesh by the skin's joints; `world` is then the one
    // matrix that every joint's world matrix times its inverse bind matrix
    // gives (the skin at rest), and `posed` says that the joints disagree
    // (the file holds a pose), so that no one matrix places the mesh.
    bool skinned = false;
    bool posed = false;
};
std::vector<GltfPlacement> GltfMeshPlacements(const GltfFile &file);

} // namespace host

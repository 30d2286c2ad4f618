// Object files of either format behind one reading and one writing entry: an
// LWO2 or a binary glTF file, told apart by its content (the "FORM...LWO2"
// or "glTF" magic), never by its name, and encoded back in its own format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/gltf/gltf.h"
#include "host/lwo2/lwo2.h"

namespace host {

enum class ObjectFormat { Lwo2, Gltf };

struct ObjectFile {
    ObjectFormat format = ObjectFormat::Lwo2;
    Lwo2File lwo2; // when format is Lwo2
    GltfFile gltf; // when format is Gltf

    Object &object() { return format == ObjectFormat::Gltf ? gltf.object : lwo2.object; }
    const Object &object() const { return format == ObjectFormat::Gltf ? gltf.object : lwo2.object; }
};

// The format the first bytes of a file announce: glTF for "glTF" and for a
// glTF JSON file (which its reader refuses with the reason), LWO2 otherwise
// (whose reader names what else the file is).
ObjectFormat ObjectFormatOf(const uint8_t *bytes, std::size_t size);

// Reads an object file from bytes in memory (the buffer is taken over).
bool ReadObjectBytes(std::vector<uint8_t> bytes, ObjectFile &out, std::string &error);
// Reads a stream to its end in the format `format` (as its first bytes
// announced); `name` names it in messages.
// A glTF file's buffer files are read from `folder` (none when it is empty).
bool ReadObjectStream(std::FILE *stream, const std::string &name, ObjectFormat format, ObjectFile &out,
                      std::string &error, const std::string &folder = std::string());

// What writing an object has to tell besides its bytes (glTF: normals not
// recomputed, values written as zero).
struct ObjectWriteNotes {
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
};

// What a file holds beyond the object model, for `info` and `diff`: of a
// glTF file, per mesh (layer) its primitives with their vertex attributes,
// its targets with their default weights and the attributes they carry, the
// nodes that use it. An LWO2 file describes nothing more.
struct AttributeDescription {
    std::string name;       // "POSITION", "NORMAL", "TEXCOORD_0", ...
    int accessor = -1;
    std::string type;       // "VEC3", ...
    int componentType = 0;  // 5126 float, 5121 unsigned byte, ...
    bool normalized = false;
    uint64_t count = 0;
};
struct PrimitiveDescription {
    std::vector<AttributeDescription> attributes;           // by name
    std::vector<std::vector<AttributeDescription>> targets; // per target of the mesh
    int mode = 4;            // 4 triangles, 0 points, 1 lines, ...
    bool indexed = false;
    int sharesPointsOf = -1; // an earlier primitive of the mesh whose points these are, -1 none
};
struct TargetDescription {
    std::string name;     // as shown ("(target N)" for one the file does not name)
    bool named = false;   // the file names it (extras.targetNames)
    double weight = 0;    // its default weight (mesh.weights; 0 when the mesh has none)
    std::vector<std::string> attributes; // what its primitives' targets carry, by name
};
struct MeshDescription {
    std::string name;
    std::vector<PrimitiveDescription> primitives;
    std::vector<TargetDescription> targets;
    std::vector<int> nodes;       // the nodes that use the mesh
    std::vector<std::vector<double>> nodeWeights; // per node of `nodes`: its own weights, empty when it has none
    bool weightsAnimated = false; // an animation drives the weights of one of them
};
struct FileDescription {
    std::vector<MeshDescription> meshes; // none for an LWO2 file
};
FileDescription DescribeObjectFile(const ObjectFile &file);

// The values of a primitive's vertex attribute (`target` -1) or of one of
// its targets' as floats, `width` an element; false with `error` when they
// cannot be decoded.
bool AttributeValues(const ObjectFile &file, std::size_t mesh, std::size_t primitive, int target,
                     const std::string &name, std::vector<float> &values, int &width, std::string &error);

// Encodes the object in its own format into a sink (host/output_file.h) or
// into bytes in memory.
bool EncodeObjectFile(const ObjectFile &file, ByteSink &sink, std::string &error, ObjectWriteNotes *notes = nullptr);
bool EncodeObjectFile(const ObjectFile &file, std::vector<uint8_t> &out, std::string &error,
                      ObjectWriteNotes *notes = nullptr);

} // namespace host

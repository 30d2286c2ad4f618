// Object files as morphhost reads and writes them: an LWO2 or glTF object
// read from a file (or from bytes in memory), known by its first bytes, and
// written back in the format it was read in, whole or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/object.h"
#include "tools/morphhost/io/files.h"

namespace host {
struct GltfFile;
struct Lwo2File;
struct ObjectFile;
}

namespace morphhost {

// An object read from a file, with what its writer needs to rewrite it.
struct LoadedObject;

struct LoadedObjectDeleter {
    void operator()(LoadedObject *object) const;
};
using ObjectHandle = std::unique_ptr<LoadedObject, LoadedObjectDeleter>;

// Reads an object file ("-": standard input); throws UsageError naming the
// file and what is wrong with it (the system's reason, the chunk and offset
// at fault, an LWOB or other FORM file for what it is).
ObjectHandle LoadObject(const std::string &path);
// The same from bytes in memory (a session's object saved earlier), `name`
// for messages.
ObjectHandle LoadObjectBytes(const std::string &name, std::vector<uint8_t> bytes);
const host::Object &ObjectOf(const LoadedObject &loaded);
host::Object &ObjectOf(LoadedObject &loaded);
// The glTF file the object was read from, or null for an LWO2 object.
const host::GltfFile *GltfOf(const LoadedObject &loaded);
// The LWO2 file the object was read from, or null for a glTF object.
const host::Lwo2File *Lwo2Of(const LoadedObject &loaded);
// The object's file as read (its polygons, the glTF document).
const host::ObjectFile &FileOf(const LoadedObject &loaded);
// A copy of the object as it stands (the file's bytes are shared, not copied).
ObjectHandle CopyObject(const LoadedObject &loaded);
// What reading and writing its file told (warnings start with "warning: ").
const std::vector<std::string> &FileNotes(const LoadedObject &loaded);

// Writes the object to the target whole or not at all; throws UsageError
// naming the target ("out of memory writing 'x'" when memory runs out).
// With `strict`, a warning of the writer about the output (normals not
// recomputed) refuses the write: the target is left as it was and the
// warning ("warning: NAME: TEXT") is returned; "" when the object was written.
// A .gltf with the buffer files it names is written with them, all or none;
// `asGlb` (--format glb) writes a glTF object as one .glb.
std::string SaveObject(const LoadedObject &loaded, const OutputTarget &target, bool strict = false, bool asGlb = false);
// What writes the object's file into a sink, in the format it was read in;
// `name` names the target in the notes it tells. With `refusedWarning`, a
// warning of the writer fails the encoding and is kept there.
host::Encoder ObjectEncoder(const LoadedObject &loaded, const std::string &name,
                            std::string *refusedWarning = nullptr);
// The object's file bytes; throws UsageError naming `name`. `warning`, when
// given, takes the writer's first warning ("" for none).
std::vector<uint8_t> EncodeObject(const LoadedObject &loaded, const std::string &name,
                                  std::string *warning = nullptr);
// The first warning told of the object's file, reading it or writing it
// ("warning: TEXT"), "" for none.
std::string FirstFileWarning(const LoadedObject &loaded);

} // namespace morphhost

// Reading and writing object files (see objects.h).
#include "tools/morphhost/io/objects.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/object_file.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/io/gltf_save.h"
#include "tools/morphhost/io/paths.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

struct LoadedObject {
    std::string path;
    host::ObjectFile file;
    // What reading and writing the file had to tell (a glTF node's scale,
    // normals not recomputed, values written as zero), for the report.
    mutable std::vector<std::string> fileNotes;
};

void LoadedObjectDeleter::operator()(LoadedObject *object) const { delete object; }

namespace {

// An object file is known by its first bytes, checked before the rest is
// read (a large file of something else is refused at once): an LWO2 object
// starts with "FORM", a length and "LWO2"; another FORM type, or anything
// else, is named for what it is.
void CheckFormType(const std::string &path, const uint8_t *bytes, std::size_t size) {
    // A glTF file (binary, or the JSON form its reader names) is its reader's to judge.
    if (host::ObjectFormatOf(bytes, size) == host::ObjectFormat::Gltf) return;
    const std::string name = IsStandardInput(path) ? std::string("standard input") : Quoted(path);
    if (size < 12 || std::string(bytes, bytes + 4) != "FORM") {
        if (size == 0) throw UsageError("cannot read " + name + ": it is empty, not an LWO2 object");
        std::string start;
        for (std::size_t i = 0; i < size && i < 4; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
            start += (i ? " " : "") + std::string(hex);
        }
        throw UsageError("cannot read " + name + ": not an LWO2 object (it starts with bytes " + start +
                         ", not \"FORM\"), nor a binary glTF one (\"glTF\")");
    }
    const std::string type(bytes + 8, bytes + 12);
    if (type == "LWO2") return;
    if (type == "LWOB" || type == "LWLO")
        throw UsageError("cannot read " + name + ": it is an " + type +
                         " object (an older object format); only LWO2 objects are read");
    throw UsageError("cannot read " + name + ": it is a FORM file of type '" + EscapedLine(type) +
                     "', not an LWO2 object");
}

// The reader's or writer's message without the file name it starts with.
std::string WithoutPath(const std::string &error, const std::string &path) {
    const std::string prefix = path + ": ";
    return error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
}

// The object's file name, as the scene-objects service gives it; an object
// read from standard input has none and is known, as an unsaved object is,
// by a reference name that starts with byte 7.
void NameObject(LoadedObject &loaded) {
    if (IsStandardInput(loaded.path)) loaded.file.object().referenceName = "\x07" "stdin";
    else loaded.file.object().fileName = loaded.path;
    if (loaded.file.format != host::ObjectFormat::Gltf) return;
    for (const std::string &warning : loaded.file.gltf.warnings) {
        Note("warning: " + loaded.path + ": " + warning);
        loaded.fileNotes.push_back("warning: " + warning);
    }
}

} // namespace

ObjectHandle LoadObjectBytes(const std::string &name, std::vector<uint8_t> bytes) {
    ObjectHandle loaded(new LoadedObject);
    loaded->path = name;
    CheckFormType(name, bytes.data(), bytes.size());
    std::string error;
    if (!host::ReadObjectBytes(std::move(bytes), loaded->file, error))
        throw UsageError("cannot read " + Quoted(name) + ": " + error);
    NameObject(*loaded);
    return loaded;
}

ObjectHandle LoadObject(const std::string &path) {
    if (IsStandardInput(path))
        return LoadObjectBytes(path, ReadInputFile(path, host::kLargestLwo2File, [&](const uint8_t *bytes, std::size_t size) {
                                   CheckFormType(path, bytes, size);
                               }));
    // A file is read straight into the reader's own buffer (which the system
    // may back with large pages), once: no copy of its bytes passes through
    // a buffer of morphhost's. Its header is looked at first, to tell LWO2
    // from glTF and to name a file of another FORM type for what it is.
    InputStream stream = OpenInputFile(path);
    uint8_t header[12];
    const std::size_t got = std::fread(header, 1, sizeof header, stream.get());
    if (std::ferror(stream.get()) || std::fseek(stream.get(), 0, SEEK_SET) != 0)
        throw UsageError("cannot read " + Quoted(path) + ": " + std::strerror(errno));
    CheckFormType(path, header, got);
    ObjectHandle loaded(new LoadedObject);
    loaded->path = path;
    std::string error;
    if (!host::ReadObjectStream(stream.get(), path, host::ObjectFormatOf(header, got), loaded->file, error,
                                FolderOf(path)))
        throw UsageError("cannot read " + Quoted(path) + ": " + WithoutPath(error, path));
    NameObject(*loaded);
    return loaded;
}

const host::Object &ObjectOf(const LoadedObject &loaded) { return loaded.file.object(); }
host::Object &ObjectOf(LoadedObject &loaded) { return loaded.file.object(); }

const host::ObjectFile &FileOf(const LoadedObject &loaded) { return loaded.file; }

const host::Lwo2File *Lwo2Of(const LoadedObject &loaded) {
    return loaded.file.format == host::ObjectFormat::Lwo2 ? &loaded.file.lwo2 : nullptr;
}

const host::GltfFile *GltfOf(const LoadedObject &loaded) {
    return loaded.file.format == host::ObjectFormat::Gltf ? &loaded.file.gltf : nullptr;
}


ObjectHandle CopyObject(const LoadedObject &loaded) { return ObjectHandle(new LoadedObject(loaded)); }

const std::vector<std::string> &FileNotes(const LoadedObject &loaded) { return loaded.fileNotes; }

void SetNormals(LoadedObject &loaded, NormalsOption normals) {
    loaded.file.gltf.normals = normals == NormalsOption::Keep      ? host::GltfNormals::Keep
                               : normals == NormalsOption::Recompute ? host::GltfNormals::Recompute
                                                                     : host::GltfNormals::Follow;
}

std::vector<Placement> MeshPlacements(const LoadedObject &loaded) {
    std::vector<Placement> placements;
    if (loaded.file.format != host::ObjectFormat::Gltf) return placements;
    const host::Object &object = loaded.file.object();
    const std::vector<host::GltfPlacement> meshes = host::GltfMeshPlacements(loaded.file.gltf);
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        Placement p;
        p.nodes = meshes[m].nodes;
        const std::string name = m < object.layers.size() ? object.layers[m].name : std::string();
        p.mesh = "mesh " + std::to_string(m) + (name.empty() ? "" : " '" + EscapedLine(name) + "'");
        p.node = meshes[m].nodeName.empty() ? std::to_string(meshes[m].node) : "'" + EscapedLine(meshes[m].nodeName) + "'";
        std::copy(meshes[m].world, meshes[m].world + 16, p.world.m);
        p.skinned = meshes[m].skinned;
        p.posed = meshes[m].posed;
        placements.push_back(p);
    }
    return placements;
}

void TellFileWarning(const LoadedObject &loaded, const std::string &text) {
    Note("warning: " + text);
    loaded.fileNotes.push_back("warning: " + text);
}

namespace {

// What writing the object's file had to tell, on standard error and for the
// report: warnings always, notes (values written as zero) unless -q. Returns
// the first warning ("warning: NAME: TEXT"), "" when there was none.
std::string TellWriteNotes(const LoadedObject &loaded, const std::string &name, const host::ObjectWriteNotes &notes) {
    for (const std::string &warning : notes.warnings) {
        Note("warning: " + name + ": " + warning);
        loaded.fileNotes.push_back("warning: " + warning);
    }
    for (const std::string &note : notes.notes) {
        Inform(name + ": " + note);
        loaded.fileNotes.push_back(note);
    }
    return notes.warnings.empty() ? std::string() : "warning: " + name + ": " + notes.warnings.front();
}

} // namespace

host::Encoder ObjectEncoder(const LoadedObject &loaded, const std::string &name, std::string *refusedWarning) {
    return [&loaded, name, refusedWarning](host::ByteSink &sink, std::string &error) {
        host::ObjectWriteNotes notes;
        if (!host::EncodeObjectFile(loaded.file, sink, error, &notes)) return false;
        const std::string warning = TellWriteNotes(loaded, name, notes);
        if (refusedWarning && !warning.empty()) {
            // The bytes went only into the temporary file (or memory): failing
            // here leaves the target as it was.
            *refusedWarning = warning;
            error = "--strict: " + warning;
            return false;
        }
        return true;
    };
}

std::vector<uint8_t> EncodeObject(const LoadedObject &loaded, const std::string &name, std::string *warning) {
    try {
        std::vector<uint8_t> bytes;
        std::string error;
        const host::GltfFile *gltf = GltfOf(loaded);
        if (gltf && IsGltfSave(*gltf, false)) {
            // Saved as one file: a .gltf with its buffer files written into it as data: URIs.
            host::GltfFileSet set;
            host::GltfWriteNotes written;
            if (!host::EncodeGltfFileSet(*gltf, std::vector<std::string>(host::GltfBufferFiles(*gltf).size()), set,
                                         error, &written))
                throw UsageError("cannot write " + Quoted(name) + ": " + error);
            const std::string first = TellWriteNotes(loaded, name, {written.warnings, written.notes});
            if (warning) *warning = first;
            Inform(name + ": the buffer files are written into it as data: URIs");
            return set.document;
        }
        host::ObjectWriteNotes notes;
        if (!host::EncodeObjectFile(loaded.file, bytes, error, &notes))
            throw UsageError("cannot write " + Quoted(name) + ": " + error);
        const std::string first = TellWriteNotes(loaded, name, notes);
        if (warning) *warning = first;
        return bytes;
    } catch (const std::bad_alloc &) {
        throw UsageError("out of memory writing " + Quoted(name));
    }
}

std::string SaveObject(const LoadedObject &loaded, const OutputTarget &target, bool strict, bool asGlb) {
    // Kept chunks go from the bytes read straight into the file.
    std::string refused;
    try {
        const host::GltfFile *gltf = GltfOf(loaded);
        if (asGlb && !gltf)
            throw UsageError("cannot write " + Quoted(target.name) + ": --format glb writes glTF objects, and " +
                             Quoted(loaded.path) + " is an LWO2 object");
        if (gltf && IsGltfSave(*gltf, asGlb))
            return SaveGltfObject(loaded.path, *gltf, target, asGlb, strict, [&](const host::GltfWriteNotes &notes) {
                return TellWriteNotes(loaded, target.name, {notes.warnings, notes.notes});
            });
        WriteOutput(target, ObjectEncoder(loaded, target.name, strict ? &refused : nullptr));
    } catch (const std::bad_alloc &) {
        throw UsageError("out of memory writing " + Quoted(target.name));
    } catch (const UsageError &) {
        if (refused.empty()) throw;
    }
    return refused;
}

std::string FirstFileWarning(const LoadedObject &loaded) {
    for (const std::string &note : loaded.fileNotes)
        if (note.rfind("warning: ", 0) == 0) return note;
    return "";
}

} // namespace morphhost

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

// Encodes the object in its own format into a sink (host/output_file.h) or
// into bytes in memory.
bool EncodeObjectFile(const ObjectFile &file, ByteSink &sink, std::string &error, ObjectWriteNotes *notes = nullptr);
bool EncodeObjectFile(const ObjectFile &file, std::vector<uint8_t> &out, std::string &error,
                      ObjectWriteNotes *notes = nullptr);

} // namespace host

// One reading and one writing entry for object files of either format.
#include "host/object_file.h"


namespace host {

// Routes reading, encoding and triangle building to the LWO2 or glTF code according to the format
// stored in the ObjectFile. A read sets that format first, from the content or from the caller's
// argument, and it then decides which of the two members the later calls use.
ObjectFormat ObjectFormatOf(const uint8_t *bytes, std::size_t size) {
    return IsGlbHeader(bytes, size) || IsGltfJsonHeader(bytes, size) ? ObjectFormat::Gltf : ObjectFormat::Lwo2;
}

bool ReadObjectBytes(std::vector<uint8_t> bytes, ObjectFile &out, std::string &error) {
    out = ObjectFile();
    // The format must be taken before the next statement, which moves the buffer into the reader.
    out.format = ObjectFormatOf(bytes.data(), bytes.size());
    return out.format == ObjectFormat::Gltf ? ReadGltfBytes(std::move(bytes), out.gltf, error)
                                            : ReadLwo2Bytes(std::move(bytes), out.lwo2, error);
}

bool ReadObjectStream(std::FILE *stream, const std::string &name, ObjectFormat format, ObjectFile &out,
                      std::string &error, const std::string &folder) {
    out = ObjectFile();
    out.format = format;
    if (format == ObjectFormat::Lwo2) return ReadLwo2Stream(stream, name, out.lwo2, error);
    return ReadGltfStream(stream, name, out.gltf, error, folder);
}

bool EncodeObjectFile(const ObjectFile &file, ByteSink &sink, std::string &error, ObjectWriteNotes *notes) {
    if (file.format == ObjectFormat::Lwo2) return EncodeLwo2(file.lwo2, sink, error);
    GltfWriteNotes written;
    if (!EncodeGltf(file.gltf, sink, error, &written)) return false;
    // Reached only after a successful glTF encode; for LWO2 or a failure the caller's notes keep
    // their previous content.
    if (notes) {
        notes->warnings = written.warnings;
        notes->notes = written.notes;
    }
    return true;
}

bool EncodeObjectFile(const ObjectFile &file, std::vector<uint8_t> &out, std::string &error, ObjectWriteNotes *notes) {
    MemorySink sink(out);
    if (EncodeObjectFile(file, sink, error, notes)) return true;
    // A failed encode may already have appended bytes, so the vector is emptied rather than left
    // with a partial file.
    out.clear();
    return false;
}

} // namespace host

#include "host/triangles.h"

namespace host {

// The layer index is passed on unchecked, so its range is left to the format's own function.
bool ObjectTriangles(const ObjectFile &file, std::size_t layer, LayerTriangles &out, std::string &error) {
    return file.format == ObjectFormat::Gltf ? GltfTriangles(file.gltf, layer, out, error)
                                             : Lwo2Triangles(file.lwo2, layer, out, error);
}

} // namespace host

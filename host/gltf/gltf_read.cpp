// Reading .glb files: the container, the features that are refused, and the
// mapping of meshes, primitives and morph targets onto layers, points and
// 'MORF' maps (see gltf.h).
#include "host/gltf/gltf.h"

#include <algorithm>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <set>
#include <unordered_map>

#include "host/gltf/gltf_source.h"
#include "platform/map_types.h"

namespace host {

namespace {

// Turns the bytes of a .glb file into an Object of layers, points and 'MORF' maps, and keeps the
// file's bytes and parsed JSON for the writer. Both public readers end in ReadGltf, which runs in
// a fixed order: magic, container split, refusals, tinygltf's parse of a reduced document, then
// BuildObject. tinygltf supplies only the structure; vertex data is decoded from the file's own
// bytes through the offsets ReadContainer stores. BuildObject goes over the meshes twice, because
// a map spans the points of all of them. A failed read returns an empty result, so a set source
// marks a complete one.
constexpr uint32_t kJsonChunk = 0x4E4F534Au; // "JSON"
constexpr uint32_t kBinChunk = 0x004E4942u;  // "BIN\0"

// Assembles the value byte by byte, lowest first, so it works at any alignment and on any host
// byte order: 4A 53 4F 4E gives 0x4E4F534A, which is kJsonChunk. Each byte is widened before its
// shift, since p[3] << 24 on a plain int could reach the sign bit.
uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Extensions that change nothing the commands read or write (materials,
// textures, lights, variants): a file that requires them is read, and they go
// through as they are.
const std::set<std::string> &UnderstoodExtensions() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::set<std::string> names = {
        "KHR_materials_unlit", "KHR_materials_pbrSpecularGlossiness", "KHR_materials_emissive_strength",
        "KHR_materials_clearcoat", "KHR_materials_ior", "KHR_materials_specular", "KHR_materials_transmission",
        "KHR_materials_volume", "KHR_materials_sheen", "KHR_materials_iridescence", "KHR_materials_variants",
        "KHR_texture_transform", "KHR_texture_basisu", "EXT_texture_webp", "KHR_lights_punctual"};
    return names;
}

} // namespace

std::string GltfExtensionRefusal(const std::string &name, bool required) {
    if (name == "KHR_draco_mesh_compression")
        return "its meshes are Draco-compressed (KHR_draco_mesh_compression), which morphhost does not read; "
               "export the file without mesh compression";
    if (name == "EXT_meshopt_compression" || name == "KHR_meshopt_compression" || name == "KHR_mesh_quantization")
        return std::string(); // read: decoded and dequantised
    if (required && !UnderstoodExtensions().count(name))
        return "it requires the extension " + name + ", which morphhost does not understand";
    return std::string();
}

namespace {

bool CheckExtensions(const GltfJson &json, std::string &error) {
    for (const char *list : {"extensionsRequired", "extensionsUsed"}) {
        const GltfJson &names = Member(json, list);
        if (!names.is_array()) continue;
        for (const GltfJson &name : names) {
            if (!name.is_string()) continue;
            error = GltfExtensionRefusal(name.get<std::string>(), std::strcmp(list, "extensionsRequired") == 0);
            if (!error.empty()) return false;
        }
    }
    return true;
}

// The bytes of every buffer named by a URI, each URI checked and each file
// resolved before any is read (gltf_uri.h).
bool LoadBufferData(GltfSource &source, const std::string &folder, std::string &error) {
    std::vector<BufferSource> buffers;
    if (!GltfBufferSources(source.json, buffers, error) || !LoadBuffers(folder, buffers, source.bufferData, error))
        return false;
    for (const BufferSource &b : buffers) source.bufferUris.push_back(b.uri);
    return true;
}


// The deepest nesting of a JSON chunk that is read: real documents nest a
// dozen levels; the bound keeps every recursive walk of the parsed document
// (copy, dump, comparison) far from the stack's end.
constexpr int kMaxJsonDepth = 256;

// A JSON text's nesting and number of values, scanned without recursion
// before it is parsed: refused when it nests deeper than kMaxJsonDepth, or
// holds more values than its size can justify (beyond a first million, one
// per 4 bytes: real files keep their bulk data in the binary chunk, and each
// parsed value costs 16 bytes or more).
bool CheckJsonBounds(const uint8_t *p, std::size_t size, std::string &error) {
    int depth = 0;
    uint64_t values = 0;
    const uint64_t most = (uint64_t(1) << 20) + size / 4;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const uint8_t c = p[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            ++values;
            if (++depth > kMaxJsonDepth) {
                error = "the JSON chunk nests deeper than " + std::to_string(kMaxJsonDepth) + " levels (at byte " +
                        std::to_string(i) + ")";
                return false;
            }
            break;
        case ']':
        case '}': --depth; break;
        case ',': ++values; break;
        default: break;
        }
    }
    if (values > most) {
        error = "the JSON chunk holds " + std::to_string(values) + " values, more than the " + std::to_string(most) +
                " a JSON text of " + std::to_string(size) + " bytes can justify";
        return false;
    }
    return true;
}

constexpr uint64_t kHeader = 12, kChunkHeader = 8;

// The 12-byte header: magic, version 2, and a length that is the file's.
bool CheckHeader(const uint8_t *head, uint64_t fileSize, std::string &error) {
    if (fileSize < kHeader + kChunkHeader) {
        error = "file too short for a glTF header";
        return false;
    }
    if (U32(head + 4) != 2) {
        error = "glTF version " + std::to_string(U32(head + 4)) + " (only 2 is read)";
        return false;
    }
    const uint64_t length = U32(head + 8);
    if (length != fileSize) {
        error = "the header gives a length of " + std::to_string(length) + " bytes, the file has " +
                std::to_string(fileSize) + (length > fileSize ? " (cut short?)" : "");
        return false;
    }
    return true;
}

// A chunk header at byte `at`: whole, and its data within the file.
bool CheckChunkHeader(const uint8_t *head, uint64_t at, uint64_t fileSize, std::string &error) {
    if (fileSize - at < kChunkHeader) {
        error = "a chunk header is cut short at byte " + std::to_string(at);
        return false;
    }
    const uint64_t size = U32(head);
    if (size > fileSize - at - kChunkHeader) {
        error = "the chunk at byte " + std::to_string(at) + " gives a length of " + std::to_string(size) +
                " bytes, which runs past the end of the file (" + std::to_string(fileSize) + " bytes)";
        return false;
    }
    return true;
}

// Splits the container into its JSON chunk, at most one binary chunk (the
// second) and other chunks (kept as read), and parses the JSON.
bool ReadContainer(const Lwo2Bytes &bytes, GltfSource &source, std::string &error) {
    if (!CheckHeader(bytes.data(), bytes.size(), error)) return false;
    const uint64_t length = bytes.size();
    std::size_t at = kHeader;
    bool first = true;
    while (at < length) {
        if (!CheckChunkHeader(&bytes[at], at, length, error)) return false;
        const uint64_t size = U32(&bytes[at]);
        const uint32_t type = U32(&bytes[at + 4]);
        const uint8_t *data = &bytes[at + 8];
        if (first && type != kJsonChunk) {
            error = "the first chunk is not JSON";
            return false;
        }
        if (first) {
            if (!CheckJsonBounds(data, std::size_t(size), error)) return false;
            try {
                source.json = GltfJson::parse(data, data + size);
            } catch (const GltfJson::exception &e) {
                error = std::string("the JSON chunk does not parse: ") + e.what();
                return false;
            }
            if (!source.json.is_object()) {
                error = "the JSON chunk is not an object";
                return false;
            }
        } else if (type == kBinChunk) {
            if (source.hasBin || !source.tail.empty()) {
                error = "the chunk at byte " + std::to_string(at) + " is " +
                        (source.hasBin ? "a second binary chunk" : "a binary chunk after another chunk") +
                        " (a .glb holds one, right after its JSON)";
                return false;
            }
            source.binOffset = std::size_t(data - bytes.data());
            source.binSize = std::size_t(size);
            source.hasBin = true;
        } else {
            source.tail.insert(source.tail.end(), &bytes[at], data + size);
        }
        first = false;
        at += 8 + std::size_t(size);
    }
    if (first) {
        error = "the file has no JSON chunk";
        return false;
    }
    return true;
}

// Gives back the file's bytes of an accessor just decoded exactly into the
// object (see Lwo2Bytes::release), so that a file's points and targets are
// not held twice: a tightly packed float accessor of the binary chunk that
// owns its bytes and is named once, read into the positions or into a map of
// the dense form (which keeps every value as read, zero or not). Returns
// whether it did, with a hash of the bytes; the writer puts them back from
// the object (gltf_write.cpp).
bool GiveBack(GltfSource &source, int accessor, const float *decoded, uint64_t &hash) {
    const GltfAccessor &a = source.accessors[std::size_t(accessor)];
    if (a.view < 0 || a.sparse || source.binBuffer < 0 || source.views[std::size_t(a.view)].buffer != source.binBuffer ||
        !source.ownsBytes[std::size_t(accessor)] ||
        source.accessorUses[std::size_t(accessor)] != 1 ||
        (source.views[std::size_t(a.view)].stride != 0 && source.views[std::size_t(a.view)].stride != 12))
        return false;
    hash = HashFloats(decoded, std::size_t(a.count));
    source.file.release(source.binOffset + std::size_t(source.views[std::size_t(a.view)].offset + a.offset),
                        std::size_t(a.count) * 12);
    return true;
}

// The layers, points and maps of the checked model.
bool BuildObject(GltfSource &source, GltfFile &out, std::string &error) {
    Object &object = out.object;
    const GltfJson &meshesJson = Member(source.json, "meshes");
    uint64_t points = 0;
    for (const GltfMesh &mesh : source.meshes)
        for (const GltfSpan &span : mesh.spans) points += span.sameAs < 0 ? span.count : 0;
    // Each accessor is decoded straight into its place: no copy of it is held.
    object.positions.resize(std::size_t(points) * 3);
    object.pointLayer.reserve(std::size_t(points));
    for (std::size_t m = 0; m < source.meshes.size(); ++m) {
        Layer layer;
        layer.number = int(m) + 1; // layers count from 1, as the modeller numbers them
        const GltfJson &name = Member(meshesJson[m], "name");
        if (name.is_string()) layer.name = name.get<std::string>();
        layer.firstPoint = uint32_t(object.pointCount());
        for (GltfSpan &span : source.meshes[m].spans) {
            if (span.sameAs >= 0 || span.count == 0) continue;
            float *into = &object.positions[std::size_t(span.firstPoint) * 3];
            if (!DecodeVec3(source, span.positionAccessor, into, error)) {
                error = "mesh " + std::to_string(m) + ": " + error;
                return false;
            }
            span.positionReleased = GiveBack(source, span.positionAccessor, into, span.positionHash);
            object.pointLayer.insert(object.pointLayer.end(), span.count, uint32_t(object.layers.size()));
        }
        layer.pointCount = uint32_t(object.pointCount()) - layer.firstPoint;
        object.layers.push_back(layer);
    }

    // The maps, one per name. A map that can hold values on half of the
    // object's points or more (its targets' vertices together) takes the
    // dense form at once, its targets decoded straight into it; the others
    // the compact form, holding values on their own meshes' points only
    // (meshes and their spans come in point order, so the held points
    // increase). A point holds a value where its displacement is not zero.
    std::unordered_map<std::string, std::size_t> mapOf;
    std::vector<uint64_t> reach; // per map: the points its targets cover
    for (const GltfMesh &info : source.meshes)
        for (std::size_t t = 0; t < info.targetNames.size(); ++t) {
            auto found = mapOf.emplace(info.targetNames[t], object.maps.size());
            if (found.second) {
                VertexMap made;
                made.type = MAP_TYPE_MORF;
                made.name = info.targetNames[t];
                made.dimension = 3;
                object.maps.push_back(std::move(made));
                reach.push_back(0);
            }
            for (const GltfSpan &span : info.spans)
                if (span.sameAs < 0 && span.targetAccessors[t] >= 0) reach[found.first->second] += span.count;
        }
    // A dense map's storage is made when its first target is decoded, after
    // the file's bytes of the maps before it went back.
    auto makeDense = [&](VertexMap &map) {
        if (map.compact || map.present.size() == object.pointCount()) return;
        map.values.assign(object.pointCount() * 3, 0.0f);
        map.present.assign(object.pointCount(), 0);
    };
    for (std::size_t i = 0; i < object.maps.size(); ++i) object.maps[i].compact = 2 * reach[i] < object.pointCount();
    std::vector<float> decoded;
    for (std::size_t m = 0; m < source.meshes.size(); ++m) {
        const GltfMesh &info = source.meshes[m];
        for (std::size_t t = 0; t < info.targetNames.size(); ++t) {
            VertexMap &map = object.maps[mapOf[info.targetNames[t]]];
            for (GltfSpan &span : source.meshes[m].spans) {
                if (span.targetReleased.size() != span.targetAccessors.size()) {
                    span.targetReleased.assign(span.targetAccessors.size(), 0);
                    span.targetHash.assign(span.targetAccessors.size(), 0);
                }
                if (span.sameAs >= 0 || span.count == 0 || span.targetAccessors[t] < 0) continue;
                makeDense(map);
                if (map.compact) decoded.resize(std::size_t(span.count) * 3);
                float *into = map.compact ? decoded.data() : map.values.data() + std::size_t(span.firstPoint) * 3;
                if (!DecodeVec3(source, span.targetAccessors[t], into, error)) {
                    error = "mesh " + std::to_string(m) + ", target " + std::to_string(t) + ": " + error;
                    return false;
                }
                if (!map.compact) {
                    span.targetReleased[t] = GiveBack(source, span.targetAccessors[t], into, span.targetHash[t]);
                    uint8_t *present = &map.present[span.firstPoint];
                    for (uint32_t i = 0; i < span.count; ++i)
                        present[i] = into[i * 3] != 0.0f || into[i * 3 + 1] != 0.0f || into[i * 3 + 2] != 0.0f;
                    continue;
                }
                std::size_t held = 0;
                for (uint32_t i = 0; i < span.count; ++i) {
                    const float *d = &decoded[std::size_t(i) * 3];
                    held += d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f;
                }
                const std::size_t want = map.heldPoints.size() + held;
                if (want > map.heldPoints.capacity()) {
                    map.heldPoints.reserve(std::max(want, map.heldPoints.capacity() * 3 / 2));
                    map.heldValues.reserve(map.heldPoints.capacity() * 3);
                }
                for (uint32_t i = 0; i < span.count; ++i) {
                    const float *d = &decoded[std::size_t(i) * 3];
                    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) continue;
                    map.heldPoints.push_back(span.firstPoint + i);
                    map.heldValues.insert(map.heldValues.end(), d, d + 3);
                }
            }
        }
    }

    for (VertexMap &map : object.maps) makeDense(map);

    const GltfJson &nodes = Member(source.json, "nodes");
    for (std::size_t n = 0; n < source.nodes.size(); ++n) {
        if (source.nodes[n].mesh < 0 || !source.nodes[n].scales) continue;
        const GltfJson &name = Member(nodes[n], "name");
        const bool named = name.is_string() && !name.get<std::string>().empty();
        out.warnings.push_back("node " + std::to_string(n) + (named ? " '" + name.get<std::string>() + "'" : "") +
                               " scales mesh " + std::to_string(source.nodes[n].mesh) +
                               ": centres and rounding digits are in the mesh's own units, not the scene's");
    }
    return true;
}

} // namespace

bool IsGlbHeader(const uint8_t *bytes, std::size_t size) { return size >= 4 && std::memcmp(bytes, "glTF", 4) == 0; }

bool IsGltfJsonHeader(const uint8_t *bytes, std::size_t size) {
    std::size_t i = 0;
    // Skips a UTF-8 byte order mark, then blanks, so the test looks at the first character that
    // means something.
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
    while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    return i < size && bytes[i] == '{';
}

namespace {

// A glTF JSON file: the whole file is the document, bounded as a JSON chunk is.
bool ReadJsonDocument(const Lwo2Bytes &bytes, GltfSource &source, std::string &error) {
    source.jsonForm = true;
    if (!CheckJsonBounds(bytes.data(), bytes.size(), error)) return false;
    try {
        source.json = GltfJson::parse(bytes.data(), bytes.data() + bytes.size());
    } catch (const GltfJson::exception &e) {
        error = std::string("the glTF JSON file does not parse: ") + e.what();
        return false;
    }
    if (!source.json.is_object()) {
        error = "the glTF JSON file is not an object";
        return false;
    }
    return true;
}

bool ReadGltf(Lwo2Bytes bytes, GltfFile &out, std::string &error, const std::string &folder) {
    out = GltfFile();
    auto source = std::make_shared<GltfSource>();
    const bool json = IsGltfJsonHeader(bytes.data(), bytes.size());
    if (!json && !IsGlbHeader(bytes.data(), bytes.size())) {
        error = "not a glTF file (no 'glTF' magic, nor a JSON object)";
        return false;
    }
    source->file = std::move(bytes);
    try {
        if (!(json ? ReadJsonDocument(source->file, *source, error) : ReadContainer(source->file, *source, error)) ||
            !CheckExtensions(source->json, error) || !LoadBufferData(*source, folder, error) ||
            !BuildGltfModel(*source, error) || !BuildObject(*source, out, error)) {
            out = GltfFile();
            return false;
        }
    } catch (const std::bad_alloc &) {
        out = GltfFile();
        error = "out of memory";
        return false;
    } catch (const GltfJson::exception &e) {
        out = GltfFile();
        error = std::string("not a valid glTF file: ") + e.what();
        return false;
    }
    out.source = std::move(source);
    return true;
}

// Where a stream stands, and a move to a place in it (-1 and false when it
// cannot seek: a pipe).
int64_t Tell(std::FILE *stream) {
#ifdef _WIN32
    return _ftelli64(stream);
#else
    return int64_t(ftello(stream));
#endif
}

bool Seek(std::FILE *stream, int64_t at, int whence = SEEK_SET) {
#ifdef _WIN32
    return _fseeki64(stream, at, whence) == 0;
#else
    return fseeko(stream, off_t(at), whence) == 0;
#endif
}

// The bytes from where a seekable stream stands to its end (a hint that lets
// the buffer be allocated once); 0 for a pipe or when it cannot be told.
uint64_t RemainingBytes(std::FILE *stream) {
    const int64_t at = Tell(stream);
    if (at < 0 || !Seek(stream, 0, SEEK_END)) return 0;
    const int64_t end = Tell(stream);
    Seek(stream, at);
    return end > at ? uint64_t(end - at) : 0;
}

// Checks the header and the first chunk headers of a seekable stream before
// its bytes are read whole (a huge file that only starts as a .glb is
// refused at once), and goes back to where it stood; `size` is its length
// from there. A pipe (size 0) is checked once read.
bool CheckStreamHeaders(std::FILE *stream, uint64_t size, std::string &error) {
    const int64_t at = Tell(stream);
    if (size == 0 || at < 0) return true;
    uint8_t head[kHeader];
    // What does not start as a .glb (a glTF JSON file, a short file) is told once read.
    if (std::fread(head, 1, sizeof head, stream) != sizeof head || !IsGlbHeader(head, sizeof head)) {
        Seek(stream, at);
        return true;
    }
    bool ok = CheckHeader(head, size, error);
    // The JSON chunk and the one after it (the binary chunk, in a real file).
    uint64_t chunk = kHeader;
    for (int k = 0; ok && k < 2 && chunk < size; ++k) {
        uint8_t header[kChunkHeader] = {};
        const std::size_t want = std::size_t(std::min<uint64_t>(kChunkHeader, size - chunk));
        ok = Seek(stream, at + int64_t(chunk)) && std::fread(header, 1, want, stream) == want &&
             CheckChunkHeader(header, chunk, size, error);
        chunk += kChunkHeader + U32(header);
    }
    if (!Seek(stream, at) && ok) {
        error = "cannot go back to the start of the file";
        ok = false;
    }
    if (!ok && error.empty()) error = "file too short for a glTF header";
    return ok;
}

} // namespace

bool ReadGltfBytes(std::vector<uint8_t> bytes, GltfFile &out, std::string &error, const std::string &folder) {
    return ReadGltf(Lwo2Bytes(std::move(bytes)), out, error, folder);
}

bool ReadGltfStream(std::FILE *stream, const std::string &name, GltfFile &out, std::string &error,
                    const std::string &folder) {
    out = GltfFile();
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY); // no newline translation of the file's bytes
#endif
    Lwo2Bytes bytes;
    const uint64_t size = RemainingBytes(stream);
    if (!CheckStreamHeaders(stream, size, error) || !bytes.read(stream, size, error) ||
        !ReadGltf(bytes, out, error, folder)) {
        error = name + ": " + error;
        return false;
    }
    return true;
}

namespace {

// "1 mesh", "2 meshes".
std::string Count(std::size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The form of the file in words: "glTF 2.0 JSON (.gltf), buffers in 1 file
// (model.bin), quantised (KHR_mesh_quantization)".
std::string FormText(const GltfSource &source) {
    std::string text = source.jsonForm ? "glTF 2.0 JSON (.gltf)" : "binary glTF 2.0";
    std::size_t files = 0, data = 0;
    std::string first;
    for (const std::string &uri : source.bufferUris) {
        BufferUri checked;
        std::string ignored;
        if (uri.empty() || !CheckBufferUri(uri, checked, ignored)) continue;
        if (checked.data) ++data;
        else if (!files++) first = checked.relative;
    }
    if (files) text += ", buffers in " + Count(files, "file", "files") + " (" + first + (files > 1 ? ", ..." : "") + ")";
    if (data) text += ", " + Count(data, "buffer", "buffers") + " as data: URIs";
    bool quantised = false;
    for (const GltfMesh &mesh : source.meshes)
        for (const GltfSpan &span : mesh.spans) {
            std::vector<int> accessors = span.targetAccessors;
            accessors.push_back(span.positionAccessor);
            for (int a : accessors) quantised = quantised || (a >= 0 && source.accessors[std::size_t(a)].componentType != 5126);
        }
    if (quantised) text += ", quantised (KHR_mesh_quantization)";
    std::size_t compressed = 0;
    for (const GltfView &view : source.views) compressed += view.compressed;
    if (compressed) {
        bool khr = false;
        for (const GltfJson &name : Member(source.json, "extensionsUsed"))
            khr = khr || (name.is_string() && name.get<std::string>() == "KHR_meshopt_compression");
        text += std::string(", meshopt-compressed (") + (khr ? "KHR" : "EXT") + "_meshopt_compression, " +
                Count(compressed, "view", "views") + ")";
    }
    return text;
}

} // namespace

bool GltfIsJson(const GltfFile &file) { return file.source && file.source->jsonForm; }

std::vector<std::string> GltfBufferFiles(const GltfFile &file) {
    std::vector<std::string> files;
    if (!file.source) return files;
    for (const std::string &uri : file.source->bufferUris) {
        BufferUri checked;
        std::string ignored;
        files.push_back(!uri.empty() && CheckBufferUri(uri, checked, ignored) && !checked.data ? uri : std::string());
    }
    return files;
}

std::vector<std::string> GltfImageFiles(const GltfFile &file) {
    std::vector<std::string> files;
    if (!file.source) return files;
    for (const GltfJson &image : Member(file.source->json, "images")) {
        const GltfJson &uri = Member(image, "uri");
        const bool named = uri.is_string() && uri.get<std::string>().compare(0, 5, "data:") != 0;
        files.push_back(named ? uri.get<std::string>() : std::string());
    }
    return files;
}

std::vector<std::string> GltfInfoLines(const GltfFile &file) {
    std::vector<std::string> lines;
    if (!file.source) return lines;
    const GltfJson &meshes = Member(file.source->json, "meshes");
    lines.push_back("format: " + FormText(*file.source) + ", " + Count(file.source->meshes.size(), "mesh", "meshes"));
    for (std::size_t m = 0; m < file.source->meshes.size(); ++m) {
        const GltfMesh &mesh = file.source->meshes[m];
        std::string weights;
        const GltfJson &w = Member(meshes[m], "weights");
        for (std::size_t t = 0; t < mesh.targetNames.size(); ++t) {
            const double v = t < w.size() && w[t].is_number() ? w[t].get<double>() : 0.0;
            char text[32];
            std::snprintf(text, sizeof text, "%g", v);
            weights += std::string(t ? ", " : "") + text;
        }
        lines.push_back("  mesh " + std::to_string(m) + " (layer " + std::to_string(m + 1) + "): " +
                        Count(mesh.spans.size(), "primitive", "primitives") + ", " +
                        Count(mesh.targetNames.size(), "target", "targets") +
                        (mesh.targetNames.empty() ? "" : ", default weights " + weights));
        for (std::size_t t = 0; t < mesh.targetNames.size(); ++t)
            if (mesh.unnamed[t])
                lines.push_back("    target " + std::to_string(t) + " has no name: shown as '" + mesh.targetNames[t] + "'");
    }
    return lines;
}

} // namespace host

// Reading .glb files: the container, the features that are refused, and the
// mapping of meshes, primitives and morph targets onto layers, points and
// 'MORF' maps (see gltf.h).
#include "host/gltf/gltf.h"

#include <cmath>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <map>
#include <set>

#include "host/exception_text.h"
#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_source.h"
#include "platform/map_types.h"

#include "host/gltf/tinygltf.h"

namespace host {

namespace {

constexpr uint32_t kJsonChunk = 0x4E4F534Au; // "JSON"
constexpr uint32_t kBinChunk = 0x004E4942u;  // "BIN\0"

uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Extensions that change nothing the commands read or write (materials,
// textures, lights, variants): a file that requires them is read, and they go
// through as they are.
const std::set<std::string> &UnderstoodExtensions() {
    static const std::set<std::string> names = {
        "KHR_materials_unlit", "KHR_materials_pbrSpecularGlossiness", "KHR_materials_emissive_strength",
        "KHR_materials_clearcoat", "KHR_materials_ior", "KHR_materials_specular", "KHR_materials_transmission",
        "KHR_materials_volume", "KHR_materials_sheen", "KHR_materials_iridescence", "KHR_materials_variants",
        "KHR_texture_transform", "KHR_texture_basisu", "EXT_texture_webp", "KHR_lights_punctual"};
    return names;
}

// The refusal of an extension the file uses, with the fix; empty for one that can be read.
std::string ExtensionRefusal(const std::string &name, bool required) {
    if (name == "KHR_draco_mesh_compression")
        return "its meshes are Draco-compressed (KHR_draco_mesh_compression), which morphhost does not read; "
               "export the file without mesh compression";
    if (name == "EXT_meshopt_compression" || name == "KHR_meshopt_compression")
        return "its buffers are meshopt-compressed (" + name +
               "), which morphhost does not read; export the file without compression";
    if (name == "KHR_mesh_quantization")
        return required ? "it requires KHR_mesh_quantization (quantised positions or targets), which morphhost "
                          "does not read; export the file with float positions and targets"
                        : std::string();
    if (required && !UnderstoodExtensions().count(name))
        return "it requires the extension " + name + ", which morphhost does not understand";
    return std::string();
}

bool CheckExtensions(const GltfJson &json, std::string &error) {
    for (const char *list : {"extensionsRequired", "extensionsUsed"}) {
        const GltfJson &names = Member(json, list);
        if (!names.is_array()) continue;
        for (const GltfJson &name : names) {
            if (!name.is_string()) continue;
            error = ExtensionRefusal(name.get<std::string>(), std::strcmp(list, "extensionsRequired") == 0);
            if (!error.empty()) return false;
        }
    }
    const GltfJson &buffers = Member(json, "buffers");
    for (std::size_t i = 0; buffers.is_array() && i < buffers.size(); ++i) {
        const GltfJson &uri = Member(buffers[i], "uri");
        if (uri.is_string() && uri.get<std::string>().rfind("data:", 0) != 0) {
            error = "buffer " + std::to_string(i) + " is the external file '" + uri.get<std::string>() +
                    "'; only self-contained binary glTF (.glb) files are read: pack it into a .glb first";
            return false;
        }
    }
    return true;
}

// Splits the container into its JSON and binary chunks.
bool ReadContainer(const Lwo2Bytes &bytes, GltfSource &source, std::string &error) {
    if (bytes.size() < 20 || U32(bytes.data() + 4) != 2) {
        error = bytes.size() < 20 ? "file too short for a glTF header"
                                  : "glTF version " + std::to_string(U32(bytes.data() + 4)) + " (only 2 is read)";
        return false;
    }
    const uint64_t length = U32(bytes.data() + 8);
    if (length > bytes.size() || length < 20) {
        error = "the header gives a length of " + std::to_string(length) + " bytes, the file has " +
                std::to_string(bytes.size()) + " (cut short?)";
        return false;
    }
    std::size_t at = 12;
    bool first = true;
    while (at < length) {
        if (length - at < 8) {
            error = "a chunk header is cut short at byte " + std::to_string(at);
            return false;
        }
        const uint64_t size = U32(&bytes[at]);
        const uint32_t type = U32(&bytes[at + 4]);
        if (size > length - at - 8) {
            error = "the chunk at byte " + std::to_string(at) + " runs past the end of the file";
            return false;
        }
        const uint8_t *data = &bytes[at + 8];
        if (first && type != kJsonChunk) {
            error = "the first chunk is not JSON";
            return false;
        }
        if (first) {
            try {
                source.json = GltfJson::parse(data, data + size);
            } catch (const std::exception &e) {
                error = "the JSON chunk does not parse: " + ExceptionText(e);
                return false;
            }
            if (!source.json.is_object()) {
                error = "the JSON chunk is not an object";
                return false;
            }
        } else if (type == kBinChunk && !source.hasBin && source.tail.empty()) {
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

// What tinygltf is given to parse: the file's document with a binary chunk
// of 4 bytes in place of its own (buffer 0 said to be that long). tinygltf
// would copy the whole chunk into its model; the accessors are read from the
// file's own bytes instead (DecodeVec3Accessor checks every range).
std::vector<uint8_t> DocumentOnly(const GltfSource &source) {
    GltfJson json = source.json;
    const bool bin = source.hasBin && json.contains("buffers") && json["buffers"].is_array() &&
                     !json["buffers"].empty() && json["buffers"][0].is_object() && !json["buffers"][0].contains("uri");
    if (bin) json["buffers"][0]["byteLength"] = 4;
    return PackGlb(json.dump(-1, ' ', false, GltfJson::error_handler_t::replace),
                   bin ? std::vector<uint8_t>(4, 0) : std::vector<uint8_t>());
}

// Images are passed through as bytes: nothing is decoded.
bool KeepImageAsIs(tinygltf::Image *, const int, std::string *, std::string *, int, int, const unsigned char *, int,
                   void *) {
    return true;
}

bool IsUnitScale(const tinygltf::Node &node) {
    auto near1 = [](double v) { return std::fabs(v - 1.0) < 1e-6; };
    if (node.scale.size() == 3) return near1(node.scale[0]) && near1(node.scale[1]) && near1(node.scale[2]);
    if (node.matrix.size() == 16)
        for (int c = 0; c < 3; ++c)
            if (!near1(std::sqrt(node.matrix[c * 4] * node.matrix[c * 4] + node.matrix[c * 4 + 1] * node.matrix[c * 4 + 1] +
                                 node.matrix[c * 4 + 2] * node.matrix[c * 4 + 2])))
                return false;
    return true;
}

// The accessor an attribute map names, or -1.
int AttributeOf(const std::map<std::string, int> &attributes, const char *name) {
    auto it = attributes.find(name);
    return it == attributes.end() ? -1 : it->second;
}

// The shown target names of a mesh; refuses two targets of one name.
bool TargetNames(const GltfJson &mesh, std::size_t targets, std::size_t meshIndex, GltfMesh &out, std::string &error) {
    const GltfJson &extras = Member(mesh, "extras");
    const GltfJson names = extras.is_object() ? Member(extras, "targetNames") : GltfJson();
    out.namesInFile = names.is_array();
    std::set<std::string> seen;
    for (std::size_t t = 0; t < targets; ++t) {
        const bool named = names.is_array() && t < names.size() && names[t].is_string();
        out.targetNames.push_back(named ? names[t].get<std::string>() : UnnamedTargetName(t));
        out.unnamed.push_back(named ? 0 : 1);
        if (!seen.insert(out.targetNames.back()).second) {
            error = "mesh " + std::to_string(meshIndex) + " has two morph targets named '" + out.targetNames.back() +
                    "'; give each target of a mesh its own name in extras.targetNames";
            return false;
        }
    }
    return true;
}

bool BuildObject(const tinygltf::Model &model, GltfSource &source, GltfFile &out, std::string &error) {
    Object &object = out.object;
    const GltfJson &meshesJson = Member(source.json, "meshes");
    std::vector<float> decoded;
    // Per mesh and target: the decoded displacements of the whole layer, filled in below.
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const tinygltf::Mesh &mesh = model.meshes[m];
        const std::string where = "mesh " + std::to_string(m) + ": ";
        GltfMesh info;
        const std::size_t targets = mesh.primitives.empty() ? 0 : mesh.primitives[0].targets.size();
        for (const tinygltf::Primitive &p : mesh.primitives) {
            if (p.targets.size() != targets) {
                error = where + "its primitives have different numbers of morph targets";
                return false;
            }
            if (p.extensions.count("KHR_draco_mesh_compression")) {
                error = ExtensionRefusal("KHR_draco_mesh_compression", true);
                return false;
            }
        }
        if (!TargetNames(meshesJson[m], targets, m, info, error)) return false;

        Layer layer;
        layer.number = int(m) + 1; // layers count from 1, as the modeller numbers them
        layer.name = mesh.name;
        layer.firstPoint = uint32_t(object.pointCount());
        for (std::size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
            const tinygltf::Primitive &p = mesh.primitives[pi];
            GltfSpan span;
            span.primitive = int(pi);
            span.positionAccessor = AttributeOf(p.attributes, "POSITION");
            for (const auto &t : p.targets) span.targetAccessors.push_back(AttributeOf(t, "POSITION"));
            for (std::size_t k = 0; k < info.spans.size(); ++k)
                if (span.positionAccessor >= 0 && info.spans[k].positionAccessor == span.positionAccessor &&
                    info.spans[k].targetAccessors == span.targetAccessors && info.spans[k].sameAs < 0)
                    span.sameAs = int(k);
            if (span.sameAs >= 0) {
                span.firstPoint = info.spans[std::size_t(span.sameAs)].firstPoint;
                span.count = info.spans[std::size_t(span.sameAs)].count;
                info.spans.push_back(span);
                continue;
            }
            span.firstPoint = uint32_t(object.pointCount());
            if (span.positionAccessor >= 0) {
                if (!DecodeVec3Accessor(source.json, source.bin(), span.positionAccessor, decoded, error)) {
                    error = where + error;
                    return false;
                }
                if (object.pointCount() + decoded.size() / 3 > 0xFFFFFFF0u) {
                    error = "too many vertices";
                    return false;
                }
                span.count = uint32_t(decoded.size() / 3);
                object.positions.insert(object.positions.end(), decoded.begin(), decoded.end());
                object.pointLayer.insert(object.pointLayer.end(), span.count, uint32_t(object.layers.size()));
            }
            info.spans.push_back(span);
        }
        layer.pointCount = uint32_t(object.pointCount()) - layer.firstPoint;
        object.layers.push_back(layer);
        source.meshes.push_back(std::move(info));
    }

    // The maps, dense over every point, made once all points are known.
    for (std::size_t m = 0; m < source.meshes.size(); ++m) {
        const GltfMesh &info = source.meshes[m];
        for (std::size_t t = 0; t < info.targetNames.size(); ++t) {
            VertexMap *map = object.findMap(MAP_TYPE_MORF, info.targetNames[t]);
            if (!map) map = &object.addMap(MAP_TYPE_MORF, info.targetNames[t], 3);
            for (const GltfSpan &span : info.spans) {
                if (span.sameAs >= 0 || span.count == 0 || span.targetAccessors[t] < 0) continue;
                if (!DecodeVec3Accessor(source.json, source.bin(), span.targetAccessors[t], decoded, error)) {
                    error = "mesh " + std::to_string(m) + ", target " + std::to_string(t) + ": " + error;
                    return false;
                }
                if (decoded.size() != std::size_t(span.count) * 3) {
                    error = "mesh " + std::to_string(m) + ", target " + std::to_string(t) +
                            ": its count differs from the primitive's vertex count";
                    return false;
                }
                // The displacements go in whole (a zero one is the map's empty value
                // too); a point holds a value where its displacement is not zero.
                std::memcpy(&map->values[std::size_t(span.firstPoint) * 3], decoded.data(), decoded.size() * 4);
                uint8_t *present = &map->present[span.firstPoint];
                for (uint32_t i = 0; i < span.count; ++i) {
                    const float *d = &decoded[std::size_t(i) * 3];
                    present[i] = d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f;
                }
            }
        }
    }

    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        const tinygltf::Node &node = model.nodes[n];
        if (node.mesh >= 0 && !IsUnitScale(node))
            out.warnings.push_back("node " + std::to_string(n) + (node.name.empty() ? "" : " '" + node.name + "'") +
                                   " scales mesh " + std::to_string(node.mesh) +
                                   ": centres and rounding digits are in the mesh's own units, not the scene's");
    }
    return true;
}

} // namespace

bool IsGlbHeader(const uint8_t *bytes, std::size_t size) { return size >= 4 && std::memcmp(bytes, "glTF", 4) == 0; }

bool IsGltfJsonHeader(const uint8_t *bytes, std::size_t size) {
    std::size_t i = 0;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
    while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    return i < size && bytes[i] == '{';
}

namespace {

bool ReadGltf(Lwo2Bytes bytes, GltfFile &out, std::string &error) {
    out = GltfFile();
    auto source = std::make_shared<GltfSource>();
    if (IsGltfJsonHeader(bytes.data(), bytes.size())) {
        error = "it is a glTF JSON file (.gltf), whose buffers are external files or text; only binary glTF (.glb) "
                "is read: convert it to .glb first";
        return false;
    }
    if (!IsGlbHeader(bytes.data(), bytes.size())) {
        error = "not a binary glTF file (no 'glTF' magic)";
        return false;
    }
    source->file = std::move(bytes);
    const Lwo2Bytes &file = source->file;
    try {
        if (!ReadContainer(file, *source, error) || !CheckExtensions(source->json, error)) return false;
        tinygltf::TinyGLTF loader;
        loader.SetImageLoader(KeepImageAsIs, nullptr);
        tinygltf::Model model;
        std::string err, warn;
        const std::vector<uint8_t> document = DocumentOnly(*source);
        if (!loader.LoadBinaryFromMemory(&model, &err, &warn, document.data(), unsigned(document.size()))) {
            error = "not a valid glTF file: " + (err.empty() ? warn : err);
            while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
            return false;
        }
        if (!BuildObject(model, *source, out, error)) {
            out = GltfFile();
            return false;
        }
    } catch (const std::bad_alloc &) {
        out = GltfFile();
        error = "out of memory";
        return false;
    } catch (const std::exception &e) {
        out = GltfFile();
        error = "not a valid glTF file: " + ExceptionText(e);
        return false;
    }
    out.source = std::move(source);
    return true;
}

// The bytes from where a seekable stream stands to its end (a hint that lets
// the buffer be allocated once); 0 for a pipe or when it cannot be told.
uint64_t RemainingBytes(std::FILE *stream) {
#ifdef _WIN32
    const long long at = _ftelli64(stream);
    if (at < 0 || _fseeki64(stream, 0, SEEK_END) != 0) return 0;
    const long long end = _ftelli64(stream);
    _fseeki64(stream, at, SEEK_SET);
#else
    const off_t at = ftello(stream);
    if (at < 0 || fseeko(stream, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(stream);
    fseeko(stream, at, SEEK_SET);
#endif
    return end > at ? uint64_t(end - at) : 0;
}

} // namespace

bool ReadGltfBytes(std::vector<uint8_t> bytes, GltfFile &out, std::string &error) {
    return ReadGltf(Lwo2Bytes(std::move(bytes)), out, error);
}

bool ReadGltfStream(std::FILE *stream, const std::string &name, GltfFile &out, std::string &error) {
    out = GltfFile();
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY); // no newline translation of the file's bytes
#endif
    Lwo2Bytes bytes;
    if (!bytes.read(stream, RemainingBytes(stream), error) || !ReadGltf(bytes, out, error)) {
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

} // namespace

std::vector<std::string> GltfInfoLines(const GltfFile &file) {
    std::vector<std::string> lines;
    if (!file.source) return lines;
    const GltfJson &meshes = Member(file.source->json, "meshes");
    lines.push_back("format: binary glTF 2.0, " + Count(file.source->meshes.size(), "mesh", "meshes"));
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

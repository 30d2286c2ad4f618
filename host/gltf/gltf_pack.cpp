// Packing a glTF document and its buffers into one .glb (see gltf_pack.h).
#include "host/gltf/gltf_pack.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/exception_text.h"
#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_uri.h"

namespace host {

namespace {

using Json = nlohmann::json;

// Turns a glTF document with separate buffers into a single .glb, and a .glb back into JSON plus
// its chunk's bytes. Packing first lays the buffers end to end in one byte vector, noting each
// one's new index and base offset, then rewrites the buffer views from those notes. Only after
// that are readable images appended as further views, and last the buffer list is rebuilt and
// handed with the JSON text to WriteGlb. The order matters: appended image views already hold
// final offsets and must not be moved again.
constexpr const char *kMeshoptNames[] = {"EXT_meshopt_compression", "KHR_meshopt_compression"};

// The non-negative integer member `key` of `j` (0 when absent); false for
// anything else.
bool Count(const Json &j, const char *key, uint64_t &out) {
    // An absent member counts as 0 and succeeds, which suits byteOffset; Move therefore tests for
    // "buffer" itself, since a view without one must fail. A non-negative value held as a signed
    // integer is accepted too, as a document built in code may hold one.
    out = 0;
    if (!j.is_object() || !j.contains(key)) return true;
    const Json &v = j[key];
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0)) return false;
    out = v.get<uint64_t>();
    return true;
}

// Moves a member pair (buffer, byteOffset) of a view or of its meshopt
// extension object from an old buffer to its place in the new list.
bool Move(Json &j, const std::vector<int64_t> &newIndex, const std::vector<uint64_t> &base, const std::string &path,
          std::string &error) {
    uint64_t buffer = 0, offset = 0;
    // The range check comes before either table is indexed. The two tables have one entry per old
    // buffer, so a single check covers both.
    if (!j.is_object() || !j.contains("buffer") || !Count(j, "buffer", buffer) || buffer >= newIndex.size() ||
        !Count(j, "byteOffset", offset)) {
        error = path + " names no buffer of the document";
        return false;
    }
    j["buffer"] = newIndex[std::size_t(buffer)];
    // A byteOffset is written only where it was present or the base is not 0, so a view that
    // relied on the default stays without one. With base 8, a byteOffset of 4 becomes 12.
    if (base[std::size_t(buffer)] != 0 || j.contains("byteOffset")) j["byteOffset"] = offset + base[std::size_t(buffer)];
    return true;
}

std::string Lowered(std::string text) {
    // Only ASCII capitals change, whatever the locale; the bytes of UTF-8 characters pass through
    // untouched.
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

} // namespace

std::string ImageMediaType(const std::string &name) {
    const std::size_t dot = name.rfind('.');
    // Only what follows the last dot counts. Without a dot the extension is empty and matches
    // nothing; a dot in a folder name, as in "v1.2/cover", gives "2/cover", which matches nothing
    // either.
    const std::string ext = dot == std::string::npos ? std::string() : Lowered(name.substr(dot + 1));
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "webp") return "image/webp";
    if (ext == "ktx2") return "image/ktx2";
    return std::string();
}

// Edits its own copy of the document, so a failure halfway leaves no half-moved views with the
// caller. WriteGlb is called last, once every check here has passed.
bool PackDocumentAsGlb(Json json, const std::vector<std::vector<uint8_t>> &buffers, const std::vector<bool> &hasBytes,
                       const std::string &folder, ByteSink &sink, std::string &error, GlbPackNotes *notes) {
    if (!json.is_object()) {
        error = "the document is not an object";
        return false;
    }
    Json &bufferList = json["buffers"];
    if (bufferList.is_null()) bufferList = Json::array();
    // The three lists are indexed together by old buffer number from here on, so their lengths
    // must agree.
    if (!bufferList.is_array() || bufferList.size() != buffers.size() || hasBytes.size() != buffers.size()) {
        error = "the document's buffers do not match the bytes given for them";
        return false;
    }
    // The chunk: each buffer with bytes in turn, 4-byte aligned; the others
    // keep their places after it, in order.
    std::vector<uint8_t> bin;
    // The entries for buffers with bytes stay 0, because they all become part of the chunk, which
    // is buffer 0. Buffers of 5 bytes, none and 3 bytes get indices 0, 1, 0 and bases 0, 0, 8,
    // with an 11-byte chunk.
    std::vector<int64_t> newIndex(buffers.size(), 0);
    std::vector<uint64_t> base(buffers.size(), 0);
    Json kept = Json::array();
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        if (!hasBytes[i]) {
            Json b = bufferList[i];
            if (b.is_object()) b.erase("uri");
            kept.push_back(b);
            // Taken after the push, so the first kept buffer is number 1, leaving 0 for the chunk.
            // If there turns out to be no chunk, these numbers are lowered by one further down.
            newIndex[i] = int64_t(kept.size());
            continue;
        }
        while (bin.size() % 4) bin.push_back(0);
        base[i] = bin.size();
        bin.insert(bin.end(), buffers[i].begin(), buffers[i].end());
    }
    auto views = json.find("bufferViews");
    if (views != json.end() && views->is_array())
        for (std::size_t v = 0; v < views->size(); ++v) {
            Json &view = (*views)[v];
            const std::string path = "bufferViews[" + std::to_string(v) + "]";
            if (!Move(view, newIndex, base, path, error)) return false;
            if (!view.contains("extensions") || !view["extensions"].is_object()) continue;
            // The extension object has its own buffer and byteOffset, apart from the view's: a
            // view may name a fallback buffer while its extension names the one with the
            // compressed bytes. Each is moved by its own buffer's entry.
            for (const char *name : kMeshoptNames)
                if (view["extensions"].contains(name) &&
                    !Move(view["extensions"][name], newIndex, base, path + ".extensions." + name, error))
                    return false;
        }
    // Images named by a URI become views of the chunk, where they can be read.
    auto images = json.find("images");
    if (images != json.end() && images->is_array())
        for (std::size_t i = 0; i < images->size(); ++i) {
            Json &image = (*images)[i];
            if (!image.is_object() || !image.contains("uri") || !image["uri"].is_string()) continue;
            const std::string uri = image["uri"].get<std::string>();
            const std::string where = "image " + std::to_string(i) + " ('" + uri.substr(0, 80) + "')";
            BufferUri checked;
            std::string why;
            std::vector<uint8_t> bytes;
            std::string type = image.value("mimeType", std::string());
            bool read = false;
            if (!CheckBufferUri(uri, checked, why)) {
                // kept as it is, with the reason
            } else if (checked.data) {
                const std::size_t comma = uri.find(',');
                // Skips the five characters of "data:" and stops before the comma.
                // "data:image/png;base64,AAAA" gives "image/png;base64", and the part before the
                // semicolon is the type. A mimeType in the document takes precedence.
                const std::string head = uri.substr(5, comma == std::string::npos ? 0 : comma - 5);
                if (type.empty()) type = head.substr(0, head.find(';'));
                uint64_t size = 0;
                read = DataUriSize(uri, size, why) && DecodeDataUri(uri, size, bytes, why);
            } else if (folder.empty()) {
                why = "there is no folder to read it from";
            } else {
                std::string resolved;
                std::error_code code;
                if (type.empty()) type = ImageMediaType(checked.relative);
                if (ResolveInFolder(folder, checked.relative, resolved, why)) {
                    // The error_code form reports a missing or unreadable file through `code`
                    // instead of throwing, so the image is kept with a reason and packing goes on.
                    const uint64_t size = std::filesystem::file_size(std::filesystem::u8path(resolved), code);
                    if (code) why = code.message();
                    else read = ReadBufferFile(resolved, size, bytes, why);
                }
            }
            // An image in a buffer view has no file name to tell its format, and glTF requires a
            // mimeType there, so bytes of unknown type are left out of the chunk.
            if (read && type.empty()) {
                read = false;
                why = "its media type is not known";
            }
            // An image that cannot be read is not an error: its URI stays and the reason goes to
            // `notes` when the caller passed one.
            if (!read) {
                if (notes) notes->imagesKept.push_back(where + ": " + why);
                continue;
            }
            while (bin.size() % 4) bin.push_back(0);
            Json view = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes.size()}};
            bin.insert(bin.end(), bytes.begin(), bytes.end());
            // Indexing a missing member creates a null, which is replaced by an array here so that
            // the first image can be appended to it.
            if (!json["bufferViews"].is_array()) json["bufferViews"] = Json::array();
            json["bufferViews"].push_back(view);
            image.erase("uri");
            image["bufferView"] = json["bufferViews"].size() - 1;
            image["mimeType"] = type;
        }
    Json packed = Json::array();
    // The flags are asked as well as the size: a buffer marked as having bytes may be empty, yet
    // its views now name buffer 0, which must then exist.
    const bool withBin = !bin.empty() || std::find(hasBytes.begin(), hasBytes.end(), true) != hasBytes.end();
    if (withBin) {
        packed.push_back({{"byteLength", bin.size()}});
    } else {
        // No chunk: the kept buffers move down to 0.
        auto fix = [](Json &j) {
            if (j.is_object() && j.contains("buffer") && j["buffer"].is_number_integer())
                j["buffer"] = j["buffer"].get<int64_t>() - 1;
        };
        if (views != json.end() && views->is_array())
            for (Json &view : *views) {
                fix(view);
                if (view.contains("extensions") && view["extensions"].is_object())
                    for (const char *name : kMeshoptNames)
                        if (view["extensions"].contains(name)) fix(view["extensions"][name]);
            }
    }
    for (const Json &b : kept) packed.push_back(b);
    // glTF allows no empty "buffers" array, and the lookup at the top may have created the member,
    // so it is removed.
    if (packed.empty()) json.erase("buffers");
    else json["buffers"] = packed;
    std::string text;
    try {
        // The strict handler throws on text that is not valid UTF-8. Encoding before WriteGlb
        // turns that into an error with nothing yet written.
        text = json.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception &e) {
        error = "cannot encode the glTF document: " + ExceptionText(e);
        return false;
    }
    return WriteGlb(sink, text, bin, withBin, {}, error);
}

bool GlbAsGltf(const std::vector<uint8_t> &glb, const std::string &bufferUri, std::string &json,
               std::vector<uint8_t> &bin, std::string &error) {
    std::string text;
    if (!UnpackGlb(glb, text, bin)) {
        error = "not a binary glTF file";
        return false;
    }
    // With exceptions off, a parse failure gives a discarded value, which is no object, so the
    // next test catches it too.
    Json doc = Json::parse(text, nullptr, false);
    if (!doc.is_object()) {
        error = "its JSON chunk is not an object";
        return false;
    }
    Json &buffers = doc["buffers"];
    if (!buffers.is_array() || buffers.empty() || !buffers[0].is_object() || buffers[0].contains("uri")) {
        error = "its buffer 0 is not its binary chunk";
        return false;
    }
    const Json &length = buffers[0]["byteLength"];
    // A chunk is padded to a multiple of 4, so a 5-byte buffer arrives as 8 bytes and is cut back
    // to 5. This must precede the encoding below, or the padding would end up in the data: URI.
    if (length.is_number_unsigned() && length.get<uint64_t>() < bin.size()) bin.resize(length.get<std::size_t>());
    buffers[0]["uri"] = bufferUri.empty() ? EncodeDataUri(bin.data(), bin.size()) : PathUri(bufferUri);
    json = doc.dump(2) + "\n";
    return true;
}

} // namespace host

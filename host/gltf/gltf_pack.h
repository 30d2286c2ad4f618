// A glTF document and its buffers packed into one binary glTF (.glb), for
// `--format glb`: every buffer that holds bytes goes into the binary chunk
// (each 4-byte aligned, the views and meshopt extension objects that point
// into it moved with it); buffers without bytes (meshopt fallback buffers)
// stay buffers without a URI after it; images named by a relative URI (read
// by the safe rules of gltf_uri.h) or a data: URI become views of the chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/output_file.h"

namespace host {

struct GlbPackNotes {
    // Images left as URIs ("image 2 ('a.tga'): its media type is not known"),
    // which a reader of the .glb still looks for beside it.
    std::vector<std::string> imagesKept;
};

// `json` is the document as it is to be written; `buffers` has the bytes of
// each of its buffers, and `hasBytes` says which hold any (a fallback buffer
// holds none). `folder` is where relative image URIs are found (empty: none
// are read). Fails, with nothing written, for a document whose buffers and
// views do not match what it is given, or a file larger than 4 GiB.
bool PackDocumentAsGlb(nlohmann::json json, const std::vector<std::vector<uint8_t>> &buffers,
             const std::vector<bool> &hasBytes, const std::string &folder, ByteSink &sink, std::string &error,
             GlbPackNotes *notes = nullptr);

// The reverse, for samples and tests: a .glb as a glTF JSON document whose
// buffer 0 (the binary chunk) is named by `bufferUri`, or is a data: URI when
// that is empty; `bin` gets the chunk's bytes. False for bytes that are no
// .glb, or a document whose buffer 0 is not its binary chunk.
bool GlbAsGltf(const std::vector<uint8_t> &glb, const std::string &bufferUri, std::string &json,
               std::vector<uint8_t> &bin, std::string &error);

// The media type glTF gives an image file of this name ("image/png" for
// "a.PNG"), or empty for one it has none for.
std::string ImageMediaType(const std::string &name);

} // namespace host

// The buffers of a glTF JSON file (.gltf): `data:` URIs decoded with bounds,
// and files named by relative URIs in the file's own folder or below it.
// A URI that is absolute, has another scheme, climbs out of the folder
// ("..", also percent-encoded), or resolves through a link to outside the
// folder is refused before any buffer is read; a buffer file is read only to
// its byteLength (one that is shorter is refused), never further. Also the
// reverse: bytes as a data: URI, a relative path as a URI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// What a buffer's URI names, once checked.
struct BufferUri {
    bool data = false;    // a data: URI (its bytes are in the text)
    std::string relative; // a file: its path below the folder, percent-decoded, '/' between names
};

// Checks a URI as a buffer's (or an image's) may be: a base64 data: URI, or
// a relative path of names, none of them "." or ".." alone nor empty, with no
// '\', ':', '?', '#', control character or NUL in it. False with `error`
// saying what it is instead ("an absolute path", "a URI of scheme 'http'").
bool CheckBufferUri(const std::string &uri, BufferUri &out, std::string &error);

// Decodes the base64 of a data: URI ("data:[TYPE][;PARAM...];base64,DATA")
// into its first `byteLength` bytes. Refuses data that is not base64, or
// that holds fewer bytes than `byteLength`; bytes past it are not kept.
bool DecodeDataUri(const std::string &uri, uint64_t byteLength, std::vector<uint8_t> &out, std::string &error);
// The number of bytes the base64 of a data: URI holds, told from its text
// alone; false with `error` for one that is not base64 or is cut short.
bool DataUriSize(const std::string &uri, uint64_t &size, std::string &error);

// Resolves `relative` (checked by CheckBufferUri) in `folder`, following
// links, and refuses a path that ends outside the folder or names no regular
// file; `resolved` gets the path to open. Nothing is read.
bool ResolveInFolder(const std::string &folder, const std::string &relative, std::string &resolved, std::string &error);

// Reads the first `byteLength` bytes of the regular file at `resolved`;
// refuses one that holds fewer. Never reads past `byteLength`.
bool ReadBufferFile(const std::string &resolved, uint64_t byteLength, std::vector<uint8_t> &out, std::string &error);

// One buffer of a document: its URI (empty: none) and byteLength.
struct BufferSource {
    std::string uri;
    uint64_t byteLength = 0;
};

// The bytes of every buffer that has a URI, in order (a buffer without one
// gets none here: the caller fills it from a binary chunk or leaves it a
// fallback). Every URI is checked, and every file resolved, before anything
// is read. `folder` is the .gltf file's folder; empty when it has none (read
// from standard input), in which case a file URI is refused. `error` names
// the buffer at fault ("buffer 1: ...").
bool LoadBuffers(const std::string &folder, const std::vector<BufferSource> &buffers,
                 std::vector<std::vector<uint8_t>> &out, std::string &error);

// Bytes as a base64 data: URI of the given media type.
std::string EncodeDataUri(const uint8_t *bytes, std::size_t size,
                          const std::string &type = "application/octet-stream");

// A relative path ('/' between names) as a URI: every byte other than
// letters, digits, '/', '-', '.', '_' and '~' percent-encoded.
std::string PathUri(const std::string &relative);

} // namespace host

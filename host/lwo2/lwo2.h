// LWO2 object files: reading into the host's object model and writing back.
//
// The reader keeps the whole file (read into a buffer of its own) and records where
// every chunk lies; the object model gets the layers, the point positions and every
// vertex map (VMAP chunks, any type), dense where its chunks can hold values on
// half of the points or more, compact otherwise (see VertexMap). Reading and
// writing cost time and memory linear in the file's size.
// The writer copies every chunk it does not need to change byte for byte and
// rewrites only what the object says changed:
//   - PNTS of a layer whose points moved (and its BBOX, recomputed);
//   - the VMAP chunks of a map marked changed, per layer, unless the layer's
//     one chunk lists exactly the layer's values (each point once or more,
//     always with the map's value);
//   - VMAP chunks of maps created since reading, appended after the layer's
//     other VMAPs, one per layer that has points holding values;
//   - no VMAP chunk for a map that is no longer in the object.
// Everything else (VMAD, polygons, tags, surfaces, unknown chunks, VMPA) is
// written back as read, in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/object.h"
#include "host/output_file.h"

namespace host {

// One chunk of the file as read; its bytes are
// bytes[offset, offset + stored): the 8-byte header, the data, the pad byte.
struct Lwo2Chunk {
    uint32_t id = 0;       // four-character code, e.g. 'PNTS'
    uint32_t offset = 0;   // offset of the chunk header within Lwo2File::bytes
    uint32_t length = 0;   // data length as stored in the header
    uint32_t stored = 0;   // bytes the chunk takes in the file, pad byte included
    int layer = -1;        // index into object.layers of the layer it belongs to; -1 before any
    // VMAP chunks only:
    uint32_t mapType = 0;
    int dimension = 0;
    std::string mapName;
};

// The bytes of a file as read, never changed after reading, in a buffer of
// their own (never a map of the file: another program may cut the file short
// or rewrite it while the object is held). Copies share the same bytes.
class Lwo2Bytes {
public:
    Lwo2Bytes();
    explicit Lwo2Bytes(std::vector<uint8_t> bytes); // takes the buffer over
    // Reads `stream` from where it stands to its end; `expected` is the size
    // it had when opened (a hint: what is there when read is what counts). On
    // failure the bytes are unchanged and `error` says why.
    bool read(std::FILE *stream, uint64_t expected, std::string &error);

    const uint8_t *data() const;
    std::size_t size() const;
    // For a reader that holds the bytes [offset, offset + length) elsewhere, in
    // a form it can give back exactly: they read as zero from then on (in every
    // copy), and the whole pages among them go back to the system where it
    // allows (a block read from a file, on Linux). The one change made to the
    // bytes after reading.
    void release(std::size_t offset, std::size_t length) const;
    bool empty() const { return size() == 0; }
    const uint8_t &operator[](std::size_t i) const { return data()[i]; }
    const uint8_t *begin() const { return data(); }
    const uint8_t *end() const { return data() + size(); }

    struct Storage;

private:
    std::shared_ptr<Storage> storage_;
};

bool operator==(const Lwo2Bytes &a, const std::vector<uint8_t> &b);
inline bool operator==(const std::vector<uint8_t> &a, const Lwo2Bytes &b) { return b == a; }

// The largest file the format can describe: the FORM's length is 32 bits.
constexpr uint64_t kLargestLwo2File = 0xFFFFFFFFull + 8;

struct Lwo2File {
    Object object;
    Lwo2Bytes bytes;                // the file as read
    std::vector<Lwo2Chunk> chunks;  // in file order, the FORM header excluded
    uint32_t formEnd = 0;           // end of the FORM's content; bytes after it are kept as they are
    // Per layer (index as object.layers): the layer was made up by the reader
    // because points came before any LAYR chunk (real files do this); such a
    // layer is numbered 0 and has no LAYR chunk of its own.
    std::vector<uint8_t> implicitLayer;
};

// Reads a whole regular file; anything else (a folder, a FIFO, a device, a
// socket) is refused with an error saying what it is, before any byte is read.
// On failure returns false, `error` names the file, the chunk and its byte
// offset, and `out` is left empty.
bool ReadLwo2File(const std::string &path, Lwo2File &out, std::string &error);
// Reads a stream to its end (standard input, a pipe) and then its bytes;
// `name` is the stream's name in messages ("-" for standard input).
bool ReadLwo2Stream(std::FILE *stream, const std::string &name, Lwo2File &out, std::string &error);
// The same from bytes in memory; takes the buffer over (it becomes out.bytes).
bool ReadLwo2Bytes(std::vector<uint8_t> bytes, Lwo2File &out, std::string &error);

// Encodes the object into file bytes (see the top of this file).
// Fails when the object's layers or point counts no longer match the file.
bool EncodeLwo2(const Lwo2File &file, std::vector<uint8_t> &out, std::string &error);
// Encodes into a sink (host/output_file.h); on failure `error` says why:
// the encoder's reason, or the sink's (the system's reason of a write).
bool EncodeLwo2(const Lwo2File &file, ByteSink &sink, std::string &error);
// Encodes and writes whole or not at all through WriteFileWith: one
// exclusive temporary file beside `path`, then renamed over it. On failure
// nothing at `path` changes.
bool WriteLwo2File(const Lwo2File &file, const std::string &path, std::string &error);

// "MORF", "RGB " and so on, for messages.
std::string FourCcText(uint32_t id);

} // namespace host

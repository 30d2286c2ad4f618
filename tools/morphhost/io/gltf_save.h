// Writing glTF objects in the forms they come in, through the one output
// writer: a .gltf with the buffer files it names, all whole or none (the
// buffer files first, the .gltf last); the images it names copied into
// another folder where they are not already reachable at the same relative
// path; a self-contained .gltf (buffers as data: URIs) where it goes to a
// stream or a device; and one .glb for --format glb.
#pragma once

#include <functional>
#include <string>

#include "host/gltf/gltf.h"
#include "tools/morphhost/io/files.h"

namespace morphhost {

// Tells what writing had to tell (normals not recomputed, values written as
// zero); returns the first warning ("warning: NAME: TEXT"), "" for none.
using GltfNotesTeller = std::function<std::string(const host::GltfWriteNotes &notes)>;

// True when the object is not written as one file in its own form by the
// plain encoder: a .gltf or .glb whose buffers are files, or any glTF
// object written as a .glb (`asGlb`).
bool IsGltfSave(const host::GltfFile &file, bool asGlb);

// Writes the object read from `inputPath` ("-": standard input) to `target`.
// The buffer files of a .gltf written as itself keep their names; written
// under another name they are named after it: NAME.bin for one, NAME-N.bin
// (N the buffer's index) for several. Throws UsageError naming the file at
// fault; nothing is written then. With `strict`, a warning of the writer
// refuses the write (nothing written) and is returned; "" when written.
std::string SaveGltfObject(const std::string &inputPath, const host::GltfFile &file, const OutputTarget &target,
                           bool asGlb, bool strict, const GltfNotesTeller &tell);

} // namespace morphhost

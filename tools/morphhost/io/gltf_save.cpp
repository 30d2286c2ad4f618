// Writing glTF objects in their own forms, or as one .glb (see gltf_save.h).
#include "tools/morphhost/io/gltf_save.h"

#include <filesystem>
#include <system_error>

#include "host/gltf/gltf_uri.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/io/paths.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

bool HasBufferFiles(const host::GltfFile &file) {
    for (const std::string &uri : host::GltfBufferFiles(file))
        if (!uri.empty()) return true;
    return false;
}

host::Encoder BytesEncoder(const std::vector<uint8_t> &bytes) {
    return [&bytes](host::ByteSink &sink, std::string &) { return sink.append(bytes.data(), bytes.size()); };
}

// The folder of the input, where its buffer files and images are; empty for standard input.
std::string InputFolder(const std::string &inputPath) {
    return IsStandardInput(inputPath) ? std::string() : FolderOf(inputPath);
}

// The name of the output without its extension: "out/model.gltf" gives "model".
std::string Stem(const std::string &path) {
    const std::string name = BaseName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// True when two paths name one file or folder (links followed).
bool SameFile(const std::string &a, const std::string &b) {
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::u8path(a), std::filesystem::u8path(b), error) && !error;
}

// The URIs the buffer files get: their own when the .gltf is written as
// itself, else named after the output.
std::vector<std::string> OutputBufferUris(const host::GltfFile &file, const std::string &inputPath,
                                          const OutputTarget &target) {
    std::vector<std::string> uris = host::GltfBufferFiles(file);
    if (!IsStandardInput(inputPath) && target.exists && SameFile(inputPath, target.path)) return uris;
    std::size_t files = 0;
    for (const std::string &uri : uris) files += !uri.empty();
    const std::string stem = Stem(target.name);
    for (std::size_t b = 0; b < uris.size(); ++b)
        if (!uris[b].empty()) uris[b] = host::PathUri(stem + (files > 1 ? "-" + std::to_string(b) : "") + ".bin");
    return uris;
}

// The file a relative URI names in `folder` (checked by the safe rules: the
// writer made it, or it was read by them).
std::string InFolder(const std::string &folder, const std::string &uri) {
    host::BufferUri checked;
    std::string ignored;
    host::CheckBufferUri(uri, checked, ignored);
    return JoinPath(folder, checked.relative);
}

// The images a .gltf written into another folder takes with it: those named
// by a relative URI that no file at the same relative path there answers,
// read from the input's folder by the safe rules. Each one copied, or not,
// is told.
void ImageParts(const host::GltfFile &file, const std::string &inputFolder, const OutputTarget &target,
                std::vector<std::vector<uint8_t>> &images, std::vector<OutputPart> &parts) {
    const std::string outputFolder = FolderOf(target.path);
    if (inputFolder.empty() || SameFile(inputFolder, outputFolder)) return;
    const std::vector<std::string> uris = host::GltfImageFiles(file);
    images.reserve(uris.size()); // the parts refer to these bytes
    for (std::size_t i = 0; i < uris.size(); ++i) {
        if (uris[i].empty()) continue;
        host::BufferUri checked;
        std::string why, resolved;
        const std::string where = "image " + std::to_string(i) + " (" + Quoted(uris[i]) + ")";
        if (!host::CheckBufferUri(uris[i], checked, why) || checked.data) {
            Note("warning: " + target.name + ": " + where + " is not copied: " + why);
            continue;
        }
        const std::string destination = JoinPath(outputFolder, checked.relative);
        if (PathExists(destination)) {
            Inform(target.name + ": " + where + " is not copied: " + Quoted(destination) + " is already there");
            continue;
        }
        std::vector<uint8_t> bytes;
        std::error_code error;
        if (!host::ResolveInFolder(inputFolder, checked.relative, resolved, why)) {
            Note("warning: " + target.name + ": " + where + " is not copied: " + why);
            continue;
        }
        const uint64_t size = std::filesystem::file_size(std::filesystem::u8path(resolved), error);
        if (error || !host::ReadBufferFile(resolved, size, bytes, why))
            throw UsageError("cannot copy " + where + " beside " + Quoted(target.name) + ": " +
                             (error ? error.message() : why));
        MakeFolder(FolderOf(destination));
        images.push_back(std::move(bytes));
        parts.push_back({CheckOutputTarget(destination, "output"), BytesEncoder(images.back())});
        Inform(target.name + ": " + where + " is copied to " + Quoted(destination));
    }
}

} // namespace

bool IsGltfSave(const host::GltfFile &file, bool asGlb) { return asGlb || HasBufferFiles(file); }

std::string SaveGltfObject(const std::string &inputPath, const host::GltfFile &file, const OutputTarget &target,
                           bool asGlb, bool strict, const GltfNotesTeller &tell) {
    std::string error, refused;
    host::GltfWriteNotes notes;
    const std::string folder = InputFolder(inputPath);
    if (asGlb) {
        try {
            WriteOutput(target, [&](host::ByteSink &sink, std::string &why) {
                if (!host::EncodeGltfAsGlb(file, folder, sink, why, &notes)) return false;
                const std::string warning = tell(notes);
                if (!strict || warning.empty()) return true;
                // Only the temporary file took the bytes: the target stays as it was.
                refused = warning;
                why = "--strict: " + warning;
                return false;
            });
        } catch (const UsageError &) {
            if (refused.empty()) throw;
        }
        return refused;
    }
    // To a stream or a device: one self-contained .gltf, its buffers as data: URIs.
    const bool oneFile = target.kind != TargetKind::Replace;
    const std::vector<std::string> uris =
        oneFile ? std::vector<std::string>(host::GltfBufferFiles(file).size()) : OutputBufferUris(file, inputPath, target);
    host::GltfFileSet set;
    if (!host::EncodeGltfFileSet(file, uris, set, error, &notes))
        throw UsageError("cannot write " + Quoted(target.name) + ": " + error);
    refused = tell(notes);
    if (strict && !refused.empty()) return refused;
    if (oneFile) {
        Inform(target.name + ": the buffer files are written into it as data: URIs");
        WriteOutput(target, set.document.data(), set.document.size());
        return "";
    }
    std::vector<OutputPart> parts;
    const std::string outputFolder = FolderOf(target.path);
    for (const auto &buffer : set.files) {
        const OutputTarget part = CheckOutputTarget(InFolder(outputFolder, buffer.first), "output");
        if (SameFile(part.path, target.path) || (!IsStandardInput(inputPath) && part.exists && SameFile(part.path, inputPath) &&
                                                  !SameFile(inputPath, target.path)))
            throw UsageError("cannot write " + Quoted(target.name) + ": its buffer file " + Quoted(part.name) + " is " +
                             (SameFile(part.path, target.path) ? "the output itself" : "the input") +
                             "; name the output otherwise");
        parts.push_back({part, BytesEncoder(buffer.second)});
    }
    std::vector<std::vector<uint8_t>> images;
    ImageParts(file, folder, target, images, parts);
    parts.push_back({target, BytesEncoder(set.document)});
    WriteOutputSet(parts);
    return "";
}

} // namespace morphhost

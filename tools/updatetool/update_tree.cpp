/*
 * Turns a source folder into an update server tree. BuildTree first bzip2-compresses every regular
 * file into the Download folder. It then builds an XML manifest of the folder with TinyXML, and
 * PublishManifest writes that manifest, the change log and a signed installation document. The
 * installation document is tied to the manifest through the manifest's SHA-512. DescribeFolder
 * walks folders recursively, and each TinyXML node is created with new and then owned by the
 * parent it is linked to.
 */
#include "tools/updatetool/update_tree.h"

#include <bzlib.h>
#include <tinyxml.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qvupdatetool {
namespace {

namespace fs = std::filesystem;

// Sorting by file name makes the manifest independent of the order the directory iterator returns,
// so the same tree always gives the same manifest text.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

// Makes two passes over the sorted entries: all Directory elements first, each filled recursively,
// then all File elements. Symlinks and anything that is neither a folder nor a regular file are
// left out.
void DescribeFolder(const fs::path& folder, TiXmlElement& element) {
    const auto entries = SortedEntries(folder);
    for (const auto& entry : entries) {
        if (entry.is_directory() && !entry.is_symlink()) {
            auto* directory = new TiXmlElement("Directory");
            directory->SetAttribute("Name", entry.path().filename().string().c_str());
            element.LinkEndChild(directory);
            DescribeFolder(entry.path(), *directory);
        }
    }
    for (const auto& entry : entries) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            auto* file = new TiXmlElement("File");
            file->SetAttribute("Name", entry.path().filename().string().c_str());
            // Each file is read whole into memory to hash it.
            file->SetAttribute("Hash", Sha512Hex(ReadFile(entry.path())).c_str());
            element.LinkEndChild(file);
        }
    }
}

std::string Print(TiXmlDocument& document) {
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    document.Accept(&printer);
    return printer.Str();
}

}  // namespace

std::string Compress(std::string_view bytes) {
    // Capacity is the input plus 1% plus 1024 bytes, bzip2's worst-case growth bound; for example,
    // 10,000 input bytes give 11,124.
    std::vector<char> output(bytes.size() + bytes.size() / 100 + 1024);
    // Passed in as the buffer capacity and returned as the compressed size used below.
    auto length = static_cast<unsigned int>(output.size());
    // Copied because the bzip2 call takes a non-const buffer.
    std::string input(bytes);
    if (BZ2_bzBuffToBuffCompress(output.data(), &length, input.data(),
                                 static_cast<unsigned int>(input.size()), 9, 0, 0) != BZ_OK) {
        throw std::runtime_error("bzip2 compression failed");
    }
    return std::string(output.data(), length);
}

std::string Decompress(std::string_view compressed) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
        throw std::runtime_error("bzip2 failed to initialise");
    }
    std::string input(compressed);
    std::string output;
    // Output is decoded 64 KiB at a time, appending only the filled part of each block.
    std::vector<char> block(65536);
    stream.next_in = input.data();
    stream.avail_in = static_cast<unsigned int>(input.size());
    int result = BZ_OK;
    while (result == BZ_OK) {
        stream.next_out = block.data();
        stream.avail_out = static_cast<unsigned int>(block.size());
        result = BZ2_bzDecompress(&stream);
        output.append(block.data(), block.size() - stream.avail_out);
        // If all input is consumed and the block is not full but the stream has not ended, further
        // calls cannot progress. The loop stops with result still BZ_OK, which triggers the error
        // below.
        if (result == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            break;  // truncated input
        }
    }
    // Releases the decoder before any throw, on both the success and failure paths.
    BZ2_bzDecompressEnd(&stream);
    if (result != BZ_STREAM_END) {
        throw std::runtime_error("not a complete bzip2 stream");
    }
    return output;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path());
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first lets a failed final flush show in the stream state checked next.
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream content;
    // An empty file yields an empty string.
    content << file.rdbuf();
    return content.str();
}

std::string BuildManifest(const fs::path& folder, const std::string& programCode) {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
    auto* patch = new TiXmlElement("Patch");
    patch->SetAttribute("ProgramCode", programCode.c_str());
    document.LinkEndChild(patch);
    DescribeFolder(folder, *patch);
    return Print(document);
}

std::string InstallationDocument(const std::string& versionHash, const std::string& patchUrl) {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
    auto* installation = new TiXmlElement("Installation");
    document.LinkEndChild(installation);
    auto* version = new TiXmlElement("Version");
    version->SetAttribute("Hash", versionHash.c_str());
    installation->LinkEndChild(version);
    // With no URL the Installation element holds only Version.
    if (!patchUrl.empty()) {
        auto* patch = new TiXmlElement("Patch");
        patch->SetAttribute("Url", patchUrl.c_str());
        installation->LinkEndChild(patch);
    }
    return Print(document);
}

void PublishManifest(const SigningKey& key, const fs::path& server, const std::string& manifest,
                     const TreeOptions& options) {
    const fs::path patchRoot = server / options.patchFolder;
    WriteFile(patchRoot / "Installation Manifest.xml.bz2", Compress(manifest));
    WriteFile(patchRoot / "Change Log.txt.bz2", Compress(options.changeLog));
    // The version hash covers the manifest text before compression.
    const std::string installation = InstallationDocument(Sha512Hex(manifest), options.patchUrl);
    // The document is signed before it is compressed, so the signature trails the decompressed
    // text.
    WriteFile(server / "Installation.xml.bz2", Compress(SignContent(key, installation)));
}

void BuildTree(const SigningKey& key, const fs::path& source, const fs::path& server,
               const TreeOptions& options) {
    if (!fs::is_directory(source)) {
        throw std::runtime_error("not a folder: " + source.string());
    }
    const fs::path download = server / options.patchFolder / "Download";
    // Directory symlinks are not followed by default, and file symlinks are skipped. For example,
    // a/b.txt is written as Download/a/b.txt.bz2.
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file() && !it->is_symlink()) {
            const fs::path relative = fs::relative(it->path(), source);
            WriteFile(download / (relative.string() + ".bz2"), Compress(ReadFile(it->path())));
        }
    }
    // The manifest reads and hashes the source files again rather than the compressed downloads.
    PublishManifest(key, server, BuildManifest(source, options.programCode), options);
}

}  // namespace qvupdatetool

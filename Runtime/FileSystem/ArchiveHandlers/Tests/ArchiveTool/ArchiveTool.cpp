// Packs files into an archive, lists an archive, and extracts one node of an archive read through
// "archive:/". The tests run it; it starts the engine core and the file system as the player does.
//
//     QueltArchiveTool pack <archive> [--compression none|lz4|lzma] [--chunk-size <bytes>]
//                           [--directory first|last] <node path>=<file>...
//     QueltArchiveTool list <archive>
//     QueltArchiveTool extract <archive> <node path> <output file>
//
// Stored and LZ4 archives are made by the archive writer. The engine decodes LZMA but has no LZMA
// compressor, so LZMA chunks are encoded here with liblzma (the 5 property bytes, then the raw
// stream, as the engine's decoder reads them) and the tables written by the archive's routines.
// Exit status 0 on success, 1 on a failure, 2 on a usage error.
#include <lzma.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/FileSystem/ArchiveHandlers/Tests/TestArchives.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// What the command line of "pack" asks for. The defaults are stored data, chunks of 128 KiB and
// the directory at the end.
struct PackOptions
{
    int32_t compression = kCompressionNone;
    uint32_t chunkSize = 131072;
    bool directoryFirst = false;
    // The node path comes first, the file on disk second. The order of the command line is kept
    // and is the order in which nodes are added.
    std::vector<std::pair<std::string, std::string>> files;
};

// Returns the exit status, so a caller can end with "return Usage()". The text goes to stderr and
// leaves stdout to the listing.
int Usage()
{
    std::fprintf(stderr,
        "usage: QueltArchiveTool pack <archive> [--compression none|lz4|lzma] [--chunk-size <bytes>] "
        "[--directory first|last] <node>=<file>...\n"
        "       QueltArchiveTool list <archive>\n"
        "       QueltArchiveTool extract <archive> <node> <output>\n");
    return kExitUsage;
}

// Fails if the file cannot be opened, and then leaves bytes untouched. An empty file succeeds with
// an empty string: inserting no characters sets the stream's fail bit, but str() still works.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::stringstream contents;
    contents << file.rdbuf();
    bytes = contents.str();
    return true;
}

/// One chunk as the engine's LZMA decoder reads it: 5 property bytes, then the raw LZMA1 stream.
bool EncodeLzmaChunk(const std::string& chunk, std::string& stored)
{
    // liblzma's preset call returns true on failure, hence the test against 0, unlike the LZMA_OK
    // checks below.
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 6) != 0)
        return false;
    // liblzma reads the filter chain up to an entry with LZMA_VLI_UNKNOWN, so the second element
    // must stay.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The raw stream carries no header. These bytes hold the literal and position settings and the
    // dictionary size, without which it cannot be decoded.
    uint8_t properties[5];
    if (lzma_properties_encode(&filters[0], properties) != LZMA_OK)
        return false;
    // Leaves room for data that grows when encoded: a chunk of 131072 bytes gets 197632. The fixed
    // 1024 covers tiny chunks, where half the size would be too little. If the room still runs
    // out, the encoder reports an error and the chunk fails.
    std::vector<uint8_t> output(chunk.size() + chunk.size() / 2 + 1024);
    size_t produced = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), output.data(), &produced,
            output.size()) != LZMA_OK)
        return false;
    stored.assign(reinterpret_cast<const char*>(properties), sizeof(properties));
    stored.append(reinterpret_cast<const char*>(output.data()), produced);
    return true;
}

// Loads every file into memory, since WriteTestArchive takes nodes together with their bytes.
// EncodeLzmaChunk is passed along as the function that encodes the chunks. One unreadable file
// stops the packing before the archive is written.
bool PackWithLzma(const std::string& archive, const PackOptions& options)
{
    std::vector<TestArchiveNode> nodes;
    for (const auto& [nodePath, filePath] : options.files)
    {
        TestArchiveNode node{nodePath, 0, {}};
        if (!ReadWholeFile(filePath, node.bytes))
        {
            std::fprintf(stderr, "cannot read %s\n", filePath.c_str());
            return false;
        }
        nodes.push_back(node);
    }
    TestArchiveLayout layout;
    layout.chunkSize = options.chunkSize;
    // The layout asks whether the directory is at the end, the option whether it comes first, so
    // the value is inverted.
    layout.directoryAtEnd = !options.directoryFirst;
    layout.compressionType = kCompressionLzma;
    layout.encoder = &EncodeLzmaChunk;
    return WriteTestArchive(archive, nodes, layout);
}

// The writer needs its calls in this order: create, open the chunked block, add the files, finish.
// The first failure ends the packing without Finish.
bool PackWithWriter(const std::string& archive, const PackOptions& options)
{
    ArchiveWriter writer;
    if (!writer.Create(archive.c_str(), options.directoryFirst) ||
        !writer.BeginChunkedBlock(options.compression, 1, options.chunkSize))
        return false;
    for (const auto& [nodePath, filePath] : options.files)
        if (!writer.AddFile(filePath.c_str(), nodePath.c_str(), 0))
            return false;
    return writer.Finish(nullptr);
}

// argv[1] is the command and argv[2] the archive. Options and files may be mixed after that, and a
// repeated option overrides the earlier one. Nothing is packed until the whole line has been read,
// so a usage error leaves no archive behind.
int Pack(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string archive = argv[2];
    PackOptions options;
    for (int i = 3; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // An option that stands last has no value. It then falls through to the final branch,
        // where the missing '=' makes it a usage error.
        const bool hasValue = i + 1 < argc;
        if (argument == "--compression" && hasValue)
        {
            const std::string name = argv[++i];
            if (name == "none")
                options.compression = kCompressionNone;
            else if (name == "lz4")
                options.compression = kCompressionLz4;
            else if (name == "lzma")
                options.compression = kCompressionLzma;
            else
                return Usage();
        }
        else if (argument == "--chunk-size" && hasValue)
        {
            // Text that does not start with a number converts to 0 and is refused along with zero
            // and negative sizes.
            const long size = std::strtol(argv[++i], nullptr, 10);
            if (size <= 0)
                return Usage();
            options.chunkSize = static_cast<uint32_t>(size);
        }
        else if (argument == "--directory" && hasValue)
        {
            const std::string where = argv[++i];
            if (where != "first" && where != "last")
                return Usage();
            options.directoryFirst = where == "first";
        }
        else
        {
            // Splits at the first '=', so "a=b=c" packs the file "b=c" as node "a". A node path
            // therefore cannot contain '=', and an empty one is refused.
            const size_t equals = argument.find('=');
            if (equals == std::string::npos || equals == 0)
                return Usage();
            options.files.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
        }
    }
    const bool packed = options.compression == kCompressionLzma ? PackWithLzma(archive, options) : PackWithWriter(archive, options);
    return packed ? kExitSuccess : kExitFailure;
}

// Prints one line for the archive, then one for each block and each node. The fields are separated
// by spaces and the node path comes last, so a path with spaces can still be read back.
int List(const char* archive)
{
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    // The null test must come first. A reader that failed to open the archive still has to be
    // released.
    if (reader == nullptr || reader->OpenAndReadHeader(archive, 0) != 0)
    {
        if (reader != nullptr)
            reader->Release();
        return kExitFailure;
    }
    // A reference into the reader, so it is used only before the Release at the end.
    const ArchiveHeader& header = reader->GetHeader();
    std::printf("archive %s version %u flags 0x%x blocks %zu nodes %zu\n", header.signature.c_str(), header.formatVersion,
        header.flags, reader->GetBlockTable().blocks.size(), reader->GetNodes().size());
    size_t index = 0;
    for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
        std::printf("block %zu %u %u %d\n", index++, block.uncompressedSize, block.compressedSize, block.GetCompressionType());
    for (const ArchiveNode& node : reader->GetNodes())
        std::printf("node %llu %llu %u %s\n", static_cast<unsigned long long>(node.offset), static_cast<unsigned long long>(node.size),
            node.flags, node.path.c_str());
    reader->CloseFile();
    reader->Release();
    return kExitSuccess;
}

// Copies in pieces of at most 65536 bytes: a node of 200000 bytes takes three full rounds and one
// of 3392. The source is opened first, so a missing node does not touch the output. An empty node
// takes no round, but the output is still opened for writing.
bool CopyNode(const std::string& nodePath, const char* output)
{
    FileAccessor source;
    if (!source.OpenPath(nodePath.c_str(), kFileAccessRead, 0))
    {
        std::fprintf(stderr, "cannot open %s\n", nodePath.c_str());
        return false;
    }
    FileAccessor destination;
    if (!destination.OpenPath(output, kFileAccessWrite, 0))
        return false;
    std::vector<char> buffer(65536);
    uint64_t left = source.Size();
    while (left != 0)
    {
        uint64_t read = 0;
        uint64_t written = 0;
        // A short read is fine, since only what arrived is subtracted from the rest. A read of 0
        // bytes counts as a failure, or the loop would never end. A short write fails as well, and
        // what was written until then stays in the output.
        if (!source.Read(std::min<uint64_t>(left, buffer.size()), buffer.data(), read) || read == 0 ||
            !destination.Write(read, buffer.data(), written) || written != read)
            return false;
        left -= read;
    }
    return true;
}

int Extract(const char* archive, const char* node, const char* output)
{
    ArchiveRedirectFileSystemHandler* redirect = GetArchiveRedirectHandler();
    if (!redirect->MountArchiveFile(archive))
        return kExitFailure;
    // The result is kept so that the archive is unmounted whether or not the copy worked. By then
    // both accessors of CopyNode are out of scope.
    const bool copied = CopyNode(std::string(kArchiveRedirectRoot) + node, output);
    redirect->UnmountArchiveFile(archive);
    return copied ? kExitSuccess : kExitFailure;
}

// "pack" checks its own arguments because their number varies. The other two commands need an
// exact count, which includes the program's name, and a wrong count ends in the usage text.
int Run(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "pack")
        return Pack(argc, argv);
    if (command == "list" && argc == 3)
        return List(argv[2]);
    if (command == "extract" && argc == 5)
        return Extract(argv[2], argv[3], argv[4]);
    return Usage();
}
} // namespace

// Brings up the command line, the allocators, the registered initialisers and the file system
// before any command runs, and takes them down in reverse afterwards.
int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    CreateFileSystem();

    // Kept and not returned at once, so the shutdown below runs for failures and usage errors too.
    const int result = Run(argc, argv);

    // The redirect handler's readers hold entries of the front end's handlers: it goes first.
    DestroyArchiveRedirectHandler();
    DestroyFileSystem();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    MemoryManager& manager = GetMemoryManager();
    manager.FrameMaintenance(true);
    manager.ThreadCleanup();
    // _exit does not flush the stdio buffers, so without these calls a listing written to a pipe
    // or file could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    if constexpr (kMemoryPassThrough)
        return result;
    // The heaps are gone: static destructors must not run on them.
    _exit(result);
}

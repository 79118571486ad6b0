// Archives as the file system serves them: any bytes mounted as an archive under "archive:/" from
// a disk file, by a handler from a memory block, and read by a reader over a memory entry whose
// header read has closed, give nodes whose files stay inside their records (a node seeks to every
// position up to its end and no further), and the same node read by all of them, and through a
// redirect, gives the same bytes. Nodes that hold serialized files open as such.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzFileServices.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveNodeSource.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveFileSystemHandler.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

namespace
{
// Nodes read per input, and the largest node read: enough for every read path, few enough to keep
// inputs fast.
constexpr size_t kArchiveHandlerFuzzMaxNodes = 8;
constexpr uint64_t kArchiveHandlerFuzzMaxNodeBytes = 4 << 20;
constexpr size_t kArchiveHandlerFuzzMaxSerializedOpens = 2;
// The piece read again by its distance from the end.
constexpr uint64_t kArchiveHandlerFuzzTailPiece = 1000;

std::string g_ArchivePath;

void StartArchiveHandlerFuzzing()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    // Serialized files in nodes are read through the file-read service.
    StartFuzzFileReadServices();
    char path[] = "/tmp/quelt-archive-fuzz-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        std::abort();
    close(descriptor);
    g_ArchivePath = path;
    std::atexit([] { std::remove(g_ArchivePath.c_str()); });
}

struct NodeRead
{
    bool complete = false;
    std::vector<uint8_t> bytes;
};

// Every byte of the node's file through an accessor, with the seeks a loader makes around it.
NodeRead ReadNodeFile(const FileEntry& entry, uint64_t size)
{
    NodeRead read;
    FileAccessor file;
    if (!file.Open(entry, kFileAccessRead, 0))
        return read;
    QUELT_FUZZ_CHECK(file.Size() == size, "an open node's size is not its record's");
    QUELT_FUZZ_CHECK(file.Seek(0, kFileSeekEnd) && file.Position() == size, "a node does not seek to its end");
    uint8_t probe = 0;
    uint64_t got = 1;
    QUELT_FUZZ_CHECK(file.Read(1, &probe, got) && got == 0, "a read at a node's end gave bytes or failed");
    QUELT_FUZZ_CHECK(!file.Seek(1, kFileSeekCurrent) && file.Position() == size, "a node sought past its end");
    QUELT_FUZZ_CHECK(file.Seek(0, kFileSeekBegin) && file.Position() == 0, "a node does not rewind");
    read.bytes.assign(size, 0);
    got = 0;
    const bool ok = size == 0 || file.Read(size, read.bytes.data(), got);
    QUELT_FUZZ_CHECK(got <= size, "a node read more than its size");
    read.bytes.resize(got);
    read.complete = ok && got == size;
    if (read.complete && size > 0)
    {
        const uint64_t piece = std::min(size, kArchiveHandlerFuzzTailPiece);
        std::vector<uint8_t> tail(piece);
        if (file.Seek(-int64_t(piece), kFileSeekEnd) && file.Read(piece, tail.data(), got) && got == piece)
            QUELT_FUZZ_CHECK(std::equal(tail.begin(), tail.end(), read.bytes.end() - int64_t(piece)),
                "a node's tail read again differs");
    }
    return read;
}

NodeRead ReadNodeFile(const char* path, uint64_t size)
{
    return ReadNodeFile(FileEntry(path), size);
}

void CheckSame(const NodeRead& expected, const NodeRead& actual, const char* message)
{
    if (expected.complete && actual.complete)
        QUELT_FUZZ_CHECK(expected.bytes == actual.bytes, message);
}

// A node that holds a serialized file opens as one: a result in range, objects inside the node.
void OpenAsSerializedFile(const std::string& path, uint64_t size)
{
    void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
        kAllocateOptionNone, __FILE__, __LINE__);
    SerializedFile* file = new (memory) SerializedFile(kMemSerialization);
    const int32_t result = file->Open(core::string(path.c_str()), ResourceImageGroup(), 7168, false, 0, 0, -1);
    QUELT_FUZZ_CHECK(result == kSerializedFileInvalid || result == kSerializedFileOpened ||
            result == kSerializedFileVersionTooNew || result == kSerializedFileTooLarge,
        "a serialized file in a node answered a result out of range");
    if (result == kSerializedFileOpened)
    {
        for (const ObjectTableEntry& entry : file->GetObjects())
            QUELT_FUZZ_CHECK(uint64_t(file->GetStartOffset()) + entry.byteStart + entry.byteSize <= size,
                "an object's bytes pass the end of its node");
    }
    file->Release();
}

// The reader the way a bundle loaded from memory uses it: the header read closes, then nodes open.
ArchiveReader* OpenReaderOverMemory(std::vector<uint8_t>& bytes)
{
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileAccessRead, bytes.data(), bytes.size(), false);
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    const int32_t result = reader->ReadHeader(entry, 0, true);
    QUELT_FUZZ_CHECK(result == kArchiveReadSuccess || result == kArchiveReadFailure || result == kArchiveBadFormat,
        "reader result out of range");
    if (result != kArchiveReadSuccess)
    {
        reader->Release();
        return nullptr;
    }
    reader->CloseFile();
    return reader;
}

NodeRead ReadThroughNodeSource(ArchiveReader* reader, const ArchiveNode& node)
{
    NodeRead read;
    ArchiveNodeSource source;
    if (!source.Open(reader, &node))
        return read;
    read.bytes.assign(node.size, 0);
    uint64_t got = 0;
    const bool ok = node.size == 0 || source.Read(node.size, read.bytes.data(), got);
    QUELT_FUZZ_CHECK(got <= node.size, "a node source read more than its node");
    read.bytes.resize(got);
    read.complete = ok && got == node.size;
    return read;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartArchiveHandlerFuzzing();
    std::vector<uint8_t> bytes(data, data + size);
    FILE* disk = std::fopen(g_ArchivePath.c_str(), "wb");
    if (disk == nullptr)
        return 0;
    const bool written = std::fwrite(data, 1, size, disk) == size;
    std::fclose(disk);
    if (!written)
        return 0;

    ArchiveReader* memoryReader = OpenReaderOverMemory(bytes);
    // Mounted from the disk file under "archive:/", and by a handler of its own from a memory block.
    ArchiveRedirectFileSystemHandler redirect(kArchiveRedirectRoot);
    // A disk file and a memory source differ at their end (a seek past it succeeds on the disk), so
    // only the two readers over memory must agree on whether the bytes are an archive.
    const bool fileMounted = redirect.MountArchiveFile(g_ArchivePath.c_str());
    ArchiveFileSystemHandler memoryHandler("fuzzmemory:/");
    const bool blockMounted = memoryHandler.MountMemoryArchive(bytes.data(), bytes.size(), false);
    QUELT_FUZZ_CHECK(blockMounted == (memoryReader != nullptr), "the memory mount and the memory reader disagree");

    if (memoryReader != nullptr && memoryReader->IsDirectoryRead())
    {
        ArchiveFileSystemHandler* inner = redirect.GetInnerHandler();
        size_t nodesRead = 0;
        size_t serializedOpens = 0;
        for (const ArchiveNode& listed : memoryReader->GetNodes())
        {
            if (nodesRead == kArchiveHandlerFuzzMaxNodes)
                break;
            const std::string path = std::string(kArchiveRedirectRoot) + listed.path.c_str();
            // The node the handler serves for the path (the last of equal paths, and none for a
            // path it refuses), and the memory reader's node of the same bytes.
            ArchiveReader* servingReader = nullptr;
            const ArchiveNode* served = nullptr;
            if (inner == nullptr || !inner->FindNode(path.c_str(), servingReader, served))
                continue;
            if (served->size > kArchiveHandlerFuzzMaxNodeBytes)
                continue;
            ++nodesRead;
            ArchiveNode same = *served;
            const NodeRead direct = ReadThroughNodeSource(memoryReader, same);
            const NodeRead fromDisk = ReadNodeFile(path.c_str(), served->size);
            CheckSame(direct, fromDisk, "the disk mount and the memory reader read a node differently");

            FileEntry inMemory;
            inMemory.SetPathWithHandler((std::string("fuzzmemory:/") + listed.path.c_str()).c_str(), &memoryHandler);
            ArchiveReader* memoryServing = nullptr;
            const ArchiveNode* memoryServed = nullptr;
            if (memoryHandler.FindNode(inMemory.GetPath(), memoryServing, memoryServed))
                CheckSame(direct, ReadNodeFile(inMemory, memoryServed->size), "the memory mount reads a node differently");

            redirect.SetRedirect("archive:/fuzz-alias", path.c_str());
            CheckSame(direct, ReadNodeFile("archive:/fuzz-alias", served->size), "a redirect reads a node differently");
            redirect.RemoveRedirect("archive:/fuzz-alias");

            if (serializedOpens < kArchiveHandlerFuzzMaxSerializedOpens && direct.complete && served->size >= 20)
            {
                ++serializedOpens;
                OpenAsSerializedFile(path, served->size);
            }
        }
    }
    if (blockMounted)
        memoryHandler.UnmountMemoryArchive(bytes.data());
    if (fileMounted)
        redirect.UnmountArchiveFile(g_ArchivePath.c_str());
    if (memoryReader != nullptr)
        memoryReader->Release();
    return 0;
}

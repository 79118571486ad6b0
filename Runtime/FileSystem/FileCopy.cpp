/*
 * Streams one file into another through a single temporary buffer, taking the size once at the
 * start and alternating reads and writes until that many bytes are written or a step fails.
 */
#include "Runtime/FileSystem/FileCopy.h"

#include <algorithm>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr uint64_t kFileCopyChunkSize = 65536;
}

bool CopyFileContents(const FileEntry& source, const FileEntry& destination)
{
    FileAccessor reader;
    FileAccessor writer;
    if (!reader.Open(source, kFileAccessRead, 0) || !writer.Open(destination, kFileAccessWrite, 0))
        return false;
    const uint64_t size = reader.Size();
    if (size == 0)
        return true;
    // With full reads, 150000 bytes go through a 65536-byte buffer as 65536, 65536 and 18928.
    const uint64_t chunk = std::min(size, kFileCopyChunkSize);
    void* buffer = AllocateMemory(static_cast<size_t>(chunk), 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    if (buffer == nullptr)
        return false;
    uint64_t total = 0;
    bool writeFailed = false;
    while (total < size)
    {
        uint64_t bytesRead = 0;
        if (!reader.Read(chunk, buffer, bytesRead))
            break;
        uint64_t bytesWritten = 0;
        if (!writer.Write(bytesRead, buffer, bytesWritten))
        {
            writeFailed = true;
            break;
        }
        total += bytesWritten;
    }
    FreeMemory(buffer, kMemTempAlloc);
    if (writeFailed)
        return false;
    const bool closed = writer.Close();
    // A failed read only leaves the loop; total is then below size, which makes the result false.
    return total == size && closed;
}

#include "Runtime/Serialization/CacheIO/FileCacheReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Memory/Allocation.h"

FileCacheReader::FileCacheReader(MemLabelIdentifier label, const core::string& path, uint64_t blockSize, bool readAhead)
    : m_Label(label)
    // Block arithmetic divides by the size and the block reader aligns within blocks: a size that
    // is not a positive multiple of 4 is a caller's fault, taken as the serialized files' size.
    , m_BlockSize(blockSize != 0 && blockSize % 4 == 0 ? blockSize : kSerializedFileBlockSize)
    , m_Path(label)
    , m_ReadAhead(readAhead)
{
    QUELT_ASSERT(blockSize != 0 && blockSize % 4 == 0, "FileCacheReader needs a block size that is a multiple of 4");
    m_Path = PathToAbsolutePath(path);
    for (AsyncReadCommand& command : m_Commands)
    {
        command.status.store(kCommandIdle);
        // A string's label is fixed when it is made: the path texts are remade in the reader's.
        command.fileName.~basic_string();
        new (&command.fileName) core::string(m_Path, label);
    }
    // The read service keeps one handle per path, shared by every reader of it. One opened before
    // the file was written anew still serves the old bytes (its buffer, or the replaced file
    // itself), while the length below is the new file's: a new reader starts on a fresh handle.
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseCachedFile(m_Path);
    {
        FileEntry entry(m_Path.c_str());
        m_FileSize = entry.Size();
        entry.Release();
    }
    for (Slot& slot : m_Slots)
        slot.buffer = static_cast<uint8_t*>(AllocateMemory(m_BlockSize, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
}

FileCacheReader::~FileCacheReader()
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        WaitDone(slot);
        FreeMemory(m_Slots[slot].buffer, m_Label);
        m_Slots[slot].buffer = nullptr;
    }
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseCachedFile(m_Path);
}

void FileCacheReader::WaitDone(int32_t command)
{
    if (!IsPending(command))
        return;
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->WaitDone(m_Commands[command]);
}

bool FileCacheReader::LoadBlock(int32_t blockIndex, int32_t slot, bool synchronous)
{
    if (blockIndex < 0 || slot < 0 || slot >= kSlotCount)
        return false;
    const uint64_t offset = static_cast<uint64_t>(blockIndex) * m_BlockSize;
    if (offset >= m_FileSize)
        return false;
    AsyncReadCommand& command = m_Commands[slot];
    command.buffer = m_Slots[slot].buffer;
    command.size = std::min(m_BlockSize, m_FileSize - offset);
    command.offset = offset;
    m_Slots[slot].block = blockIndex;
    AsyncReadManager* manager = GetAsyncReadManager();
    if (manager == nullptr)
    {
        // Nothing can read the file: the slot holds the block's place with nothing in it.
        std::memset(command.buffer, 0, command.size);
        command.status.store(kAsyncReadFailed);
        return false;
    }
    if (synchronous)
    {
        manager->SyncRead(command);
        return command.status.load() == kAsyncReadDone;
    }
    manager->Request(command);
    return true;
}

void FileCacheReader::LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end)
{
    int32_t slot;
    if (m_Slots[0].block == blockIndex)
        slot = 0;
    else if (m_Slots[1].block == blockIndex)
        slot = 1;
    else
    {
        // Slot 1 unless its read ahead is still on the way; slot 0's buffer is only reused once its
        // own read is done.
        if (!IsPending(1))
            slot = 1;
        else
        {
            slot = 0;
            WaitDone(0);
        }
        LoadBlock(blockIndex, slot, true);
    }
    WaitDone(slot);
    m_Slots[slot].lockCount = 1;
    // A slot's command size never exceeds the block size, so the bounds stay inside the buffer,
    // also for a block outside the file, which hands out what the slot held before.
    *begin = m_Slots[slot].buffer;
    *end = *begin + std::min(m_Commands[slot].size, m_BlockSize);
    if (m_ReadAhead)
    {
        const int32_t other = 1 - slot;
        if (!IsPending(other) && m_Slots[other].block != blockIndex + 1)
            LoadBlock(blockIndex + 1, other, false);
    }
}

void FileCacheReader::UnlockCacheBlock(int32_t blockIndex)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.block == blockIndex && slot.lockCount == 1)
        {
            slot.lockCount = 0;
            return;
        }
    }
}

void FileCacheReader::Read(void* destination, uint64_t position, uint64_t size)
{
    uint64_t available = size;
    if (position > m_FileSize || m_FileSize - position < size)
    {
        ReportFixedPlace("m_FileSize - position < size", kLogModeFatalError);
        // Only the bytes the file holds are read; the rest of the destination is cleared.
        available = position < m_FileSize ? m_FileSize - position : 0;
        std::memset(static_cast<uint8_t*>(destination) + available, 0, size - available);
    }
    if (available == 0)
        return;
    AsyncReadCommand& command = m_Commands[kSlotCount];
    command.buffer = destination;
    command.size = available;
    command.offset = position;
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->SyncRead(command);
    else
        std::memset(destination, 0, available);
}

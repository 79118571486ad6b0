/*
 * Handles the cases the inline readers cannot finish in the pinned window: values that cross a
 * block end, long runs, jumps and damaged counts. Each of these paths first checks the range, then
 * lets MoveTo swap the pin and recompute m_Current. CheckRange returns nothing; its verdict is
 * m_OutOfRange, so the flag is tested again after each check before memory or the pin is touched.
 * Init must come first, since even the corruption report asks the bound source for its name.
 */
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"

// A source of a known final type picks the template overload as the exact match; any other binds
// here through its base class.
void BlockCacheReader::Init(CacheReaderBase& source, uint64_t start, uint64_t size)
{
    Bind(source, start, size);
}

void BlockCacheReader::ReportCorruption()
{
    core::string message("The file '");
    message += GetPathName();
    message += "' is corrupted! Remove it and launch quelt again!\n[Position out of bounds!]";
    ReportFixedPlace(message.c_str(), kLogModeFatalError);
    m_OutOfRange = true;
}

// Reached when the count does not fit in the pinned window, which still leaves valid counts whose
// elements run on into later blocks.
bool BlockCacheReader::CheckStoredCountSlow(int32_t count, size_t minimumBytes)
{
    if (m_OutOfRange)
        return false;
    // The sign is tested before the cast below, which would turn -1 into a huge unsigned count.
    if (count < 0 || (minimumBytes == 0 && count > kMaxStoredElementsWithoutBytes))
    {
        ReportCorruption();
        return false;
    }
    // Widening to 64 bits first keeps a large count from overflowing: 100 elements of 4 bytes ask
    // for 400 bytes from here, and 300 left sets the flag.
    CheckRange(GetPosition(), static_cast<uint64_t>(count) * minimumBytes);
    return !m_OutOfRange;
}

void BlockCacheReader::SetPosition(uint64_t position)
{
    if (m_OutOfRange)
        return;
    // Size 0 lets the position be the range end itself, one past the last byte.
    CheckRange(position, 0);
    if (!m_OutOfRange)
        MoveTo(position);
}

void BlockCacheReader::MoveTo(uint64_t position)
{
    const int32_t blockIndex = BlockOf(position);
    if (blockIndex != m_BlockIndex)
    {
        // The old block is released first, as LockBlock overwrites m_BlockIndex and m_Begin.
        m_Source->UnlockCacheBlock(m_BlockIndex);
        LockBlock(blockIndex);
    }
    // With 256-byte blocks, position 600 lies in block 2 at offset 88.
    m_Current = m_Begin + (position - static_cast<uint64_t>(m_BlockIndex) * m_BlockSize);
}

// Copies the bytes of [position, position + count) that lie in the pinned block.
static void CopyPinnedPart(uint8_t* destination, uint64_t position, size_t count, const uint8_t* begin,
    const uint8_t* end, uint64_t blockStart)
{
    // A pin without memory contributes no bytes.
    if (begin == nullptr)
        return;
    const uint64_t from = std::max(position, blockStart);
    const uint64_t to = std::min(position + count, blockStart + static_cast<uint64_t>(end - begin));
    if (to > from)
        BlockCacheReader::CopyInBlock(destination + (from - position), begin + (from - blockStart), to - from);
}

// At most one block size, so the value touches no more than two blocks. With 256-byte blocks, 4
// bytes at 254 take 2 from block 0, then MoveTo(258) pins block 1 and the other 2 come from its
// start.
void BlockCacheReader::ReadAcrossBlocks(void* destination, size_t count)
{
    uint8_t* target = static_cast<uint8_t*>(destination);
    if (!m_OutOfRange)
    {
        const uint64_t position = GetPosition();
        CheckRange(position, count);
        if (!m_OutOfRange)
        {
            // The whole read was checked: its two ends need no further check.
            if (m_OneRun != nullptr)
            {
                CopyInBlock(target, m_OneRun + position, count);
                MoveTo(position + count);
                return;
            }
            // Align4 can leave m_Current at or past the block end, so the block that really holds
            // the position is pinned first; the value may then fit in it whole.
            MoveTo(position);
            CopyPinnedPart(target, position, count, m_Begin, m_End, static_cast<uint64_t>(m_BlockIndex) * m_BlockSize);
            if (m_End - m_Current >= static_cast<ptrdiff_t>(count))
            {
                m_Current += count;
                return;
            }
            MoveTo(position + count);
            CopyPinnedPart(target, position, count, m_Begin, m_End, static_cast<uint64_t>(m_BlockIndex) * m_BlockSize);
            return;
        }
    }
    // A refused read still fills the destination, so the caller never sees stale bytes; the
    // position stays put.
    if (count != 0)
        std::memset(target, 0, count);
}

// With 256-byte blocks, 700 bytes at 200 split into a head of 56, two whole blocks (512) read from
// 256, and 132 through the cache from 768.
void BlockCacheReader::ReadLongRun(void* destination, size_t count)
{
    uint8_t* target = static_cast<uint8_t*>(destination);
    if (!m_OutOfRange)
        CheckRange(GetPosition(), count);
    if (m_OutOfRange)
    {
        std::memset(target, 0, count);
        return;
    }
    // The tail of the block that holds the first byte, in place.
    uint64_t position = GetPosition();
    MoveTo(position);
    const size_t head = std::min<size_t>(count, static_cast<size_t>(std::max<ptrdiff_t>(m_End - m_Current, 0)));
    if (head != 0)
        std::memcpy(target, m_Current, head);
    m_Current += head;
    position += head;
    size_t done = head;
    // Whole blocks straight from the source; the cache is not touched.
    const uint64_t whole = (count - done) / m_BlockSize;
    if (whole > 0 && position % m_BlockSize == 0)
    {
        m_Source->Read(target + done, position, whole * m_BlockSize);
        done += whole * m_BlockSize;
        position += whole * m_BlockSize;
        // The direct read did not move the reader, so it catches up here before the cached
        // remainder.
        MoveTo(position);
    }
    // The rest through the cache, one block at a time.
    while (done < count)
    {
        const size_t piece = std::min<size_t>(count - done, m_BlockSize);
        ReadAcrossBlocks(target + done, piece);
        done += piece;
    }
}

void BlockCacheReader::RelockCurrentBlock()
{
    // The offset is saved because the new pin may put the block at another address. Nothing is
    // unlocked, as the pin is already gone.
    const uint64_t offset = static_cast<uint64_t>(m_Current - m_Begin);
    LockBlock(m_BlockIndex);
    m_Current = m_Begin + offset;
}

core::string BlockCacheReader::GetPathName() const
{
    return m_Source->GetPathName();
}

void BlockCacheReader::SetResourceImages(const ResourceImageGroup& group)
{
    for (int32_t kind = 0; kind < kResourceImageKindCount; ++kind)
        m_ResourceImages[kind] = group.images[kind];
}

const uint8_t* BlockCacheReader::GetResourceImageData(int32_t kind, uint64_t offset, uint64_t size)
{
    const ResourceImage* image = kind >= 0 && kind < kResourceImageKindCount ? m_ResourceImages[kind] : nullptr;
    // A missing image leaves the flag alone, so reading can go on; a bad range below sets it.
    if (image == nullptr || image->GetData() == nullptr)
    {
        core::string message("Resource image for '");
        message += GetPathName();
        message += "' couldn't be loaded!";
        ReportFixedPlace(message.c_str(), kLogModeError);
        return nullptr;
    }
    // Offsets and sizes come from the object's data: a range the image does not hold is a damaged file.
    const uint64_t imageSize = image->GetSize();
    // Testing the offset first keeps the subtraction from wrapping: in a 100-byte image, offset 90
    // with size 20 fails, as only 10 bytes remain.
    if (offset > imageSize || size > imageSize - offset)
    {
        ReportCorruption();
        return nullptr;
    }
    return image->GetData() + offset;
}

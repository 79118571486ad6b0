#pragma once
// The reading client the transfers embed: it pins one block of a cache source at a time and keeps
// the block's bounds, so a small value is copied inline with one comparison (Read) and only a
// value that crosses a block boundary calls out of line (ReadAcrossBlocks). Over a source that
// holds its bytes in one run the inline bounds reach from the pinned block to the range end. It confines reading
// to one object's byte range [start, start + size): a read that leaves the range, or the source,
// reports the file as corrupted once and sets a sticky out-of-range flag, after which every
// out-of-line read yields zero bytes. Reads inside the current block are not affected by the flag.
//
// The absolute position is always (current - block begin) + block index * block size. Not
// polymorphic; one thread; the source is borrowed and must outlive Init ... End.
#include <cstddef>
#include <cstdint>
#include <cstring>      // the inline copies of the fast path
#include <type_traits>  // the sources of a known final type

#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Serialization/CacheIO/CacheReaderBase.h"
#include "Runtime/Serialization/CacheIO/KeptCacheBlock.h"  // handed over inline by End
#include "Runtime/Serialization/CacheIO/ResourceImage.h"  // the image references it carries

/// Reads an object's bytes from a cache source through its blocks.
/// The most elements a stored count may name when they take no bytes at all. Each still becomes an
/// element (a managed object, say), so four stored bytes must not make any number of them.
inline constexpr int32_t kMaxStoredElementsWithoutBytes = 1 << 16;

class BlockCacheReader
{
public:
    BlockCacheReader() = default;
    BlockCacheReader(const BlockCacheReader&) = delete;
    BlockCacheReader& operator=(const BlockCacheReader&) = delete;

    /// Binds the reader to [start, start + size) of `source` and pins the block holding start.
    void Init(CacheReaderBase& source, uint64_t start, uint64_t size);
    /// The same over a source whose type is known and final (the memory source): one reader is
    /// set up per object read, and this asks the source's block size and length and pins its
    /// block without virtual calls.
    template<class Source>
        requires(std::is_final_v<Source> && std::is_base_of_v<CacheReaderBase, Source>)
    void Init(Source& source, uint64_t start, uint64_t size)
    {
        Bind(source, start, size);
    }
    /// The same, taking over the block `kept` holds when it is the one holding start and the
    /// source still holds it (`kept` is then empty); any other kept block is released first, one
    /// the source no longer holds only forgotten. Pair with End(kept).
    template<class Source>
        requires(std::is_final_v<Source> && std::is_base_of_v<CacheReaderBase, Source> &&
                 requires(const Source& held, const uint8_t* begin) { held.HoldsBlock(int32_t(0), begin); })
    void Init(Source& source, uint64_t start, uint64_t size, KeptCacheBlock& kept)
    {
        Bind(source, start, size, &kept);
    }
    /// Unpins the block and answers the position reached (the caller compares it with the size).
    /// Inline: it ends every object's read.
    uint64_t End()
    {
        const uint64_t position = GetPosition();
        if (!m_OutOfRange)
            CheckRange(position, 0);
        m_Source->UnlockCacheBlock(m_BlockIndex);
        m_BlockIndex = -1;
        return position;
    }
    /// End that hands the pinned block to `kept` (releasing what it held first) instead of
    /// unpinning it.
    uint64_t End(KeptCacheBlock& kept)
    {
        const uint64_t position = GetPosition();
        if (!m_OutOfRange)
            CheckRange(position, 0);
        kept.Release();
        kept.m_Source = m_Source;
        kept.m_BlockIndex = m_BlockIndex;
        kept.m_Begin = m_Begin;
        kept.m_End = m_PinnedEnd;
        m_BlockIndex = -1;
        return position;
    }

    /// Reports the corruption and sets the flag when [position, position + size) leaves the
    /// source or the range.
    void CheckRange(uint64_t position, uint64_t size)
    {
        const uint64_t end = position + size;
        if (end < position || end > m_FileLength || end > m_RangeEnd || position < m_RangeStart)
            ReportCorruption();
    }
    /// CheckRange unless the flag is already set.
    void CheckRangeIfValid(uint64_t position, uint64_t size)
    {
        if (!m_OutOfRange)
            CheckRange(position, size);
    }
    /// True when a stored count of elements, each taking at least `minimumBytes`, can lie in the
    /// bytes left of the range; elements that may take no bytes at all (0) cannot be bounded so and
    /// are bounded by kMaxStoredElementsWithoutBytes. A negative count, or one past its bound, is
    /// reported as corruption and sets the flag; with the flag already set every count is refused
    /// silently.
    bool CheckStoredCount(int32_t count, size_t minimumBytes)
    {
        // The pinned block never reaches past the range or the source: a count that fits in it is
        // sound without further checks.
        if (count >= 0 && minimumBytes != 0 && static_cast<uint64_t>(count) * minimumBytes <= BytesLeftInBlock())
            return !m_OutOfRange;
        return CheckStoredCountSlow(count, minimumBytes);
    }

    /// Moves to an absolute position, re-pinning the block that holds it (nothing once flagged).
    void SetPosition(uint64_t position);
    /// The absolute position.
    uint64_t GetPosition() const
    {
        return static_cast<uint64_t>(m_Current - m_Begin) + static_cast<uint64_t>(m_BlockIndex) * m_BlockSize;
    }
    /// Skips `count` bytes.
    void Skip(uint64_t count)
    {
        if (BytesLeftInBlock() >= count)
            m_Current += count;
        else if (!m_OutOfRange)
            SetPosition(GetPosition() + count);
    }
    /// Rounds the position within the block up to a multiple of 4 (every block size is one). It
    /// neither checks nor re-pins: the next read takes the slow path if the position left the block.
    void Align4()
    {
        const uint32_t offset = static_cast<uint32_t>(m_Current - m_Begin);
        m_Current = m_Begin + ((offset + 3u) & ~3u);
    }

    /// Reads one value of fixed size: inline inside the block, else through ReadAcrossBlocks.
    template<class T>
    void Read(T& value)
    {
        uint8_t* current = m_Current;
        if (m_End - current >= static_cast<ptrdiff_t>(sizeof(T)))
        {
            // The position moves before the value is stored: the value's store may alias the
            // reader as far as the compiler knows, and would otherwise force a reload.
            T read;
            std::memcpy(&read, current, sizeof(T));
            m_Current = current + sizeof(T);
            value = read;
        }
        else
        {
            ReadAcrossBlocks(&value, sizeof(T));
        }
    }
    /// Copies a value whose bytes lie in the pinned block and moves past them; false, with
    /// nothing read, when they do not.
    template<class T>
    bool TryReadInBlock(T& value)
    {
        uint8_t* current = m_Current;
        if (m_End - current < static_cast<ptrdiff_t>(sizeof(T)))
            return false;
        m_Current = current + sizeof(T);
        std::memcpy(static_cast<void*>(&value), current, sizeof(T));
        return true;
    }
    /// Copies a value whose bytes lie in the pinned block and stays where it is; false, with
    /// nothing read, when they do not.
    template<class T>
    bool PeekInBlock(T& value) const
    {
        if (m_End - m_Current < static_cast<ptrdiff_t>(sizeof(T)))
            return false;
        std::memcpy(static_cast<void*>(&value), m_Current, sizeof(T));
        return true;
    }
    /// For a sound stored count of bytes that lie in the pinned block: their address, and the
    /// reader moves past them. Null, with nothing read or checked, otherwise (a negative count,
    /// one that leaves the block, or a reader already out of range).
    const uint8_t* TryTakeInBlock(int32_t count)
    {
        if (count < 0 || m_End - m_Current < static_cast<ptrdiff_t>(count) || m_OutOfRange)
            return nullptr;
        const uint8_t* bytes = m_Current;
        m_Current += count;
        return bytes;
    }
    /// The slow path of a read of at most one block size.
    void ReadAcrossBlocks(void* destination, size_t count);
    /// A read of any length: whole blocks go straight to the source, bypassing the cache.
    void ReadBytes(void* destination, size_t count)
    {
        if (BytesLeftInBlock() >= count)
        {
            CopyInBlock(static_cast<uint8_t*>(destination), m_Current, count);
            m_Current += count;
        }
        else
        {
            ReadLongRun(destination, count);
        }
    }

    /// Pins the current block again after it was released behind the reader's back, with the
    /// range applied as on every pin.
    void RelockCurrentBlock();
    /// The source's name.
    core::string GetPathName() const;
    /// Takes the three image references of the group (borrowed: the group's owner outlives the read).
    void SetResourceImages(const ResourceImageGroup& group);
    /// The bytes at `offset` of the image of `kind`, when the reader holds that image and
    /// [offset, offset + size) lies inside it. A missing image is reported ("Resource image for
    /// '<name>' couldn't be loaded!"), a range outside the image as corruption; both answer null.
    const uint8_t* GetResourceImageData(int32_t kind, uint64_t offset, uint64_t size = 0);
    /// True once a read left the range or the source.
    bool IsOutOfRange() const { return m_OutOfRange; }
    /// The bound source (null before Init).
    CacheReaderBase* GetSource() const { return m_Source; }
    /// The range's first byte and one past its last (set by Init).
    uint64_t GetRangeStart() const { return m_RangeStart; }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }

private:
    // The bytes from the current position to the pinned block's end; 0 once the position left it.
    uint64_t BytesLeftInBlock() const
    {
        const ptrdiff_t left = m_End - m_Current;
        return left > 0 ? static_cast<uint64_t>(left) : 0;
    }
public:
    /// Copies bytes out of a pinned block; short runs (most strings, most block crossings) with
    /// two overlapping moves instead of a library call.
    static void CopyInBlock(uint8_t* destination, const uint8_t* source, size_t count)
    {
        if (count > 16)
        {
            std::memcpy(destination, source, count);
        }
        else if (count >= 8)
        {
            uint64_t head;
            uint64_t tail;
            std::memcpy(&head, source, 8);
            std::memcpy(&tail, source + count - 8, 8);
            std::memcpy(destination, &head, 8);
            std::memcpy(destination + count - 8, &tail, 8);
        }
        else if (count >= 4)
        {
            uint32_t head;
            uint32_t tail;
            std::memcpy(&head, source, 4);
            std::memcpy(&tail, source + count - 4, 4);
            std::memcpy(destination, &head, 4);
            std::memcpy(destination + count - 4, &tail, 4);
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
                destination[i] = source[i];
        }
    }

private:
    // Init's body over the source's own type. The bounds are worked with as locals: the source's
    // pin writes through pointers the compiler cannot tell from the reader's members, and reading
    // a member just stored (the range, stored as one vector) back after it stalls every object's
    // set-up on the store.
    template<class Source>
    void Bind(Source& source, uint64_t start, uint64_t size, KeptCacheBlock* kept = nullptr)
    {
        const uint64_t blockSize = source.GetCacheSize();
        const uint64_t rangeEnd = start + size;
        const uint64_t fileLength = source.GetFileLength();
        m_Source = &source;
        m_BlockSize = blockSize;
        m_BlockShift = (blockSize & (blockSize - 1)) == 0 ? __builtin_ctzll(blockSize) : -1;
        m_RangeStart = start;
        m_RangeEnd = rangeEnd;
        m_FileLength = fileLength;
        // A source that holds its bytes in one run lets a read that crosses blocks copy straight
        // from there instead of pinning both blocks in turn.
        const uint8_t* oneRun = nullptr;
        if constexpr (requires { Source::kHoldsOneRun; })
            oneRun = static_cast<const uint8_t*>(source.GetAddressOfMemory());
        m_OneRun = oneRun;
        const int32_t blockIndex = BlockOf(start);
        uint8_t* begin = nullptr;
        bool taken = false;
        if constexpr (requires { source.HoldsBlock(blockIndex, begin); })
        {
            if (kept != nullptr && kept->m_Source == &source)
            {
                kept->m_Source = nullptr;
                if (source.HoldsBlock(kept->m_BlockIndex, kept->m_Begin))
                {
                    if (kept->m_BlockIndex == blockIndex)
                    {
                        // The pin moves from `kept` to the reader.
                        begin = NarrowPinned(blockIndex, kept->m_Begin, kept->m_End, rangeEnd, fileLength, oneRun);
                        taken = true;
                    }
                    else
                    {
                        source.UnlockCacheBlock(kept->m_BlockIndex);
                    }
                }
            }
            else if (kept != nullptr)
            {
                kept->Release();
            }
        }
        if (!taken)
            begin = PinBlock(source, blockIndex, rangeEnd, fileLength, oneRun);
        m_Current = begin;
        // CheckRange(start, 0) over the locals.
        if (!m_OutOfRange && (start > fileLength || start > rangeEnd))
            ReportCorruption();
        if (!m_OutOfRange)
            m_Current = begin + (start - static_cast<uint64_t>(blockIndex) * blockSize);
    }
    // Pins a block of the source and answers its begin. Every pin lowers the block end to the
    // range end, so that inline reads stay inside the object too. Over a source that holds its
    // bytes in one run, the inline window runs on from the pinned block to the range end (never
    // past the source's length): the bytes after the block lie right there, and small objects
    // that straddle a block boundary (one in six of 44 bytes in 256-byte blocks) then read every
    // field inline instead of taking the crossing path and re-pinning.
    template<class Source>
    uint8_t* PinBlock(Source& source, int32_t blockIndex, uint64_t rangeEnd, uint64_t fileLength, const uint8_t* oneRun)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        source.LockCacheBlock(blockIndex, &begin, &end);
        return NarrowPinned(blockIndex, begin, end, rangeEnd, fileLength, oneRun);
    }
    // Takes a block pinned with the source's bounds [begin, end) as the current one, its inline
    // window set as PinBlock describes.
    uint8_t* NarrowPinned(int32_t blockIndex, uint8_t* begin, uint8_t* end, uint64_t rangeEnd, uint64_t fileLength,
        const uint8_t* oneRun)
    {
        const int64_t blockStart = static_cast<int64_t>(blockIndex) * static_cast<int64_t>(m_BlockSize);
        m_BlockIndex = blockIndex;
        m_Begin = begin;
        m_PinnedEnd = end;
        if (begin != nullptr)
        {
            if (oneRun != nullptr && begin == oneRun + blockStart && blockStart < static_cast<int64_t>(fileLength))
                end = begin + (static_cast<int64_t>(fileLength) - blockStart);
            const int64_t rangeLeft = static_cast<int64_t>(rangeEnd) - blockStart;
            if (rangeLeft < end - begin)
                end = begin + (rangeLeft > 0 ? rangeLeft : 0);
        }
        m_End = end;
        return begin;
    }
    void LockBlock(int32_t blockIndex) { PinBlock(*m_Source, blockIndex, m_RangeEnd, m_FileLength, m_OneRun); }
    // The index of the block holding an absolute position.
    int32_t BlockOf(uint64_t position) const
    {
        return static_cast<int32_t>(m_BlockShift >= 0 ? position >> m_BlockShift : position / m_BlockSize);
    }
    // Pins the block holding an absolute position already checked, and moves there.
    void MoveTo(uint64_t position);
    bool CheckStoredCountSlow(int32_t count, size_t minimumBytes);
    void ReadLongRun(void* destination, size_t count);
    void ReportCorruption();

    uint8_t* m_Current = nullptr;
    uint8_t* m_Begin = nullptr;
    uint8_t* m_End = nullptr;
    CacheReaderBase* m_Source = nullptr;
    int32_t m_BlockIndex = -1;
    bool m_OutOfRange = false;
    const ResourceImage* m_ResourceImages[kResourceImageKindCount] = {nullptr, nullptr, nullptr};
    // The fields below are set by Init before anything reads them. They have no initialiser: a
    // reader is made once per object read, and clearing them all costs that read a block clear.
    uint64_t m_BlockSize;
    // log2 of the block size when it is a power of two (every source of the player's), else -1:
    // block lookups then shift instead of dividing.
    int32_t m_BlockShift;
    uint64_t m_RangeStart;
    uint64_t m_RangeEnd;
    // The source's length, asked once at Init: a source does not change while a reader reads it.
    uint64_t m_FileLength;
    // The source's bytes when it holds them in one run (the memory source), else null.
    const uint8_t* m_OneRun;
    // The pinned block's end as the source gave it (m_End is narrowed to the range).
    uint8_t* m_PinnedEnd;
};

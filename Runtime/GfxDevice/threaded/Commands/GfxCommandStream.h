#pragma once
// The two ends of a command stream over a BlockingRingBuffer: GfxCommandWriter on the thread that
// owns the client, GfxCommandReader on the thread that executes the commands.
//
//     writer.WriteCommandId(kGfxCommandSetViewport);     const int32_t id = reader.ReadCommandId();
//     writer.WriteValue(rect);                           const RectInt* rect = reader.Read<RectInt>();
//     writer.Publish();                                  ...; reader.Release();
//
// Every item starts at the position rounded up to 4 (8 for addresses and 64-bit values) and takes
// a multiple of 4 bytes; no item straddles the end of a ring (both sides then start it at offset
// 0). Only Publish makes written bytes visible, only Release gives read space back.
//
// Data blocks go by reference (an address), copied in one piece, or streamed in pieces of 4,096
// bytes when a ring's block would be larger than half the ring. Both sides decide the form from
// the queue's kind and the size alone, so they always agree.
//
// The reader never trusts the stream: an item that cannot be in the queue (larger than a ring,
// past the end of a fixed block) fails the reader, which then answers null or false and never
// reads on.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandId.h"

/// Largest piece of a streamed data block.
constexpr uint32_t kGfxStreamPieceSize = 4096;

/// Rounds a byte count up to the stream's 4-byte granule.
constexpr uint64_t AlignGfxStreamSize(uint64_t size) { return (size + 3) & ~uint64_t(3); }
/// a × b, or UINT64_MAX (a size no stream holds) when the product would not fit: sizes derived
/// from a stream's own fields must not wrap to something small.
constexpr uint64_t GfxCheckedProduct(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

/// True when a copied data block of `size` bytes is streamed in pieces through `queue` rather
/// than copied in one piece: a blocking ring or chained queue and a block larger than half its
/// buffer (a chained queue's chunk). Either side.
bool IsGfxDataBlockStreamed(const BlockingRingBuffer& queue, uint64_t size);

/// True when a command of `commandBytes` (id, payload and padding; copied data blocks excepted,
/// since reading one gives back what came before it) always passes through `queue`. In a ring a
/// command's items pass, wherever the lap ends, only while the whole command fits in half the
/// ring: the reader keeps the command's bytes until it has read all of it. Other queues grow.
/// Otherwise it reports that the client operation `operation` is dropped, and the caller writes
/// nothing of the command, so the stream stays whole.
bool GfxCommandFitsQueue(const BlockingRingBuffer& queue, uint64_t commandBytes, const char* operation);

/// The writing end. One thread: the one that owns the client.
class GfxCommandWriter
{
public:
    explicit GfxCommandWriter(BlockingRingBuffer& queue) : m_Queue(&queue) {}

    BlockingRingBuffer& GetQueue() const { return *m_Queue; }

    /// Space for `size` bytes (a multiple of 4) at `alignment` (4 or 8); null when a growable or
    /// chained queue was refused the memory (the item is then dropped).
    void* Reserve(uint32_t size, uint32_t alignment) { return m_Queue->GetWriteDataPointer(size, alignment); }
    /// The command's id.
    void WriteCommandId(GfxCommandId id) { WriteU32(uint32_t(id)); }
    void WriteU32(uint32_t value) { StoreItem(&value, 4, 4); }
    void WriteI32(int32_t value) { StoreItem(&value, 4, 4); }
    void WriteF32(float value) { StoreItem(&value, 4, 4); }
    /// A one-byte value in a 4-byte item; the other three bytes are 0.
    void WriteByte(uint8_t value) { WriteU32(value); }
    void WriteU64(uint64_t value) { StoreItem(&value, 8, 8); }
    void WriteRef(const void* address) { StoreItem(&address, 8, 8); }
    /// One item of `size` bytes (padded to 4) at `alignment` (4 or 8), copied from `bytes`.
    void WriteRecord(const void* bytes, uint32_t size, uint32_t alignment) { StoreItem(bytes, size, alignment); }
    /// `size` raw bytes at the current position rounded up to 4, padded to 4; 0 bytes reserve nothing.
    void WriteBytes(const void* bytes, uint64_t size);
    /// A data block: by reference (an address), or copied (in one piece or streamed by size).
    /// A copied block is published; see the file comment.
    void WriteDataBlock(const void* bytes, uint64_t size, bool byReference);
    /// A data block in the streamed form whatever its size: a 32-bit byte count, then pieces of
    /// at most 4,096 bytes, each published once written.
    void WriteStreamed(const void* bytes, uint64_t size);
    /// Makes everything written so far visible to the reader and wakes it when it sleeps.
    void Publish() { m_Queue->SubmitData(); }

private:
    void StoreItem(const void* bytes, uint32_t size, uint32_t alignment)
    {
        void* item = Reserve(uint32_t(AlignGfxStreamSize(size)), alignment);
        if (item != nullptr)
            memcpy(item, bytes, size);
    }

    BlockingRingBuffer* m_Queue;
};

class GfxCommandReader;

/// Where a streamed block's bytes go: asked once per streamed element with its size and the
/// reader about to read it; null drops the bytes (they are still consumed).
class GfxStreamedSink
{
public:
    virtual void* GetStreamedDestination(GfxCommandReader& reader, uint32_t elementIndex, uint64_t size) = 0;

protected:
    ~GfxStreamedSink() = default;
};

/// The reading end. One thread: the one that executes the queue's commands. It keeps its own
/// copy of the queue's read position and readable end, so the worker's loop does not reload them
/// from the queue for every item; the copy goes back to the queue before every other reader-side
/// call of it (those go through the reader) and when the reader ends.
class GfxCommandReader
{
public:
    explicit GfxCommandReader(BlockingRingBuffer& queue) : m_Queue(&queue), m_Cursor(queue.GetReaderCursor()) {}
    ~GfxCommandReader() { Sync(); }
    GfxCommandReader(const GfxCommandReader&) = delete;
    GfxCommandReader& operator=(const GfxCommandReader&) = delete;

    /// The queue, for its kind and sizes; reader-side calls of it go through the reader.
    BlockingRingBuffer& GetQueue() const { return *m_Queue; }
    /// Stores the reader's position in the queue, for a caller that hands the queue on.
    void Sync() { m_Queue->SetReaderPosition(m_Cursor.position); }
    /// Answers `far(copy)` for a copy of this reader, whose state this reader then takes back:
    /// out-of-line code gets the copy's address, never this reader's, so the worker's loop keeps
    /// this reader's position and readable end in registers. The queue's position is current
    /// while `far` runs.
    template<class Far>
    [[gnu::always_inline]] auto OnCopy(Far&& far)
    {
        Sync();
        GfxCommandReader copy(*m_Queue, m_Cursor, m_Failure);
        auto answer = far(copy);
        m_Cursor = copy.m_Cursor;
        m_Failure = copy.m_Failure;
        return answer;
    }

    /// The next item of `size` bytes at `alignment` (4 or 8), waiting for it to be published;
    /// null (and the reader failed) when such an item cannot be in the queue. Always inlined: the
    /// worker's one function of a case per command is past what the compiler inlines on its own,
    /// and the call cost more than the checks with their sizes known.
    [[gnu::always_inline]] const void* Read(uint64_t size, uint32_t alignment)
    {
        if (m_Failure != nullptr)
            return nullptr;
        if (const void* item = BlockingRingBuffer::TryReadItem(m_Cursor, size, alignment))
            return item;
        const BlockingRingBuffer::ReaderCursor next = m_Queue->ReadItemFar(m_Cursor, size, alignment);
        if (next.buffer == nullptr)
        {
            Fail("an item reaches past the end of the stream");
            return nullptr;
        }
        m_Cursor = next;
        return next.buffer + (next.position - uint32_t(size));
    }
    template<class T>
    [[gnu::always_inline]] const T* Read() { return static_cast<const T*>(Read(AlignGfxStreamSize(sizeof(T)), alignof(T) > 4 ? 8 : 4)); }
    /// The next command id; 0 when the reader failed (the stream ended or was cut).
    [[gnu::always_inline]] int32_t ReadCommandId()
    {
        int32_t id = 0;
        if (!ReadI32(id))
            return 0;
        return id;
    }
    [[gnu::always_inline]] bool ReadU32(uint32_t& out) { return ReadValue(out, 4); }
    [[gnu::always_inline]] bool ReadI32(int32_t& out) { return ReadValue(out, 4); }
    [[gnu::always_inline]] bool ReadF32(float& out) { return ReadValue(out, 4); }
    /// The first byte of a 4-byte item.
    [[gnu::always_inline]] bool ReadByte(uint8_t& out)
    {
        const uint8_t* item = static_cast<const uint8_t*>(Read(4, 4));
        if (item == nullptr)
            return false;
        out = item[0];
        return true;
    }
    [[gnu::always_inline]] bool ReadU64(uint64_t& out) { return ReadValue(out, 8); }
    [[gnu::always_inline]] bool ReadRef(void*& out) { return ReadValue(out, 8); }
    /// `size` raw bytes in place (see GfxCommandWriter::WriteBytes); an empty block gives a
    /// non-null address without reading.
    [[gnu::always_inline]] const void* ReadBytes(uint64_t size)
    {
        if (m_Failure != nullptr)
            return nullptr;
        if (size == 0)
            return &kNoBytes;
        // Checked before rounding up, which would wrap a size near the top of the range to 0.
        if (size > UINT32_MAX)
        {
            Fail("an item reaches past the end of the stream");
            return nullptr;
        }
        return Read(AlignGfxStreamSize(size), 4);
    }
    /// A data block as GfxCommandWriter::WriteDataBlock wrote it: the address, the bytes in place
    /// (released first), or the streamed bytes in the sink's destination.
    const void* ReadDataBlock(uint64_t size, bool byReference, GfxStreamedSink& sink, uint32_t elementIndex);
    /// A streamed block into `destination` (null drops it); each piece is released once read.
    bool ReadStreamed(void* destination, uint64_t size);
    /// Gives everything read so far back to the writer and wakes it when it sleeps.
    void Release()
    {
        Sync();
        m_Queue->ReleaseReadData();
    }
    /// BlockingRingBuffer::MarkReadConsumed at the reader's position.
    void MarkConsumed()
    {
        Sync();
        m_Queue->MarkReadConsumed();
    }
    /// BlockingRingBuffer::CanReadItem at the reader's position.
    bool CanReadItem(uint64_t size, uint32_t alignment)
    {
        Sync();
        return m_Queue->CanReadItem(size, alignment);
    }
    /// True when published bytes wait past the reader's position.
    bool HasData()
    {
        Sync();
        return m_Queue->HasData();
    }

    /// The stream held something no writer produces; reading stopped there.
    bool HasFailed() const { return m_Failure != nullptr; }
    /// What was wrong (a fixed English text), or null.
    const char* GetFailure() const { return m_Failure; }
    /// Marks the reader failed with a fixed text; the first failure is kept.
    void Fail(const char* reason)
    {
        if (m_Failure == nullptr)
            m_Failure = reason;
    }

private:
    GfxCommandReader(BlockingRingBuffer& queue, BlockingRingBuffer::ReaderCursor cursor, const char* failure)
        : m_Queue(&queue), m_Cursor(cursor), m_Failure(failure)
    {
    }
    template<class T>
    [[gnu::always_inline]] bool ReadValue(T& out, uint32_t alignment)
    {
        const void* item = Read(AlignGfxStreamSize(sizeof(T)), alignment);
        if (item == nullptr)
            return false;
        memcpy(&out, item, sizeof(T));
        return true;
    }

    /// Where an empty block of ReadBytes points.
    static constexpr uint32_t kNoBytes = 0;

    BlockingRingBuffer* m_Queue;
    BlockingRingBuffer::ReaderCursor m_Cursor;
    const char* m_Failure = nullptr;
};

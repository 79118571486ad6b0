#pragma once
// The kit's stream over an open FileAccessor. The kit's readers read many 2- and 4-byte fields
// one by one, so reads inside one 4096-byte aligned page of the file are served from a buffer
// holding that page (one ReadAt per page); reads that cross a page go straight to the destination
// in chunks of at most 512 MiB. Writes collect in the same buffer until Flush.
//
// A failed file operation clears IsOk; a read that delivers fewer bytes than asked sets IsEnd.
// The stream never reports anything itself: the readers above it do. The accessor is borrowed and
// never closed here. One thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/GI/Kit/GeoStream.h"

class FileAccessor;

constexpr uint64_t kGIFileStreamPageSize = 4096;
constexpr uint64_t kGIFileStreamChunkSize = 512ull * 1024 * 1024;

class GIFileStream final : public Geo::IGeoStream
{
public:
    explicit GIFileStream(FileAccessor& accessor);
    /// Writes what is still buffered (a stream that was written and not flushed loses nothing).
    ~GIFileStream() override;
    GIFileStream(const GIFileStream&) = delete;
    GIFileStream& operator=(const GIFileStream&) = delete;

    /// Whole elements read; 0 for 0 elements or element size 0 (nothing touched).
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    /// The file's size.
    uint64_t GetLength() override;
    uint64_t GetPosition() override { return m_Position; }
    /// Stores the position unchecked; the buffered page is kept, so reads back inside it cost nothing.
    bool SetPosition(uint64_t position) override;
    bool IsEnd() override { return m_End; }
    bool IsOk() override { return m_Ok; }
    /// Elements written (collected in the buffer up to a page, larger blocks written directly).
    size_t Write(const void* source, size_t elementSize, size_t count) override;
    /// Writes the collected bytes; false when that write fails or falls short (IsOk unchanged).
    bool Flush();

private:
    /// The bytes of `count` elements; false for none (nothing to do) or too many (IsOk cleared).
    bool TransferSize(size_t elementSize, size_t count, uint64_t& size);
    bool ReadPage(uint64_t pageStart);
    size_t ReadDirect(uint8_t* destination, uint64_t size, size_t elementSize);
    bool WriteBuffer();

    FileAccessor& m_Accessor;
    bool m_Ok = true;
    bool m_End = false;
    // The buffer holds bytes written and not yet flushed (rather than a page read from the file).
    bool m_BufferDirty = false;
    uint64_t m_Position = 0;
    uint64_t m_BufferStart = 0;
    uint64_t m_BufferLength = 0;
    alignas(16) uint8_t m_Buffer[kGIFileStreamPageSize];
};

#pragma once
// A decoder of one image file format: Open reads the header (width and height), Decode writes the
// pixels into a destination in one of the formats the decoder accepts. One object per decode,
// usually on the stack. Bytes come from a source through a read callback; the memory source reads
// from a byte range and never past it. Any failure sets the error flag and zeroes the size; once
// it is set, Decode does nothing. Any thread, one decoder per thread.
#include <cstddef>
#include <cstdint>

/// Copies up to `count` bytes of `source` into `destination`; answers how many it delivered.
using ImageReadCallback = size_t (*)(void* source, void* destination, size_t count);

/// A byte range read front to back: each read copies min(asked, remaining) bytes and advances.
struct ImageMemorySource
{
    const uint8_t* data = nullptr;
    size_t remaining = 0;
};
size_t ReadImageMemorySource(void* source, void* destination, size_t count);

class ImageDecoder
{
public:
    virtual ~ImageDecoder() = default;

    /// Keeps the source and reads the header; false (with the error flag) when it is unreadable.
    bool Open(void* source, ImageReadCallback read);
    /// Open over the memory source of the decoder itself.
    bool OpenMemory(const uint8_t* data, size_t size);
    /// Writes height rows of rowBytes bytes from `destination` on, the file's last row first when
    /// `flip`; a format the decoder does not accept sets the error flag.
    virtual void Decode(uint8_t* destination, int32_t rowBytes, bool flip, int32_t textureFormat) = 0;

    /// Up to `count` bytes from the source (the libraries' read functions call it).
    size_t Read(void* destination, size_t count) { return m_Read != nullptr ? m_Read(m_Source, destination, count) : 0; }

    bool HasError() const { return m_Error; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

protected:
    virtual void ReadHeader() = 0;
    /// Sets the error flag and zeroes the size.
    void Fail();
    /// The whole byte range of a memory source (null for another source, of which nothing is
    /// known): a decoder counts in it the bytes that can carry pixels, so that a header declaring
    /// more pixels than they can code is refused before anything is allocated for them.
    const uint8_t* GetMemorySourceBytes() const { return m_SourceBytes; }
    size_t GetMemorySourceSize() const { return m_SourceSize; }
    bool m_Error = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;

private:
    void* m_Source = nullptr;
    ImageReadCallback m_Read = nullptr;
    ImageMemorySource m_Memory;
    const uint8_t* m_SourceBytes = nullptr;
    size_t m_SourceSize = 0;
};

#pragma once
// The stream interfaces through which the kit reads and writes its data: the engine implements
// them over its files. Reads and writes move whole elements; a short transfer answers the elements
// that arrived and the flags say why. A stream belongs to one thread at a time.
#include <cstddef>
#include <cstdint>

namespace Geo
{
class IGeoInputStream
{
public:
    virtual ~IGeoInputStream() = default;
    /// Reads up to `count` elements of `elementSize` bytes; answers the whole elements read.
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    /// The length of the whole stream in bytes, so that readers check every count against the
    /// bytes left before they allocate anything for it.
    virtual uint64_t GetLength() = 0;
    /// The byte offset of the next read.
    virtual uint64_t GetPosition() = 0;
    /// Moves the offset of the next read; false when the stream cannot.
    virtual bool SetPosition(uint64_t position) = 0;
    /// A read delivered fewer bytes than asked.
    virtual bool IsEnd() = 0;
    /// No operation of the stream has failed.
    virtual bool IsOk() = 0;

    /// Bytes between the position and the end (0 past the end).
    uint64_t GetBytesLeft()
    {
        const uint64_t length = GetLength();
        const uint64_t position = GetPosition();
        return position < length ? length - position : 0;
    }
};

class IGeoStream : public IGeoInputStream
{
public:
    /// Writes `count` elements of `elementSize` bytes; answers the elements written.
    virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
};
} // namespace Geo

#pragma once
// Reference-counted byte storage behind a memory stream source. The creator holds the first
// reference; whoever drops the last destroys the buffer under its label. Counts are atomic, so
// sources on any thread may hold and drop references. Implementations guard their own bytes.
#include <cstdint>

#include "Runtime/Memory/Pools/RefCountedObject.h"

class StreamBuffer : public RefCountedObject
{
public:
    /// Takes the buffer's lock and gives all its bytes as one range (null when empty); the lock
    /// stays held until UnlockData. False when the buffer cannot give one range.
    virtual bool LockData(void*& data) = 0;
    /// Ends LockData with the pointer it gave.
    virtual void UnlockData(void* data) = 0;
    /// Copies up to size bytes at the position into the buffer; the count copied.
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) = 0;
    /// Stores size bytes at the position; the count stored.
    virtual uint64_t WriteAt(uint64_t position, uint64_t size, const void* data) = 0;
    /// Truncates or extends (new bytes read as zero).
    virtual void SetSize(uint64_t size) = 0;
    /// The size in bytes (what readers can see).
    virtual uint64_t GetSize() = 0;
    /// An independent copy holding one reference, or null when the kind cannot be copied.
    virtual StreamBuffer* Clone() = 0;

protected:
    explicit StreamBuffer(MemLabelIdentifier label) : RefCountedObject(label) {}
};

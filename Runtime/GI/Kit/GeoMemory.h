#pragma once
// The kit's global memory allocator: every block the GI kit makes, and every engine object handed
// to it, is allocated and freed through the allocator installed here. The engine installs one at
// GI start-up; with none installed every allocation fails (null), so nothing of the kit can slip
// into another heap unnoticed. Installing and reading the allocator: any thread, but installation
// happens once at start-up and once at shutdown, when no kit work runs.
#include <cstddef>
#include <cstdint>

namespace Geo
{
/// The interface of the kit's allocator. Every call names its source and what the block is for.
class MemoryAllocator
{
public:
    virtual ~MemoryAllocator() = default;
    /// At least `size` bytes aligned to `alignment` (0: no requirement), or null.
    virtual void* Allocate(size_t size, size_t alignment, const char* file, int32_t line, const char* description) = 0;
    /// Frees a block of this allocator; null is ignored.
    virtual void Free(void* pointer, const char* file, int32_t line, const char* description) = 0;
    /// Grows or shrinks a block, keeping its contents; null allocates. Null on failure, the old block kept.
    virtual void* Reallocate(void* pointer, size_t size, size_t alignment, const char* file, int32_t line,
        const char* description) = 0;
    /// Bytes allocated and not freed.
    virtual uint64_t GetAllocatedBytes() const = 0;
    /// Blocks allocated and not freed.
    virtual uint64_t GetLiveBlockCount() const = 0;
    /// The largest GetAllocatedBytes so far.
    virtual uint64_t GetPeakAllocatedBytes() const = 0;
    /// Allocation calls so far.
    virtual uint64_t GetAllocationCount() const = 0;
    /// Free calls so far.
    virtual uint64_t GetFreeCount() const = 0;
};

/// The C heap allocator: malloc below an alignment of 8, posix_memalign above, free and realloc.
/// It keeps no statistics, so all five answer 0.
class AnsiAllocator final : public MemoryAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* file, int32_t line, const char* description) override;
    void Free(void* pointer, const char* file, int32_t line, const char* description) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment, const char* file, int32_t line,
        const char* description) override;
    uint64_t GetAllocatedBytes() const override { return 0; }
    uint64_t GetLiveBlockCount() const override { return 0; }
    uint64_t GetPeakAllocatedBytes() const override { return 0; }
    uint64_t GetAllocationCount() const override { return 0; }
    uint64_t GetFreeCount() const override { return 0; }
};

/// Installs the kit's allocator (null: none) and answers the previous one.
MemoryAllocator* SetMemoryAllocator(MemoryAllocator* allocator);
/// The installed allocator, or null.
MemoryAllocator* GetMemoryAllocator();

/// Allocates through the installed allocator; null when none is installed or it fails.
void* GeoAlignedMalloc(size_t size, size_t alignment, const char* file, int32_t line, const char* description);
/// Frees through the installed allocator; null is ignored.
void GeoFree(void* pointer, const char* file, int32_t line, const char* description);
/// Reallocates through the installed allocator.
void* GeoRealloc(void* pointer, size_t size, size_t alignment, const char* file, int32_t line, const char* description);

/// Allocates and constructs one T through the kit's allocator; null when that fails.
template <class T, class... Arguments>
T* GeoNew(const char* description, Arguments&&... arguments);
/// Destroys and frees a T made by GeoNew; null is ignored.
template <class T>
void GeoDelete(T* object, const char* description);
} // namespace Geo

#include "Runtime/GI/Kit/GeoMemory.inl"

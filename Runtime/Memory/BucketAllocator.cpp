// TEMP stub: forwards to malloc until the real implementation lands.
#include "Runtime/Memory/BucketAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
namespace {
void* StubAlloc(size_t s, size_t a) { void* p = nullptr; return posix_memalign(&p, a < 16 ? 16 : a, s) == 0 ? p : nullptr; }
void* StubRealloc(void* p, size_t s, size_t a) { if (!p) return StubAlloc(s, a); if (!s) { free(p); return nullptr; } void* n = StubAlloc(s, a); if (!n) return nullptr; size_t o = malloc_usable_size(p); memcpy(n, p, o < s ? o : s); free(p); return n; }
}

BucketAllocator::BucketAllocator(const char* name, size_t, int32_t, size_t, int32_t) : BaseAllocator(name), m_LargestSize(128) {}
BucketAllocator::~BucketAllocator() {}
void* BucketAllocator::Allocate(size_t s, size_t a) { return StubAlloc(s, a); }
void* BucketAllocator::Reallocate(void* p, size_t s, size_t a) { return StubRealloc(p, s, a); }
void BucketAllocator::Deallocate(void* p) { free(p); }
bool BucketAllocator::Contains(const void*) const { return false; }
size_t BucketAllocator::GetPtrSize(const void* p) const { return malloc_usable_size(const_cast<void*>(p)); }
bool BucketAllocator::TryDeallocate(void*) { return false; }
size_t BucketAllocator::GetAllocatedMemorySize() const { return 0; }
size_t BucketAllocator::GetReservedMemorySize() const { return 0; }
size_t BucketAllocator::GetPeakAllocatedMemorySize() const { return 0; }

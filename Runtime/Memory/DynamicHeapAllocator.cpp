// TEMP stub: forwards to malloc until the real implementation lands.
#include "Runtime/Memory/DynamicHeapAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
namespace {
void* StubAlloc(size_t s, size_t a) { void* p = nullptr; return posix_memalign(&p, a < 16 ? 16 : a, s) == 0 ? p : nullptr; }
void* StubRealloc(void* p, size_t s, size_t a) { if (!p) return StubAlloc(s, a); if (!s) { free(p); return nullptr; } void* n = StubAlloc(s, a); if (!n) return nullptr; size_t o = malloc_usable_size(p); memcpy(n, p, o < s ? o : s); free(p); return n; }
}

DynamicHeapAllocator::DynamicHeapAllocator(size_t, size_t, bool, BucketAllocator*, const char* name) : BaseAllocator(name) {}
DynamicHeapAllocator::~DynamicHeapAllocator() {}
void* DynamicHeapAllocator::Allocate(size_t s, size_t a) { return StubAlloc(s, a); }
void* DynamicHeapAllocator::Reallocate(void* p, size_t s, size_t a) { return StubRealloc(p, s, a); }
void DynamicHeapAllocator::Deallocate(void* p) { free(p); }
bool DynamicHeapAllocator::Contains(const void*) const { return false; }
size_t DynamicHeapAllocator::GetPtrSize(const void* p) const { return malloc_usable_size(const_cast<void*>(p)); }
bool DynamicHeapAllocator::TryDeallocate(void*) { return false; }
bool DynamicHeapAllocator::CheckIntegrity() { return true; }

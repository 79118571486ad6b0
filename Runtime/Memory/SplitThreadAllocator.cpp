// TEMP stub: forwards to malloc until the real implementation lands.
#include "Runtime/Memory/SplitThreadAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
namespace {
void* StubAlloc(size_t s, size_t a) { void* p = nullptr; return posix_memalign(&p, a < 16 ? 16 : a, s) == 0 ? p : nullptr; }
void* StubRealloc(void* p, size_t s, size_t a) { if (!p) return StubAlloc(s, a); if (!s) { free(p); return nullptr; } void* n = StubAlloc(s, a); if (!n) return nullptr; size_t o = malloc_usable_size(p); memcpy(n, p, o < s ? o : s); free(p); return n; }
}

SplitThreadAllocator::SplitThreadAllocator(const char* name, BucketAllocator* b, DynamicHeapAllocator* m, DynamicHeapAllocator* t) : BaseAllocator(name), m_BucketAllocator(b), m_MainThreadHeap(m), m_ThreadHeap(t), m_DeferredFrees(nullptr) {}
SplitThreadAllocator::~SplitThreadAllocator() {}
void* SplitThreadAllocator::Allocate(size_t s, size_t a) { return StubAlloc(s, a); }
void* SplitThreadAllocator::Reallocate(void* p, size_t s, size_t a) { return StubRealloc(p, s, a); }
void SplitThreadAllocator::Deallocate(void* p) { free(p); }
bool SplitThreadAllocator::Contains(const void*) const { return false; }
size_t SplitThreadAllocator::GetPtrSize(const void* p) const { return malloc_usable_size(const_cast<void*>(p)); }
bool SplitThreadAllocator::TryDeallocate(void*) { return false; }
bool SplitThreadAllocator::CheckIntegrity() { return true; }
size_t SplitThreadAllocator::GetAllocatedMemorySize() const { return 0; }
size_t SplitThreadAllocator::GetReservedMemorySize() const { return 0; }
size_t SplitThreadAllocator::GetOverheadMemorySize() const { return 0; }
void SplitThreadAllocator::ThreadCleanup() {}
void SplitThreadAllocator::FrameMaintenance(bool) {}

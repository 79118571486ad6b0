// TEMP stub: forwards to malloc until the real implementation lands.
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
namespace {
void* StubAlloc(size_t s, size_t a) { void* p = nullptr; return posix_memalign(&p, a < 16 ? 16 : a, s) == 0 ? p : nullptr; }
void* StubRealloc(void* p, size_t s, size_t a) { if (!p) return StubAlloc(s, a); if (!s) { free(p); return nullptr; } void* n = StubAlloc(s, a); if (!n) return nullptr; size_t o = malloc_usable_size(p); memcpy(n, p, o < s ? o : s); free(p); return n; }
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t, int32_t, const char* name) : BaseAllocator(name) {}
ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator() {}
void* ThreadsafeLinearAllocator::Allocate(size_t s, size_t a) { return StubAlloc(s, a); }
void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t s, size_t a) { return StubRealloc(p, s, a); }
void ThreadsafeLinearAllocator::Deallocate(void* p) { free(p); }
bool ThreadsafeLinearAllocator::Contains(const void*) const { return false; }
size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const { return malloc_usable_size(const_cast<void*>(p)); }
bool ThreadsafeLinearAllocator::TryDeallocate(void*) { return false; }
size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const { return 0; }
size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const { return 0; }
void ThreadsafeLinearAllocator::FrameMaintenance(bool) {}

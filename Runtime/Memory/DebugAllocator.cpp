// TEMP stub: forwards to malloc until the real implementation lands.
#include "Runtime/Memory/DebugAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
namespace {
void* StubAlloc(size_t s, size_t a) { void* p = nullptr; return posix_memalign(&p, a < 16 ? 16 : a, s) == 0 ? p : nullptr; }
void* StubRealloc(void* p, size_t s, size_t a) { if (!p) return StubAlloc(s, a); if (!s) { free(p); return nullptr; } void* n = StubAlloc(s, a); if (!n) return nullptr; size_t o = malloc_usable_size(p); memcpy(n, p, o < s ? o : s); free(p); return n; }
}

DebugAllocator::DebugAllocator(const char* name) : BaseAllocator(name), m_PageSize(4096), m_Granularity(4096), m_GuardMode(kGuardNoAccess), m_NextAddress(0) {}
void* DebugAllocator::Allocate(size_t s, size_t a) { return StubAlloc(s, a); }
void* DebugAllocator::Reallocate(void* p, size_t s, size_t a) { return StubRealloc(p, s, a); }
void DebugAllocator::Deallocate(void* p) { free(p); }
bool DebugAllocator::Contains(const void*) const { return false; }
size_t DebugAllocator::GetPtrSize(const void* p) const { return malloc_usable_size(const_cast<void*>(p)); }


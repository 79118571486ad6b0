// TEMP stub: forwards to malloc until the real implementation lands.
#include "Runtime/Memory/StackAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
namespace {
void* StubAlloc(size_t s, size_t a) { void* p = nullptr; return posix_memalign(&p, a < 16 ? 16 : a, s) == 0 ? p : nullptr; }
void* StubRealloc(void* p, size_t s, size_t a) { if (!p) return StubAlloc(s, a); if (!s) { free(p); return nullptr; } void* n = StubAlloc(s, a); if (!n) return nullptr; size_t o = malloc_usable_size(p); memcpy(n, p, o < s ? o : s); free(p); return n; }
}

StackAllocator::StackAllocator(size_t b, int32_t o, const char* name) : BaseAllocator(name), m_Block(nullptr), m_BlockSize(b), m_RequestedSize(b), m_OverflowLabel(o), m_Top(nullptr) {}
StackAllocator::~StackAllocator() {}
void* StackAllocator::Allocate(size_t s, size_t a) { return StubAlloc(s, a); }
void* StackAllocator::Reallocate(void* p, size_t s, size_t a) { return StubRealloc(p, s, a); }
void StackAllocator::Deallocate(void* p) { free(p); }
bool StackAllocator::Contains(const void*) const { return false; }
size_t StackAllocator::GetPtrSize(const void* p) const { return malloc_usable_size(const_cast<void*>(p)); }
bool StackAllocator::TryDeallocate(void*) { return false; }
void StackAllocator::FrameMaintenance(bool) {}
void StackAllocator::SetRequestedSize(size_t) {}

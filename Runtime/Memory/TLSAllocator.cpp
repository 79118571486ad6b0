// TEMP stub: no thread has a stack until the real implementation lands.
#include "Runtime/Memory/TLSAllocator.h"
TLSAllocator::TLSAllocator(const char* name) : BaseAllocator(name), m_ThreadTempAllocators{} {}
TLSAllocator::~TLSAllocator() {}
void* TLSAllocator::Allocate(size_t, size_t) { return nullptr; }
void* TLSAllocator::Reallocate(void*, size_t, size_t) { return nullptr; }
void TLSAllocator::Deallocate(void*) {}
bool TLSAllocator::TryDeallocate(void*) { return false; }
bool TLSAllocator::Contains(const void*) const { return false; }
size_t TLSAllocator::GetPtrSize(const void*) const { return 0; }
bool TLSAllocator::IsAvailableOnCurrentThread() const { return false; }
size_t TLSAllocator::GetAllocatedMemorySize() const { return 0; }
size_t TLSAllocator::GetReservedMemorySize() const { return 0; }
size_t TLSAllocator::GetOverheadMemorySize() const { return 0; }
void TLSAllocator::ThreadInitialize(BaseAllocator*) {}
void TLSAllocator::ThreadCleanup() {}
void TLSAllocator::FrameMaintenance(bool) {}
StackAllocator* TLSAllocator::GetCurrentAllocator() const { return nullptr; }

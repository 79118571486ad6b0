#include "Runtime/Core/Jobs/AtomicSafetyHandle.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr uint32_t kSafetyFlagBits = 3;
constexpr uint32_t kSafetyReadAllowed = 1;
constexpr uint32_t kSafetyWriteAllowed = 2;
constexpr uint32_t kSafetyDisposeRefused = 4;
constexpr uint32_t kSafetyVersionStep = 8;
constexpr int kSafetyPoolInitialNodes = 256;
constexpr const char* kBufferDeallocatedMessage = "The Buffer has been deallocated.";

// The link comes first so a popped AtomicNode* is the node itself; the primary word then sits at
// an 8-aligned address and the secondary 4 bytes further, which is how a handle's pointer tells
// the two apart.
struct SafetyNode
{
    AtomicNode link;
    uint32_t primaryVersion;
    uint32_t secondaryVersion;
};
static_assert(offsetof(SafetyNode, primaryVersion) % 8 == 0, "the primary word must be 8-aligned");
static_assert(offsetof(SafetyNode, secondaryVersion) == offsetof(SafetyNode, primaryVersion) + 4,
    "the secondary word follows the primary");

std::atomic<AtomicStack*> g_SafetyNodePool{nullptr};
constinit SeamSlot<RaiseInvalidOperationExceptionHook> g_RaiseInvalidOperationExceptionSlot;

// Version words are read by checks on one thread while another thread releases.
uint32_t LoadSafetyWord(const uint32_t* word)
{
    return std::atomic_ref<const uint32_t>(*word).load(std::memory_order_acquire);
}

void StoreSafetyWord(uint32_t* word, uint32_t value)
{
    std::atomic_ref<uint32_t>(*word).store(value, std::memory_order_release);
}

SafetyNode* SafetyNodeFromWord(uint32_t* word)
{
    const uintptr_t primaryAddress = reinterpret_cast<uintptr_t>(word) & ~uintptr_t(7);
    return reinterpret_cast<SafetyNode*>(primaryAddress - offsetof(SafetyNode, primaryVersion));
}

SafetyNode* NewSafetyNode()
{
    void* memory = AllocateMemory(sizeof(SafetyNode), alignof(SafetyNode), kMemPoolAlloc, kAllocateOptionNone,
        __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    SafetyNode* node = new (memory) SafetyNode();
    node->link.m_Next = nullptr;
    node->primaryVersion = 0;
    node->secondaryVersion = 0;
    return node;
}

void CreateSafetyNodePool(void*)
{
    AtomicStack* pool = CreateAtomicStack();
    if (pool == nullptr)
        return;
    for (int i = 0; i < kSafetyPoolInitialNodes; ++i)
        if (SafetyNode* node = NewSafetyNode())
            pool->Push(&node->link);
    g_SafetyNodePool.store(pool, std::memory_order_release);
}

void DestroySafetyNodePool(void*)
{
    AtomicStack* pool = g_SafetyNodePool.exchange(nullptr, std::memory_order_acq_rel);
    if (pool == nullptr)
        return;
    for (AtomicNode* node = pool->PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->m_Next;
        FreeMemory(node, kMemPoolAlloc);
        node = next;
    }
    DestroyAtomicStack(pool);
}

RegisterRuntimeInitializeAndCleanup g_SafetyNodePoolRegistration(&CreateSafetyNodePool, &DestroySafetyNodePool);

bool IsSafetyHandleValid(const AtomicSafetyHandle& handle)
{
    return handle.versionNode != nullptr
        && ((LoadSafetyWord(handle.versionNode) ^ handle.version) & ~kSafetyFlagBits) == 0;
}

void ReportHandleAlreadyReleased()
{
    ReportFixedPlace("The Handle has already been released.", kLogModeError);
}

void RaiseBufferDeallocated()
{
    char message[512];
    snprintf(message, sizeof(message), "%s", kBufferDeallocatedMessage);
    if (RaiseInvalidOperationExceptionHook raiser = g_RaiseInvalidOperationExceptionSlot.Get())
    {
        raiser("%s", message);
        return;
    }
    // No managed runtime to take the exception: the failure still has to be seen.
    ReportFixedPlace(message, kLogModeError);
}
} // namespace

AtomicSafetyHandle AtomicSafetyHandle::Create()
{
    AtomicSafetyHandle handle;
    SafetyNode* node = nullptr;
    if (AtomicStack* pool = g_SafetyNodePool.load(std::memory_order_acquire))
        node = reinterpret_cast<SafetyNode*>(pool->Pop());
    if (node == nullptr)
        node = NewSafetyNode();
    if (node == nullptr)
        return handle; // the manager has reported; a null handle fails every check
    handle.versionNode = &node->primaryVersion;
    handle.version = LoadSafetyWord(&node->primaryVersion);
    return handle;
}

void AtomicSafetyHandle::Release(AtomicSafetyHandle handle)
{
    if (!IsSafetyHandleValid(handle))
    {
        ReportHandleAlreadyReleased();
        return;
    }
    SafetyNode* node = SafetyNodeFromWord(handle.versionNode);
    StoreSafetyWord(&node->primaryVersion, (LoadSafetyWord(&node->primaryVersion) & ~kSafetyFlagBits) + kSafetyVersionStep);
    // Secondary handles taken before this release must stop matching as well.
    StoreSafetyWord(&node->secondaryVersion,
        (LoadSafetyWord(&node->secondaryVersion) & ~kSafetyFlagBits) + kSafetyVersionStep);
    if (AtomicStack* pool = g_SafetyNodePool.load(std::memory_order_acquire))
        pool->Push(&node->link);
    // Without a pool (after shutdown) the node stays allocated: stale handles may still read it.
}

void AtomicSafetyHandle::EnforceAllBufferJobsHaveCompletedAndRelease(AtomicSafetyHandle handle)
{
    Release(handle);
}

void AtomicSafetyHandle::UseSecondaryVersion(AtomicSafetyHandle& handle)
{
    if (!IsSafetyHandleValid(handle))
    {
        ReportHandleAlreadyReleased();
        return;
    }
    SafetyNode* node = SafetyNodeFromWord(handle.versionNode);
    handle.versionNode = &node->secondaryVersion;
    handle.version = LoadSafetyWord(&node->secondaryVersion);
}

void AtomicSafetyHandle::BumpSecondaryVersion(AtomicSafetyHandle handle)
{
    if (handle.versionNode == nullptr)
        return;
    // A secondary handle points at the node's last word; the word after it is not ours, so both
    // kinds of handle advance the node's secondary word.
    uint32_t* secondary = &SafetyNodeFromWord(handle.versionNode)->secondaryVersion;
    std::atomic_ref<uint32_t>(*secondary).fetch_add(kSafetyVersionStep, std::memory_order_acq_rel);
}

void AtomicSafetyHandle::PrepareUndisposable(AtomicSafetyHandle& handle)
{
    handle.version |= kSafetyDisposeRefused;
}

// A read or write is compared without the handle's own waiver of the other access and without
// its refusal to dispose: those permit or refuse something else, so a live view whose disposal is
// refused still reads and writes after a version check.
void AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(AtomicSafetyHandle handle)
{
    if (handle.versionNode != nullptr
        && ((handle.version & kSafetyReadAllowed) != 0
            || (handle.version & ~(kSafetyWriteAllowed | kSafetyDisposeRefused))
                == (LoadSafetyWord(handle.versionNode) & ~kSafetyWriteAllowed)))
        return;
    RaiseBufferDeallocated();
}

void AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut(AtomicSafetyHandle handle)
{
    if (handle.versionNode != nullptr
        && ((handle.version & kSafetyWriteAllowed) != 0
            || (handle.version & ~(kSafetyReadAllowed | kSafetyDisposeRefused))
                == (LoadSafetyWord(handle.versionNode) & ~kSafetyReadAllowed)))
        return;
    RaiseBufferDeallocated();
}

void AtomicSafetyHandle::CheckDeallocateAndThrow(AtomicSafetyHandle handle)
{
    if (handle.versionNode != nullptr && (handle.version & kSafetyDisposeRefused) == 0
        && handle.version == (LoadSafetyWord(handle.versionNode) & ~kSafetyDisposeRefused))
        return;
    RaiseBufferDeallocated();
}

void SetRaiseInvalidOperationExceptionHook(RaiseInvalidOperationExceptionHook hook)
{
    g_RaiseInvalidOperationExceptionSlot.Set(hook);
}

RaiseInvalidOperationExceptionHook GetRaiseInvalidOperationExceptionHook()
{
    return g_RaiseInvalidOperationExceptionSlot.Get();
}

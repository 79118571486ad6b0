/*
 * Routes each request by its label to an allocator object built in a static arena, so the objects
 * themselves need no heap. Before activation requests go to a fallback heap; the main thread's
 * ThreadInitialize builds the allocator set and fills the route table, and its ThreadCleanup
 * destroys the set and points the routes back at the fallback heap. Frees and reallocations under
 * a non-temporary label search for the owner when the label's allocator does not hold the block.
 * The pass-through configuration takes blocks from the C library and keeps byte counts per label.
 * Custom allocators sit in a slot table that doubles as its own free list.
 */
#include "Runtime/Memory/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <unistd.h>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/HeapPoolMap.h"
#include "Runtime/Memory/SplitThreadAllocator.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Memory/Tlsf.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kMainThreadTempAllocatorSize = 1 * kMiB;

// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16, 17 gives 32. The arena size and each
// placement use the same rounding, so their sums agree and each object starts 16-byte aligned.
constexpr size_t RoundUp16(size_t size)
{
    return (size + 15) & ~size_t(15);
}

// The manager, the fallback heap and every allocator object activation builds; the debug mode
// builds fewer, so the normal set bounds the arena.
constexpr size_t kArenaSize = RoundUp16(sizeof(MemoryManager)) + RoundUp16(sizeof(DynamicHeapAllocator)) +
    RoundUp16(sizeof(BucketAllocator)) + 10 * RoundUp16(sizeof(DynamicHeapAllocator)) +
    5 * RoundUp16(sizeof(SplitThreadAllocator)) + 2 * RoundUp16(sizeof(ThreadsafeLinearAllocator)) +
    RoundUp16(sizeof(TLSAllocator)) + RoundUp16(sizeof(DebugAllocator));

// Constant-initialised: usable by the first allocation, before any constructor has run.
alignas(16) unsigned char g_Arena[kArenaSize];
// Offset of the next free arena byte. It only grows, and it has no lock: objects are placed while
// the manager is constructed and while it is activated.
size_t g_ArenaUsed = 0;

template<typename T, typename... Arguments>
T* PlaceInArena(Arguments&&... arguments)
{
    const size_t size = RoundUp16(sizeof(T));
    QUELT_ASSERT(g_ArenaUsed + size <= kArenaSize, "the allocator arena is sized for exactly the objects placed in it");
    // Without asserts, or past a hook that returns, there is still no room to place the object.
    if (g_ArenaUsed + size > kArenaSize)
    {
        fputs("MemoryManager: static allocator arena exhausted\n", stderr);
        abort();
    }
    void* memory = g_Arena + g_ArenaUsed;
    // Advanced before the constructor runs, because a constructor may place objects itself:
    // MemoryManager's places the fallback heap, which would otherwise land on top of the manager.
    g_ArenaUsed += size;
    return new (memory) T(static_cast<Arguments&&>(arguments)...);
}

// Raises the alignment to at least 16 and leaves larger powers of two alone: 0 and 8 give 16, 32
// gives (31 | 15) + 1 = 32.
size_t EffectiveAlignment(size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    return ((alignment - 1) | 15) + 1;
}

// The request plus its worst-case padding and bookkeeping must stay representable. An alignment
// within 15 of the top wraps the effective alignment to 0, and one within 65,537 of it leaves
// no room for any size: both are refused rather than wrapped into a small bound.
bool IsOversized(size_t size, size_t effectiveAlignment)
{
    constexpr size_t kBookkeeping = 65537;
    if (effectiveAlignment == 0 || effectiveAlignment - 1 > SIZE_MAX - kBookkeeping)
        return true;
    // The test above keeps this subtraction from wrapping. With alignment 16 the largest size
    // accepted is SIZE_MAX - 65537 - 15.
    return size > SIZE_MAX - kBookkeeping - (effectiveAlignment - 1);
}

// An oversized request is reported here and not as out of memory; a caller that accepts null
// causes a warning, any other an internal error. Both callers then return null.
void ReportOversized(AllocateOptions options)
{
    const uint32_t mode = (options & kAllocateOptionReturnNullIfOutOfMemory) ? kLogModeWarning : kLogModeInternalError;
    ReportFixedPlace("Overflow in memory allocator.", mode);
}

bool IsTempLabel(MemLabelIdentifier label)
{
    // Covers values 0 to 4, so TempLabels counts as temporary too; negative and custom labels do
    // not.
    return label >= 0 && label <= kMemLastTempLabel;
}

bool IsCustomLabel(MemLabelIdentifier label)
{
    return label >= kMemLabelCount;
}

// A custom-allocator slot holding a value up to the slot count is free (it links the next free
// slot); anything larger is an allocator pointer.
bool IsFreeCustomSlot(uintptr_t value)
{
    return value <= static_cast<uintptr_t>(MemoryManager::kMaxCustomAllocators);
}
}

namespace MemoryManagerDetail
{
// Null until the first use creates the manager. Tear-down leaves it set, so static destructors
// that free later still reach the object and its fallback heap.
MemoryManager* g_MemoryManager = nullptr;

MemoryManager& CreateMemoryManager()
{
    // The first allocation happens during static initialisation on the main thread, before any
    // other thread exists, so the construction needs no lock.
    if (g_MemoryManager == nullptr)
    {
        // ThreadInitialize and ThreadCleanup choose their work by IsMainThread, so the main thread
        // is recorded before a manager exists that could be asked.
        CurrentThread::EnsureMainThreadRecorded();
        g_MemoryManager = PlaceInArena<MemoryManager>();
    }
    return *g_MemoryManager;
}
}

MemoryManager::MemoryManager()
    : m_NumAllocators(0)
    , m_Initialized(false)
    , m_Active(false)
    , m_DebugAllocatorMode(false)
    , m_TLSAllocator(nullptr)
    , m_BucketAllocator(nullptr)
    , m_BucketLargestSize(0)
    , m_FallbackAllocator(nullptr)
    , m_NextFreeCustomAllocator(0)
{
    memset(m_Allocators, 0, sizeof(m_Allocators));
    memset(m_MainAllocators, 0, sizeof(m_MainAllocators));
    memset(m_ThreadAllocators, 0, sizeof(m_ThreadAllocators));
    for (auto& counter : m_PassThroughAllocated)
        counter.store(0, std::memory_order_relaxed);
    for (auto& counter : m_LiveBytes)
        counter.store(0, std::memory_order_relaxed);
    m_FallbackAllocator = PlaceInArena<DynamicHeapAllocator>(1 * kMiB, 0, true, nullptr, "ALLOC_FALLBACK");
    // Chains the free slots: slot i holds i + 1 as the next free one, and the last holds
    // kMaxCustomAllocators, which AddCustomAllocator reads as a full table.
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomAllocators[i] = static_cast<uintptr_t>(i + 1);
    // Gives every label a usable allocator before activation. It copies the pointer, so it has to
    // follow the creation of the fallback heap.
    for (auto& route : m_Routes)
        route = {m_FallbackAllocator};
}

BaseAllocator* MemoryManager::GetFallbackAllocator() const
{
    return m_FallbackAllocator;
}

// Calls after the first activation do nothing, also after tear-down, since m_Initialized stays
// set. ThreadInitialize activates only on the main thread, so the first call belongs there.
void MemoryManager::InitializeMainThreadAllocators()
{
    MemoryManager& manager = GetMemoryManager();
    if (manager.m_Initialized)
        return;
    manager.ThreadInitialize(kMainThreadTempAllocatorSize);
}

// Builds the allocators and then the routes, in an order that matters: general routes are written
// first and specific ones over them, the passes that mark routes come after both, and the
// thread-temporary allocator comes last in either mode.
void MemoryManager::ActivateAllocators()
{
    if (HasARGV("debugallocator"))
    {
        m_DebugAllocatorMode = true;
        DebugAllocator* debugAllocator = PlaceInArena<DebugAllocator>("ALLOC_DEBUG");
        const char* value = FindFirstValueForARGV("debugallocator");
        // Only the first character of the option's value counts: '1' selects read-only guards, '0'
        // read-write, and no value or anything else no access.
        if (value != nullptr && value[0] == '1')
            debugAllocator->SetGuardMode(DebugAllocator::kGuardReadOnly);
        else if (value != nullptr && value[0] == '0')
            debugAllocator->SetGuardMode(DebugAllocator::kGuardReadWrite);
        else
            debugAllocator->SetGuardMode(DebugAllocator::kGuardNoAccess);
        // Has to be entry 0, because AllocatorForLabel returns m_Allocators[0] in debug mode.
        m_Allocators[m_NumAllocators++] = debugAllocator;
        for (auto& route : m_Routes)
            route = {debugAllocator};
    }
    else
    {
        m_BucketAllocator = PlaceInArena<BucketAllocator>("ALLOC_BUCKET", 16, 8, 4 * kMiB, 1);

        auto addSplit = [this](const char* name, const char* mainName, size_t mainPool, const char* threadName,
                            size_t threadPool, size_t splitSize) {
            DynamicHeapAllocator* mainHeap =
                PlaceInArena<DynamicHeapAllocator>(mainPool, splitSize, false, nullptr, mainName);
            DynamicHeapAllocator* threadHeap =
                PlaceInArena<DynamicHeapAllocator>(threadPool, splitSize, true, nullptr, threadName);
            // Medium requests are served from per-thread caches in front of both heaps.
            mainHeap->EnableThreadCaches();
            threadHeap->EnableThreadCaches();
            SplitThreadAllocator* split =
                PlaceInArena<SplitThreadAllocator>(name, m_BucketAllocator, mainHeap, threadHeap);
            // The three arrays are parallel: both heaps go in at the index the split allocator is
            // about to take, and only then does the count advance. Entries that are not split
            // allocators keep null heaps, which is how the route pass and TearDown tell them
            // apart.
            m_MainAllocators[m_NumAllocators] = mainHeap;
            m_ThreadAllocators[m_NumAllocators] = threadHeap;
            m_Allocators[m_NumAllocators++] = split;
            return split;
        };

        BaseAllocator* defaultAllocator =
            addSplit("ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", 4 * kMiB, "ALLOC_DEFAULT_THREAD", 1 * kMiB, 1024);
        BaseAllocator* tempJob = PlaceInArena<ThreadsafeLinearAllocator>(1 * kMiB, 64, "ALLOC_TEMP_JOB");
        m_Allocators[m_NumAllocators++] = tempJob;
        BaseAllocator* tempBackgroundJob =
            PlaceInArena<ThreadsafeLinearAllocator>(1 * kMiB, 64, "ALLOC_TEMP_BACKGROUND_JOB");
        m_Allocators[m_NumAllocators++] = tempBackgroundJob;
        SplitThreadAllocator* gfx =
            addSplit("ALLOC_GFX", "ALLOC_GFX_MAIN", 4 * kMiB, "ALLOC_GFX_THREAD", 1 * kMiB, 0);
        BaseAllocator* cacheObjects = addSplit("ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", 8 * kMiB,
            "ALLOC_CACHEOBJECTS_THREAD", 2 * kMiB, 0);
        BaseAllocator* typeTree =
            addSplit("ALLOC_TYPETREE", "ALLOC_TYPETREE_MAIN", 4 * kMiB, "ALLOC_TYPETREE_THREAD", 1 * kMiB, 0);
        BaseAllocator* profiler =
            addSplit("ALLOC_PROFILER", "ALLOC_PROFILER_MAIN", 4 * kMiB, "ALLOC_PROFILER_THREAD", 4 * kMiB, 0);

        // Every label starts on the default allocator; the assignments that follow replace single
        // entries and would be lost if this ran after them.
        for (auto& route : m_Routes)
            route = {defaultAllocator};
        m_Routes[kMemTempJobAlloc] = {tempJob};
        m_Routes[kMemTempBackgroundJobAlloc] = {tempBackgroundJob};
        // These labels share the graphics allocator and name kMemGfxThread as the label RemapLabel
        // returns for them.
        for (MemLabelIdentifier label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry,
                 kMemBatchedGeometry, kMemTexture})
            m_Routes[label] = {gfx, kMemGfxThread};
        // Goes straight to the heap behind the split allocator. That heap is no entry of
        // m_Allocators itself, so the pass below does not mark this route as bucket-first.
        m_Routes[kMemGfxThread] = {gfx->GetThreadHeap()};
        for (MemLabelIdentifier label : {kMemTextureCache, kMemSerialization, kMemFile})
            m_Routes[label] = {cacheObjects};
        for (MemLabelIdentifier label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
            m_Routes[label] = {profiler};
        m_Routes[kMemTypeTree] = {typeTree};
        // Runs after the specific routes are in place, so only labels still on the default
        // allocator get kMemThread as their alternative.
        for (auto& route : m_Routes)
        {
            if (route.allocator == defaultAllocator)
                route.alternativeLabel = kMemThread;
        }
        // This label stays on the fallback heap after activation, the same heap that serves
        // everything before it.
        m_Routes[kMemBootstrap] = {m_FallbackAllocator, kMemThread};
        m_BucketLargestSize = m_BucketAllocator != nullptr ? m_BucketAllocator->GetLargestSize() : 0;
        // Every split allocator takes small blocks from the bucket allocator first.
        for (auto& route : m_Routes)
        {
            for (int i = 0; i < m_NumAllocators; ++i)
            {
                // A non-null main heap identifies an entry made by addSplit, which is what makes
                // the downcast below valid.
                if (route.allocator == m_Allocators[i] && m_MainAllocators[i] != nullptr)
                {
                    route.bucketFirst = m_BucketAllocator != nullptr;
                    route.split = static_cast<SplitThreadAllocator*>(m_Allocators[i]);
                }
            }
        }
    }

    // Created in debug mode as well, and after the loops that rewrite every route, so the
    // TempAlloc route set next is not overwritten.
    m_TLSAllocator = PlaceInArena<TLSAllocator>("ALLOC_TEMP_THREAD");
    m_Routes[kMemTempAlloc] = {m_TLSAllocator, kMemTempJobAlloc};
    m_Allocators[m_NumAllocators++] = m_TLSAllocator;
    m_Initialized = true;
    // Set last: while it is clear Allocate does not use the route table, so a request made while
    // the objects above are being built is not sent through a half-filled one.
    m_Active = true;
}

void MemoryManager::ThreadInitialize(size_t tempAllocatorSize)
{
    const bool mainThread = CurrentThread::IsMainThread();
    // Only the main thread activates. A thread that gets here earlier finds no thread-temporary
    // allocator and returns without a stack of its own.
    if (mainThread && !m_Initialized)
        ActivateAllocators();
    if (m_DebugAllocatorMode || m_TLSAllocator == nullptr)
        return;
    // The stack object comes from the manager itself, so this has to follow activation. If it
    // cannot be had, the thread simply goes on without a temporary stack.
    void* memory = Allocate(sizeof(StackAllocator), 16, kMemManager, kAllocateOptionNone, "", 0);
    if (memory == nullptr)
        return;
    StackAllocator* stack =
        new (memory) StackAllocator(tempAllocatorSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    m_TLSAllocator->ThreadInitialize(stack);
}

void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (!CurrentThread::IsMainThread())
    {
        // The bucket allocator is not in m_Allocators, so the loop above missed it. The main
        // thread skips this step because TearDown destroys the bucket allocator outright.
        if (m_BucketAllocator != nullptr)
            m_BucketAllocator->ThreadCleanup();
        return;
    }
    // Ends the allocators for the whole process, not just for this thread, so other threads must
    // be done with them before the main thread cleans up.
    TearDown();
}

void MemoryManager::TearDown()
{
    // Both are cleared before any destructor runs, so calls from here on see an inactive manager
    // and no thread-temporary allocator.
    m_TLSAllocator = nullptr;
    m_Active = false;
    // The objects live in the arena: only their destructors run, the arena is never reused.
    for (int i = m_NumAllocators - 1; i >= 0; --i)
    {
        // Goes from newest to oldest, and destroys each split allocator before the two heaps it
        // was built over.
        m_Allocators[i]->~BaseAllocator();
        if (m_MainAllocators[i] != nullptr)
            m_MainAllocators[i]->~BaseAllocator();
        if (m_ThreadAllocators[i] != nullptr)
            m_ThreadAllocators[i]->~BaseAllocator();
        m_Allocators[i] = m_MainAllocators[i] = m_ThreadAllocators[i] = nullptr;
    }
    m_NumAllocators = 0;
    if (m_BucketAllocator != nullptr)
    {
        // Follows the loop because every split allocator was given a pointer to the bucket
        // allocator.
        m_BucketAllocator->~BucketAllocator();
        m_BucketAllocator = nullptr;
    }
    // The fallback heap is not destroyed, so requests made during static destruction still have
    // somewhere to go.
    for (auto& route : m_Routes)
        route = {m_FallbackAllocator};
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::TempAllocatorFrameMaintenance()
{
    // Null before activation and after tear-down, when there is nothing to maintain.
    if (m_TLSAllocator != nullptr)
        m_TLSAllocator->FrameMaintenance(false);
}

// Gives 0 when there is no stack to ask: before activation, after tear-down, or on a thread that
// never got one.
size_t MemoryManager::GetTempAllocatorSize() const
{
    if (m_TLSAllocator == nullptr)
        return 0;
    StackAllocator* stack = m_TLSAllocator->GetCurrentAllocator();
    return stack != nullptr ? stack->GetBlockSize() : 0;
}

bool MemoryManager::SetTempAllocatorRequestedSize(size_t size)
{
    // Sizes below 1 MiB are refused, which is also the size the main thread's stack starts with.
    if (m_TLSAllocator == nullptr || size < 1 * kMiB)
        return false;
    StackAllocator* stack = m_TLSAllocator->GetCurrentAllocator();
    if (stack == nullptr)
        return false;
    stack->SetRequestedSize(size);
    return true;
}

BaseAllocator* MemoryManager::AllocatorForLabel(MemLabelIdentifier label) const
{
    if (IsCustomLabel(label))
    {
        // Custom labels start right after the built-in ones, so label 145 is slot 145 - 143 = 2. A
        // slot outside the table or on the free list gives null. No lock is taken here, which lets
        // callers that already hold the slot mutex use this method.
        const int32_t slot = label - kMemLabelCount;
        if (slot >= kMaxCustomAllocators || IsFreeCustomSlot(m_CustomAllocators[slot]))
            return nullptr;
        return reinterpret_cast<BaseAllocator*>(m_CustomAllocators[slot]);
    }
    if (label < 0)
        return nullptr;
    // The debug allocator serves every built-in label except TempAlloc, which keeps its own route.
    if (m_DebugAllocatorMode && label != kMemTempAlloc)
        return m_Allocators[0];
    return m_Routes[label].allocator;
}

BaseAllocator* MemoryManager::PassThroughCustomAllocator(MemLabelIdentifier label) const
{
    // Null for built-in labels, for free slots and whenever the manager is inactive; the
    // pass-through paths then treat the block as the fallback heap's or the C library's.
    return m_Active && IsCustomLabel(label) ? AllocatorForLabel(label) : nullptr;
}

BaseAllocator* MemoryManager::GetAllocatorForLabel(MemLabelIdentifier label) const
{
    if (IsCustomLabel(label))
    {
        MutexAutoLock lock(const_cast<Mutex&>(m_CustomAllocatorMutex));
        return AllocatorForLabel(label);
    }
    return AllocatorForLabel(label);
}

MemLabelIdentifier MemoryManager::RemapLabel(MemLabelIdentifier label) const
{
    if (label < 0 || IsCustomLabel(label))
        return label;
    const MemLabelIdentifier alternative = m_Routes[label].alternativeLabel;
    // 0 stands for "no alternative", so label 0 cannot be one. After normal activation kMemTexture
    // becomes kMemGfxThread, while kMemProfiler has no alternative and comes back unchanged.
    return alternative != 0 ? alternative : label;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options,
    const char* file, int32_t line)
{
    // The common small request goes straight to the calling thread's bucket list (such a request
    // is neither zero nor oversized).
    if (IsBucketRequest(size, alignment, label))
    {
        // Null here only means that the thread's cache could not serve the request; it goes on to
        // the full path and is not a failure yet.
        if (void* cached = m_BucketAllocator->AllocateFromThreadCache(size))
            return cached;
    }
    // A request for nothing becomes one byte, so success still yields a distinct pointer that can
    // be freed.
    if (size == 0)
        size = 1;
    const size_t effectiveAlignment = EffectiveAlignment(alignment);
    if (IsOversized(size, effectiveAlignment))
    {
        ReportOversized(options);
        return nullptr;
    }
    // The label plays no part while the manager is inactive, and a failure here returns null
    // without an out-of-memory report.
    if (!m_Active)
        return m_FallbackAllocator->Allocate(size, effectiveAlignment);

    void* block;
    if constexpr (kMemoryPassThrough)
    {
        // A registered custom allocator keeps its blocks even here: it chose where they come from.
        if (BaseAllocator* custom = PassThroughCustomAllocator(label))
            block = custom->Allocate(size, effectiveAlignment);
        else
            block = PassThroughAllocate(size, effectiveAlignment, label);
    }
    else
    {
        if (label == kMemTempAlloc)
        {
            // When the temporary allocator gives null, the whole request runs again under
            // TempOverflow with its original arguments. That call does its own failure report, and
            // it cannot come back here because its label differs.
            block = m_TLSAllocator->Allocate(size, effectiveAlignment);
            if (block == nullptr)
                return Allocate(size, alignment, kMemTempOverflow, options, file, line);
            return block;
        }
        BaseAllocator* allocator = AllocatorForLabel(label);
        // Reached with a negative label, or with a custom one whose slot is free or outside the
        // table.
        if (allocator == nullptr)
        {
            ReportFixedPlace("Allocation with a memory label that has no allocator.", kLogModeInternalError);
            return nullptr;
        }
        block = allocator->Allocate(size, effectiveAlignment);
    }
    // The report can return, for instance when the log handler does, so callers may still receive
    // null without having asked for it.
    if (block == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
        ReportOutOfMemory(size, effectiveAlignment, label, file, line);
    return block;
}

void MemoryManager::Deallocate(void* pointer, MemLabelIdentifier label)
{
    if (pointer == nullptr)
        return;
    // What the label's split allocator would do first, without the call through it.
    if (IsBucketFirst(label) && m_BucketAllocator->TryDeallocate(pointer))
        return;
    if constexpr (kMemoryPassThrough)
    {
        // Blocks taken before activation live in the fallback heap; a custom label's blocks are its
        // allocator's; everything else is malloc's, whether or not the manager is still active
        // (static destructors free after tear-down).
        BaseAllocator* custom = PassThroughCustomAllocator(label);
        if (custom != nullptr && custom->TryDeallocate(pointer))
            return;
        if (m_FallbackAllocator->Contains(pointer))
            m_FallbackAllocator->Deallocate(pointer);
        else
            PassThroughDeallocate(pointer, label);
        return;
    }
    if (!m_Active)
    {
        FreeBySearch(pointer);
        return;
    }
    if (label == kMemTempAlloc)
    {
        // Mirrors Allocate: a TempAlloc block that the temporary allocator does not recognise is
        // taken to be one that went to TempOverflow.
        if (!m_TLSAllocator->TryDeallocate(pointer))
            AllocatorForLabel(kMemTempOverflow)->Deallocate(pointer);
        return;
    }
    if (IsTempLabel(label))
    {
        // No ownership test and no search for these labels, so the block must be freed under the
        // temporary label it was allocated with.
        AllocatorForLabel(label)->Deallocate(pointer);
        return;
    }
    BaseAllocator* allocator = AllocatorForLabel(label);
    // TryDeallocate refuses a block that is not the allocator's own, so a block freed under a
    // different ordinary label is still found by the search below.
    if (allocator != nullptr && allocator->TryDeallocate(pointer))
        return;
    FreeBySearch(pointer);
}

BaseAllocator* MemoryManager::FindOwner(const void* pointer)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        // Allocators that cannot be used on this thread are passed over. What no entry claims is
        // then looked for in the fallback heap and among the custom allocators.
        if (allocator->IsAvailableOnCurrentThread() && allocator->Contains(pointer))
            return allocator;
    }
    return GetAllocatorContainingPtr(pointer);
}

// While the manager is inactive, a pointer that nobody claims is left alone: after tear-down it
// may lie in a heap that has already been destroyed.
void MemoryManager::FreeBySearch(void* pointer)
{
    if (BaseAllocator* owner = FindOwner(pointer))
    {
        owner->Deallocate(pointer);
        return;
    }
    // No allocator of ours owns it: after activation it came from the C library (a block taken
    // before the manager routed anything is always in the fallback heap).
    if (m_Active)
        free(pointer);
}

void* MemoryManager::Reallocate(void* pointer, size_t size, size_t alignment, MemLabelIdentifier label,
    AllocateOptions options, const char* file, int32_t line)
{
    if (pointer == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    // Size 0 frees the block and returns null, unlike Allocate, which turns 0 into one byte.
    if (size == 0)
    {
        Deallocate(pointer, label);
        return nullptr;
    }
    const size_t effectiveAlignment = EffectiveAlignment(alignment);
    if (IsOversized(size, effectiveAlignment))
    {
        // The old block is untouched and still belongs to the caller, as with the other failures
        // that return null here.
        ReportOversized(options);
        return nullptr;
    }
    if constexpr (kMemoryPassThrough)
    {
        // As in Deallocate: a custom label's blocks are its allocator's, only blocks taken before
        // activation are the fallback heap's, and every other block is malloc's, also after
        // tear-down (static destructors).
        BaseAllocator* custom = PassThroughCustomAllocator(label);
        if (custom != nullptr && custom->Contains(pointer))
        {
            void* block = custom->Reallocate(pointer, size, effectiveAlignment);
            if (block == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
                ReportOutOfMemory(size, effectiveAlignment, label, file, line);
            return block;
        }
        if (!m_FallbackAllocator->Contains(pointer))
        {
            void* block = PassThroughReallocate(pointer, size, effectiveAlignment, label);
            if (block == nullptr && m_Active && !(options & kAllocateOptionReturnNullIfOutOfMemory))
                ReportOutOfMemory(size, effectiveAlignment, label, file, line);
            return block;
        }
        // A block from before activation moves out of the fallback heap to wherever its label is
        // served now. While inactive it drops through instead and is resized inside the fallback
        // heap.
        if (m_Active)
            return MoveBlock(m_FallbackAllocator, pointer, size, alignment, label, options, file, line);
    }
    if (!m_Active)
        return m_FallbackAllocator->Reallocate(pointer, size, effectiveAlignment);

    if (IsTempLabel(label))
    {
        BaseAllocator* allocator = label == kMemTempAlloc ? m_TLSAllocator : AllocatorForLabel(label);
        void* block = allocator->Reallocate(pointer, size, effectiveAlignment);
        // Only a block the temporary allocator does not hold may be retried elsewhere: label 3's
        // allocator cannot move a block it does not own.
        if (block == nullptr && label != kMemTempOverflow && !allocator->Contains(pointer))
            return Reallocate(pointer, size, alignment, kMemTempOverflow, options, file, line);
        return block;
    }

    BaseAllocator* allocator = AllocatorForLabel(label);
    // Asked first because the block may have been allocated under another label, and an allocator
    // can resize only what it holds.
    if (allocator != nullptr && allocator->Contains(pointer))
    {
        void* block = allocator->Reallocate(pointer, size, effectiveAlignment);
        if (block == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
            ReportOutOfMemory(size, effectiveAlignment, label, file, line);
        return block;
    }

    BaseAllocator* owner = FindOwner(pointer);
    if (owner == nullptr)
    {
        ReportFixedPlace("ReallocateMemory: the block belongs to no allocator.", kLogModeInternalError);
        return nullptr;
    }
    // The block changes hands: the new one comes from the requested label's allocator, and the old
    // one goes back to the allocator that was found to own it.
    return MoveBlock(owner, pointer, size, alignment, label, options, file, line);
}

void* MemoryManager::MoveBlock(BaseAllocator* owner, void* pointer, size_t size, size_t alignment,
    MemLabelIdentifier label, AllocateOptions options, const char* file, int32_t line)
{
    // The new block is taken before the old one is touched, so a failure leaves the caller's data
    // in place.
    void* block = Allocate(size, alignment, label, options, file, line);
    if (block == nullptr)
        return nullptr;
    const size_t oldSize = owner->GetPtrSize(pointer);
    // Copies the smaller of the two sizes: 100 bytes shrunk to 40 copy 40, and 40 grown to 100
    // copy 40, leaving the rest uninitialised.
    memcpy(block, pointer, oldSize < size ? oldSize : size);
    owner->Deallocate(pointer);
    return block;
}

BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* pointer)
{
    if (m_FallbackAllocator->Contains(pointer))
        return m_FallbackAllocator;
    {
        // Held only for the walk over the slots. Each custom allocator's Contains runs under it,
        // so such a Contains must not call back into the methods that take this mutex.
        MutexAutoLock lock(m_CustomAllocatorMutex);
        for (uintptr_t slot : m_CustomAllocators)
        {
            if (!IsFreeCustomSlot(slot) && reinterpret_cast<BaseAllocator*>(slot)->Contains(pointer))
                return reinterpret_cast<BaseAllocator*>(slot);
        }
    }
    if (m_TLSAllocator != nullptr && m_TLSAllocator->Contains(pointer))
        return m_TLSAllocator;
    return nullptr;
}

// Returns a label for the slot at the head of the free list, or -1 when none is left. In a fresh
// table the first two calls give 143 and 144. The manager stores only the pointer, so the
// allocator must outlive its registration.
MemLabelIdentifier MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    MutexAutoLock lock(m_CustomAllocatorMutex);
    if (m_NextFreeCustomAllocator >= kMaxCustomAllocators)
    {
        ReportFixedPlace("MemoryManager::AddCustomAllocator: no free custom allocator slot.", kLogModeInternalError);
        return static_cast<MemLabelIdentifier>(-1);
    }
    const int32_t slot = m_NextFreeCustomAllocator;
    // The slot's number is the next free slot, so it has to be read before the pointer overwrites
    // it.
    m_NextFreeCustomAllocator = static_cast<int32_t>(m_CustomAllocators[slot]);
    m_CustomAllocators[slot] = reinterpret_cast<uintptr_t>(allocator);
    return static_cast<MemLabelIdentifier>(kMemLabelCount + slot);
}

BaseAllocator* MemoryManager::GetCustomAllocator(MemLabelIdentifier label)
{
    MutexAutoLock lock(m_CustomAllocatorMutex);
    // A built-in label gives null here, where GetAllocatorForLabel would return its allocator.
    return IsCustomLabel(label) ? AllocatorForLabel(label) : nullptr;
}

// Unregisters without destroying: the allocator goes back to the caller. Removing the same label
// twice gives null the second time, because the slot then holds a free-list number.
BaseAllocator* MemoryManager::RemoveCustomAllocator(MemLabelIdentifier label)
{
    MutexAutoLock lock(m_CustomAllocatorMutex);
    if (!IsCustomLabel(label))
        return nullptr;
    BaseAllocator* allocator = AllocatorForLabel(label);
    if (allocator == nullptr)
        return nullptr;
    const int32_t slot = label - kMemLabelCount;
    // The slot becomes the head of the free list, so the next allocator added gets this same
    // label; a label kept after removal would then lead to that newcomer.
    m_CustomAllocators[slot] = static_cast<uintptr_t>(m_NextFreeCustomAllocator);
    m_NextFreeCustomAllocator = slot;
    return allocator;
}

size_t MemoryManager::GetTotalAllocatedMemory()
{
    if constexpr (kMemoryPassThrough)
    {
        size_t total = 0;
        // Counts only what went through PassThroughAllocate. The counters are read one by one, so
        // with other threads at work the sum is no exact snapshot.
        for (const auto& counter : m_PassThroughAllocated)
            total += counter.load(std::memory_order_relaxed);
        return total;
    }
    // Added separately because the bucket allocator is not an entry of m_Allocators.
    size_t total = m_BucketAllocator != nullptr ? m_BucketAllocator->GetAllocatedMemorySize() : 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetAllocatedMemorySize();
    MutexAutoLock lock(m_CustomAllocatorMutex);
    for (uintptr_t slot : m_CustomAllocators)
    {
        if (!IsFreeCustomSlot(slot))
            total += reinterpret_cast<BaseAllocator*>(slot)->GetAllocatedMemorySize();
    }
    return total;
}

size_t MemoryManager::GetTotalReservedMemory()
{
    // The C library's reserve is not known here, so reserved equals allocated, and the unused
    // figure is the difference of two equal counts when nothing changes in between.
    if constexpr (kMemoryPassThrough)
        return GetTotalAllocatedMemory();
    size_t total = m_BucketAllocator != nullptr ? m_BucketAllocator->GetReservedMemorySize() : 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetReservedMemorySize();
    MutexAutoLock lock(m_CustomAllocatorMutex);
    for (uintptr_t slot : m_CustomAllocators)
    {
        if (!IsFreeCustomSlot(slot))
            total += reinterpret_cast<BaseAllocator*>(slot)->GetReservedMemorySize();
    }
    return total;
}

size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemLabelIdentifier label, const char* file,
    int32_t line)
{
    constexpr size_t kMessageBufferSize = 32 * kKiB;
    constexpr const char* kPlainMessage = "Could not allocate memory: System out of memory!\n";
    // A printer or log handler that allocates while the report goes out runs out again and would
    // report again, deeper each time, until the stack is gone: the second report on a thread
    // writes the plain text straight to standard error and stops the program.
    static thread_local bool t_ReportingOutOfMemory = false;
    if (t_ReportingOutOfMemory)
    {
        const ssize_t ignored = write(STDERR_FILENO, kPlainMessage, strlen(kPlainMessage));
        (void)ignored;
        abort();
    }
    // Set before anything below can allocate, and cleared only after the buffer has been freed, so
    // the whole report is covered.
    t_ReportingOutOfMemory = true;
    char stackBuffer[512];
    // Asks for null on failure, so a lack of memory leads to the 512-byte stack buffer and not to
    // another report.
    char* buffer = static_cast<char*>(
        Allocate(kMessageBufferSize, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", 0));
    const size_t bufferSize = buffer != nullptr ? kMessageBufferSize : sizeof(stackBuffer);
    char* text = buffer != nullptr ? buffer : stackBuffer;

    const int written = snprintf(text, bufferSize,
        "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. "
        "MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
        size, alignment, GetLabelName(label), line, file != nullptr ? file : "");
    // snprintf returns the length it needed, so a value of bufferSize or more means the text was
    // cut, as a long file path can do with the stack buffer. The plain message goes out instead.
    if (written < 0 || static_cast<size_t>(written) >= bufferSize)
    {
        PrintConsole("%s", kPlainMessage);
        ReportFixedPlace(kPlainMessage, kLogModeFatalError);
    }
    else if (buffer != nullptr)
    {
        size_t length = static_cast<size_t>(written);
        if (bufferSize - length > 16)
        {
            length += static_cast<size_t>(snprintf(text + length, bufferSize - length, "Memory overview\n\n"));
            for (int i = 0; i < m_NumAllocators; ++i)
            {
                const BaseAllocator* allocator = m_Allocators[i];
                char lineText[256];
                const int lineLength = snprintf(lineText, sizeof(lineText),
                    "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                    allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(),
                    allocator->GetReservedMemorySize());
                // lineText holds 255 characters and the terminator; a longer line was cut, so that
                // allocator is left out and the next one is tried.
                if (lineLength < 0 || lineLength > 255)
                    continue;
                // Equality counts as full because the terminator needs a byte as well.
                if (static_cast<size_t>(lineLength) >= bufferSize - length)
                    break;
                // The extra byte copies the terminator, so the text is a complete string after
                // each line and the loop can stop anywhere.
                memcpy(text + length, lineText, static_cast<size_t>(lineLength) + 1);
                length += static_cast<size_t>(lineLength);
            }
        }
        PrintConsole("%s", text);
        ReportFixedPlace(text, kLogModeFatalError);
    }
    else
    {
        PrintConsole("%s", text);
        ReportFixedPlace(text, kLogModeFatalError);
    }
    if (buffer != nullptr)
        Deallocate(buffer, kMemTempAlloc);
    t_ReportingOutOfMemory = false;
}

size_t MemoryManager::GetPassThroughAllocatedMemory(MemLabelIdentifier label) const
{
    if (label < 0)
        return 0;
    // All custom labels share the last counter: label 150 reads index 143, just as 143 does.
    return m_PassThroughAllocated[label < kMemLabelCount ? label : kMemLabelCount].load(std::memory_order_relaxed);
}

// The pass-through build keeps the label's byte count and leaves each block to malloc.
void* MemoryManager::PassThroughAllocate(size_t size, size_t alignment, MemLabelIdentifier label)
{
    void* block = nullptr;
    // posix_memalign wants a power of two that is a multiple of the pointer size; the floor of 16
    // set by EffectiveAlignment meets that for ordinary requests.
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    // Counts the usable size and not the requested one, because the usable size is all that can be
    // learned again when the block is freed. Negative labels are left out on both sides.
    if (label >= 0)
        m_PassThroughAllocated[label < kMemLabelCount ? label : kMemLabelCount].fetch_add(
            malloc_usable_size(block), std::memory_order_relaxed);
    return block;
}

void MemoryManager::PassThroughDeallocate(void* pointer, MemLabelIdentifier label)
{
    // Read before the free, while the block still exists. The label has to be the one used for
    // allocating, or one counter keeps bytes that another one loses.
    if (label >= 0)
        m_PassThroughAllocated[label < kMemLabelCount ? label : kMemLabelCount].fetch_sub(
            malloc_usable_size(pointer), std::memory_order_relaxed);
    free(pointer);
}

void* MemoryManager::PassThroughReallocate(void* pointer, size_t size, size_t alignment, MemLabelIdentifier label)
{
    // Takes a new block each time, since the C library's realloc does not promise to keep a larger
    // alignment. On failure the old block and its count stay as they were.
    void* block = PassThroughAllocate(size, alignment, label);
    if (block == nullptr)
        return nullptr;
    const size_t oldSize = malloc_usable_size(pointer);
    memcpy(block, pointer, oldSize < size ? oldSize : size);
    PassThroughDeallocate(pointer, label);
    return block;
}

int64_t MemoryManager::GetLiveBytes(MemLabelIdentifier label) const
{
    if (label < 0)
        return 0;
    return m_LiveBytes[label < kMemLabelCount ? label : kMemLabelCount].load(std::memory_order_relaxed);
}

size_t MemoryManager::GetBlockSize(const void* pointer, MemLabelIdentifier label)
{
    if (pointer == nullptr)
        return 0;
    // A job label's blocks after activation are all its linear allocator's: inside its own pages
    // or, when those are full, inside blocks of the overflow label's heap, whose pools the lookups
    // below would take for the owner. Every one carries the linear allocator's header.
    if (!kMemoryPassThrough && m_Active && !m_DebugAllocatorMode &&
        (label == kMemTempJobAlloc || label == kMemTempBackgroundJobAlloc) && !m_FallbackAllocator->Contains(pointer))
    {
        if (BaseAllocator* linear = AllocatorForLabel(label))
            return linear->GetPtrSize(pointer);
    }
    // The common owners first, by lookups that take no lock: the bucket pages and the heap pools.
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
        return m_BucketAllocator->GetPtrSize(pointer);
    // A pool found in the map means the block was cut by the TLSF heap, so its size can be read
    // from the block itself without the heap's lock.
    if (HeapPoolMap::Find(pointer) != nullptr)
        return tlsf::GetBlockSize(pointer);
    if (m_FallbackAllocator->Contains(pointer))
        return m_FallbackAllocator->GetPtrSize(pointer);
    if constexpr (kMemoryPassThrough)
    {
        // Asked before malloc_usable_size, which may be given only blocks that the C library
        // handed out.
        BaseAllocator* custom = PassThroughCustomAllocator(label);
        if (custom != nullptr && custom->Contains(pointer))
            return custom->GetPtrSize(pointer);
        return malloc_usable_size(const_cast<void*>(pointer));
    }
    if (!m_Active)
        return 0;
    BaseAllocator* allocator = label == kMemTempAlloc ? m_TLSAllocator : AllocatorForLabel(label);
    if (allocator != nullptr && allocator->Contains(pointer))
        return allocator->GetPtrSize(pointer);
    // Catches a block that is asked about under another label than its own.
    if (BaseAllocator* owner = FindOwner(pointer))
        return owner->GetPtrSize(pointer);
    // No allocator claims it: a block handed out inside a larger one (a temporary stack's
    // overflow block sits past a header in a TempOverflow block), or the C library's. Neither may
    // be given to malloc_usable_size, which reads a chunk header before the pointer; counted as 0
    // when it is made and when it is freed, the label's count stays balanced.
    return 0;
}

#pragma once
// One kit engine handle shared by the materials linked together, with the linked binary it was
// made from and the two settings the kit's memory budget comes from: the level used while the
// handle computes and the script-facing "cacheSize" used while it is idle.
//
// Threads: AddRef and Release on any thread; the budget fields on the processing thread, except
// that the main thread sets "cacheSize" (a plain store the processing thread reads later).
#include <atomic>
#include <cstddef>
#include <cstdint>

struct KitHandle;
class SubstanceHandleHolder;

/// Who is told when a holder goes: the processing system forgets it and releases its kit handle
/// at once or later on its own thread. Without an owner the handle is released at once.
class SubstanceHolderOwner
{
public:
    virtual ~SubstanceHolderOwner() = default;
    virtual void ForgetHolder(SubstanceHandleHolder* holder) = 0;
    virtual void ReleaseKitHandle(KitHandle* handle) = 0;
};

/// Installs the owner every holder reports to (null: none). Main thread, at start-up and shutdown.
void SetSubstanceHolderOwner(SubstanceHolderOwner* owner);
SubstanceHolderOwner* GetSubstanceHolderOwner();

class SubstanceHandleHolder
{
public:
    /// A holder with no reference yet (the caller takes the first), or null when memory ran out.
    static SubstanceHandleHolder* Create();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// The last release forgets the holder in its owner, releases the kit handle and frees the
    /// linked binary unless the package data owns it.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    /// "cacheSize" of the script API: stores it and derives the computing level (0 gives 1, 1 gives
    /// 2, 2 and 3 give 3, any other value 0).
    void SetCacheSize(int32_t cacheSize);

    const void* m_LinkedBuffer = nullptr;
    /// The linked binary's size, kept with it so a handle made again from it reads only its bytes.
    size_t m_LinkedSize = 0;
    KitHandle* m_KitHandle = nullptr;
    std::atomic<int32_t> m_UserCount{0};
    bool m_BufferNotOwned = false;
    int32_t m_BudgetLevel = 0;
    int32_t m_CacheSize = 4;

private:
    SubstanceHandleHolder() = default;
    ~SubstanceHandleHolder() = default;

    std::atomic<int32_t> m_RefCount{0};
};

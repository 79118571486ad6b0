#pragma once
// Start-up and shutdown work declared by static registrations, so main needs to know none of it.
// A namespace-scope RegisterRuntimeInitializeAndCleanup object records its callbacks during static
// initialisation; the engine core runs the init callbacks by ascending order once it is up and the
// clean-up callbacks in reverse at shutdown.
#include <cstddef>
#include <cstdint>
#include <new> // placement new for the lazily created global objects

#include "Runtime/Memory/MemoryLabels.h"

/// Callback type of both halves of a registration; receives the registration's user data.
using RuntimeInitializeAndCleanupCallback = void (*)(void* userData);

/// Capacity of the process-wide table; one more registration ends the process.
constexpr int kMaxRuntimeInitializeAndCleanupEntries = 500;

/// One table entry.
struct RuntimeInitializeAndCleanupEntry
{
    int32_t m_Order;
    void* m_UserData;
    RuntimeInitializeAndCleanupCallback m_Init;
    RuntimeInitializeAndCleanupCallback m_Cleanup;
    bool m_Initialized;
};

/// Declares one piece of start-up/shutdown work; construct as a static object at namespace scope.
class RegisterRuntimeInitializeAndCleanup
{
public:
    /// Registers the four values (see Register). Static initialisation or main thread.
    RegisterRuntimeInitializeAndCleanup(RuntimeInitializeAndCleanupCallback init,
        RuntimeInitializeAndCleanupCallback cleanup, int order = 0, void* userData = nullptr);

    /// Appends an entry; the 501st registration reports the limit and exits. Static init or main thread.
    static void Register(RuntimeInitializeAndCleanupCallback init, RuntimeInitializeAndCleanupCallback cleanup,
        int order, void* userData);
    /// Sorts the table by order and runs every init not yet run. Main thread.
    static void ExecuteInitializations();
    /// Runs every clean-up callback, last entry first. Main thread, at shutdown.
    static void ExecuteCleanup();

    /// Number of registered entries. Main thread.
    static int GetEntryCount();
    /// The entry at index in current table order (an all-null entry outside the table). Main thread.
    static const RuntimeInitializeAndCleanupEntry& GetEntry(int index);
};

/// User data of a global object created at start-up and destroyed at shutdown.
struct LazyGlobalObjectSlot
{
    /// The object, null until created.
    void* m_Object;
    /// Memory label the object's block is allocated under.
    MemLabelIdentifier m_Label;
    /// Alignment of the object's block.
    uint64_t m_Alignment;
    /// Short identifying name, or empty.
    char m_Name[64];
};

/// Allocates size bytes for the slot's object under its label and alignment (null after a report).
[[nodiscard]] void* AllocateLazyGlobalObjectBlock(const LazyGlobalObjectSlot& slot, size_t size);
/// Frees the slot's block under its label (null accepted) and clears the pointer.
void FreeLazyGlobalObjectBlock(LazyGlobalObjectSlot& slot);

/// Init callback for a slot holding a T: creates an empty T unless one exists. Main thread.
template <typename T>
void CreateLazyGlobalObject(void* userData)
{
    LazyGlobalObjectSlot& slot = *static_cast<LazyGlobalObjectSlot*>(userData);
    if (slot.m_Object != nullptr)
        return;
    void* block = AllocateLazyGlobalObjectBlock(slot, sizeof(T));
    if (block != nullptr)
        slot.m_Object = new (block) T();
}

/// Clean-up callback for a slot holding a T: destroys and frees it. Main thread.
template <typename T>
void DestroyLazyGlobalObject(void* userData)
{
    LazyGlobalObjectSlot& slot = *static_cast<LazyGlobalObjectSlot*>(userData);
    if (slot.m_Object != nullptr)
        static_cast<T*>(slot.m_Object)->~T();
    FreeLazyGlobalObjectBlock(slot);
}

/// The object of a slot registered for T, or null before start-up / after shutdown.
template <typename T>
T* GetLazyGlobalObject(const LazyGlobalObjectSlot& slot)
{
    return static_cast<T*>(slot.m_Object);
}

/// Order-0 registration of a slot holding a T; declare as a static object beside the slot:
///   LazyGlobalObjectSlot g_Slot = { nullptr, kMemUtility, 16, "Name" };
///   RegisterLazyGlobalObject<Set> g_SlotRegistration(g_Slot);
template <typename T>
class RegisterLazyGlobalObject
{
public:
    /// Registers the slot's create/destroy callbacks. Static initialisation.
    explicit RegisterLazyGlobalObject(LazyGlobalObjectSlot& slot)
    {
        RegisterRuntimeInitializeAndCleanup::Register(&CreateLazyGlobalObject<T>, &DestroyLazyGlobalObject<T>, 0, &slot);
    }
};

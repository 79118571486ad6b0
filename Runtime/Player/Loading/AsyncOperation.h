#pragma once
// The reference-counted base of every operation that finishes later than the call that starts it
// (scene loads and unloads, resource and asset-bundle loads, web requests, navigation builds). It
// holds what the script-facing "AsyncOperation" exposes, one native completion callback with its
// clean-up, and the managed wrapper whose "InvokeCompletionEvent" it raises when finished.
//
// Threads: AddReference and Release from any thread (the preload thread holds a reference while it
// performs an operation); everything else on the main thread only.
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

class Object;

class AsyncOperation
{
public:
    /// Called with the resolved target object and the user data when the operation finishes.
    using CompletionCallback = void (*)(Object* target, void* userData);
    /// Called with the user data once the completion callback has run or been cancelled.
    using CleanupCallback = void (*)(void* userData);

    /// The creator's reference is the first; the operation is freed under `label`.
    explicit AsyncOperation(MemLabelIdentifier label);
    /// Releases the managed wrapper's handle when there is one.
    virtual ~AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    /// Whether the operation has finished.
    virtual bool IsDone() const = 0;
    /// Progress from 0 to 1.
    virtual float GetProgress() const = 0;
    /// The base has no priority: 0.
    virtual int32_t GetPriority() const { return 0; }
    /// The base ignores priorities.
    virtual void SetPriority(int32_t priority) { (void)priority; }
    /// The base never holds activation back: true.
    virtual bool GetAllowSceneActivation() const { return true; }
    /// The base ignores the switch.
    virtual void SetAllowSceneActivation(bool allow) { (void)allow; }

    /// Takes one more reference. Any thread.
    void AddReference();
    /// Drops one reference; the last one destroys the operation and frees it under its label. Any thread.
    void Release();
    /// The current count (for diagnostics and tests). Any thread.
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_acquire); }
    /// The label the operation was allocated under.
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }

    /// Stores the callback pair; the target is kept as its instance ID (0 for null), so a target
    /// destroyed in between is simply not found.
    void SetCompletionCallback(CompletionCallback callback, Object* target, void* userData, CleanupCallback cleanup);
    /// Whether a completion callback is set (and not yet run or cancelled).
    bool HasCompletionCallback() const { return m_CompletionCallback != nullptr; }
    /// Runs the callback pair at most once, then raises the managed completion event and releases
    /// the wrapper's handle. Called once by whoever finishes the operation, after it reports done.
    void InvokeCompletionCallbacks();
    /// For an operation discarded unfinished: runs only the clean-up callback, when a completion
    /// callback is set, and clears the completion callback.
    void CancelCallbacks();

    /// Keeps the managed wrapper through a strong handle (nothing without a scripting runtime).
    void SetManagedObject(ScriptingObjectPtr wrapper);
    /// Releases the wrapper's handle when there is one.
    void ReleaseManagedObject();
    /// Whether a wrapper handle is held.
    bool HasManagedObject() const { return m_ManagedWrapper.HasHandle(); }
    /// The managed class's "InternalDestroy": releases the wrapper and the native reference it held.
    void DestroyFromManagedWrapper();

private:
    MemLabelIdentifier m_MemLabel;
    std::atomic<int32_t> m_RefCount{1};
    CompletionCallback m_CompletionCallback = nullptr;
    CleanupCallback m_CleanupCallback = nullptr;
    void* m_UserData = nullptr;
    int32_t m_TargetInstanceID = 0;
    ScriptingGCHandleRecord m_ManagedWrapper{kEmptyScriptingGCHandle, kScriptingGCHandleNone, nullptr};
};

/// Allocates an operation under `label` and constructs it with (label, arguments...); the caller
/// holds the first reference and drops it with Release. Any thread.
template <typename Operation, typename... Arguments>
Operation* CreateAsyncOperation(MemLabelIdentifier label, Arguments&&... arguments)
{
    void* memory = AllocateMemory(sizeof(Operation), alignof(Operation), label, kAllocateOptionNone, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) Operation(label, std::forward<Arguments>(arguments)...) : nullptr;
}

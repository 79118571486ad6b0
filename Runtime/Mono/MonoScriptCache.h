#pragma once
// The shared per-class table of the script methods the engine calls by name. One cache serves
// every script and behaviour of a managed class: building it looks every message method up once,
// checks its parameters, reports the script errors of methods that cannot be called and keeps the
// usable ones in fixed slots, so that dispatch is methods[slot] (null: the script does not
// receive the message). Fixed slots 0 to 28 come first; engine message i has slot 29 + i.
//
// Caches are reference counted; the MonoManager's map holds one reference for the map and each
// holder (a MonoScript, a MonoBehaviour) one more. Creating, sharing and releasing caches run
// under the script cache lock (GetScriptCacheLock), so a script bound on the loading thread and a
// behaviour on the main thread never race on the map or on a cache that is going away; that
// thread must be attached to the runtime (building may call managed code).
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Mutex;
class Object;
class MonoManager;
struct MessageDescriptor;
struct CommonScriptingClasses;

/// The kind of a class used as a script. 0, 1 and 2 are usable.
enum MonoScriptType : int32_t
{
    kScriptTypeMonoBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    /// Accepted as usable and treated like kScriptTypeScriptableObject; nothing assigns it here.
    kScriptTypeScriptableObjectDerived = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeNotDerived = -2,
    kScriptTypeClassNotFound = -3,
    kScriptTypeAbstract = -4,
    kScriptTypeInterface = -5,
    kScriptTypeGeneric = -6,
    kScriptTypeMissing = -7,
};

/// Index into MonoScriptCache::methods.
enum ScriptMethodSlot : int32_t
{
    kSlotUpdate = 0,
    kSlotLateUpdate = 1,
    kSlotFixedUpdate = 2,
    kSlotAwake = 3,
    kSlotInternalAwake = 4,
    /// "Start" / "Main" only as plain methods (empty when they are coroutines).
    kSlotStart = 5,
    kSlotMain = 6,
    kSlotOnRenderObject = 7,
    kSlotOnEnable = 8,
    kSlotOnDisable = 9,
    kSlotOnDisableInternal = 10,
    /// "Start" / "Main" as plain methods or coroutines: the slots behaviours call them through.
    kSlotStartCoroutine = 11,
    kSlotMainCoroutine = 12,
    kSlotOnRenderImage = 13,
    kSlotOnDrawGizmos = 14,
    kSlotOnGUI = 15,
    kSlotOnValidate = 16,
    kSlotOnSerializeNetworkView = 17,
    kSlotOnNetworkInstantiate = 18,
    kSlotOnDestroy = 19,
    kSlotOnAudioFilterRead = 20,
    kSlotOnDidApplyAnimationProperties = 21,
    /// Reserved for modules (SetScriptMethodSlot).
    kSlotModule0 = 22,
    kSlotModule6 = 28,
    kFixedScriptMethodSlotCount = 29,
};

/// Checks a method found by name for a fixed slot: the method to store, or null.
using ScriptMethodValidator = ScriptingMethodPtr (*)(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);
/// Told the name of every RPC method of a class whose cache is built.
using RPCMethodNameCallback = void (*)(const char* methodName);

struct MonoScriptCache
{
    std::atomic<int32_t> refCount{1};
    /// The managed class; null for a missing script.
    ScriptingClassPtr klass = nullptr;
    /// kFixedScriptMethodSlotCount fixed slots, then one per engine message; empty for an
    /// unusable kind.
    dynamic_array<ScriptingMethodPtr> methods;
    /// MonoScriptType.
    int32_t scriptType = kScriptTypeNotInitialized;
    /// ~klass: the key of the MonoManager's map.
    uintptr_t mapKey = 0;
    uint8_t isStateMachineBehaviour = 0;
    uint8_t isSharedBetweenAnimators = 0;
    int32_t executionOrder = 0;
    /// The script serialization layer's record, built on first use; owned by the cache.
    std::atomic<void*> serializationInfo{nullptr};

    MonoScriptCache();

    /// One more reference, and the MonoManager's map entry for the class when it has none.
    void RetainAndRegister();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_acquire); }
    /// Fills `methods`; run once, by creation.
    void Build(ScriptingClassPtr klass, Object* context);

    /// The method of a slot (fixed or 29 + message index); null outside the table.
    ScriptingMethodPtr GetMethod(int32_t slot) const
    {
        return slot >= 0 && size_t(slot) < methods.size() ? methods[size_t(slot)] : nullptr;
    }
    /// The method for engine message `messageIndex`.
    ScriptingMethodPtr GetMessageMethod(int32_t messageIndex) const { return GetMethod(kFixedScriptMethodSlotCount + messageIndex); }
    bool IsUsable() const { return scriptType >= kScriptTypeMonoBehaviour && scriptType <= kScriptTypeScriptableObjectDerived; }
};

/// The lock of every cache creation, registration and release. Recursive.
Mutex& GetScriptCacheLock();

/// The registered cache of `klass` (a non-zero order overwrites its execution order), else a new
/// one with reference count 1 that is not yet in the map. Not retained: follow with
/// RetainAndRegister, both under GetScriptCacheLock (AcquireMonoScriptCache does so).
MonoScriptCache* GetOrCreateMonoScriptCache(ScriptingClassPtr klass, Object* context, int32_t executionOrder);
/// Classifies and, for kinds 0 and 1, builds a new cache (reference count 1).
MonoScriptCache* CreateMonoScriptCache(ScriptingClassPtr klass, Object* context, int32_t executionOrder);
/// GetOrCreateMonoScriptCache and RetainAndRegister under the lock: one counted reference for the
/// caller. Main thread or an attached loading thread.
MonoScriptCache* AcquireMonoScriptCache(ScriptingClassPtr klass, Object* context, int32_t executionOrder);
/// Drops one reference; the last holder's release also drops the map's and destroys the cache.
/// Null is ignored.
void ReleaseMonoScriptCache(MonoScriptCache* cache);

/// The method has exactly `expectedCount` parameters, each accepting its expected class (declared
/// System.Object, or the expected class is the declared one or derives from or implements it);
/// otherwise logs the script error and answers false.
bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected,
    int expectedCount, Object* context, MonoManager* monoManager);
bool CheckMethodParameters1(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr class1, Object* context,
    MonoManager* monoManager);
bool CheckMethodParameters2(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr class1,
    ScriptingClassPtr class2, Object* context, MonoManager* monoManager);
bool CheckMethodParameters3(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr class1,
    ScriptingClassPtr class2, ScriptingClassPtr class3, Object* context, MonoManager* monoManager);
bool CheckMethodParameters4(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr class1,
    ScriptingClassPtr class2, ScriptingClassPtr class3, ScriptingClassPtr class4, Object* context, MonoManager* monoManager);
/// Whether a method found for an engine message may be called with the message's argument;
/// logs the script error when not.
bool CheckMessageMethodParameters(ScriptingMethodPtr method, const MessageDescriptor& message, Object* context,
    MonoManager* monoManager);
/// The method returns exactly System.Collections.IEnumerator.
bool IsCoroutineMethod(ScriptingMethodPtr method, const CommonScriptingClasses& commonClasses);

/// Start-up, before the first cache is built: a module's method name and validator for a
/// reserved slot (22 to 28, not checked); a later call replaces the entry.
void SetScriptMethodSlot(int32_t slot, ScriptMethodValidator validator, const char* methodName);
/// The method name of a fixed slot (null for an unclaimed module slot or outside 0 to 28).
const char* GetScriptMethodSlotName(int32_t slot);
void SetRPCMethodNameCallback(RPCMethodNameCallback callback);
/// Called with every newly built cache, in registration order (modules flag their caches).
CallbackArray<MonoScriptCache&>& GetMonoScriptCacheCreatedCallbacks();

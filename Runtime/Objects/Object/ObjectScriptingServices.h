#pragma once
// Seam: what an object needs of the scripting runtime, which sits above the object model, to keep
// and drop its managed wrapper. The scripting layer installs these services once its runtime is up;
// until then no object has a wrapper: a wrapper handed to an object is not held, and an object
// that holds none has nothing to disconnect.
//
// Services shape: the installer keeps the object alive while it is installed.
#include "Runtime/Core/Application/ScriptingDelegateServices.h"

/// How an object refers to its managed wrapper: the runtime handle, its weakness and, for a strong
/// handle, the wrapper itself.
struct ScriptingGCHandleRecord
{
    /// The runtime handle; kEmptyScriptingGCHandle for none.
    ScriptingGCHandle m_Handle = kEmptyScriptingGCHandle;
    /// 1 weak, 2 strong, 0 without a handle.
    int32_t m_Weakness = 0;
    /// The wrapper, kept only for a strong handle.
    ScriptingObjectPtr m_CachedTarget = nullptr;

    bool HasHandle() const { return m_Handle != kEmptyScriptingGCHandle; }
};

/// Weakness values of a handle record.
constexpr int32_t kScriptingGCHandleNone = 0;
constexpr int32_t kScriptingGCHandleWeak = 1;
constexpr int32_t kScriptingGCHandleStrong = 2;

struct ObjectScriptingServices
{
    /// A new strong handle to the wrapper.
    ScriptingGCHandle (*acquireStrongHandle)(ScriptingObjectPtr wrapper);
    /// Frees a runtime handle.
    void (*releaseHandle)(ScriptingGCHandle handle);
    /// The object a handle refers to; null once collected.
    ScriptingObjectPtr (*getHandleTarget)(ScriptingGCHandle handle);
    /// Stores the native object inside the wrapper; null disconnects it.
    void (*connectWrapperToNative)(ScriptingObjectPtr wrapper, class Object* object);
};

/// Installs the services (null puts the default back). Main thread, start-up.
void SetObjectScriptingServices(const ObjectScriptingServices* services);
/// The installed services, or null while the scripting runtime is not up. Any thread.
const ObjectScriptingServices* GetObjectScriptingServices();

/// Fills the record with a strong handle to the wrapper (a null wrapper, or no scripting runtime,
/// leaves it empty).
void AcquireStrongScriptingGCHandle(ScriptingGCHandleRecord& record, ScriptingObjectPtr wrapper);
/// Frees the record's runtime handle, if any, and empties the record.
void ReleaseScriptingGCHandle(ScriptingGCHandleRecord& record);
/// The record's wrapper: the cached one of a strong handle, the handle's target otherwise.
ScriptingObjectPtr GetScriptingGCHandleRecordTarget(const ScriptingGCHandleRecord& record);
/// Stores the native object inside the wrapper (null disconnects); nothing without a runtime.
void ConnectWrapperToNative(ScriptingObjectPtr wrapper, Object* object);

#pragma once
// What reading a managed stream needs from the scripting layer, which sits above the file system
// and installs these functions once its runtime is up: attaching threads, making and pinning a
// managed byte array, and calling the three static stream methods of the core assembly's
// "QueltEngine.ManagedStreamHelpers". Until they are installed every managed call counts as a
// method the runtime did not find, so a managed stream reads nothing.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Application/ScriptingDelegateServices.h"

/// A managed application domain; only the scripting layer knows it.
struct ScriptingDomain;
/// A managed method; only the scripting layer knows it.
struct ScriptingMethod;

/// The static stream methods of "ManagedStreamHelpers".
enum class ManagedStreamMethod : int32_t
{
    kRead,
    kSeek,
    kLength,
};

/// How one argument of a managed call is passed.
enum class ManagedArgumentKind : int32_t
{
    kObject,
    kInt,
    kInt64,
    kEnum,
    /// An engine object reference (the stream is passed this way).
    kEngineObject,
    /// The address of a caller's value that the method writes.
    kIntPtr,
};

/// One argument of a managed call.
struct ManagedArgument
{
    ManagedArgumentKind m_Kind = ManagedArgumentKind::kInt;
    int64_t m_Value = 0;
    void* m_Pointer = nullptr;
};

/// The arguments of one static call, in call order (at most kMaxManagedArguments).
class ManagedStreamArguments
{
public:
    static constexpr size_t kMaxManagedArguments = 8;

    void AddObject(ScriptingObjectPtr object) { Add(ManagedArgumentKind::kObject, 0, object); }
    void AddInt(int32_t value) { Add(ManagedArgumentKind::kInt, value, nullptr); }
    void AddInt64(int64_t value) { Add(ManagedArgumentKind::kInt64, value, nullptr); }
    void AddEnum(int32_t value) { Add(ManagedArgumentKind::kEnum, value, nullptr); }
    void AddEngineObject(ScriptingObjectPtr object) { Add(ManagedArgumentKind::kEngineObject, 0, object); }
    void AddIntPtr(void* value) { Add(ManagedArgumentKind::kIntPtr, 0, value); }

    size_t GetCount() const { return m_Count; }
    const ManagedArgument& operator[](size_t index) const { return m_Arguments[index]; }

private:
    void Add(ManagedArgumentKind kind, int64_t value, void* pointer);

    ManagedArgument m_Arguments[kMaxManagedArguments];
    size_t m_Count = 0;
};

/// The functions the scripting layer installs. Every member is required.
struct ScriptingCallServices
{
    /// Attaches the calling thread to the domain (nothing on the main thread; counted per thread).
    void (*m_AttachCurrentThread)(ScriptingDomain* domain) = nullptr;
    /// Undoes one attach of the calling thread.
    void (*m_DetachCurrentThread)() = nullptr;
    /// The method looked up at runtime start-up; null when the assembly lacks it.
    ScriptingMethod* (*m_GetManagedStreamMethod)(ManagedStreamMethod method) = nullptr;
    /// A new one-dimensional managed byte array of count elements in the current domain, or null.
    ScriptingObjectPtr (*m_NewByteArray)(int32_t count) = nullptr;
    /// The address of the array's first element.
    uint8_t* (*m_GetByteArrayData)(ScriptingObjectPtr array) = nullptr;
    /// A strong handle that keeps the object alive (the empty handle for null).
    ScriptingGCHandle (*m_AcquireStrongHandle)(ScriptingObjectPtr object) = nullptr;
    /// Frees a handle that is not the empty handle.
    void (*m_ReleaseHandle)(ScriptingGCHandle handle) = nullptr;
    /// Calls the static method; false when it raised a managed exception, which the scripting
    /// layer has already reported.
    bool (*m_InvokeStatic)(ScriptingMethod* method, const ManagedStreamArguments& arguments) = nullptr;
};

/// Installs the functions (kept, not copied; null or an incomplete set clears them). Main thread,
/// while no managed stream file is in use.
void SetScriptingCallServices(const ScriptingCallServices* services);
/// The installed functions, or null while none are. Any thread.
const ScriptingCallServices* GetScriptingCallServices();

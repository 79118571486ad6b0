#pragma once
// How engine code calls managed methods: typed arguments gathered on the caller's stack, the
// method with its target, and an invocation that never lets a managed exception reach engine
// code. An exception is logged (attributed to the engine object the call was made for, unless the
// caller clears the log flag) and the call gives a neutral value; the exception stays in the
// out-parameter. Main thread, or a thread attached to the runtime.
//
//     ManagedMethodCall call;
//     call.InitForTarget(wrapper, method);
//     call.AddInt(3);
//     call.SetContextInstanceID(instanceID);
//     ScriptingObjectPtr exception;
//     const bool handled = call.InvokeAsBool(&exception);
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Mono/ScriptingTypes.h"

enum ManagedArgumentKind : int32_t
{
    kManagedArgumentBoolean = 0,
    kManagedArgumentInt = 1,
    kManagedArgumentFloat = 2,
    kManagedArgumentDouble = 3,
    kManagedArgumentString = 4,
    kManagedArgumentEngineObject = 5,
    kManagedArgumentStruct = 6,
    kManagedArgumentObject = 7,
    kManagedArgumentEnum = 8,
    kManagedArgumentInt64 = 9,
    kManagedArgumentIntPtr = 10,
    kManagedArgumentUInt64 = 11,
    kManagedArgumentRawReference = 12,
};

/// Up to kMaxArguments arguments (the appends do not check the bound). Value kinds live in the
/// list's own slots and their pointers point at them, so a copy re-points its pointers at its
/// own slots; reference kinds pass the reference itself.
class ManagedArgumentList
{
public:
    static constexpr int kMaxArguments = 12;

    ManagedArgumentList() { ClearPointers(); }
    ManagedArgumentList(const ManagedArgumentList& other) { CopyFrom(other); }
    ManagedArgumentList& operator=(const ManagedArgumentList& other)
    {
        CopyFrom(other);
        return *this;
    }
    void CopyFrom(const ManagedArgumentList& other);

    // The value kinds are inline: engine code adds one or two of them to every call it makes, and
    // each is one word store into its zero-extended slot.
    void AddBoolean(bool value) { AddWord(kManagedArgumentBoolean, value ? 1u : 0u); }
    void AddInt(int32_t value) { AddWord(kManagedArgumentInt, static_cast<uint32_t>(value)); }
    void AddFloat(float value) { AddWord(kManagedArgumentFloat, __builtin_bit_cast(uint32_t, value)); }
    void AddDouble(double value) { AddWord(kManagedArgumentDouble, __builtin_bit_cast(uint64_t, value)); }
    /// A new managed string of the UTF-8 text.
    void AddString(const char* text);
    void AddManagedString(ScriptingStringPtr string) { AddReference(kManagedArgumentString, string); }
    /// The managed wrapper of an engine object; checked against the parameter's class.
    void AddEngineObject(ScriptingObjectPtr wrapper) { AddReference(kManagedArgumentEngineObject, wrapper); }
    void AddNullObject() { AddReference(kManagedArgumentEngineObject, nullptr); }
    /// The caller's value-type data, not copied: it must outlive the call.
    void AddStruct(void* data) { AddReference(kManagedArgumentStruct, data); }
    void AddObject(ScriptingObjectPtr object) { AddReference(kManagedArgumentObject, object); }
    void AddEnum(int32_t value) { AddWord(kManagedArgumentEnum, static_cast<uint32_t>(value)); }
    void AddInt64(int64_t value) { AddWord(kManagedArgumentInt64, static_cast<uint64_t>(value)); }
    void AddIntPtr(intptr_t value) { AddWord(kManagedArgumentIntPtr, static_cast<uint64_t>(value)); }
    void AddUInt64(uint64_t value) { AddWord(kManagedArgumentUInt64, value); }
    void AddRawReference(void* pointer) { AddReference(kManagedArgumentRawReference, pointer); }
    void Reset()
    {
        ClearPointers();
        m_Count = 0;
    }

    void** GetArgumentPointers() { return m_Pointers; }
    int GetCount() const { return m_Count; }
    bool GetBoolean(int index) const;
    int32_t GetInt(int index) const;
    float GetFloat(int index) const;
    double GetDouble(int index) const;
    void* GetPointerValue(int index) const;
    void* GetArgumentPointer(int index) const { return m_Pointers[index]; }
    int32_t GetKind(int index) const { return m_Kinds[index]; }

    /// The count equals the method's parameter count, and every non-null engine-object argument
    /// is an instance of its parameter's class.
    bool MatchesMethodParameters(ScriptingMethodPtr method) const;
    /// Drops the arguments past the method's parameter count.
    void ClampToParameterCount(ScriptingMethodPtr method);

private:
    // A value's slot holds its bytes from the first, the rest zero: on this little-endian machine
    // that is the zero-extended word, stored at once.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    void AddWord(int32_t kind, uint64_t word)
    {
        const int32_t index = m_Count;
        m_Values[index] = word;
        m_Pointers[index] = &m_Values[index];
        m_Kinds[index] = kind;
        m_Count = index + 1;
    }
    void AddReference(int32_t kind, void* reference)
    {
        const int32_t index = m_Count;
        m_Pointers[index] = reference;
        m_Kinds[index] = kind;
        m_Count = index + 1;
    }
    // Every call made from engine code clears the slots once or twice, and a memset of this
    // size becomes a string store whose start-up costs more than the managed call it prepares:
    // the unrolled loop stays plain vector stores. Inline, so that a call's construction and its
    // Init clear them once.
    void ClearPointers()
    {
#pragma GCC unroll 12
        for (int i = 0; i < kMaxArguments; ++i)
            m_Pointers[i] = nullptr;
    }

    // Slots past the count are never read, so only the pointers start cleared: a call made on
    // every frame does not pay for clearing what it never uses.
    alignas(16) uint64_t m_Values[kMaxArguments];
    alignas(16) void* m_Pointers[kMaxArguments];
    int32_t m_Kinds[kMaxArguments];
    int32_t m_Count = 0;
};

class ManagedMethodCall : public ManagedArgumentList
{
public:
    /// Each Init form first resets the arguments, the target and the context and sets the log flag.
    void InitForMethod(ScriptingMethodPtr method) { Init(nullptr, nullptr, method); }
    void InitForTarget(ScriptingObjectPtr target, ScriptingMethodPtr method) { Init(target, nullptr, method); }
    void InitForValueTypeTarget(void* valueTypeData, ScriptingMethodPtr method) { Init(nullptr, valueTypeData, method); }
    /// The target class's method of that name with any parameter count, its bases searched too.
    void InitForObjectMethodName(ScriptingObjectPtr target, const char* methodName);
    /// The method of a class found by assembly file name, namespace and plain class name.
    void InitForClassMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
    void InitForClassMethodName(ScriptingClassPtr klass, const char* methodName);
    /// Keeps the method only when its signature loads; else the loader error is logged.
    void InitForMethodChecked(ScriptingMethodPtr method);

    void SetContextInstanceID(int32_t instanceID) { m_ContextInstanceID = instanceID; }
    int32_t GetContextInstanceID() const { return m_ContextInstanceID; }
    void SetLogExceptions(bool log) { m_LogExceptions = log; }
    ScriptingMethodPtr GetMethod() const { return m_Method; }

    ScriptingObjectPtr Invoke(ScriptingObjectPtr* exception);
    ScriptingObjectPtr InvokeAsObject(ScriptingObjectPtr* exception) { return Invoke(exception); }
    void* InvokeAsPointer(ScriptingObjectPtr* exception) { return Invoke(exception); }
    ScriptingObjectPtr InvokeAsTypeObject(ScriptingObjectPtr* exception) { return Invoke(exception); }
    /// False after an exception.
    bool InvokeAsBool(ScriptingObjectPtr* exception);
    /// 0 after an exception.
    int32_t InvokeAsInt(ScriptingObjectPtr* exception);
    float InvokeAsFloat(ScriptingObjectPtr* exception);
    ScriptingStringPtr InvokeAsString(ScriptingObjectPtr* exception);
    /// Empty after an exception.
    core::string InvokeToEngineString(ScriptingObjectPtr* exception);

    /// Refuses the call (null) when CheckCall fails.
    ScriptingObjectPtr InvokeChecked(ScriptingObjectPtr* exception);
    /// The method exists, the arguments match its parameters, and a target is given exactly
    /// when the method is an instance method; the failures other than a mismatch are logged.
    bool CheckCall() const;
    void ClampArguments() { ClampToParameterCount(m_Method); }

private:
    void Init(ScriptingObjectPtr target, void* valueTypeData, ScriptingMethodPtr method)
    {
        Reset();
        m_Method = method;
        m_Target = target;
        m_ValueTypeTarget = valueTypeData;
        m_ContextInstanceID = 0;
        m_LogExceptions = true;
    }

    ScriptingMethodPtr m_Method = nullptr;
    ScriptingObjectPtr m_Target = nullptr;
    void* m_ValueTypeTarget = nullptr;
    int32_t m_ContextInstanceID = 0;
    bool m_LogExceptions = true;
};

/// Static calls by name for code without a prepared call: a missing class or method is logged,
/// a thread not attached to the runtime is refused with a log error, and an exception is logged.
/// Each gives the runtime's result or null. The ...WithException forms leave the exception in the
/// caller's out-parameter.
ScriptingObjectPtr InvokeStaticMethodOfClass(ScriptingClassPtr klass, const char* methodName, void** arguments);
ScriptingObjectPtr InvokeStaticMethodOfClassWithException(ScriptingClassPtr klass, const char* methodName, void** arguments,
    ScriptingObjectPtr* exception);
/// The class by name in namespace "QueltEngine" of the core library and then of every loaded
/// assembly, else in "QueltEditor" and then "QueltEditorInternal" of any loaded assembly.
ScriptingObjectPtr InvokeStaticMethodOfQueltEngineClass(const char* className, const char* methodName, void** arguments);
ScriptingObjectPtr InvokeStaticMethodOfQueltEngineClassWithException(const char* className, const char* methodName,
    void** arguments, ScriptingObjectPtr* exception);
/// The class by namespace and name in the core library and then in every loaded assembly.
ScriptingObjectPtr InvokeStaticMethodOfNamespaceClass(const char* className, const char* nameSpace, const char* methodName,
    void** arguments);
ScriptingObjectPtr InvokeStaticMethodOfNamespaceClassWithException(const char* className, const char* nameSpace,
    const char* methodName, void** arguments, ScriptingObjectPtr* exception);

void LogManagedExceptionWithoutContext(ScriptingObjectPtr exception);
/// A new object of the class with its parameterless constructor run; an exception thrown by the
/// constructor is logged. The object is returned either way.
ScriptingObjectPtr NewScriptingObjectConstructedLogged(ScriptingClassPtr klass);

/// The class queries of the core assembly's AttributeHelperEngine, asked with the class's Type.
/// Null, null and 0 after an exception.
ScriptingClassPtr CallGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
ScriptingArrayPtr CallGetRequiredComponents(ScriptingClassPtr klass);
int32_t CallGetDefaultExecutionOrderFor(ScriptingClassPtr klass);
/// A native enumeration's members: `count` names, values (null for none: an empty value array)
/// and annotations (null entries stay null), and whether the members are flags.
struct NativeEnumDescription
{
    int32_t count;
    const char* const* names;
    const int32_t* values;
    const char* const* annotations;
    bool isFlags;
};
/// The managed EnumInfo of the description; null after an exception.
ScriptingObjectPtr CreateManagedEnumInfo(const NativeEnumDescription& description);
/// Installs the engine's synchronization context; run after the assemblies are loaded.
void InitializeQueltSynchronizationContext();

/*
 * Carries calls from native code into managed methods in two ways. With ManagedMethodCall, an Init
 * function picks the method and target, arguments are added, and Invoke or one of its typed forms
 * runs it. The InvokeStaticMethodOf functions instead find a class and method by name and take a
 * ready argument array, refusing threads the runtime does not know. Either way a managed exception
 * ends as a null or zero result. The functions at the end use ManagedMethodCall to reach fixed
 * managed helpers, and give null, zero or no effect when the helper is absent.
 */
#include "Runtime/Mono/ManagedMethodCall.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// True for the kinds whose bytes lie in m_Values, so that their entry in m_Pointers has to lead
// into the same list. A new value kind has to be added here, or CopyFrom would leave its pointer
// aimed at the source list.
bool IsValueArgumentKind(int32_t kind)
{
    switch (kind)
    {
    case kManagedArgumentBoolean:
    case kManagedArgumentInt:
    case kManagedArgumentFloat:
    case kManagedArgumentDouble:
    case kManagedArgumentEnum:
    case kManagedArgumentInt64:
    case kManagedArgumentIntPtr:
    case kManagedArgumentUInt64:
        return true;
    default:
        return false;
    }
}

// Reads sizeof(T) bytes of the unboxed value without checking its class, so T has to match the
// managed type's size and layout. The callers test for null first.
template <typename T>
T ReadBoxedValue(ScriptingObjectPtr boxed)
{
    T value;
    std::memcpy(&value, UnboxScriptingObject(boxed), sizeof(T));
    return value;
}
} // namespace

void ManagedArgumentList::AddString(const char* text) { AddReference(kManagedArgumentString, ScriptingStringFromUTF8(text)); }

void ManagedArgumentList::CopyFrom(const ManagedArgumentList& other)
{
    // Copying a list onto itself would hand memcpy overlapping ranges, which it does not allow.
    if (&other == this)
        return;
    m_Count = other.m_Count;
    const size_t count = static_cast<size_t>(m_Count);
    std::memcpy(m_Values, other.m_Values, count * sizeof(m_Values[0]));
    std::memcpy(m_Kinds, other.m_Kinds, count * sizeof(m_Kinds[0]));
    // A value argument's pointer leads into the list that holds it, so it is aimed at this list's
    // own slot instead of being copied; otherwise it would dangle once `other` is gone. With an
    // int in slot 0 and an object in slot 1, m_Pointers[0] becomes &m_Values[0] of this list, and
    // m_Pointers[1] is taken over unchanged.
    for (int i = 0; i < kMaxArguments; ++i)
        m_Pointers[i] = i < m_Count && IsValueArgumentKind(m_Kinds[i]) ? static_cast<void*>(&m_Values[i]) : other.m_Pointers[i];
}

// Only the low byte counts, and only 1 is true: 0x101 reads as true, 2 as false.
bool ManagedArgumentList::GetBoolean(int index) const { return (m_Values[index] & 0xFF) == 1; }

// This getter and those below copy raw bytes out of the slot and check neither the index nor the
// kind, so the caller has to ask for the type that was added there.
int32_t ManagedArgumentList::GetInt(int index) const
{
    int32_t value;
    std::memcpy(&value, &m_Values[index], sizeof(value));
    return value;
}

float ManagedArgumentList::GetFloat(int index) const
{
    float value;
    std::memcpy(&value, &m_Values[index], sizeof(value));
    return value;
}

double ManagedArgumentList::GetDouble(int index) const
{
    double value;
    std::memcpy(&value, &m_Values[index], sizeof(value));
    return value;
}

void* ManagedArgumentList::GetPointerValue(int index) const
{
    void* value;
    std::memcpy(&value, &m_Values[index], sizeof(value));
    return value;
}

// The count has to match exactly, but classes are compared only for engine objects that are not
// null. Numbers, strings and null pass for any parameter type, so a true result does not vouch for
// them.
bool ManagedArgumentList::MatchesMethodParameters(ScriptingMethodPtr method) const
{
    if (GetScriptingMethodParameterCount(method) != m_Count)
        return false;
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Kinds[i] != kManagedArgumentEngineObject || m_Pointers[i] == nullptr)
            continue;
        ScriptingClassPtr parameterClass = GetScriptingClassFromType(GetScriptingMethodParameterType(method, i));
        if (!IsScriptingSubclassOfNoInterfaces(GetManagedObjectClass(static_cast<ScriptingObjectPtr>(m_Pointers[i])), parameterClass))
            return false;
    }
    return true;
}

// Drops trailing arguments the method does not take: three arguments for a method with one
// parameter become one. A list that is too short stays short, and MatchesMethodParameters still
// refuses it.
void ManagedArgumentList::ClampToParameterCount(ScriptingMethodPtr method)
{
    const int parameterCount = GetScriptingMethodParameterCount(method);
    if (parameterCount < m_Count)
        m_Count = parameterCount;
}

void ManagedMethodCall::InitForObjectMethodName(ScriptingObjectPtr target, const char* methodName)
{
    // A null target gives a null method. CheckCall reports that, but Invoke does not test for it,
    // so test GetMethod or use InvokeChecked after a lookup by name.
    Init(target, nullptr, target != nullptr ? FindScriptingMethod(GetManagedObjectClass(target), methodName, -1) : nullptr);
}

void ManagedMethodCall::InitForClassMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    Init(nullptr, nullptr, FindScriptingMethodByClassName(assembly, nameSpace, className, methodName));
}

void ManagedMethodCall::InitForClassMethodName(ScriptingClassPtr klass, const char* methodName)
{
    Init(nullptr, nullptr, klass != nullptr ? FindScriptingMethod(klass, methodName, -1) : nullptr);
}

void ManagedMethodCall::InitForMethodChecked(ScriptingMethodPtr method) { Init(nullptr, nullptr, ValidateScriptingMethod(method)); }

// The method has to be set, since it goes to the runtime untested. A null result alone does not
// tell a throw from a void method or a returned null; `*exception` does.
ScriptingObjectPtr ManagedMethodCall::Invoke(ScriptingObjectPtr* exception)
{
    *exception = nullptr;
    // An object target comes first; otherwise the raw address of a value type is passed, which the
    // runtime expects in place of a boxed object. For a static method both are null.
    void* target = m_Target != nullptr ? static_cast<void*>(m_Target) : m_ValueTypeTarget;
    // Straight through the runtime's table: engine code makes this call every frame, many times.
    ScriptingObjectPtr result = GetManagedRuntimeApi().mono_runtime_invoke(m_Method, target, GetArgumentPointers(), exception);
    if (*exception == nullptr)
        return result;
    // The exception reaches the caller through the parameter whether or not it is logged, so a
    // caller that turns logging off has to look at it.
    if (m_LogExceptions)
        LogManagedException(*exception, m_ContextInstanceID, nullptr, true);
    return nullptr;
}

bool ManagedMethodCall::InvokeAsBool(ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    // A managed bool is one byte wide, so one byte is read. A throw gives false, just like a real
    // false; the int and float forms below give zero in the same way.
    return result != nullptr && ReadBoxedValue<uint8_t>(result) != 0;
}

int32_t ManagedMethodCall::InvokeAsInt(ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    return result != nullptr ? ReadBoxedValue<int32_t>(result) : 0;
}

float ManagedMethodCall::InvokeAsFloat(ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    return result != nullptr ? ReadBoxedValue<float>(result) : 0.0f;
}

ScriptingStringPtr ManagedMethodCall::InvokeAsString(ScriptingObjectPtr* exception)
{
    // The cast checks nothing, so the method has to be one that returns a string.
    return reinterpret_cast<ScriptingStringPtr>(Invoke(exception));
}

core::string ManagedMethodCall::InvokeToEngineString(ScriptingObjectPtr* exception)
{
    return ScriptingStringToUTF8(InvokeAsString(exception));
}

bool ManagedMethodCall::CheckCall() const
{
    // This test comes first because the later ones ask the method for its parameters, its kind and
    // its name.
    if (m_Method == nullptr)
    {
        ReportLogEntry("Failed to call function because it was null", 0, "", 0, kLogModeError);
        return false;
    }
    // A mismatch is refused without a log entry, while the other refusals each write one.
    if (!MatchesMethodParameters(m_Method))
        return false;
    const bool instanceMethod = IsScriptingMethodInstance(m_Method);
    // Only m_Target counts as the object here, so a call set up with m_ValueTypeTarget alone is
    // refused.
    if (instanceMethod && m_Target == nullptr)
    {
        ReportLogEntry(FormatString("Failed to call instance function %s because the no object was provided", GetScriptingMethodName(m_Method)).c_str(),
            0, "", 0, kLogModeError, m_ContextInstanceID);
        return false;
    }
    if (!instanceMethod && m_Target != nullptr)
    {
        ReportLogEntry(FormatString("Failed to call static function %s because an object was provided", GetScriptingMethodName(m_Method)).c_str(), 0,
            "", 0, kLogModeError, m_ContextInstanceID);
        return false;
    }
    return true;
}

ScriptingObjectPtr ManagedMethodCall::InvokeChecked(ScriptingObjectPtr* exception)
{
    // After a refusal both the result and `*exception` are null, so a caller cannot tell from them
    // that the method did not run.
    if (!CheckCall())
    {
        *exception = nullptr;
        return nullptr;
    }
    return Invoke(exception);
}

namespace
{
// The runtime aborts the process when a thread it does not know searches its classes, so the
// by-name calls refuse such a thread before they look anything up.
bool RefuseThreadNotAttached()
{
    if (IsCurrentThreadAttachedToScripting())
        return false;
    ReportLogEntry("Thread is not attached to scripting runtime", 0, "", 0, kLogModeError | kLogModeDontExtractStacktrace);
    return true;
}

// The shared tail of the by-name calls, once the method was found.
ScriptingObjectPtr InvokeStaticMethodFound(ScriptingMethodPtr method, void** arguments, ScriptingObjectPtr* exception)
{
    *exception = nullptr;
    // The target is null, so only a static method may be passed in.
    ScriptingObjectPtr result = InvokeScriptingMethod(method, nullptr, arguments, exception);
    if (*exception == nullptr)
        return result;
    LogManagedException(*exception, 0, nullptr, true);
    return nullptr;
}

// `format` needs exactly two %s, filled with the method name first and the class name second, as
// in the three texts below.
void ReportStaticMethodNotFound(const char* format, const char* methodName, const char* className)
{
    ReportLogEntry(FormatString(format, methodName, className).c_str(), 0, "", 0, kLogModeError);
}

constexpr const char* kClassMethodNotFound = "Couldn't call method %s in class %s because it wasn't found.";
constexpr const char* kClassOrMethodNotFound = "Couldn't call method %s because the class %s or method couldn't be found.";
constexpr const char* kClassNotFound = "Couldn't call method %s because the class %s couldn't be found.";

// The first namespace that has the class decides. A class found in "QueltEngine" hides one of the
// same name in "QueltEditor", even when only the latter has the method.
ScriptingMethodPtr FindStaticMethodOfQueltEngineClass(const char* className, const char* methodName)
{
    ScriptingClassPtr klass = FindClassInLoadedAssemblies("QueltEngine", className);
    if (klass == nullptr)
        klass = FindClassInLoadedAssemblies("QueltEditor", className);
    if (klass == nullptr)
        klass = FindClassInLoadedAssemblies("QueltEditorInternal", className);
    return klass != nullptr ? FindScriptingMethod(klass, methodName, -1) : nullptr;
}

ScriptingMethodPtr FindStaticMethodOfNamespaceClass(const char* className, const char* nameSpace, const char* methodName)
{
    ScriptingClassPtr klass = FindClassInLoadedAssemblies(nameSpace, className);
    return klass != nullptr ? FindScriptingMethod(klass, methodName, -1) : nullptr;
}
} // namespace

ScriptingObjectPtr InvokeStaticMethodOfClassWithException(ScriptingClassPtr klass, const char* methodName, void** arguments,
    ScriptingObjectPtr* exception)
{
    *exception = nullptr;
    if (RefuseThreadNotAttached())
        return nullptr;
    ScriptingMethodPtr method = klass != nullptr ? FindScriptingMethod(klass, methodName, -1) : nullptr;
    if (method == nullptr)
    {
        // The class may be null here, and %s must not be given a null pointer, so a fixed text
        // stands in for its name.
        ReportStaticMethodNotFound(kClassMethodNotFound, methodName, klass != nullptr ? GetScriptingClassName(klass) : "(null)");
        return nullptr;
    }
    return InvokeStaticMethodFound(method, arguments, exception);
}

ScriptingObjectPtr InvokeStaticMethodOfClass(ScriptingClassPtr klass, const char* methodName, void** arguments)
{
    ScriptingObjectPtr exception = nullptr;
    // The exception can be dropped because the shared tail has logged it already; the caller sees
    // only a null result.
    return InvokeStaticMethodOfClassWithException(klass, methodName, arguments, &exception);
}

ScriptingObjectPtr InvokeStaticMethodOfQueltEngineClassWithException(const char* className, const char* methodName,
    void** arguments, ScriptingObjectPtr* exception)
{
    *exception = nullptr;
    if (RefuseThreadNotAttached())
        return nullptr;
    ScriptingMethodPtr method = FindStaticMethodOfQueltEngineClass(className, methodName);
    if (method == nullptr)
    {
        ReportStaticMethodNotFound(kClassOrMethodNotFound, methodName, className);
        return nullptr;
    }
    return InvokeStaticMethodFound(method, arguments, exception);
}

ScriptingObjectPtr InvokeStaticMethodOfQueltEngineClass(const char* className, const char* methodName, void** arguments)
{
    ScriptingObjectPtr exception = nullptr;
    return InvokeStaticMethodOfQueltEngineClassWithException(className, methodName, arguments, &exception);
}

// The class name comes before the namespace, the reverse of FindClassInLoadedAssemblies. All three
// names have the same type, so swapped arguments still compile and merely find nothing.
ScriptingObjectPtr InvokeStaticMethodOfNamespaceClassWithException(const char* className, const char* nameSpace,
    const char* methodName, void** arguments, ScriptingObjectPtr* exception)
{
    *exception = nullptr;
    if (RefuseThreadNotAttached())
        return nullptr;
    ScriptingMethodPtr method = FindStaticMethodOfNamespaceClass(className, nameSpace, methodName);
    if (method == nullptr)
    {
        ReportStaticMethodNotFound(kClassNotFound, methodName, className);
        return nullptr;
    }
    return InvokeStaticMethodFound(method, arguments, exception);
}

ScriptingObjectPtr InvokeStaticMethodOfNamespaceClass(const char* className, const char* nameSpace, const char* methodName,
    void** arguments)
{
    // This does not forward to the variant above, because its text for a failed lookup differs.
    if (RefuseThreadNotAttached())
        return nullptr;
    ScriptingMethodPtr method = FindStaticMethodOfNamespaceClass(className, nameSpace, methodName);
    if (method == nullptr)
    {
        ReportStaticMethodNotFound(kClassOrMethodNotFound, methodName, className);
        return nullptr;
    }
    ScriptingObjectPtr exception = nullptr;
    return InvokeStaticMethodFound(method, arguments, &exception);
}

void LogManagedExceptionWithoutContext(ScriptingObjectPtr exception)
{
    LogManagedException(exception, 0, nullptr, true);
}

ScriptingObjectPtr NewScriptingObjectConstructedLogged(ScriptingClassPtr klass)
{
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr object = NewScriptingObjectConstructed(klass, &exception);
    if (exception != nullptr)
        LogManagedExceptionWithoutContext(exception);
    // A throw in the constructor is logged but does not change the result: what the creation call
    // returned is passed on.
    return object;
}

namespace
{
// A core-table static method called with the class's Type object as its one argument.
ScriptingObjectPtr CallAttributeHelper(int row, ScriptingClassPtr klass)
{
    ManagedMethodCall call;
    call.InitForMethod(GetCoreScriptingClasses().Method(row));
    // Callers get null when the helper is absent, when it throws and when it answers null, and
    // treat the three alike.
    if (call.GetMethod() == nullptr)
        return nullptr;
    call.AddEngineObject(GetScriptingTypeObject(klass));
    // It needs no starting value because Invoke sets it to null before the call. It is not read
    // afterwards, since a throw already shows as a null result.
    ScriptingObjectPtr exception;
    return call.Invoke(&exception);
}
} // namespace

ScriptingClassPtr CallGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    // The helper answers with a Type object, so the result is turned back into a class; the
    // argument makes the opposite trip in CallAttributeHelper.
    return GetScriptingClassFromTypeObject(CallAttributeHelper(kCoreRowGetParentTypeDisallowingMultipleInclusion, klass));
}

ScriptingArrayPtr CallGetRequiredComponents(ScriptingClassPtr klass)
{
    return reinterpret_cast<ScriptingArrayPtr>(CallAttributeHelper(kCoreRowGetRequiredComponents, klass));
}

int32_t CallGetDefaultExecutionOrderFor(ScriptingClassPtr klass)
{
    ScriptingObjectPtr order = CallAttributeHelper(kCoreRowGetDefaultExecutionOrderFor, klass);
    // Zero stands both for no answer and for a real order of 0.
    return order != nullptr ? ReadBoxedValue<int32_t>(order) : 0;
}

// Copies the native enum into parallel managed arrays, in which index i describes the same entry
// throughout. `names` needs `count` strings, while `values` and `annotations` may be null.
ScriptingObjectPtr CreateManagedEnumInfo(const NativeEnumDescription& description)
{
    ManagedMethodCall call;
    call.InitForMethod(GetCoreScriptingClasses().Method(kCoreRowCreateEnumInfoFromNativeEnum));
    if (call.GetMethod() == nullptr)
        return nullptr;
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    // The count must not be negative, since the cast would turn -1 into 4294967295 elements.
    const uint32_t count = static_cast<uint32_t>(description.count);
    ScriptingArrayPtr names = NewScriptingArray(api.mono_get_string_class(), sizeof(void*), count);
    // Without native values the helper gets an array of length 0, not null. With three names and
    // no values, the lengths are 3, 0 and 3.
    ScriptingArrayPtr values = NewScriptingArray(api.mono_get_int32_class(), sizeof(int32_t), description.values != nullptr ? count : 0);
    ScriptingArrayPtr annotations = NewScriptingArray(api.mono_get_string_class(), sizeof(void*), count);
    for (uint32_t i = 0; i < count; ++i)
    {
        SetScriptingArrayElementString(names, static_cast<int>(i), ScriptingStringFromUTF8(description.names[i]));
        // Integers are written straight into the element's memory. Strings are references, which
        // go through the setter because the collector may have to learn of the store.
        if (description.values != nullptr)
            *static_cast<int32_t*>(GetScriptingArrayElementPtr(values, static_cast<int>(i), sizeof(int32_t))) = description.values[i];
        // An entry without an annotation keeps the null that a new managed array starts with, so
        // the indexes still line up with the names.
        if (description.annotations != nullptr && description.annotations[i] != nullptr)
            SetScriptingArrayElementString(annotations, static_cast<int>(i), ScriptingStringFromUTF8(description.annotations[i]));
    }
    // The order of these four additions is the order of the helper's parameters, so it has to
    // change together with the managed method.
    call.AddObject(reinterpret_cast<ScriptingObjectPtr>(names));
    call.AddObject(reinterpret_cast<ScriptingObjectPtr>(values));
    call.AddObject(reinterpret_cast<ScriptingObjectPtr>(annotations));
    call.AddBoolean(description.isFlags);
    ScriptingObjectPtr exception;
    return call.Invoke(&exception);
}

void InitializeQueltSynchronizationContext()
{
    ManagedMethodCall call;
    call.InitForMethod(GetCoreScriptingClasses().Method(kCoreRowInitializeSynchronizationContext));
    if (call.GetMethod() == nullptr)
        return;
    // The caller is not told about a throw or an absent helper; in both cases this simply returns.
    ScriptingObjectPtr exception;
    call.Invoke(&exception);
}

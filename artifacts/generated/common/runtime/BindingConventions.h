#pragma once
// What every binding does with the managed values it receives: the native object behind a wrapper
// (its pointer at byte 16), raising for a missing one in the form of the binding's style (table:
// an empty NullReferenceException; generated: ArgumentNullException for "_quelt_self"; classes
// that own a plain native value: NullReferenceException "GetRef"), counts beside arrays, arrays
// in and out, lists, and refusals. Raising never returns and runs no destructor of the raising
// frames: a binding checks its arguments first (before the receiver), before it changes anything,
// and holds nothing that needs releasing at that point. A binding that must convert strings or
// arrays before it can refuse does that work in an inner function that answers a BindingRefusal,
// and raises it from the outer frame once the inner one's temporaries are gone.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Object;

/// The parameter a generated binding's missing receiver is reported as.
inline constexpr const char* kGeneratedSelfParameter = "_quelt_self";
/// The capacity of a refusal's message, the same as the raisers' (longer text is cut).
inline constexpr int kBindingRefusalMessageCapacity = 5120;

/// The native object of a wrapper; NullReferenceException (no message) when the wrapper is null or
/// has no native object.
template<class Native>
Native& NativeOrRaise(ScriptingObjectPtr wrapper)
{
    void* native = GetWrapperNativePointer(wrapper);
    if (native == nullptr)
        RaiseNullReferenceException();
    return *static_cast<Native*>(static_cast<Object*>(native));
}

/// The native object of a wrapper, or null without raising (the bindings that tolerate null).
template<class Native>
Native* NativeOrNull(ScriptingObjectPtr wrapper)
{
    return static_cast<Native*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
}

/// The native value behind a curve or gradient wrapper; NullReferenceException "GetRef" when the
/// wrapper or its pointer is null.
template<class Native>
Native& NativeRefOrRaise(ScriptingObjectPtr wrapper)
{
    void* native = GetWrapperNativePointer(wrapper);
    if (native == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *static_cast<Native*>(native);
}


/// The native object of a generated-style receiver; ArgumentNullException for "_quelt_self" when
/// the receiver is null or has no native object.
template<class Native>
Native& NativeSelfOrRaise(ScriptingObjectPtr self)
{
    void* native = GetWrapperNativePointer(self);
    if (native == nullptr)
        RaiseScriptingExceptionObject(CreateArgumentNullException(kGeneratedSelfParameter));
    if constexpr (std::is_base_of_v<Object, Native>)
        return *static_cast<Native*>(static_cast<Object*>(native));
    else
        return *static_cast<Native*>(native);
}

/// ArgumentNullException for `parameter` when `value` is null; returns otherwise.
void RaiseArgumentNullIfNull(const void* value, const char* parameter);

/// A count passed beside an array, clamped to [0, the array's length] (0 for a null array), so that
/// a script's count never reaches past the elements it handed over.
int32_t ClampCountToArray(ScriptingArrayPtr array, int32_t count);

/// The most instances one instanced draw takes; a longer matrix array draws its first 1023.
inline constexpr int32_t kMaxDrawMeshInstanceCount = 1023;

/// Whether elements [first, first + count) of `elementSize` bytes lie inside the array, measured
/// against the array's own length and element size, all in 64 bits: first and count not negative,
/// elementSize positive, nothing overflowing. A null array holds only a count of 0.
bool ManagedArrayRangeFits(ScriptingArrayPtr array, int64_t first, int64_t count, int64_t elementSize);

/// An instance count beside a matrix array: clamped to the array (ClampCountToArray), then to
/// kMaxDrawMeshInstanceCount.
int32_t ClampInstanceCount(ScriptingArrayPtr matrices, int32_t count);

/// The elements of a value-struct array, read in place; `count` receives the length (0 and null for
/// a null or empty array).
template<class T>
T* ScriptingArrayElements(ScriptingArrayPtr array, int32_t& count)
{
    count = GetScriptingArrayLength(array);
    if (count <= 0)
    {
        count = 0;
        return nullptr;
    }
    return static_cast<T*>(GetScriptingArrayElementPtr(array, 0, sizeof(T)));
}

/// The first GetScriptingListSize elements of a value List<T>, read in place from its backing
/// array; `count` receives that size (0 and null for an empty list or an object that is no list).
/// ArgumentNullException for `parameter` when the list is null.
template<class T>
T* ScriptingListElementsOrRaise(ScriptingObjectPtr list, const char* parameter, int32_t& count)
{
    RaiseArgumentNullIfNull(list, parameter);
    count = GetScriptingListSize(list);
    if (count <= 0)
    {
        count = 0;
        return nullptr;
    }
    return static_cast<T*>(GetScriptingArrayElementPtr(ExtractArrayFromList(list), 0, sizeof(T)));
}

/// A new managed array of exactly `count` elements of `elementClass` (a negative count gives an
/// empty one), filled from `values`.
template<class T>
ScriptingArrayPtr NewScriptingArrayFrom(ScriptingClassPtr elementClass, const T* values, int32_t count)
{
    static_assert(std::is_trivially_copyable_v<T>, "array elements are copied as bytes");
    const uint32_t length = count > 0 ? static_cast<uint32_t>(count) : 0u;
    ScriptingArrayPtr array = NewScriptingArray(elementClass, sizeof(T), length);
    if (length != 0)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(T)), values, length * sizeof(T));
    return array;
}

/// The native temporaries of bindings (engine strings of long names, arrays of native pointers)
/// alive right now: a temporary that a binding holds counts itself here (BindingTemporaryMark), so
/// that tests and the fuzzer see one still alive when a binding raises. Main thread.
int32_t& LiveBindingTemporaries();

/// Counts one binding temporary while it lives: a member of a temporary's holder.
struct BindingTemporaryMark
{
    BindingTemporaryMark() { ++LiveBindingTemporaries(); }
    ~BindingTemporaryMark() { --LiveBindingTemporaries(); }
    BindingTemporaryMark(const BindingTemporaryMark&) : BindingTemporaryMark() {}
    BindingTemporaryMark& operator=(const BindingTemporaryMark&) { return *this; }
};

/// The managed exception an inner function of a binding asks its outer frame to raise.
enum class BindingRefusalKind : uint8_t
{
    kNone,
    kArgument,
    kArgumentNull,
    kIndexOutOfRange,
    kInvalidOperation,
    kNullReference,
    kQueltException,
};

struct BindingRefusal
{
    BindingRefusalKind kind = BindingRefusalKind::kNone;
    /// The exception's message (not for kArgumentNull).
    char message[kBindingRefusalMessageCapacity] = {};
    /// The parameter of kArgumentNull.
    const char* parameter = nullptr;

    explicit operator bool() const { return kind != BindingRefusalKind::kNone; }
};

/// A refusal of `kind` with the printf-style message (cut to the capacity).
BindingRefusal MakeBindingRefusal(BindingRefusalKind kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// A refusal reporting `parameter` as null.
BindingRefusal MakeArgumentNullRefusal(const char* parameter);
/// Raises the refusal as its managed exception; a refusal of kind kNone is a caller's fault and
/// raises InvalidOperationException.
[[noreturn]] void RaiseBindingRefusal(const BindingRefusal& refusal);

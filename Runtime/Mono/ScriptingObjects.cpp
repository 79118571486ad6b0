/*
 * Wraps the runtime calls that create, read and write managed strings, arrays and objects. Strings
 * are converted by reading the object's memory directly where that is cheap and by the runtime
 * otherwise. References stored into arrays and fields go through the collector's write barrier,
 * and new arrays and objects are made in the calling thread's current domain, so that thread must
 * be attached. Most functions pass their object on untested; the ones that accept null check for
 * it themselves.
 */
#include "Runtime/Mono/ScriptingObjects.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedThreadStateScope.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

namespace
{
// Byte offsets from the start of the string object: a 32-bit length at 16, then the UTF-16 units
// directly behind it at 20. They must match the runtime's own object layout.
constexpr size_t kStringLengthOffset = 16;
constexpr size_t kStringCharsOffset = 20;
constexpr int kShortStringUnits = 256;
constexpr int kTypeKindBoolean = 2;
constexpr int kTypeKindInt32 = 8;
constexpr int32_t kNotAttachedLine = 403;


// The offset counts from the object's start, header included. Copying the bytes avoids any
// assumption about alignment or aliasing.
template <typename T>
T ReadScriptingObjectField(const void* object, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

// Goes from object to class to type to the runtime's element-type number. The object must not be
// null, so callers test that first.
int ScriptingObjectTypeKind(ScriptingObjectPtr object)
{
    return GetManagedRuntimeApi().mono_type_get_type(GetManagedRuntimeApi().mono_class_get_type(GetManagedRuntimeApi().mono_object_get_class(object)));
}
} // namespace

core::string ScriptingStringToUTF8(ScriptingStringPtr string)
{
    core::string result;
    ScriptingStringToUTF8(string, result);
    return result;
}

void ScriptingStringToUTF8(ScriptingStringPtr string, core::string& out)
{
    out.clear();
    if (string == nullptr)
        return;
    const int length = GetScriptingStringLength(string);
    // Short strings are scanned for plain ASCII, where each unit is exactly one UTF-8 byte and can
    // be narrowed without a runtime allocation. A unit such as 233 stops the scan and sends the
    // whole string to the runtime. An empty string passes the scan and gives an empty result.
    if (length <= kShortStringUnits)
    {
        const uint16_t* units = GetScriptingStringChars(string);
        bool ascii = true;
        for (int i = 0; i < length && ascii; ++i)
            ascii = units[i] < 128;
        if (ascii)
        {
            out.resize(static_cast<size_t>(length));
            char* bytes = out.data();
            for (int i = 0; i < length; ++i)
                bytes[i] = static_cast<char>(units[i]);
            return;
        }
    }
    // The runtime returns a buffer it allocated, which has to be freed with the runtime's own
    // function after the text is copied out.
    char* text = GetManagedRuntimeApi().mono_string_to_utf8(string);
    if (text != nullptr)
        out.assign(text, std::strlen(text));
    GetManagedRuntimeApi().mono_quelt_g_free(text);
}

// The text must be non-null and zero-terminated. When the runtime gives no string for it, the
// caller gets an empty string in its place.
ScriptingStringPtr ScriptingStringFromUTF8(const char* text)
{
    if (text[0] == '\0')
        return GetManagedRuntimeApi().mono_quelt_string_empty_wrapper();
    ScriptingStringPtr string = GetManagedRuntimeApi().mono_string_new_wrapper(text);
    return string != nullptr ? string : GetManagedRuntimeApi().mono_string_new_wrapper("");
}

ScriptingStringPtr ScriptingStringFromUTF8Length(const char* text, uint32_t length)
{
    if (text[0] == '\0')
        return GetManagedRuntimeApi().mono_quelt_string_empty_wrapper();
    // Takes the length in bytes, so the text needs no terminator at its end, though its first byte
    // is read beforehand in any case.
    ScriptingStringPtr string = GetManagedRuntimeApi().mono_string_new_len(GetManagedRuntimeApi().mono_domain_get(), text, length);
    return string != nullptr ? string : GetManagedRuntimeApi().mono_string_new_wrapper("");
}

ScriptingStringPtr ScriptingStringFromUTF16(const uint16_t* text)
{
    if (text[0] == 0)
        return GetManagedRuntimeApi().mono_quelt_string_empty_wrapper();
    ScriptingStringPtr string = nullptr;
    {
        // The runtime allocates the string without switching to managed state itself.
        ManagedThreadStateScope managedState;
        // The text is read up to its first zero unit. The cast only satisfies the runtime's
        // non-const parameter.
        string = GetManagedRuntimeApi().mono_string_from_utf16(const_cast<uint16_t*>(text));
    }
    return string != nullptr ? string : GetManagedRuntimeApi().mono_string_new_wrapper("");
}

ScriptingStringPtr EngineStringToScriptingString(const core::string& text)
{
    return ScriptingStringFromUTF8(text.c_str());
}

ScriptingStringPtr FormatScriptingString(const char* format, ...)
{
    char buffer[5120];
    va_list arguments;
    va_start(arguments, format);
    // Output is cut at 5119 bytes plus the terminator, so longer messages lose their end but never
    // overrun the buffer.
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return GetManagedRuntimeApi().mono_string_new_wrapper(buffer);
}

ScriptingStringPtr NewEmptyScriptingString(ScriptingStringPtr* string)
{
    *string = GetManagedRuntimeApi().mono_string_new_wrapper("");
    return *string;
}

core::string ScriptingObjectToUTF8IfString(ScriptingObjectPtr object)
{
    constexpr int kTypeKindString = 14;
    // An object of another type gives an empty string instead of its ToString text, so the result
    // alone does not tell it from an empty managed string.
    if (object == nullptr || ScriptingObjectTypeKind(object) != kTypeKindString)
        return core::string();
    char* text = GetManagedRuntimeApi().mono_string_to_utf8(reinterpret_cast<ScriptingStringPtr>(object));
    core::string result(text != nullptr ? text : "");
    GetManagedRuntimeApi().mono_quelt_g_free(text);
    return result;
}

int GetScriptingStringLength(ScriptingStringPtr string)
{
    return string != nullptr ? ReadScriptingObjectField<int32_t>(string, kStringLengthOffset) : 0;
}

// Points into the managed object itself, so it is usable only while the string is alive, and its
// extent comes from GetScriptingStringLength. The offset is added untested, so the string must not
// be null.
const uint16_t* GetScriptingStringChars(ScriptingStringPtr string)
{
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(string) + kStringCharsOffset);
}

ScriptingArrayPtr NewScriptingArray(ScriptingClassPtr elementClass, int elementSize, uint32_t length)
{
    (void)elementSize;
    return GetManagedRuntimeApi().mono_array_new(GetManagedRuntimeApi().mono_domain_get(), elementClass, length);
}

ScriptingArrayPtr NewScriptingArray2D(ScriptingClassPtr elementClass, int elementSize, uint32_t length0, uint32_t length1)
{
    (void)elementSize;
    return GetManagedRuntimeApi().mono_quelt_array_new_2d(GetManagedRuntimeApi().mono_domain_get(), elementClass, length0, length1);
}

ScriptingArrayPtr NewScriptingArray3D(
    ScriptingClassPtr elementClass, int elementSize, uint32_t length0, uint32_t length1, uint32_t length2)
{
    (void)elementSize;
    return GetManagedRuntimeApi().mono_quelt_array_new_3d(GetManagedRuntimeApi().mono_domain_get(), elementClass, length0, length1, length2);
}

ScriptingObjectPtr GetScriptingArrayElementObject(ScriptingArrayPtr array, int index)
{
    ScriptingObjectPtr element;
    std::memcpy(&element, GetScriptingArrayElementPtr(array, index, sizeof(ScriptingObjectPtr)), sizeof(element));
    return element;
}

ScriptingStringPtr GetScriptingArrayElementString(ScriptingArrayPtr array, int index)
{
    return reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayElementObject(array, index));
}

void SetScriptingArrayElementString(ScriptingArrayPtr array, int index, ScriptingStringPtr string)
{
    SetScriptingArrayElementObject(array, index, reinterpret_cast<ScriptingObjectPtr>(string));
}

void* SetScriptingArrayElementObject(ScriptingArrayPtr array, int index, ScriptingObjectPtr object)
{
    void* slot = GetScriptingArrayElementPtr(array, index, sizeof(ScriptingObjectPtr));
    // A reference written into managed memory must go through the barrier; otherwise a
    // generational collector could miss a young object that only an older one refers to.
    GetManagedRuntimeApi().mono_gc_wbarrier_generic_store(slot, object);
    return slot;
}

// For a slot whose address the caller already has, such as one returned by
// SetScriptingArrayElementObject; it carries the same barrier.
void SetScriptingReferenceAt(void* slot, ScriptingObjectPtr object)
{
    GetManagedRuntimeApi().mono_gc_wbarrier_generic_store(slot, object);
}

// Takes the class of the array, whereas GetScriptingArrayElementSize takes the class of its
// elements; the two are not interchangeable.
int GetScriptingArrayElementSizeOfArray(ScriptingClassPtr arrayClass)
{
    return GetManagedRuntimeApi().mono_array_element_size(arrayClass);
}

ScriptingClassPtr GetScriptingArrayElementClass(ScriptingArrayPtr array)
{
    if (array == nullptr)
        return nullptr;
    return GetManagedRuntimeApi().mono_class_get_element_class(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(array)));
}

int GetScriptingArrayRank(ScriptingArrayPtr array)
{
    if (array == nullptr)
        return 0;
    return GetManagedRuntimeApi().mono_class_get_rank(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(array)));
}

int64_t GetScriptingArrayDimensionLength(ScriptingArrayPtr array, int dimension)
{
    const int rank = GetScriptingArrayRank(array);
    // A null array has rank 0, so each dimension is refused here, before the array is read.
    if (dimension < 0 || dimension >= rank)
        return -1;
    // A one-dimensional array keeps no bounds; the others keep one record a dimension (a 32-bit
    // length and a 32-bit lower bound) behind the pointer after the header.
    const char* bounds = nullptr;
    std::memcpy(&bounds, reinterpret_cast<const char*>(array) + kScriptingArrayBoundsOffset, sizeof(bounds));
    if (bounds == nullptr)
        return dimension == 0 ? GetScriptingArrayLength(array) : -1;
    uint32_t length = 0;
    // For a 3 by 5 array, dimension 1 skips one record and reads 5, while dimension 2 was already
    // refused with -1. The length is widened from unsigned, so a real one cannot be mistaken for
    // -1.
    std::memcpy(&length, bounds + size_t(dimension) * kScriptingArrayBoundsRecordSize, sizeof(length));
    return int64_t(length);
}

int GetScriptingArrayElementSize(ScriptingClassPtr elementClass)
{
    return GetManagedRuntimeApi().mono_class_array_element_size(elementClass);
}

ScriptingClassPtr GetManagedObjectClass(ScriptingObjectPtr object)
{
    return GetManagedRuntimeApi().mono_object_get_class(object);
}

// Only allocates: the fields are zero and no constructor has run. Use
// NewScriptingObjectConstructed, or InvokeDefaultConstructor afterwards, when the class relies on
// its constructor.
ScriptingObjectPtr NewScriptingObject(ScriptingClassPtr klass)
{
    return GetManagedRuntimeApi().mono_object_new(GetManagedRuntimeApi().mono_domain_get(), klass);
}

void InvokeDefaultConstructor(ScriptingObjectPtr object, ScriptingObjectPtr* exception)
{
    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    GetScriptingClassMethods(GetManagedRuntimeApi().mono_object_get_class(object), methods);
    ScriptingMethodPtr constructor = nullptr;
    for (ScriptingMethodPtr method : methods)
    {
        // Instance constructors are named .ctor and static ones .cctor, so the comparison excludes
        // the latter. Visibility is not looked at, so a private parameterless constructor is run
        // as well.
        if (std::strcmp(GetManagedRuntimeApi().mono_method_get_name(method), ".ctor") == 0 && GetScriptingMethodParameterCount(method) == 0)
        {
            constructor = method;
            break;
        }
    }
    // Having no parameterless constructor is not an error: the object keeps its zeroed fields and
    // the exception is reported as null.
    if (constructor == nullptr)
    {
        *exception = nullptr;
        return;
    }
    // Tested before the invoke because managed code can run only on an attached thread; otherwise
    // the constructor is skipped and the log entry tells why.
    if (!IsCurrentThreadAttachedToScripting())
    {
        ReportLogEntry("Thread is not attached to scripting runtime", 0, "", kNotAttachedLine, 0x40001);
        return;
    }
    // A throw does not unwind into this code; the runtime stores the exception object through the
    // pointer.
    GetManagedRuntimeApi().mono_runtime_invoke(constructor, object, nullptr, exception);
}

ScriptingObjectPtr NewScriptingObjectConstructed(ScriptingClassPtr klass, ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr object = NewScriptingObject(klass);
    if (object != nullptr)
        InvokeDefaultConstructor(object, exception);
    // The object is returned even when its constructor threw, so callers have to look at the
    // exception and not only at the result.
    return object;
}

void SetScriptingObjectReferenceField(ScriptingObjectPtr object, ScriptingFieldPtr field, ScriptingObjectPtr value)
{
    // The runtime's field offset already includes the object header, so it is added to the
    // object's start. This fits instance fields only.
    GetManagedRuntimeApi().mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) + GetManagedRuntimeApi().mono_field_get_offset(field), value);
}

// Writes right behind the object header, so the wrapper's class must have a pointer-sized native
// field as its first one.
void ConnectWrapperToNative(ScriptingObjectPtr wrapper, void* nativeObject)
{
    // A native address, not a managed reference: the collector never follows it, so no barrier.
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &nativeObject, sizeof(nativeObject));
}

// The value is copied into the new object, so the source may go away after the call.
ScriptingObjectPtr BoxScriptingValue(ScriptingClassPtr klass, void* value)
{
    return GetManagedRuntimeApi().mono_value_box(GetManagedRuntimeApi().mono_domain_get(), klass, value);
}

int GetScriptingObjectSize(ScriptingObjectPtr object)
{
    return static_cast<int>(GetManagedRuntimeApi().mono_object_get_size(object));
}

// Runs the parameterless constructor through the runtime, with no exception slot such as
// InvokeDefaultConstructor offers.
void InitScriptingObject(ScriptingObjectPtr object)
{
    GetManagedRuntimeApi().mono_runtime_object_init(object);
}

// Gives the address of the value inside the box, not a copy, so it is valid only while the object
// lives; the object must be a boxed value type.
void* UnboxScriptingObject(ScriptingObjectPtr object)
{
    return GetManagedRuntimeApi().mono_object_unbox(object);
}

bool UnboxScriptingBoolean(ScriptingObjectPtr object)
{
    // The type is checked before the raw read. False covers null and other types too, so it does
    // not prove that a boolean was stored.
    if (object == nullptr || ScriptingObjectTypeKind(object) != kTypeKindBoolean)
        return false;
    return ReadScriptingObjectField<uint8_t>(object, kScriptingObjectHeaderSize) != 0;
}

int32_t UnboxScriptingInt32(ScriptingObjectPtr object)
{
    // A boxed 64-bit integer or a null gives -1, the same as a stored -1, so callers that must
    // tell them apart need their own type check.
    if (object == nullptr || ScriptingObjectTypeKind(object) != kTypeKindInt32)
        return -1;
    return ReadScriptingObjectField<int32_t>(object, kScriptingObjectHeaderSize);
}

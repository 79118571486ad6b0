#pragma once
// Strings, arrays and objects of the managed heap. Lengths, characters and element addresses are
// read from the runtime's object layout directly (string: length at 16, UTF-16 units at 20; array:
// length at 24, elements from 32), because internal calls use them on every call. References
// stored into managed objects go through the runtime's write barrier: the generational collector
// must see every reference an old object gains. Any thread attached to the runtime.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// The text as UTF-8; null gives the empty string. Short ASCII text (up to 256 units) is copied
/// without asking the runtime.
core::string ScriptingStringToUTF8(ScriptingStringPtr string);
/// The same into `out` (keeping its label); short ASCII text then allocates only under that label.
void ScriptingStringToUTF8(ScriptingStringPtr string, core::string& out);
/// A managed string of NUL-terminated UTF-8 text; the empty text gives the shared empty string.
ScriptingStringPtr ScriptingStringFromUTF8(const char* text);
/// The first `length` bytes; a text starting with a NUL byte gives the shared empty string.
ScriptingStringPtr ScriptingStringFromUTF8Length(const char* text, uint32_t length);
ScriptingStringPtr ScriptingStringFromUTF16(const uint16_t* text);
ScriptingStringPtr EngineStringToScriptingString(const core::string& text);
int GetScriptingStringLength(ScriptingStringPtr string);
const uint16_t* GetScriptingStringChars(ScriptingStringPtr string);
/// printf-style, cut to 5119 bytes.
ScriptingStringPtr FormatScriptingString(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// A new empty string (not the shared one), also stored through `string`.
ScriptingStringPtr NewEmptyScriptingString(ScriptingStringPtr* string);
/// The text of a managed string; empty for null or an object of another class.
core::string ScriptingObjectToUTF8IfString(ScriptingObjectPtr object);

ScriptingArrayPtr NewScriptingArray(ScriptingClassPtr elementClass, int elementSize, uint32_t length);
ScriptingArrayPtr NewScriptingArray2D(ScriptingClassPtr elementClass, int elementSize, uint32_t length0, uint32_t length1);
ScriptingArrayPtr NewScriptingArray3D(ScriptingClassPtr elementClass, int elementSize, uint32_t length0, uint32_t length1, uint32_t length2);
/// Where the runtime keeps an array's length and its first element (64-bit layout). The two
/// accessors below are inline: the script field reads ask them for every array of every object.
inline constexpr size_t kScriptingArrayLengthOffset = 24;
inline constexpr size_t kScriptingArrayElementsOffset = 32;
inline constexpr size_t kScriptingArrayBoundsOffset = 16;
inline constexpr size_t kScriptingArrayBoundsRecordSize = 8;
/// 0 for null.
inline int GetScriptingArrayLength(ScriptingArrayPtr array)
{
    if (array == nullptr)
        return 0;
    int32_t length;
    std::memcpy(&length, reinterpret_cast<const char*>(array) + kScriptingArrayLengthOffset, sizeof(length));
    return length;
}
/// The address of element `index` of elements `elementSize` bytes wide; no bounds check.
inline void* GetScriptingArrayElementPtr(ScriptingArrayPtr array, int index, int elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayElementsOffset + static_cast<ptrdiff_t>(index) * elementSize;
}
ScriptingObjectPtr GetScriptingArrayElementObject(ScriptingArrayPtr array, int index);
ScriptingStringPtr GetScriptingArrayElementString(ScriptingArrayPtr array, int index);
/// Stores a reference into element `index` through the write barrier; returns the element's address.
void* SetScriptingArrayElementObject(ScriptingArrayPtr array, int index, ScriptingObjectPtr object);
void SetScriptingArrayElementString(ScriptingArrayPtr array, int index, ScriptingStringPtr string);
/// Stores a reference into a reference slot anywhere (a field of a value-struct array element, an
/// out parameter) through the write barrier.
void SetScriptingReferenceAt(void* slot, ScriptingObjectPtr object);
/// The element size of an array class / of a class stored in an array.
int GetScriptingArrayElementSizeOfArray(ScriptingClassPtr arrayClass);
int GetScriptingArrayElementSize(ScriptingClassPtr elementClass);
/// The element class of an array object (an array of a derived class answers that class).
ScriptingClassPtr GetScriptingArrayElementClass(ScriptingArrayPtr array);
/// The number of dimensions of an array (1 for a one-dimensional one); 0 for null.
int GetScriptingArrayRank(ScriptingArrayPtr array);
/// The length of dimension `dimension` of an array ([h, w] has length h in dimension 0); −1 for
/// null or a dimension past the array's rank.
int64_t GetScriptingArrayDimensionLength(ScriptingArrayPtr array, int dimension);

ScriptingClassPtr GetManagedObjectClass(ScriptingObjectPtr object);
/// A new object without running a constructor.
ScriptingObjectPtr NewScriptingObject(ScriptingClassPtr klass);
/// Runs the class's own parameterless ".ctor" when it has one; refuses (with a log error) on a
/// thread not attached to the runtime. A thrown exception lands in `exception`.
void InvokeDefaultConstructor(ScriptingObjectPtr object, ScriptingObjectPtr* exception);
/// A new object with its parameterless constructor run; the object even when that threw.
ScriptingObjectPtr NewScriptingObjectConstructed(ScriptingClassPtr klass, ScriptingObjectPtr* exception);
/// Stores a reference into a field of a managed object through the write barrier.
void SetScriptingObjectReferenceField(ScriptingObjectPtr object, ScriptingFieldPtr field, ScriptingObjectPtr value);
/// Writes the native object's address into the wrapper's first field.
void ConnectWrapperToNative(ScriptingObjectPtr wrapper, void* nativeObject);
/// Where a managed object's first field lies, after the runtime's header.
inline constexpr size_t kScriptingObjectHeaderSize = 16;
/// The native object's address in the wrapper's first field (null for a null wrapper). Inline:
/// every instance call of the engine's script API reads it first.
inline void* GetWrapperNativePointer(ScriptingObjectPtr wrapper)
{
    void* native = nullptr;
    if (wrapper != nullptr)
        std::memcpy(&native, reinterpret_cast<const char*>(wrapper) + kScriptingObjectHeaderSize, sizeof(native));
    return native;
}
int GetScriptingObjectSize(ScriptingObjectPtr object);
/// Runs the runtime's own initialisation of a new object (its parameterless constructor).
void InitScriptingObject(ScriptingObjectPtr object);
ScriptingObjectPtr BoxScriptingValue(ScriptingClassPtr klass, void* value);
void* UnboxScriptingObject(ScriptingObjectPtr object);
/// False for null or a non-boolean; -1 for null or a non-int32.
bool UnboxScriptingBoolean(ScriptingObjectPtr object);
int32_t UnboxScriptingInt32(ScriptingObjectPtr object);

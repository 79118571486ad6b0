// The command functions of the two JSON kinds: every builtin row (single fields, arrays and lists,
// fixed-size buffers; the GUI style's row once the immediate-mode GUI supplies its class), the
// serialization callbacks, nested serializable classes and engine-object references. A field's value is copied out of the managed memory into its engine type (whose
// layout the managed value shares), moved by its JSON form (JsonBuiltinForms.h) and copied back;
// arrays go through a temporary engine array and one copy into the managed array.
//
// References hold instance IDs; reading resolves only objects alive in this run, under the object
// registry lock, and only of the field's class: text from anywhere never makes the player load a
// stored object.
//
// The functions are supplied to the tables from a static initializer (BuiltinTypeTransferTable.h).
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Json/BuiltinTypes/JsonBuiltinForms.h"
#include "Runtime/Json/ScriptFields/JsonGUIStyleServices.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ManagedCollectionField.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// The managed values share these engine layouts byte for byte.
static_assert(sizeof(Vector3f) == 12 && sizeof(BoundsInt::Int3) == 12 && sizeof(JsonInt2) == 8);
// The memcpy calls below step through managed arrays in units of sizeof(T), so an engine struct
// that grew would shift each later element. Three AABB values, for example, take 72 bytes at 24
// each.
static_assert(sizeof(AABB) == 24 && sizeof(BoundsInt) == 24 && sizeof(Matrix4x4f) == 64);
static_assert(sizeof(ColorRGBA32) == 4 && sizeof(BitField) == 4 && sizeof(JsonPropertyName) == 4);
static_assert(sizeof(Rectf) == 16 && sizeof(RectInt) == 16 && sizeof(Quaternionf) == 16 && sizeof(ColorRGBAf) == 16);

// The temporary arrays of values with storage of their own (texts, curves, gradients, styles).
template<class T>
using TempVector = std::vector<T, stl_allocator<T, kMemTempAlloc>>;

// The type name nested script objects are read under.
constexpr const char* kNestedScriptTypeName = "Generic Mono";

// Functions registered under kTransferKindJsonWrite call this one and those under
// kTransferKindJsonRead call Reader. The pairing made in the registration at the end is what keeps
// the type asked for here equal to the transfer the context carries.
JsonWriteTransfer& Writer(const ScriptTransferContext& context)
{
    return context.GetTransfer<JsonWriteTransfer>();
}

JsonReadTransfer& Reader(const ScriptTransferContext& context)
{
    return context.GetTransfer<JsonReadTransfer>();
}

// The holder gets an array of exactly `count` elements of the class unless its own already is one.
void SizeHolder(ScriptCollectionHolder& holder, ScriptingClassPtr elementClass, int32_t elementSize, int32_t count)
{
    // Keeping the array needs both the count and the exact element class to match. A kept array
    // also keeps the objects in it, which ReadEngineValueCollection then updates in place. An
    // array of 3 read with 4 values is replaced, and none of its old elements are carried over
    // here.
    if (holder.count == count && holder.array != nullptr && GetScriptingArrayElementClass(holder.array) == elementClass)
        return;
    holder.array = NewScriptingArray(elementClass, elementSize, uint32_t(count));
    // A count of -1 marks a holder whose array could not be made. HeldCount turns it into 0, and
    // the read functions test holder.array before they touch an element.
    holder.count = holder.array != nullptr ? count : -1;
}

// Folds a null array and a negative count into 0, so the write functions can reserve, resize and
// loop on the result without checks of their own. A null collection therefore reaches the transfer
// as zero elements.
int32_t HeldCount(const ScriptCollectionHolder& holder)
{
    return holder.array != nullptr && holder.count > 0 ? holder.count : 0;
}

// --- Values: primitives and the engine's value structs --------------------------------------------

template<class T>
void WriteValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    // When the field has no address, this value-initialized T is what gets written; the transfer
    // is called either way.
    T value{};
    if (const void* field = GetScriptFieldAddress(context.target, command.fieldOffset))
        std::memcpy(&value, field, sizeof(T));
    JsonTransferValue(Writer(context), value, command.fieldName, command.metaFlags);
}

template<class T>
void ReadValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    // The copy back at the end has no test for an absent member, so the temporary starts from the
    // field's current bytes. Whatever the transfer does not assign then returns to the field
    // unchanged instead of as zeros.
    void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    T value{};
    if (field != nullptr)
        std::memcpy(&value, field, sizeof(T));
    JsonTransferValue(Reader(context), value, command.fieldName, command.metaFlags);
    if (field != nullptr)
        std::memcpy(field, &value, sizeof(T));
}

// Shared by collections and fixed-size buffers. `elements` may be null only together with a count
// of 0, and the managed memory is not touched again once the copy is made.
template<class T>
void WriteValues(const SerializationCommand& command, ScriptTransferContext& context, const void* elements, int32_t count)
{
    dynamic_array<T> values(kMemTempAlloc);
    // The elements hold undefined contents until the memcpy fills them; both use the same count,
    // so none of that reaches the transfer. The copy is skipped for a count of 0 because callers
    // then pass null, which memcpy does not accept even for zero bytes.
    values.resize_uninitialized(size_t(count));
    if (count > 0)
        std::memcpy(values.data(), elements, size_t(count) * sizeof(T));
    JsonTransferArray(Writer(context), values, command.fieldName, command.metaFlags);
}

// The member's elements into a temporary; false when the member is absent.
template<class T>
bool ReadValues(const SerializationCommand& command, ScriptTransferContext& context, dynamic_array<T>& values)
{
    JsonReadTransfer& transfer = Reader(context);
    // The flag belongs to the transfer and outlives a single field. Without the reset, an absent
    // member could pass for a read one because the field before it was found. The other read
    // functions that test DidReadLastField clear it for the same reason.
    transfer.ClearDidRead();
    JsonTransferArray(transfer, values, command.fieldName, command.metaFlags);
    // An empty `values` alone cannot tell an absent member from an empty JSON array. The callers
    // need the difference: the first leaves the managed field as it is, the second gives it length
    // zero.
    return transfer.DidReadLastField();
}

template<class T>
void WriteValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    // The collection functions here dereference context.collection without a test, so it must be
    // set before one of them runs.
    const ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = HeldCount(holder);
    // The address of element 0 is asked for only when there is one; otherwise null goes along with
    // the count of 0, as WriteValues requires.
    WriteValues<T>(command, context, count > 0 ? GetScriptingArrayElementPtr(holder.array, 0, sizeof(T)) : nullptr, count);
}

// A member of another kind than an array leaves an empty array: the temporary was read (and
// emptied by nothing), so the field takes its length.
template<class T>
void ReadValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    dynamic_array<T> values(kMemTempAlloc);
    if (!ReadValues(command, context, values))
        return;
    ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = int32_t(values.size());
    // SizeHolder may put another array in the holder, so the destination address is computed after
    // it. Four floats then copy as 16 bytes in one go, which works because these rows hold plain
    // values and no managed references.
    SizeHolder(holder, command.valueClass, int32_t(sizeof(T)), count);
    if (holder.array != nullptr && count > 0)
        std::memcpy(GetScriptingArrayElementPtr(holder.array, 0, sizeof(T)), values.data(), size_t(count) * sizeof(T));
}

// Derives the number of elements from the byte size of the buffer's class: 16 bytes of int32_t
// give 4, and a remainder too small for a whole element is dropped.
template<class T>
int32_t FixedBufferCapacity(const SerializationCommand& command)
{
    const int bufferBytes = GetScriptingArrayElementSize(command.fieldClass);
    // The sign is tested before the cast, since a negative size would become a huge unsigned one.
    return bufferBytes > 0 ? int32_t(uint32_t(bufferBytes) / sizeof(T)) : 0;
}

template<class T>
void WriteValueFixedBuffer(const SerializationCommand& command, ScriptTransferContext& context)
{
    // A fixed-size buffer lies inside the target itself, so the field's address already is the
    // address of its first element and there is no reference to load.
    const void* buffer = GetScriptFieldAddress(context.target, command.fieldOffset);
    WriteValues<T>(command, context, buffer, buffer != nullptr ? FixedBufferCapacity<T>(command) : 0);
}

// The first elements that fit; the rest of the buffer keeps its values.
template<class T>
void ReadValueFixedBuffer(const SerializationCommand& command, ScriptTransferContext& context)
{
    dynamic_array<T> values(kMemTempAlloc);
    if (!ReadValues(command, context, values))
        return;
    void* buffer = GetScriptFieldAddress(context.target, command.fieldOffset);
    const int32_t capacity = FixedBufferCapacity<T>(command);
    // The smaller of the two lengths keeps the copy inside the buffer. Six JSON numbers for a
    // buffer of 4 copy four; two numbers overwrite elements 0 and 1 only.
    const int32_t count = int32_t(values.size()) < capacity ? int32_t(values.size()) : capacity;
    if (buffer != nullptr && count > 0)
        std::memcpy(buffer, values.data(), size_t(count) * sizeof(T));
}

// --- Strings ---------------------------------------------------------------------------------------

void WriteStringField(const SerializationCommand& command, ScriptTransferContext& context)
{
    const void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    core::string text(kMemTempAlloc);
    // A field without an address is treated like a null string: both go through the conversion as
    // null, and the member is written in either case.
    ScriptingStringToUTF8(field != nullptr ? reinterpret_cast<ScriptingStringPtr>(LoadScriptReference(field)) : nullptr, text);
    JsonTransferValue(Writer(context), text, command.fieldName, command.metaFlags);
}

void ReadStringField(const SerializationCommand& command, ScriptTransferContext& context)
{
    JsonReadTransfer& transfer = Reader(context);
    core::string text(kMemTempAlloc);
    transfer.ClearDidRead();
    JsonTransferValue(transfer, text, command.fieldName, command.metaFlags);
    // The temporary starts empty here, not from the field as in ReadValueField. This test is
    // therefore what keeps the old string when the member is absent; without it the field would be
    // overwritten with an empty text.
    if (!transfer.DidReadLastField())
        return;
    // The field holds a reference to a managed string, so a new string object is made and its
    // reference stored, where the value rows copy bytes. The length is passed along instead of
    // being left to a search for the terminator.
    if (void* field = GetScriptFieldAddress(context.target, command.fieldOffset))
        StoreScriptReference(field, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8Length(text.c_str(), uint32_t(text.size()))));
}

void WriteStringCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    const ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = HeldCount(holder);
    TempVector<core::string> texts;
    // Room for all the texts is made up front, so the vector does not move the strings already
    // converted while it grows.
    texts.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        texts.emplace_back(kMemTempAlloc);
        ScriptingStringToUTF8(GetScriptingArrayElementString(holder.array, i), texts.back());
    }
    JsonTransferArray(Writer(context), texts, command.fieldName, command.metaFlags);
}

void ReadStringCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    JsonReadTransfer& transfer = Reader(context);
    TempVector<core::string> texts;
    transfer.ClearDidRead();
    JsonTransferArray(transfer, texts, command.fieldName, command.metaFlags);
    if (!transfer.DidReadLastField())
        return;
    ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = int32_t(texts.size());
    // The array holds references to strings, hence the element size of one pointer rather than
    // anything that depends on the text.
    SizeHolder(holder, command.valueClass, int32_t(sizeof(void*)), count);
    if (holder.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        const core::string& text = texts[size_t(i)];
        // Each element gets a new string object, even when SizeHolder kept the array and the old
        // element had the same text.
        SetScriptingArrayElementString(holder.array, i, ScriptingStringFromUTF8Length(text.c_str(), uint32_t(text.size())));
    }
}

// --- The engine-backed classes: curve, gradient, offsets, style -----------------------------------

template<class Native>
Native* EngineValueOf(ScriptingObjectPtr object)
{
    // A missing managed object and a wrapper with no native pointer both come out as null, so
    // callers need one test. The cast relies on the registration: Native has to be the type that
    // the row's managed class wraps.
    return object != nullptr ? static_cast<Native*>(GetWrapperNativePointer(object)) : nullptr;
}

// The value behind an engine-backed object, copied out; false when the object holds none. A style
// is the immediate-mode GUI's record, reached through its services.
template<class Native>
bool CopyEngineValue(ScriptingObjectPtr object, Native& out)
{
    // The choice is made at compile time, so for a style the native pointer is never looked at
    // here; the GUI module's function does the copying.
    if constexpr (std::is_same_v<Native, JsonGUIStyle>)
    {
        const JsonGUIStyleServices& styles = GetJsonGUIStyleServices();
        // While no services are installed, copyStyle is null and the chain stops before the call.
        // The result is then false and `out` keeps the default the caller put there.
        return object != nullptr && styles.copyStyle != nullptr && styles.copyStyle(object, out);
    }
    else
    {
        const Native* native = EngineValueOf<Native>(object);
        if (native == nullptr)
            return false;
        out = *native;
        return true;
    }
}

// Assigns into the existing engine value, so the managed object and the value behind it both stay
// in place and other holders of the object see the new contents. An object with nothing behind it
// is passed over, and the caller is not told.
template<class Native>
void ReplaceEngineValue(ScriptingObjectPtr object, const Native& value)
{
    if constexpr (std::is_same_v<Native, JsonGUIStyle>)
    {
        const JsonGUIStyleServices& styles = GetJsonGUIStyleServices();
        if (object != nullptr && styles.replaceStyle != nullptr)
            styles.replaceStyle(object, value);
    }
    else if (Native* native = EngineValueOf<Native>(object))
    {
        *native = value;
    }
}

// A style read from JSON lets its class rebuild what it derives from the record; an exception
// that method throws is logged by the call and the walk goes on.
template<class Native>
void AfterEngineValueRead(ScriptingObjectPtr object)
{
    // For the other engine types the body is empty, so the read functions can call this for each
    // of them without asking which one they have.
    if constexpr (std::is_same_v<Native, JsonGUIStyle>)
    {
        if (object == nullptr)
            return;
        // The lookup starts from the class of the object itself, and a class without such a method
        // is passed over. The two flags match the call below, which has a target object and passes
        // no arguments.
        ScriptingMethodPtr method = FindScriptingMethodWithFlags(GetManagedObjectClass(object), "InternalOnAfterDeserialize",
            kSearchInstanceOnly | kSearchNoParameters);
        if (method == nullptr)
            return;
        ManagedMethodCall call;
        call.InitForTarget(object, method);
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(&exception);
    }
}

// May return null, and the callers are built for that: a write falls back to DefaultEngineValue,
// and a read of a single field leaves the field untouched.
ScriptingObjectPtr NewEngineBackedObject(ScriptingClassPtr klass)
{
    ScriptingObjectPtr exception = nullptr;
    return klass != nullptr ? NewScriptingObjectConstructed(klass, &exception) : nullptr;
}

// The starting value for both directions, used wherever no engine value can be copied out and as
// the base a single field is read over. The curve is the one type that does not start from its
// default constructor.
template<class Native>
Native DefaultEngineValue()
{
    if constexpr (std::is_same_v<Native, AnimationCurveFloat>)
        return JsonReadDefaultAnimationCurve();
    else
        return Native();
}

// A null field is written as what a new object of its class holds, and stays null.
template<class Native>
void WriteEngineValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    const void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    ScriptingObjectPtr object = field != nullptr ? LoadScriptReference(field) : nullptr;
    // The new object lives only in this local variable; nothing stores it in the field.
    if (object == nullptr)
        object = NewEngineBackedObject(command.fieldClass);
    // The result of CopyEngineValue is not needed, because the default is already in place. If the
    // object is null or has nothing behind it, that default is what gets written.
    Native value = DefaultEngineValue<Native>();
    CopyEngineValue(object, value);
    JsonTransferValue(Writer(context), value, command.fieldName, command.metaFlags);
}

// Read over a fresh default; a present member replaces the value behind the field's object (a new
// one for a null field), so an existing object keeps its identity.
template<class Native>
void ReadEngineValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    Native value = DefaultEngineValue<Native>();
    // Leaving here comes before an object is made, so a null field whose member is absent stays
    // null.
    if (!JsonReadFromDefault(Reader(context), value, command.fieldName, command.metaFlags))
        return;
    void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    if (field == nullptr)
        return;
    ScriptingObjectPtr object = LoadScriptReference(field);
    if (object == nullptr)
        object = NewEngineBackedObject(command.fieldClass);
    if (object == nullptr)
        return;
    // The order matters for a new object: it gets its value first, then becomes reachable through
    // the field, and only then runs its after-read method, which works from the finished record.
    // For an existing object the store puts the same reference back.
    ReplaceEngineValue(object, value);
    StoreScriptReference(field, object);
    AfterEngineValueRead<Native>(object);
}

template<class Native>
void WriteEngineValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    const ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = HeldCount(holder);
    TempVector<Native> values;
    values.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        // Unlike a single field, a null element makes no managed object here; it is written
        // straight from the default. Pushing first and copying into back() also keeps JSON
        // positions equal to array positions when an element has no value to copy.
        values.push_back(DefaultEngineValue<Native>());
        CopyEngineValue(GetScriptingArrayElementObject(holder.array, i), values.back());
    }
    JsonTransferArray(Writer(context), values, command.fieldName, command.metaFlags);
}

template<class Native>
void ReadEngineValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    JsonReadTransfer& transfer = Reader(context);
    TempVector<Native> values;
    transfer.ClearDidRead();
    JsonTransferArray(transfer, values, command.fieldName, command.metaFlags);
    if (!transfer.DidReadLastField())
        return;
    ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = int32_t(values.size());
    SizeHolder(holder, command.valueClass, int32_t(sizeof(void*)), count);
    if (holder.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // An array that SizeHolder kept still has its objects, and these are updated in place. A
        // new array starts with nulls: going from 2 curves to 3 makes a new array and three new
        // objects.
        ScriptingObjectPtr element = GetScriptingArrayElementObject(holder.array, i);
        if (element == nullptr)
        {
            // If no object can be made, null is stored, and both ReplaceEngineValue and
            // AfterEngineValueRead pass over it, so the remaining elements are still read.
            element = NewEngineBackedObject(command.valueClass);
            SetScriptingArrayElementObject(holder.array, i, element);
        }
        ReplaceEngineValue(element, values[size_t(i)]);
    }
    // Every element holds its value before the first one rebuilds from it.
    for (int32_t i = 0; i < count; ++i)
        AfterEngineValueRead<Native>(GetScriptingArrayElementObject(holder.array, i));
}

// --- Callbacks and collections ----------------------------------------------------------------------

void WriteCallbackCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // One command can be flagged for either moment, and a write acts only on the before-serialize
    // flag. The transfer option turns the call off without changing the command list.
    if (command.isBeforeSerialize && !Writer(context).HasOption(kTransferNoSerializationCallbacks))
        InvokeScriptCallback(command, context.target);
}

void ReadCallbackCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // The mirror of WriteCallbackCommand: a command flagged only for before-serialize does nothing
    // during a read.
    if (command.isAfterDeserialize && !Reader(context).HasOption(kTransferNoSerializationCallbacks))
        InvokeScriptCallback(command, context.target);
}

void WriteCollectionFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // The mode is the only difference from the read command. The element work is done by functions
    // such as WriteValueCollection, which see the collection through context.collection.
    RunScriptCollectionField(command, context, ScriptCollectionMode::kWrite);
}

void ReadCollectionFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    RunScriptCollectionField(command, context, ScriptCollectionMode::kRead);
}

// --- Nested serializable classes and structs --------------------------------------------------------

// A nested object's commands as the body of one JSON field.
struct NestedScriptFields
{
    // These references point at a local and the arguments of the command function that builds the
    // object, so it must not outlive that one Transfer call.
    const SerializationCommandCursor& nested;
    const ScriptTransferContext& context;
    const SerializationCommand& command;
    // Reading finds (or makes) its target only once the member is found.
    ScriptTransferTarget target;
    // False for a write, which supplies its target up front; true for a read, which starts with an
    // empty one.
    bool resolveTarget = false;

    static const char* GetTypeString() { return kNestedScriptTypeName; }
    // The transfer parameter is unused because the nested commands take theirs from the context.
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
        // Waiting until this point means that an absent member does not cause an object to be made
        // for a null field.
        if (resolveTarget)
            target = GetNestedFieldTarget(command, context.target);
        RunNestedCommands(nested, target, context);
    }
};

// The object a write reads from: the struct where it lies, or the field's object; a null field is
// written as a new object of its class, which the field never gets.
ScriptTransferTarget WrittenNestedTarget(const SerializationCommand& command, const ScriptTransferTarget& target)
{
    // A struct is part of its owner's memory, so there is no null case to cover. A null class
    // field appears in the JSON with the values of a newly made object while the field itself
    // remains null.
    if (command.isValueType)
        return GetNestedFieldTarget(command, target);
    return GetOrCreateFieldObject(command, target, false);
}

void WriteNestedFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // The nested commands are taken before the transfer starts and outside its body, so this step
    // happens whether or not that body runs.
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    NestedScriptFields fields{nested, context, command, WrittenNestedTarget(command, context.target), false};
    Writer(context).Transfer(fields, command.fieldName, command.metaFlags);
}

void ReadNestedFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // Taken here even when the member turns out to be absent, in which case Transfer never runs
    // these commands.
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    NestedScriptFields fields{nested, context, command, ScriptTransferTarget{}, true};
    Reader(context).Transfer(fields, command.fieldName, command.metaFlags);
}

// The elements of a nested collection as one JSON array field.
struct NestedScriptElements
{
    // As in NestedScriptFields, these refer to the calling command function's own data and are
    // valid only during its Transfer call.
    const SerializationCommandCursor& nested;
    const ScriptTransferContext& context;
    const SerializationCommand& command;

    static const char* GetTypeString() { return "vector"; }

    void Transfer(JsonWriteTransfer& transfer)
    {
        // Done before the loop, so a collection with no elements, or with no array at all, still
        // comes out as an empty JSON array.
        transfer.GetCurrentNode()->SetArray();
        const ScriptCollectionHolder& holder = *context.collection;
        const int32_t count = HeldCount(holder);
        const int32_t elementSize = GetScriptArrayElementSize(holder.array, command.valueClass);
        const bool isValueType = IsScriptingClassValueType(command.valueClass);
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptTransferTarget element;
            // The struct branch overwrites the whole target, so this line counts for class
            // elements. They are written under the declared element class even when the object is
            // of a derived one.
            element.targetClass = command.valueClass;
            if (isValueType)
            {
                // A struct element is addressed where it lies in the array, so it is neither null
                // nor copied first.
                element = GetCollectionElementTarget(holder.array, i, command.valueClass, elementSize);
            }
            else
            {
                // A null element is written as a new object, which the array never gets.
                element.base = GetScriptingArrayElementObject(holder.array, i);
                if (element.base == nullptr)
                    element.base = NewConstructedScriptObject(command.valueClass);
            }
            // The wrapper gives each element a Transfer of its own, which runs the same nested
            // commands on a different target.
            NestedScriptElement one{nested, context, element};
            transfer.Transfer(one, "data");
        }
    }

    void Transfer(JsonReadTransfer& transfer)
    {
        JsonValue* const node = transfer.GetCurrentNode();
        ScriptCollectionHolder& holder = *context.collection;
        // The size is asked for with the class alone, since the holder's array may be null or
        // about to be replaced by SizeHolder.
        const int32_t elementSize = GetScriptArrayElementSize(nullptr, command.valueClass);
        // Three cases end in an empty array, but only a value of the wrong kind is reported. A
        // member holding null gives length zero silently; a member holding 5 gives length zero and
        // a report.
        if (node == nullptr || node->IsNull() || !node->IsArray())
        {
            if (node != nullptr && !node->IsNull())
                transfer.ReportUnexpectedNodeType();
            SizeHolder(holder, command.valueClass, elementSize, 0);
            return;
        }
        const int32_t count = int32_t(node->Size());
        SizeHolder(holder, command.valueClass, elementSize, count);
        if (holder.array == nullptr)
            return;
        // The current node and type name are state of the transfer that the nested commands work
        // from. They are changed for each element and put back after the loop; otherwise the
        // fields that follow would be looked up inside the last element.
        const char* const savedTypeName = transfer.GetCurrentTypeName();
        for (int32_t i = 0; i < count; ++i)
        {
            transfer.SetCurrentNode(&(*node)[rapidjson::SizeType(i)]);
            // Set anew in each round, so that an element starts with this name whatever the
            // commands of the one before it left behind.
            transfer.SetCurrentTypeName(kNestedScriptTypeName);
            // Elements are read over what the array already holds. If SizeHolder kept the array, a
            // number missing from a struct element's JSON keeps its old value, because
            // ReadValueField starts from the field.
            RunNestedCommands(nested, GetCollectionElementTarget(holder.array, i, command.valueClass, elementSize), context);
        }
        transfer.SetCurrentNode(node);
        transfer.SetCurrentTypeName(savedTypeName);
    }

    // Used for writing only. The read side walks the JSON nodes itself, so there is no Transfer
    // for a reader here.
    struct NestedScriptElement
    {
        const SerializationCommandCursor& nested;
        const ScriptTransferContext& context;
        ScriptTransferTarget target;

        static const char* GetTypeString() { return kNestedScriptTypeName; }
        void Transfer(JsonWriteTransfer&) { RunNestedCommands(nested, target, context); }
    };
};

void WriteNestedCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    NestedScriptElements elements{nested, context, command};
    Writer(context).Transfer(elements, command.fieldName, command.metaFlags);
}

void ReadNestedCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // As for a single nested field, the commands are taken before it is known whether the member
    // is present.
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    NestedScriptElements elements{nested, context, command};
    Reader(context).Transfer(elements, command.fieldName, command.metaFlags);
}

// --- Engine-object references -------------------------------------------------------------------------

// The wrapper of a live object of the field's class, or null: nothing is loaded for an instance ID
// that no live object has, and an object of another class is refused before it is used.
ScriptingObjectPtr LiveScriptReference(int32_t instanceID, ScriptingClassPtr fieldClass)
{
    // Zero stands for no object, the same number InstanceIDOfReference gives for a null reference,
    // and it is answered without taking the lock.
    if (instanceID == 0)
        return nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    {
        // The lock covers both the lookup and the making of the wrapper, because the object found
        // must not be destroyed between the two. It ends with this block; the class check below
        // needs only the wrapper.
        ObjectRegistryAutoLock lock;
        InstanceIDMap* map = GetInstanceIDMap();
        InstanceIDMapPosition position = map != nullptr ? FindInstanceID(*map, instanceID) : nullptr;
        // An ID can be in the map with no object behind it, which counts as not found.
        if (position != nullptr && position->GetValue() != nullptr)
            wrapper = GetOrCreateManagedWrapper(position->GetValue());
    }
    // With no class given there is nothing to compare against, and the wrapper is returned as it
    // is.
    if (wrapper == nullptr || fieldClass == nullptr)
        return wrapper;
    // An object of a derived class passes. The ID of a live light given to a camera field ends as
    // null, although the object exists.
    return IsScriptingSubclassOf(GetManagedObjectClass(wrapper), fieldClass) ? wrapper : nullptr;
}

int32_t InstanceIDOfReference(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? GetInstanceIDOfWrapper(wrapper) : 0;
}

void WriteReferenceFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    const void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    // A field without an address is written like a null reference, as ID 0.
    JsonObjectReference reference{field != nullptr ? InstanceIDOfReference(LoadScriptReference(field)) : 0};
    JsonTransferValue(Writer(context), reference, command.fieldName, command.metaFlags);
}

void ReadReferenceFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    JsonReadTransfer& transfer = Reader(context);
    JsonObjectReference reference;
    transfer.ClearDidRead();
    JsonTransferValue(transfer, reference, command.fieldName, command.metaFlags);
    // An absent member keeps the current reference. A member that is present but names no live
    // object of the right class goes on to the store below and clears the field.
    if (!transfer.DidReadLastField())
        return;
    if (void* field = GetScriptFieldAddress(context.target, command.fieldOffset))
        StoreScriptReference(field, LiveScriptReference(reference.instanceID, command.valueClass));
}

void WriteReferenceCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    const ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = HeldCount(holder);
    dynamic_array<JsonObjectReference> references(kMemTempAlloc);
    // The elements are initialized here, unlike in WriteValues, because the loop assigns only
    // their instanceID.
    references.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        references[size_t(i)].instanceID = InstanceIDOfReference(GetScriptingArrayElementObject(holder.array, i));
    JsonTransferArray(Writer(context), references, command.fieldName, command.metaFlags);
}

void ReadReferenceCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    JsonReadTransfer& transfer = Reader(context);
    dynamic_array<JsonObjectReference> references(kMemTempAlloc);
    transfer.ClearDidRead();
    JsonTransferArray(transfer, references, command.fieldName, command.metaFlags);
    if (!transfer.DidReadLastField())
        return;
    ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = int32_t(references.size());
    SizeHolder(holder, command.valueClass, int32_t(sizeof(void*)), count);
    if (holder.array == nullptr)
        return;
    // Each slot is assigned, with null where nothing was resolved, so a kept array holds no
    // reference from before the read. IDs 12, 0 and 99 with only 12 alive give the object, null
    // and null, still at length 3.
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(holder.array, i, LiveScriptReference(references[size_t(i)].instanceID, command.valueClass));
}

// --- Registration ----------------------------------------------------------------------------------

constexpr bool IsPrimitiveRow(BuiltinTypeRow row)
{
    // Selects the rows that get fixed-buffer functions. C# allows fixed-size buffers only of these
    // primitive element types, so structs such as vectors are left out.
    switch (row)
    {
    case kRowInt32: case kRowBoolean: case kRowSingle: case kRowByte: case kRowInt16: case kRowInt64: case kRowChar:
    case kRowSByte: case kRowUInt16: case kRowUInt32: case kRowUInt64: case kRowDouble: return true;
    default: return false;
    }
}

template<class T>
void RegisterValueRow(BuiltinTypeRow row)
{
    // Both fixed-buffer templates are still instantiated for each T; this only decides whether the
    // table gets their address or null.
    const bool fixedBuffer = IsPrimitiveRow(row);
    // The order is single field, collection, fixed buffer. All three share one signature, so
    // swapping two of them would compile and run the wrong function.
    SetBuiltinRowFunctions(kTransferKindJsonWrite, row,
        {&WriteValueField<T>, &WriteValueCollection<T>, fixedBuffer ? &WriteValueFixedBuffer<T> : nullptr});
    SetBuiltinRowFunctions(kTransferKindJsonRead, row,
        {&ReadValueField<T>, &ReadValueCollection<T>, fixedBuffer ? &ReadValueFixedBuffer<T> : nullptr});
}

template<class Native>
void RegisterEngineValueRow(BuiltinTypeRow row)
{
    // The third entry is null because the values of these rows sit behind managed objects, which a
    // fixed-size buffer cannot hold.
    SetBuiltinRowFunctions(kTransferKindJsonWrite, row, {&WriteEngineValueField<Native>, &WriteEngineValueCollection<Native>, nullptr});
    SetBuiltinRowFunctions(kTransferKindJsonRead, row, {&ReadEngineValueField<Native>, &ReadEngineValueCollection<Native>, nullptr});
}

// The variable exists so that the lambda runs as its initializer. For a new value row, T must have
// the size and layout of the managed type, because the functions copy sizeof(T) bytes in both
// directions.
const bool g_JsonScriptCommandsRegistered = [] {
    // Booleans are bytes (the row's meta flag lets them take JSON booleans), chars 16-bit values.
    RegisterValueRow<int32_t>(kRowInt32);
    // With uint8_t instead of bool, a managed byte other than 0 or 1 can be copied and read
    // without undefined behavior.
    RegisterValueRow<uint8_t>(kRowBoolean);
    RegisterValueRow<float>(kRowSingle);
    RegisterValueRow<Vector3f>(kRowVector3);
    RegisterValueRow<BoundsInt::Int3>(kRowVector3Int);
    RegisterValueRow<Vector2f>(kRowVector2);
    RegisterValueRow<JsonInt2>(kRowVector2Int);
    RegisterValueRow<Quaternionf>(kRowQuaternion);
    RegisterValueRow<ColorRGBAf>(kRowColor);
    RegisterValueRow<AABB>(kRowBounds);
    RegisterValueRow<BoundsInt>(kRowBoundsInt);
    RegisterValueRow<uint8_t>(kRowByte);
    RegisterValueRow<int16_t>(kRowInt16);
    RegisterValueRow<int64_t>(kRowInt64);
    RegisterValueRow<uint16_t>(kRowChar);
    RegisterValueRow<Vector4f>(kRowVector4);
    RegisterValueRow<Rectf>(kRowRect);
    RegisterValueRow<RectInt>(kRowRectInt);
    RegisterValueRow<Matrix4x4f>(kRowMatrix4x4);
    RegisterValueRow<ColorRGBA32>(kRowColor32);
    RegisterValueRow<BitField>(kRowLayerMask);
    RegisterValueRow<JsonPropertyName>(kRowPropertyName);
    RegisterValueRow<int8_t>(kRowSByte);
    RegisterValueRow<uint16_t>(kRowUInt16);
    RegisterValueRow<uint32_t>(kRowUInt32);
    RegisterValueRow<uint64_t>(kRowUInt64);
    RegisterValueRow<double>(kRowDouble);
    RegisterEngineValueRow<AnimationCurveFloat>(kRowAnimationCurve);
    RegisterEngineValueRow<Gradient>(kRowGradient);
    RegisterEngineValueRow<RectOffset>(kRowRectOffset);
    // The row itself exists only once the immediate-mode GUI supplies its class.
    RegisterEngineValueRow<JsonGUIStyle>(kRowGUIStyle);
    // Strings cannot use RegisterValueRow, which would copy the bytes of the reference instead of
    // the text.
    SetBuiltinRowFunctions(kTransferKindJsonWrite, kRowString, {&WriteStringField, &WriteStringCollection, nullptr});
    SetBuiltinRowFunctions(kTransferKindJsonRead, kRowString, {&ReadStringField, &ReadStringCollection, nullptr});

    // The rows above cover the builtin types; these members cover the callbacks, the collection
    // walk, nested classes and references. Each one needs its counterpart in `read` below, and the
    // two sets cannot be exchanged, since they ask the context for different transfer types.
    BuiltinKindFunctions write;
    write.transferCallbacks = &WriteCallbackCommand;
    write.transferCollectionField = &WriteCollectionFieldCommand;
    write.nestedField = &WriteNestedFieldCommand;
    write.nestedCollection = &WriteNestedCollectionCommand;
    write.referenceField = &WriteReferenceFieldCommand;
    write.referenceCollection = &WriteReferenceCollectionCommand;
    SetBuiltinKindFunctions(kTransferKindJsonWrite, write);
    BuiltinKindFunctions read;
    read.transferCallbacks = &ReadCallbackCommand;
    read.transferCollectionField = &ReadCollectionFieldCommand;
    read.nestedField = &ReadNestedFieldCommand;
    read.nestedCollection = &ReadNestedCollectionCommand;
    read.referenceField = &ReadReferenceFieldCommand;
    read.referenceCollection = &ReadReferenceCollectionCommand;
    SetBuiltinKindFunctions(kTransferKindJsonRead, read);
    return true;
}();
} // namespace

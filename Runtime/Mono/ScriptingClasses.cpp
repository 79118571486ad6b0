/*
 * Answers questions about managed classes, methods, fields and types, and invokes methods, by
 * calling through the function table that GetManagedRuntimeApi returns, so the runtime has to be
 * bound before these functions are used. A typical path starts with a class found by name or taken
 * from a Type object, goes on to its fields or methods, and ends in an invocation or a field
 * write. The method searches hand out only methods whose signature loads, which the later
 * parameter and return type queries rely on. Handles are passed through as the runtime gives them;
 * the one piece of state kept here is the sink that can take over internal call registration.
 */
#include "Runtime/Mono/ScriptingClasses.h"

#include <cstring>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"

namespace
{

// A reflection Type object holds its runtime type right after the object header.
constexpr size_t kTypeObjectTypeOffset = 16;

// A method whose signature does not load is reported with the runtime's loader error.
void LogUnloadableMethod()
{
    // The runtime hands out its most recent loader error, so this belongs directly after the
    // mono_method_signature call that returned null; another load in between could change what is
    // reported.
    LogManagedException(reinterpret_cast<ScriptingObjectPtr>(GetManagedRuntimeApi().mono_quelt_loader_get_last_error_and_error_prepare_exception()),
        0, nullptr, true);
}

// True for a generic definition such as Foo<T>, which cannot be invoked because T is not chosen.
// An instantiation such as Foo<int> is inflated and therefore passes as an ordinary method.
bool IsOpenGenericMethod(ScriptingMethodPtr method)
{
    return !GetManagedRuntimeApi().quelt_mono_method_is_inflated(method) && GetManagedRuntimeApi().quelt_mono_method_is_generic(method);
}

// Takes ownership of the attribute list and frees it, so the caller must not use the list
// afterwards. A null list counts as having no attributes.
bool HasAttribute(MonoCustomAttrInfo* attributes, ScriptingClassPtr attributeClass)
{
    if (attributes == nullptr)
        return false;
    // The answer has to be taken before the list is freed on the next line.
    const bool found = GetManagedRuntimeApi().mono_custom_attrs_has_attr(attributes, attributeClass) != 0;
    GetManagedRuntimeApi().mono_custom_attrs_free(attributes);
    return found;
}

// Appends every item of one of the runtime's iterations over a class, in its order.
template<typename Item>
void AppendEachOfClass(ScriptingClassPtr klass, Item (*next)(MonoClass*, void**), dynamic_array<Item>& items)
{
    // The runtime keeps its position in this variable: it must start as null and be the same one
    // for every step. A null item ends the walk, and items already in the caller's array stay in
    // front of the new ones.
    void* iterator = nullptr;
    while (Item item = next(klass, &iterator))
        items.push_back(item);
}
} // namespace

ScriptingImagePtr GetCorlibImage()
{
    return GetManagedRuntimeApi().mono_get_corlib();
}

// Looks in the given image only and does not consult MonoManager, unlike LookupScriptingClass.
ScriptingClassPtr GetScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    return GetManagedRuntimeApi().mono_class_from_name(image, nameSpace, name);
}

ScriptingClassPtr LookupScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* name)
{
    // Once the manager knows the game's assemblies, it decides (the engine assembly's name also
    // searches the engine's modules).
    if (const MonoManager* monoManager = GetMonoManager())
        return monoManager->FindScriptClass(core::string(name), core::string(nameSpace != nullptr ? nameSpace : ""), core::string(assemblyFileName));
    // Before a manager exists, only the image already loaded under that file name is searched. An
    // assembly that is not found gives null, just like a missing class.
    ScriptingImagePtr image = FindManagedAssemblyImage(assemblyFileName);
    return image != nullptr ? GetManagedRuntimeApi().mono_class_from_name(image, nameSpace, name) : nullptr;
}

// Rank 1 gives the plain array class, such as int[] for Int32, and rank 2 gives int[,]. An array
// of arrays needs two calls, the second with the first result as its element class.
ScriptingClassPtr GetScriptingArrayClass(ScriptingClassPtr elementClass, int rank)
{
    return GetManagedRuntimeApi().mono_array_class_get(elementClass, static_cast<uint32_t>(rank));
}

// The returned text belongs to the runtime and must not be freed, in contrast to
// GetScriptingTypeName, whose result the caller owns.
const char* GetScriptingClassName(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_get_name(klass); }
const char* GetScriptingClassNamespace(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_get_namespace(klass); }
ScriptingImagePtr GetScriptingClassImage(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_get_image(klass); }
const char* GetScriptingClassImageName(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_image_get_name(GetManagedRuntimeApi().mono_class_get_image(klass)); }
ScriptingClassPtr GetScriptingClassParent(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_get_parent(klass); }
ScriptingClassPtr GetScriptingClassNestingType(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_get_nesting_type(klass); }
ScriptingTypePtr GetScriptingClassType(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_get_type(klass); }
uint32_t GetScriptingClassFlags(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_get_flags(klass); }
// For a value type this is the boxed size, object header included; GetScriptingTypeObjectValueSize
// takes the header off.
int GetScriptingClassInstanceSize(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_instance_size(klass); }
bool IsScriptingSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return klass != nullptr && parent != nullptr && GetManagedRuntimeApi().mono_class_is_subclass_of(klass, parent, 1) != 0;
}
bool IsScriptingSubclassOfNoInterfaces(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return klass != nullptr && parent != nullptr && GetManagedRuntimeApi().mono_class_is_subclass_of(klass, parent, 0) != 0;
}
bool IsScriptingClassValueType(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_is_valuetype(klass) != 0; }
bool IsScriptingClassBlittable(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_is_blittable(klass) != 0; }
bool IsScriptingClassEnum(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_is_enum(klass) != 0; }
bool IsScriptingClassAbstract(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_quelt_class_is_abstract(klass) != 0; }
bool IsScriptingClassInterface(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_quelt_class_is_interface(klass) != 0; }
bool IsScriptingClassGeneric(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_is_generic(klass) != 0; }
bool IsScriptingClassInflated(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_is_inflated(klass) != 0; }

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return HasAttribute(GetManagedRuntimeApi().mono_custom_attrs_from_class(klass), attributeClass);
}

void SetScriptingClassUserData(ScriptingClassPtr klass, void* userData) { GetManagedRuntimeApi().mono_class_set_userdata(klass, userData); }
void* GetScriptingClassUserData(ScriptingClassPtr klass) { return GetManagedRuntimeApi().mono_class_get_userdata(klass); }

// The runtime continues into the base classes when the class itself has no such field, whereas
// GetScriptingClassFields lists the class's own fields only.
ScriptingFieldPtr GetScriptingClassFieldByName(ScriptingClassPtr klass, const char* name)
{
    return GetManagedRuntimeApi().mono_class_get_field_from_name(klass, name);
}

void GetScriptingClassFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& fields)
{
    AppendEachOfClass(klass, GetManagedRuntimeApi().mono_class_get_fields, fields);
}

void GetScriptingClassNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& classes)
{
    AppendEachOfClass(klass, GetManagedRuntimeApi().mono_class_get_nested_types, classes);
}

void GetScriptingClassInterfaces(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& interfaces)
{
    AppendEachOfClass(klass, GetManagedRuntimeApi().mono_class_get_interfaces, interfaces);
}

void GetScriptingClassMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& methods)
{
    // This walk is written out instead of using AppendEachOfClass because each method is tested
    // before it is added. One method that fails to load does not stop the rest from being listed.
    void* iterator = nullptr;
    while (ScriptingMethodPtr method = GetManagedRuntimeApi().mono_class_get_methods(klass, &iterator))
    {
        if (GetManagedRuntimeApi().mono_method_signature(method) == nullptr)
            LogUnloadableMethod();
        else
            methods.push_back(method);
    }
}

// Walks from the class towards its bases, so a method in a derived class wins over one of the same
// name further up. Within a class the first overload that passes every filter is taken, in the
// runtime's order. A null class gives null, as does a null name.
ScriptingMethodPtr FindScriptingMethodInClass(ScriptingClassPtr klass, const char* name, int parameterCount, int flags)
{
    if (name == nullptr)
        return nullptr;
    for (ScriptingClassPtr current = klass; current != nullptr; current = GetManagedRuntimeApi().mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (ScriptingMethodPtr method = GetManagedRuntimeApi().mono_class_get_methods(current, &iterator))
        {
            const char* methodName = GetManagedRuntimeApi().mono_method_get_name(method);
            // Comparing the first character avoids a strcmp call for most names that differ.
            if (methodName[0] != name[0] || std::strcmp(methodName, name) != 0)
                continue;
            MonoMethodSignature* signature = GetManagedRuntimeApi().mono_method_signature(method);
            // With an explicit count, a method whose signature does not load cannot be matched and
            // is passed over without a log entry. With -1 it stays a candidate and reaches the
            // logging at the end of the loop.
            if (parameterCount != -1 && (signature == nullptr || static_cast<int>(GetManagedRuntimeApi().mono_signature_get_param_count(signature)) != parameterCount))
                continue;
            if (IsOpenGenericMethod(method))
                continue;
            // These filters need a loaded signature, so an unloadable method skips them. Setting
            // both the instance and the static flag rejects every method that has a signature,
            // since each one fails one of the two tests.
            if ((flags & (kSearchInstanceOnly | kSearchStaticOnly | kSearchNoParameters)) != 0 && signature != nullptr)
            {
                const bool isInstance = GetManagedRuntimeApi().mono_signature_is_instance(signature) != 0;
                if ((flags & kSearchStaticOnly) != 0 && isInstance)
                    continue;
                if ((flags & kSearchInstanceOnly) != 0 && !isInstance)
                    continue;
                // With a count of -1 this flag narrows the search to parameterless methods;
                // together with a count of 2, say, nothing with a signature can match.
                if ((flags & kSearchNoParameters) != 0 && GetManagedRuntimeApi().mono_signature_get_param_count(signature) != 0)
                    continue;
            }
            if (signature != nullptr)
                return method;
            // An unloadable match ends the whole search: neither later overloads nor base classes
            // are tried, so a broken method is reported instead of being quietly replaced by an
            // inherited one.
            LogUnloadableMethod();
            return nullptr;
        }
        // Tested only after the class's own methods have been gone through, so the flag stops the
        // step to the parent and not the search of the class itself.
        if ((flags & kSearchNoBaseClasses) != 0)
            return nullptr;
    }
    return nullptr;
}

// Flags of 0 mean that bases are searched and that instance and static methods both qualify.
ScriptingMethodPtr FindScriptingMethod(ScriptingClassPtr klass, const char* name, int parameterCount)
{
    return FindScriptingMethodInClass(klass, name, parameterCount, 0);
}

const char* GetScriptingMethodName(ScriptingMethodPtr method) { return GetManagedRuntimeApi().mono_method_get_name(method); }

core::string GetScriptingMethodFullName(ScriptingMethodPtr method)
{
    // The text is allocated for the caller, and the 1 asks for the signature to be included. It is
    // copied into the string before being released through the runtime's own free function.
    char* text = GetManagedRuntimeApi().mono_method_full_name(method, 1);
    core::string name(text != nullptr ? text : "");
    GetManagedRuntimeApi().mono_quelt_g_free(text);
    return name;
}

// A null and an empty namespace are treated alike. Only the class's own name is used, so an
// enclosing class does not appear in the result for a nested one.
core::string GetScriptingClassFullName(ScriptingClassPtr klass)
{
    const char* nameSpace = GetScriptingClassNamespace(klass);
    if (nameSpace != nullptr && nameSpace[0] != '\0')
        return FormatString("%s.%s", nameSpace, GetScriptingClassName(klass));
    return core::string(GetScriptingClassName(klass));
}

ScriptingClassPtr GetScriptingMethodClass(ScriptingMethodPtr method) { return GetManagedRuntimeApi().mono_method_get_class(method); }

// The signature is passed on without a check here and in GetScriptingMethodReturnType, so the
// method should be one that came from the searches above or through ValidateScriptingMethod.
int GetScriptingMethodParameterCount(ScriptingMethodPtr method)
{
    return static_cast<int>(GetManagedRuntimeApi().mono_signature_get_param_count(GetManagedRuntimeApi().mono_method_signature(method)));
}

ScriptingTypePtr GetScriptingMethodReturnType(ScriptingMethodPtr method)
{
    return GetManagedRuntimeApi().mono_signature_get_return_type(GetManagedRuntimeApi().mono_method_signature(method));
}

ScriptingTypePtr GetScriptingMethodParameterType(ScriptingMethodPtr method, int index)
{
    MonoMethodSignature* signature = GetManagedRuntimeApi().mono_method_signature(method);
    void* iterator = nullptr;
    ScriptingTypePtr type = nullptr;
    // The runtime offers parameters only in sequence, so index 2 takes three steps and keeps the
    // third type. A negative index takes no step and leaves null.
    for (int i = 0; i <= index; ++i)
        type = GetManagedRuntimeApi().mono_signature_get_params(signature, &iterator);
    return type;
}

// A null method and one whose signature does not load also answer false, so false alone does not
// prove that the method is static.
bool IsScriptingMethodInstance(ScriptingMethodPtr method)
{
    MonoMethodSignature* signature = method != nullptr ? GetManagedRuntimeApi().mono_method_signature(method) : nullptr;
    return signature != nullptr && GetManagedRuntimeApi().mono_signature_is_instance(signature) != 0;
}

bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return HasAttribute(GetManagedRuntimeApi().mono_custom_attrs_from_method(method), attributeClass);
}

// Null passes straight through without a log entry; only a real method that fails to load is
// reported.
ScriptingMethodPtr ValidateScriptingMethod(ScriptingMethodPtr method)
{
    if (method == nullptr || GetManagedRuntimeApi().mono_method_signature(method) != nullptr)
        return method;
    LogUnloadableMethod();
    return nullptr;
}

// Picks the implementation that the object's own class provides, such as its override of a base
// method, and then applies the signature check, so the result can be null even when the given
// method was valid.
ScriptingMethodPtr GetScriptingVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return ValidateScriptingMethod(GetManagedRuntimeApi().mono_object_get_virtual_method(object, method));
}

// Each argument entry points to the raw value for a value type and is the object itself for a
// reference type. A value type result comes back boxed, and a void method returns null.
ScriptingObjectPtr InvokeScriptingMethod(ScriptingMethodPtr method, void* object, void** arguments, ScriptingObjectPtr* exception)
{
    return GetManagedRuntimeApi().mono_runtime_invoke(method, object, arguments, exception);
}

namespace
{
// Null means that registrations go to the runtime. ExchangeInternalCallSink is the only writer and
// RegisterInternalCall the reader.
InternalCallSink s_InternalCallSink = nullptr;
} // namespace

void RegisterInternalCall(const char* fullName, const void* function)
{
    if (s_InternalCallSink != nullptr)
    {
        // An installed sink replaces the binding instead of observing it: the runtime learns
        // nothing of this call unless the sink passes it on.
        s_InternalCallSink(fullName, function);
        return;
    }
    // The runtime runs a call registered through mono_add_internal_call GC-safe, as it must for
    // native code that knows nothing of it. The engine's calls are written for the managed state:
    // they read and write managed objects through plain pointers and allocate through runtime
    // functions that do not switch state themselves (mono_array_new_full among them), so an
    // allocation that started a collection there entered the GC-safe state a second time in the
    // collector's suspend lock, and the runtime aborted. They run in the caller's state, as the
    // runtime's own calls do; their waits make the calling thread GC-safe (BlockingWait.h).
    GetManagedRuntimeApi().mono_dangerous_add_raw_internal_call(fullName, function);
}

// Returning the old sink lets a caller put it back afterwards, so installations can be nested:
// exchange to A, run the registrars, then exchange back to whatever the first call returned.
InternalCallSink ExchangeInternalCallSink(InternalCallSink sink)
{
    const InternalCallSink previous = s_InternalCallSink;
    s_InternalCallSink = sink;
    return previous;
}

const char* GetScriptingFieldName(ScriptingFieldPtr field) { return GetManagedRuntimeApi().mono_field_get_name(field); }
ScriptingTypePtr GetScriptingFieldType(ScriptingFieldPtr field) { return GetManagedRuntimeApi().mono_field_get_type(field); }
// This is the class of the field's declared type, while GetScriptingFieldParent gives the class
// that holds the field. For a field int[] values in class Foo, the first is int[] and the second
// Foo.
ScriptingClassPtr GetScriptingFieldClass(ScriptingFieldPtr field) { return GetManagedRuntimeApi().mono_class_from_mono_type(GetManagedRuntimeApi().mono_field_get_type(field)); }
ScriptingClassPtr GetScriptingFieldParent(ScriptingFieldPtr field) { return GetManagedRuntimeApi().mono_field_get_parent(field); }
int GetScriptingFieldOffset(ScriptingFieldPtr field) { return static_cast<int>(GetManagedRuntimeApi().mono_field_get_offset(field)); }
uint32_t GetScriptingFieldFlags(ScriptingFieldPtr field) { return GetManagedRuntimeApi().mono_field_get_flags(field); }
// The low four bits are compared as one number, not tested bit by bit, and higher flags are masked
// away. A public static field has flags 0x16, and 0x16 & 15 is 6, so it is still public. Internal
// (3) and protected internal (5) fields answer false to all three of these tests.
bool IsScriptingFieldPrivate(uint32_t flags) { return (flags & 15) == 1; }
bool IsScriptingFieldFamily(uint32_t flags) { return (flags & 15) == 4; }
bool IsScriptingFieldPublic(uint32_t flags) { return (flags & 15) == 6; }
// For a value type field, value points to the data to copy in; for a reference field it is the
// object reference itself, not the address of a variable holding it.
void SetScriptingFieldValue(ScriptingObjectPtr object, ScriptingFieldPtr field, void* value) { GetManagedRuntimeApi().mono_field_set_value(object, field, value); }

bool ScriptingFieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    return HasAttribute(GetManagedRuntimeApi().mono_custom_attrs_from_field(klass, field), attributeClass);
}

int GetScriptingTypeKind(ScriptingTypePtr type) { return GetManagedRuntimeApi().mono_type_get_type(type); }
char* GetScriptingTypeName(ScriptingTypePtr type) { return GetManagedRuntimeApi().mono_type_get_name(type); }
ScriptingClassPtr GetScriptingClassFromType(ScriptingTypePtr type) { return GetManagedRuntimeApi().mono_class_from_mono_type(type); }

ScriptingClassPtr GetScriptingClassOrElementClassFromType(ScriptingTypePtr type)
{
    if (GetScriptingRuntimeVersion() == kScriptingRuntimeLegacy)
        return GetManagedRuntimeApi().mono_type_get_class(type);
    ScriptingClassPtr klass = GetManagedRuntimeApi().mono_class_from_mono_type(type);
    // Rank is 0 for anything that is not an array, which returns the class unchanged. Only one
    // array level is removed: int[] and int[,] both give Int32, while int[][] gives int[].
    return GetManagedRuntimeApi().mono_class_get_rank(klass) >= 1 ? GetManagedRuntimeApi().mono_class_get_element_class(klass) : klass;
}

ScriptingObjectPtr GetScriptingTypeObject(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingTypePtr type = GetManagedRuntimeApi().mono_class_get_type(klass);
    if (type == nullptr)
        return nullptr;
    // The Type object is requested for the calling thread's current domain, so the thread has to
    // be in one.
    return reinterpret_cast<ScriptingObjectPtr>(GetManagedRuntimeApi().mono_type_get_object(GetManagedRuntimeApi().mono_domain_get(), type));
}

// Reads the type pointer directly out of the object's memory, with no check of what the object is.
// The argument must therefore be null or a genuine reflection Type object.
ScriptingClassPtr GetScriptingClassFromTypeObject(ScriptingObjectPtr typeObject)
{
    if (typeObject == nullptr)
        return nullptr;
    ScriptingTypePtr type = nullptr;
    std::memcpy(&type, reinterpret_cast<const char*>(typeObject) + kTypeObjectTypeOffset, sizeof(type));
    return GetManagedRuntimeApi().mono_class_from_mono_type(type);
}

// An instantiation such as List<int> has the same class name as the definition, so one comparison
// covers both. The image test keeps out a class of the same name from any other assembly.
bool IsScriptingGenericList(ScriptingClassPtr klass)
{
    return klass != nullptr && std::strcmp(GetScriptingClassName(klass), "List`1") == 0 && GetScriptingClassImage(klass) == GetCorlibImage();
}

ScriptingFieldPtr GetScriptingListItemsField(ScriptingClassPtr klass)
{
    if (!IsScriptingGenericList(klass))
        return nullptr;
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    GetScriptingClassFields(klass, fields);
    // The field is chosen by position, not by name, so this depends on the order in which the core
    // library's list declares its fields. Fewer than two fields gives null.
    return fields.size() >= 2 ? fields[1] : nullptr;
}

ScriptingTypePtr GetScriptingEnumBaseType(ScriptingClassPtr enumClass)
{
    return GetManagedRuntimeApi().mono_class_enum_basetype(enumClass);
}

// Null can mean either a null Type object or a class on which no pointer has been set.
void* GetScriptingClassUserDataFromTypeObject(ScriptingObjectPtr typeObject)
{
    ScriptingClassPtr klass = GetScriptingClassFromTypeObject(typeObject);
    return klass != nullptr ? GetScriptingClassUserData(klass) : nullptr;
}

// An Int32 has an instance size of 20, so the result is 20 - 16 = 4; a struct of three floats
// gives 28 - 16 = 12. The header size matches the offset at which GetScriptingClassFromTypeObject
// finds the type.
int GetScriptingTypeObjectValueSize(ScriptingObjectPtr typeObject)
{
    constexpr int kObjectHeaderSize = 16;
    ScriptingClassPtr klass = GetScriptingClassFromTypeObject(typeObject);
    return klass != nullptr ? GetScriptingClassInstanceSize(klass) - kObjectHeaderSize : 0;
}

// Replaces whatever the message held. The type name is the only text here that the caller owns,
// and it may be freed only after the message has been formatted from it.
void FormatUnsupportedEnumFieldError(core::string& message, ScriptingFieldPtr field)
{
    char* typeName = GetScriptingTypeName(GetScriptingClassType(GetScriptingFieldClass(field)));
    message = FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName != nullptr ? typeName : "",
        GetScriptingFieldName(field), GetScriptingClassName(GetScriptingFieldParent(field)));
    GetManagedRuntimeApi().mono_quelt_g_free(typeName);
}

// This function and the two after it get their answers through ManagedMethodCall.h instead of
// reading the runtime's class data directly.
ScriptingClassPtr GetScriptingParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    return CallGetParentTypeDisallowingMultipleInclusion(klass);
}

ScriptingArrayPtr GetScriptingRequiredComponents(ScriptingClassPtr klass)
{
    return CallGetRequiredComponents(klass);
}

int32_t GetScriptingDefaultExecutionOrder(ScriptingClassPtr klass)
{
    return CallGetDefaultExecutionOrderFor(klass);
}

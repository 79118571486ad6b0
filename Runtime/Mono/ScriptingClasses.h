#pragma once
// The engine's layer over the runtime's classes, methods, fields and types. Thin: almost every
// operation forwards to one runtime function; the method search, signature checks and the
// flavour-dependent class-or-element rule decide something of their own. Any thread attached to
// the runtime (those that run managed code need attachment; the rest only need the runtime bound).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Mono/ScriptingTypes.h"

ScriptingImagePtr GetCorlibImage();
ScriptingClassPtr GetScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name);
/// The class in the loaded assembly of that file name (see ManagedAssemblyList.h); null, silently.
ScriptingClassPtr LookupScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* name);
ScriptingClassPtr GetScriptingArrayClass(ScriptingClassPtr elementClass, int rank);

const char* GetScriptingClassName(ScriptingClassPtr klass);
const char* GetScriptingClassNamespace(ScriptingClassPtr klass);
ScriptingImagePtr GetScriptingClassImage(ScriptingClassPtr klass);
const char* GetScriptingClassImageName(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassParent(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassNestingType(ScriptingClassPtr klass);
ScriptingTypePtr GetScriptingClassType(ScriptingClassPtr klass);
uint32_t GetScriptingClassFlags(ScriptingClassPtr klass);
int GetScriptingClassInstanceSize(ScriptingClassPtr klass);
/// True also for the class itself; the first form counts interfaces. False when either class is
/// null (a class the loaded assemblies lack), which the runtime is never asked about.
bool IsScriptingSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent);
bool IsScriptingSubclassOfNoInterfaces(ScriptingClassPtr klass, ScriptingClassPtr parent);
bool IsScriptingClassValueType(ScriptingClassPtr klass);
bool IsScriptingClassBlittable(ScriptingClassPtr klass);
bool IsScriptingClassEnum(ScriptingClassPtr klass);
bool IsScriptingClassAbstract(ScriptingClassPtr klass);
bool IsScriptingClassInterface(ScriptingClassPtr klass);
bool IsScriptingClassGeneric(ScriptingClassPtr klass);
bool IsScriptingClassInflated(ScriptingClassPtr klass);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
/// One engine pointer kept with the class (null until set).
void SetScriptingClassUserData(ScriptingClassPtr klass, void* userData);
void* GetScriptingClassUserData(ScriptingClassPtr klass);

ScriptingFieldPtr GetScriptingClassFieldByName(ScriptingClassPtr klass, const char* name);
/// Appends the class's own fields / nested classes / interfaces in the runtime's order.
void GetScriptingClassFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& fields);
void GetScriptingClassNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& classes);
void GetScriptingClassInterfaces(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& interfaces);
/// Appends the class's own methods whose signature loads; the others are logged and left out.
void GetScriptingClassMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& methods);
/// The first method of that name (and parameter count; -1 any count, open generic methods
/// skipped) in the class, else in its bases unless kSearchNoBaseClasses; null when none.
ScriptingMethodPtr FindScriptingMethodInClass(ScriptingClassPtr klass, const char* name, int parameterCount, int flags);
ScriptingMethodPtr FindScriptingMethod(ScriptingClassPtr klass, const char* name, int parameterCount);

const char* GetScriptingMethodName(ScriptingMethodPtr method);
core::string GetScriptingMethodFullName(ScriptingMethodPtr method);
/// "Namespace.Class", or the class name alone when the class has no namespace.
core::string GetScriptingClassFullName(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingMethodClass(ScriptingMethodPtr method);
int GetScriptingMethodParameterCount(ScriptingMethodPtr method);
ScriptingTypePtr GetScriptingMethodReturnType(ScriptingMethodPtr method);
/// The type of parameter `index`, null past the last one.
ScriptingTypePtr GetScriptingMethodParameterType(ScriptingMethodPtr method, int index);
bool IsScriptingMethodInstance(ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);
/// The method when its signature loads; otherwise the loader error is logged and null returned.
ScriptingMethodPtr ValidateScriptingMethod(ScriptingMethodPtr method);
ScriptingMethodPtr GetScriptingVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);
/// Calls the method (object null for a static one) with the argument pointers; a thrown
/// exception lands in `exception`.
ScriptingObjectPtr InvokeScriptingMethod(ScriptingMethodPtr method, void* object, void** arguments, ScriptingObjectPtr* exception);
/// The function that binds a name: the runtime's own unless a test counts the registrations.
using InternalCallSink = void (*)(const char* fullName, const void* function);
/// Registers a native function as the internal call "Namespace.Class::Method", through the
/// installed sink when there is one: every layer's registrars, the modules' included, go one way.
/// The call runs in its caller's thread state (the main thread's managed state during the game).
void RegisterInternalCall(const char* fullName, const void* function);
/// Installs `sink` (null: the runtime's own binding) and answers the one it replaces.
InternalCallSink ExchangeInternalCallSink(InternalCallSink sink);

const char* GetScriptingFieldName(ScriptingFieldPtr field);
ScriptingTypePtr GetScriptingFieldType(ScriptingFieldPtr field);
ScriptingClassPtr GetScriptingFieldClass(ScriptingFieldPtr field);
ScriptingClassPtr GetScriptingFieldParent(ScriptingFieldPtr field);
/// Byte offset from the object's start, header included.
int GetScriptingFieldOffset(ScriptingFieldPtr field);
uint32_t GetScriptingFieldFlags(ScriptingFieldPtr field);
bool IsScriptingFieldPrivate(uint32_t flags);
bool IsScriptingFieldFamily(uint32_t flags);
bool IsScriptingFieldPublic(uint32_t flags);
void SetScriptingFieldValue(ScriptingObjectPtr object, ScriptingFieldPtr field, void* value);
bool ScriptingFieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attributeClass);

/// The type's element-type code (2 boolean, 8 int32, 14 string, 29 single-dimension array...).
int GetScriptingTypeKind(ScriptingTypePtr type);
/// The full name; the caller frees it with mono_quelt_g_free.
char* GetScriptingTypeName(ScriptingTypePtr type);
ScriptingClassPtr GetScriptingClassFromType(ScriptingTypePtr type);
/// The legacy runtime answers the type's class; the latest answers an array type's element class.
ScriptingClassPtr GetScriptingClassOrElementClassFromType(ScriptingTypePtr type);
/// The reflection Type object of a class (null for null) and back.
ScriptingObjectPtr GetScriptingTypeObject(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassFromTypeObject(ScriptingObjectPtr typeObject);

/// The core library's List`1 (or an instantiation of it) / its backing array of items (the
/// list's second field); null for any other class.
bool IsScriptingGenericList(ScriptingClassPtr klass);
ScriptingFieldPtr GetScriptingListItemsField(ScriptingClassPtr klass);
ScriptingTypePtr GetScriptingEnumBaseType(ScriptingClassPtr enumClass);
/// The engine pointer kept with the class of a reflection Type object.
void* GetScriptingClassUserDataFromTypeObject(ScriptingObjectPtr typeObject);
/// The byte size of a value of the Type object's class, without the object header; 0 for null.
int GetScriptingTypeObjectValueSize(ScriptingObjectPtr typeObject);
/// "Unsupported enum type '%s' used for field '%s' in class '%s'" for the field.
void FormatUnsupportedEnumFieldError(core::string& message, ScriptingFieldPtr field);
/// The core assembly's answers for a class (see CallGet... in ManagedMethodCall.h).
ScriptingClassPtr GetScriptingParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
ScriptingArrayPtr GetScriptingRequiredComponents(ScriptingClassPtr klass);
int32_t GetScriptingDefaultExecutionOrder(ScriptingClassPtr klass);

// The runtime library the player loads from a data folder: a small library of the engine's own,
// under the runtime's file name, that depends on the stock runtime and adds the functions the
// engine binds but the stock runtime does not export. Everything else the engine looks up is
// found in the stock runtime through this library's dependency. Each function is built from the
// runtime's public embedding interface; where that interface cannot do a function's full job the
// comment says what the closest sound form keeps. Built with QUELT_SHIM_LEAVE_OUT_THREE_FUNCTIONS it
// lacks three of them, for the tests of a runtime that cannot be bound.
//
// Index:
//   Classes, methods and strings
//   Start-up, threads and shutdown
//   Per-class user data
//   Liveness walk
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/threads.h>
#include <mono/metadata/tokentype.h>
#include <mono/utils/mono-dl-fallback.h>
#include <mono/utils/mono-logger.h>

#define QUELT_SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
constexpr uint32_t kTypeAttributeInterface = 0x20;
constexpr uint32_t kTypeAttributeAbstract = 0x80;
constexpr uint32_t kFieldAttributeStatic = 0x10;

// The answer of a boolean reflection property of a runtime object (a System.Type or a
// System.Reflection.MethodBase), false when the object or the property is missing or it throws.
bool ShimReflectionFlag(MonoObject* object, const char* nameSpace, const char* className, const char* propertyName)
{
    if (object == nullptr)
        return false;
    MonoClass* klass = mono_class_from_name(mono_get_corlib(), nameSpace, className);
    MonoProperty* property = klass != nullptr ? mono_class_get_property_from_name(klass, propertyName) : nullptr;
    MonoMethod* getter = property != nullptr ? mono_property_get_get_method(property) : nullptr;
    // The base class's getter answers false; the runtime's reflection classes override it.
    getter = getter != nullptr ? mono_object_get_virtual_method(object, getter) : nullptr;
    if (getter == nullptr)
        return false;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(getter, object, nullptr, &exception);
    return exception == nullptr && result != nullptr && *static_cast<mono_bool*>(mono_object_unbox(result)) != 0;
}

MonoObject* ShimTypeObject(MonoClass* klass)
{
    return reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)));
}

MonoObject* ShimMethodObject(MonoMethod* method)
{
    return reinterpret_cast<MonoObject*>(mono_method_get_object(mono_domain_get(), method, nullptr));
}

bool ShimIsBlittableType(MonoType* type, int depth);

// Every instance field of the class and its bases (System.Object and System.ValueType hold none)
// is a blittable value.
bool ShimIsBlittableClass(MonoClass* klass, int depth)
{
    if (depth > 32)
        return false;
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(current, &iterator))
        {
            if ((mono_field_get_flags(field) & kFieldAttributeStatic) != 0)
                continue;
            if (!ShimIsBlittableType(mono_field_get_type(field), depth + 1))
                return false;
        }
    }
    return true;
}

bool ShimIsBlittableType(MonoType* type, int depth)
{
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_I1: case MONO_TYPE_U1: case MONO_TYPE_I2: case MONO_TYPE_U2: case MONO_TYPE_I4:
    case MONO_TYPE_U4: case MONO_TYPE_I8: case MONO_TYPE_U8: case MONO_TYPE_R4: case MONO_TYPE_R8:
    case MONO_TYPE_I: case MONO_TYPE_U: case MONO_TYPE_PTR: case MONO_TYPE_FNPTR:
        return true;
    case MONO_TYPE_VALUETYPE:
    {
        MonoClass* klass = mono_class_from_mono_type(type);
        return mono_class_is_enum(klass) || ShimIsBlittableClass(klass, depth);
    }
    default:
        return false;
    }
}
} // namespace

// ---- Classes, methods and strings

QUELT_SHIM_EXPORT mono_bool mono_class_is_blittable(MonoClass* klass)
{
    if (klass == mono_get_object_class())
        return 1;
    if (mono_class_get_rank(klass) > 0 || klass == mono_get_string_class())
        return 0;
    return ShimIsBlittableClass(klass, 0) ? 1 : 0;
}

QUELT_SHIM_EXPORT mono_bool mono_class_is_generic(MonoClass* klass)
{
    return ShimReflectionFlag(ShimTypeObject(klass), "System", "Type", "IsGenericTypeDefinition") ? 1 : 0;
}

QUELT_SHIM_EXPORT mono_bool mono_class_is_inflated(MonoClass* klass)
{
    return mono_type_get_type(mono_class_get_type(klass)) == MONO_TYPE_GENERICINST ? 1 : 0;
}

QUELT_SHIM_EXPORT mono_bool quelt_mono_method_is_generic(MonoMethod* method)
{
    return ShimReflectionFlag(ShimMethodObject(method), "System.Reflection", "MethodBase", "IsGenericMethodDefinition") ? 1 : 0;
}

QUELT_SHIM_EXPORT mono_bool quelt_mono_method_is_inflated(MonoMethod* method)
{
    MonoObject* object = ShimMethodObject(method);
    if (ShimReflectionFlag(object, "System.Reflection", "MethodBase", "IsGenericMethod") &&
        !ShimReflectionFlag(object, "System.Reflection", "MethodBase", "IsGenericMethodDefinition"))
        return 1;
    return mono_class_is_inflated(mono_method_get_class(method));
}

// The method behind a reflection method object: its MethodHandle's value is the runtime's method.
QUELT_SHIM_EXPORT MonoMethod* quelt_mono_reflection_method_get_method(MonoReflectionMethod* reflectionMethod)
{
    if (reflectionMethod == nullptr)
        return nullptr;
    MonoClass* methodBase = mono_class_from_name(mono_get_corlib(), "System.Reflection", "MethodBase");
    MonoProperty* property = mono_class_get_property_from_name(methodBase, "MethodHandle");
    MonoObject* exception = nullptr;
    MonoObject* object = reinterpret_cast<MonoObject*>(reflectionMethod);
    MonoMethod* getter = mono_object_get_virtual_method(object, mono_property_get_get_method(property));
    MonoObject* handle = mono_runtime_invoke(getter, object, nullptr, &exception);
    if (exception != nullptr || handle == nullptr)
        return nullptr;
    return *static_cast<MonoMethod**>(mono_object_unbox(handle));
}

QUELT_SHIM_EXPORT mono_bool mono_quelt_class_is_interface(MonoClass* klass)
{
    return (mono_class_get_flags(klass) & kTypeAttributeInterface) != 0 ? 1 : 0;
}

QUELT_SHIM_EXPORT mono_bool mono_quelt_class_is_abstract(MonoClass* klass)
{
    return (mono_class_get_flags(klass) & kTypeAttributeAbstract) != 0 ? 1 : 0;
}

QUELT_SHIM_EXPORT MonoClass* mono_quelt_class_get(MonoImage* image, uint32_t typeToken)
{
    return mono_class_get(image, typeToken);
}

#ifndef QUELT_SHIM_LEAVE_OUT_THREE_FUNCTIONS
QUELT_SHIM_EXPORT MonoString* mono_quelt_string_empty_wrapper()
{
    return mono_string_empty_wrapper();
}
#endif

QUELT_SHIM_EXPORT MonoArray* mono_quelt_array_new_2d(MonoDomain* domain, MonoClass* elementClass, uintptr_t length0, uintptr_t length1)
{
    uintptr_t lengths[2] = {length0, length1};
    return mono_array_new_full(domain, mono_array_class_get(elementClass, 2), lengths, nullptr);
}

QUELT_SHIM_EXPORT MonoArray* mono_quelt_array_new_3d(
    MonoDomain* domain, MonoClass* elementClass, uintptr_t length0, uintptr_t length1, uintptr_t length2)
{
    uintptr_t lengths[3] = {length0, length1, length2};
    return mono_array_new_full(domain, mono_array_class_get(elementClass, 3), lengths, nullptr);
}

#ifndef QUELT_SHIM_LEAVE_OUT_THREE_FUNCTIONS
QUELT_SHIM_EXPORT void mono_quelt_g_free(void* memory)
{
    mono_free(memory);
}
#endif

// A handle belongs to a domain when its target lives there; a collected weak target belongs to none.
QUELT_SHIM_EXPORT mono_bool mono_gchandle_is_in_domain(uint32_t handle, MonoDomain* domain)
{
    MonoObject* target = mono_gchandle_get_target(handle);
    return target != nullptr && mono_object_get_domain(target) == domain ? 1 : 0;
}

// The public interface parses assembly names only into a record it allocates itself, so the
// caller's record cannot be filled: the answer says whether the text parses.
QUELT_SHIM_EXPORT mono_bool mono_assembly_name_parse(const char* text, MonoAssemblyName* name)
{
    (void)name;
    MonoAssemblyName* parsed = text != nullptr ? mono_assembly_name_new(text) : nullptr;
    if (parsed == nullptr)
        return 0;
    mono_assembly_name_free(parsed);
    return 1;
}

// The runtime keeps its loader error to itself; the closest exception a caller can log is the
// type-load exception that the failed signature load stands for.
QUELT_SHIM_EXPORT MonoException* mono_quelt_loader_get_last_error_and_error_prepare_exception()
{
    return mono_exception_from_name_msg(mono_get_corlib(), "System", "TypeLoadException",
        "A method's signature could not be loaded: a type it refers to is missing.");
}

// ---- Start-up, threads and shutdown

namespace
{
using ShimFindPluginFunc = const char* (*)(const char* name);
ShimFindPluginFunc s_FindPlugin = nullptr;
void (*s_VprintfFunc)(const char* format, va_list arguments) = nullptr;
std::string s_EmbeddingHostName;
int s_UnhandledExceptionPolicy = 0;

// Native libraries that managed code imports by name are first offered to the engine's plug-in
// lookup; the path it answers is opened when it differs from the name. Absolute paths are the
// runtime's own files (its precompiled images), which it opens itself.
void* ShimPluginLoad(const char* name, int flags, char** error, void* userData)
{
    (void)flags, (void)error, (void)userData;
    if (s_FindPlugin == nullptr || name == nullptr || name[0] == '/')
        return nullptr;
    const char* path = s_FindPlugin(name);
    if (path == nullptr || std::strcmp(path, name) == 0)
        return nullptr;
    return dlopen(path, RTLD_NOW);
}

void* ShimPluginSymbol(void* handle, const char* name, char** error, void* userData)
{
    (void)error, (void)userData;
    return dlsym(handle, name);
}

void* ShimPluginClose(void* handle, void* userData)
{
    (void)userData;
    dlclose(handle);
    return nullptr;
}

void ShimPrintThroughVprintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    s_VprintfFunc(format, arguments);
    va_end(arguments);
}

void ShimPrintHandler(const char* text, mono_bool isStdout)
{
    (void)isStdout;
    ShimPrintThroughVprintf("%s", text);
}

// The class libraries' native helper library (System.Native) calls back into the stock runtime by
// symbol name, which only resolves when the runtime is in the process's global scope; the player
// opens this library, and with it the stock runtime, in a scope of its own. Opening the stock
// runtime again by its own path adds it to the global scope.
__attribute__((constructor)) void ShimShareStockRuntimeSymbols()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&mono_jit_init_version), &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
}
} // namespace

QUELT_SHIM_EXPORT void mono_set_find_plugin_callback(ShimFindPluginFunc function)
{
    const bool first = s_FindPlugin == nullptr;
    s_FindPlugin = function;
    if (first && function != nullptr)
        mono_dl_fallback_register(&ShimPluginLoad, &ShimPluginSymbol, &ShimPluginClose, nullptr);
}

// The runtime's assembly search path takes ':'-separated folders.
QUELT_SHIM_EXPORT void mono_set_assemblies_path_null_separated(const char* paths)
{
    std::string joined;
    for (const char* folder = paths; folder != nullptr && *folder != '\0'; folder += std::strlen(folder) + 1)
    {
        if (!joined.empty())
            joined += ':';
        joined += folder;
    }
    mono_set_assemblies_path(joined.c_str());
}

QUELT_SHIM_EXPORT int mono_quelt_runtime_set_main_args(int argc, char** argv)
{
    return mono_runtime_set_main_args(argc, argv);
}

QUELT_SHIM_EXPORT void mono_quelt_domain_set_config(MonoDomain* domain, const char* baseFolder, const char* configurationFile)
{
    mono_domain_set_config(domain, baseFolder, configurationFile);
}

// Kept for the host's own queries; the stock runtime has no embedding-host name of its own.
QUELT_SHIM_EXPORT void mono_quelt_set_embeddinghostname(const char* name)
{
    s_EmbeddingHostName = name != nullptr ? name : "";
}

// The stock runtime never lets an exception escape a call that receives an exception out-pointer,
// which every engine call passes; the policy is kept for the record.
QUELT_SHIM_EXPORT void mono_runtime_unhandled_exception_policy_set(int policy)
{
    s_UnhandledExceptionPolicy = policy;
}

QUELT_SHIM_EXPORT void mono_quelt_set_vprintf_func(void (*function)(const char* format, va_list arguments))
{
    s_VprintfFunc = function;
    mono_trace_set_print_handler(function != nullptr ? &ShimPrintHandler : nullptr);
    mono_trace_set_printerr_handler(function != nullptr ? &ShimPrintHandler : nullptr);
}

#ifndef QUELT_SHIM_LEAVE_OUT_THREE_FUNCTIONS
QUELT_SHIM_EXPORT void mono_quelt_jit_cleanup(MonoDomain* domain)
{
    mono_jit_cleanup(domain);
}
#endif

// Shutdown steps that the stock runtime's own cleanup performs inside mono_jit_cleanup.
QUELT_SHIM_EXPORT void mono_threads_set_shutting_down()
{
    mono_runtime_set_shutting_down();
}
QUELT_SHIM_EXPORT void mono_thread_suspend_all_other_threads() {}
QUELT_SHIM_EXPORT void mono_thread_pool_cleanup() {}

// Security modes: core-CLR (1) is the one mode the stock runtime can still switch on.
QUELT_SHIM_EXPORT void mono_security_set_mode(int mode)
{
    if (mode == 1)
        mono_security_enable_core_clr();
}
// The stock runtime verifies nothing at run time; there is no mode to set.
QUELT_SHIM_EXPORT void mono_verifier_set_mode(int mode)
{
    (void)mode;
}
// The socket policy check of the old web players is gone from the stock runtime.
QUELT_SHIM_EXPORT void mono_quelt_socket_security_enabled_set(mono_bool enabled)
{
    (void)enabled;
}
// Domain references of a thread only delay a domain's unload, which the player never does.
QUELT_SHIM_EXPORT void mono_thread_push_appdomain_ref(MonoDomain* domain)
{
    (void)domain;
}
QUELT_SHIM_EXPORT void mono_thread_pop_appdomain_ref() {}

// ---- Per-class user data
//
// The stock runtime's class record has no word for its host, so the word lives in a locked map
// keyed by class and is read through the getter; the offset answer -1 says so.

namespace
{
std::mutex s_UserDataMutex;
std::unordered_map<MonoClass*, void*> s_UserData;
} // namespace

QUELT_SHIM_EXPORT int mono_class_get_userdata_offset()
{
    return -1;
}

QUELT_SHIM_EXPORT void* mono_class_get_userdata(MonoClass* klass)
{
    std::lock_guard<std::mutex> lock(s_UserDataMutex);
    const auto found = s_UserData.find(klass);
    return found != s_UserData.end() ? found->second : nullptr;
}

QUELT_SHIM_EXPORT void mono_class_set_userdata(MonoClass* klass, void* userData)
{
    std::lock_guard<std::mutex> lock(s_UserDataMutex);
    s_UserData[klass] = userData;
}

// ---- Liveness walk
//
// The stock runtime offers no heap walk, so reachability is followed field by field from the roots
// the caller gives and from every static field of every loaded class. Each object met is pinned
// with a GC handle until the walk ends, so a collection during the walk moves nothing the walk
// holds. The answer is exact while the calling thread is the only one changing managed objects,
// which is how the engine's unused-asset sweep runs (on the main thread, other script work idle).

namespace
{
using ShimReportFunc = void (*)(MonoObject** objects, int count, void* userData);
using ShimWorldFunc = void (*)();

struct ShimLivenessState
{
    MonoClass* filter;
    int batchCapacity;
    ShimReportFunc report;
    void* userData;
    ShimWorldFunc onWorldStopped;
    ShimWorldFunc onWorldStarted;
    std::unordered_set<MonoObject*> visited;
    std::vector<uint32_t> pins;
    std::vector<MonoObject*> pending;
    std::vector<MonoObject*> batch;
    // Per element class of the arrays met: whether an element can hold a reference.
    std::unordered_map<MonoClass*, bool> elementHoldsReferences;
};

// Field values the walks have looked at, for the tests: a walk that skips what holds no reference
// looks at few values however large the arrays of numbers it meets.
std::atomic<uint64_t> s_ShimLivenessScannedValues{0};

bool ShimIsPrimitiveKind(int kind)
{
    return (kind >= MONO_TYPE_BOOLEAN && kind <= MONO_TYPE_R8) || kind == MONO_TYPE_I || kind == MONO_TYPE_U ||
           kind == MONO_TYPE_PTR || kind == MONO_TYPE_FNPTR;
}

// Whether a value of `klass` can hold a reference the walk must follow: references do, numbers,
// pointers and enums do not, and a struct does when one of its instance fields does. Unknown
// shapes (too deep) count as holding references, so nothing reachable is missed.
bool ShimValueHoldsReferences(MonoClass* klass, int depth)
{
    MonoType* type = mono_class_get_type(klass);
    if (mono_type_is_reference(type) || !mono_class_is_valuetype(klass))
        return true;
    if (mono_class_is_enum(klass) || ShimIsPrimitiveKind(mono_type_get_type(type)))
        return false;
    if (depth > 64)
        return true;
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        if ((mono_field_get_flags(field) & kFieldAttributeStatic) != 0)
            continue;
        MonoType* fieldType = mono_field_get_type(field);
        if (mono_type_is_reference(fieldType))
            return true;
        const int kind = mono_type_get_type(fieldType);
        if ((kind == MONO_TYPE_VALUETYPE || kind == MONO_TYPE_GENERICINST) &&
            ShimValueHoldsReferences(mono_class_from_mono_type(fieldType), depth + 1))
            return true;
    }
    return false;
}

bool ShimElementsHoldReferences(ShimLivenessState& state, MonoClass* elementClass)
{
    const auto found = state.elementHoldsReferences.find(elementClass);
    if (found != state.elementHoldsReferences.end())
        return found->second;
    const bool holds = ShimValueHoldsReferences(elementClass, 0);
    state.elementHoldsReferences.emplace(elementClass, holds);
    return holds;
}

void ShimLivenessFlush(ShimLivenessState& state)
{
    if (!state.batch.empty() && state.report != nullptr)
        state.report(state.batch.data(), static_cast<int>(state.batch.size()), state.userData);
    state.batch.clear();
}

void ShimLivenessMark(ShimLivenessState& state, MonoObject* object)
{
    if (object == nullptr || !state.visited.insert(object).second)
        return;
    state.pins.push_back(mono_gchandle_new(object, 1));
    state.pending.push_back(object);
    if (state.filter != nullptr && mono_object_isinst(object, state.filter) != nullptr)
    {
        state.batch.push_back(object);
        if (static_cast<int>(state.batch.size()) >= state.batchCapacity)
            ShimLivenessFlush(state);
    }
}

void ShimLivenessScanFields(ShimLivenessState& state, MonoClass* klass, char* data, bool boxed, int depth);

// A field value at `address`: a reference is marked, a struct is scanned in place.
void ShimLivenessScanValue(ShimLivenessState& state, MonoType* type, char* address, int depth)
{
    s_ShimLivenessScannedValues.fetch_add(1, std::memory_order_relaxed);
    if (mono_type_is_reference(type))
    {
        MonoObject* target = nullptr;
        std::memcpy(&target, address, sizeof(target));
        ShimLivenessMark(state, target);
        return;
    }
    const int kind = mono_type_get_type(type);
    if (kind == MONO_TYPE_VALUETYPE || kind == MONO_TYPE_GENERICINST)
    {
        MonoClass* klass = mono_class_from_mono_type(type);
        if (!mono_class_is_enum(klass))
            ShimLivenessScanFields(state, klass, address, false, depth + 1);
    }
}

// Instance fields of `klass` (and its bases) laid out at `data`: an object's start when boxed, a
// struct's first byte otherwise (field offsets count the object header in both cases).
void ShimLivenessScanFields(ShimLivenessState& state, MonoClass* klass, char* data, bool boxed, int depth)
{
    if (depth > 64)
        return;
    const ptrdiff_t header = boxed ? 0 : static_cast<ptrdiff_t>(2 * sizeof(void*));
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(current, &iterator))
        {
            if ((mono_field_get_flags(field) & kFieldAttributeStatic) != 0)
                continue;
            ShimLivenessScanValue(state, mono_field_get_type(field), data + mono_field_get_offset(field) - header, depth);
        }
    }
}

void ShimLivenessDrain(ShimLivenessState& state)
{
    while (!state.pending.empty())
    {
        MonoObject* object = state.pending.back();
        state.pending.pop_back();
        MonoClass* klass = mono_object_get_class(object);
        if (mono_class_get_rank(klass) > 0)
        {
            MonoArray* array = reinterpret_cast<MonoArray*>(object);
            MonoClass* elementClass = mono_class_get_element_class(klass);
            // An array of numbers (a large byte[] say) holds nothing to follow: visiting its
            // elements would cost calls into the runtime per element.
            if (!ShimElementsHoldReferences(state, elementClass))
                continue;
            MonoType* elementType = mono_class_get_type(elementClass);
            const int32_t elementSize = mono_array_element_size(klass);
            const uintptr_t length = mono_array_length(array);
            for (uintptr_t i = 0; i < length; ++i)
                ShimLivenessScanValue(state, elementType, mono_array_addr_with_size(array, elementSize, i), 0);
            continue;
        }
        if (klass != mono_get_string_class())
            ShimLivenessScanFields(state, klass, reinterpret_cast<char*>(object), true, 0);
    }
}

void ShimLivenessStatics(MonoAssembly* assembly, ShimLivenessState& state)
{
    MonoImage* image = mono_assembly_get_image(assembly);
    const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    for (int row = 1; row <= rows; ++row)
    {
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | static_cast<uint32_t>(row));
        // Statics of an open generic type do not exist until it is instantiated.
        if (klass == nullptr || mono_class_is_generic(klass))
            continue;
        MonoVTable* vtable = nullptr;
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            if ((mono_field_get_flags(field) & kFieldAttributeStatic) == 0 || !mono_type_is_reference(mono_field_get_type(field)))
                continue;
            if (vtable == nullptr && (vtable = mono_class_vtable(mono_domain_get(), klass)) == nullptr)
                break;
            MonoObject* value = nullptr;
            mono_field_static_get_value(vtable, field, &value);
            ShimLivenessMark(state, value);
        }
    }
}
} // namespace

// Not part of the runtime's interface: the tests find it in the loaded library by name.
QUELT_SHIM_EXPORT uint64_t quelt_shim_liveness_scanned_values()
{
    return s_ShimLivenessScannedValues.load(std::memory_order_relaxed);
}

QUELT_SHIM_EXPORT void mono_quelt_liveness_stop_gc_world() {}
QUELT_SHIM_EXPORT void mono_quelt_liveness_start_gc_world() {}

QUELT_SHIM_EXPORT void* mono_quelt_liveness_calculation_begin(MonoClass* filter, int maxCount, ShimReportFunc report,
    void* userData, ShimWorldFunc onWorldStopped, ShimWorldFunc onWorldStarted)
{
    ShimLivenessState* state = new ShimLivenessState{filter, maxCount > 0 ? maxCount : 1, report, userData, onWorldStopped,
        onWorldStarted, {}, {}, {}, {}, {}};
    mono_quelt_liveness_stop_gc_world();
    if (onWorldStopped != nullptr)
        onWorldStopped();
    return state;
}

QUELT_SHIM_EXPORT void mono_quelt_liveness_calculation_from_root(MonoObject* root, void* state)
{
    ShimLivenessState& walk = *static_cast<ShimLivenessState*>(state);
    ShimLivenessMark(walk, root);
    ShimLivenessDrain(walk);
}

QUELT_SHIM_EXPORT void mono_quelt_liveness_calculation_from_statics(void* state)
{
    ShimLivenessState& walk = *static_cast<ShimLivenessState*>(state);
    mono_assembly_foreach(
        [](void* assembly, void* user) { ShimLivenessStatics(static_cast<MonoAssembly*>(assembly), *static_cast<ShimLivenessState*>(user)); },
        &walk);
    ShimLivenessDrain(walk);
}

QUELT_SHIM_EXPORT void mono_quelt_liveness_finalize(void* state)
{
    ShimLivenessFlush(*static_cast<ShimLivenessState*>(state));
}

QUELT_SHIM_EXPORT void mono_quelt_liveness_free_struct(void* state)
{
    ShimLivenessState* walk = static_cast<ShimLivenessState*>(state);
    for (const uint32_t pin : walk->pins)
        mono_gchandle_free(pin);
    delete walk;
}

QUELT_SHIM_EXPORT void mono_quelt_liveness_calculation_end(void* state)
{
    ShimLivenessState* walk = static_cast<ShimLivenessState*>(state);
    mono_quelt_liveness_finalize(walk);
    ShimWorldFunc onWorldStarted = walk->onWorldStarted;
    mono_quelt_liveness_free_struct(walk);
    mono_quelt_liveness_start_gc_world();
    if (onWorldStarted != nullptr)
        onWorldStarted();
}

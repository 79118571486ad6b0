#pragma once
// The managed runtime's handle types as the engine sees them: opaque, owned by the runtime, passed
// through unchanged. The runtime is never linked; its functions are bound by name (see
// ManagedRuntimeApi.h), so its headers are not needed here either.
#include <cstdarg>
#include <cstdint>

struct MonoDomain;
struct MonoAssembly;
struct MonoAssemblyName;
struct MonoImage;
struct MonoClass;
struct MonoMethod;
struct MonoMethodSignature;
struct MonoClassField;
struct MonoProperty;
struct MonoType;
struct MonoObject;
struct MonoString;
struct MonoArray;
struct MonoException;
struct MonoThread;
struct MonoVTable;
struct MonoJitInfo;
struct MonoCustomAttrInfo;
struct MonoReflectionType;
struct MonoReflectionMethod;
struct MonoReflectionAssembly;
struct MonoDlFallbackHandler;

/// The runtime's record of a source position, freed with mono_debug_free_source_location.
struct MonoDebugSourceLocation
{
    char* source_file;
    uint32_t row;
    uint32_t column;
    uint32_t il_offset;
};

using MonoForeachFunc = void (*)(void* item, void* userData);
using MonoStackWalkFunc = int (*)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset, int managed, void* data);
using MonoFindPluginFunc = const char* (*)(const char* name);
using MonoCoreClrPlatformFunc = int (*)(const char* imagePath);
using MonoBreakPolicyFunc = int (*)(MonoMethod* method);
using MonoDlLoadFunc = void* (*)(const char* name, int flags, char** error, void* userData);
using MonoDlSymbolFunc = void* (*)(void* handle, const char* name, char** error, void* userData);
using MonoDlCloseFunc = void* (*)(void* handle, void* userData);
using MonoVprintfFunc = void (*)(const char* format, va_list arguments);
/// Receives reachable objects of the filter class in batches during a liveness walk.
using MonoLivenessReportFunc = void (*)(MonoObject** objects, int count, void* userData);
using MonoLivenessWorldFunc = void (*)();

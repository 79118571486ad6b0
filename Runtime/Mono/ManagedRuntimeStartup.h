#pragma once
// Turning the bound runtime into a running one with its root domain "Quelt Root Domain", the state
// that start-up leaves behind, and the shutdown at quit. Main thread; start-up runs once.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

/// Installs the crash-signal handlers before the root domain exists; the runtime's own handlers,
/// installed with the domain, chain to them. A hook of the platform layer.
using CrashSignalHandlerInstallHook = void (*)();
/// Installs the hook; null restores the default (no crash handler of the engine's own).
void SetCrashSignalHandlerInstallHook(CrashSignalHandlerInstallHook hook);

/// Tells the runtime its folders and hooks, installs the crash handlers, creates the root domain,
/// makes the calling thread the runtime's main thread and registers every internal call. False
/// when the root domain cannot be created. `argv` may be null. `unused` is not read.
bool InitializeManagedRuntime(const dynamic_array<core::string>& assemblyFolders, const core::string& configFolder,
    int argc, char** argv, bool unused);
/// Tears the runtime down at quit: the root domain is cleaned up, SIGSEGV and SIGABRT get their
/// default actions back and the start-up state is freed.
void ShutdownManagedRuntime();
/// True between start-up and shutdown. Any thread.
bool IsManagedRuntimeInitialized();

/// The byte offset the runtime reported for the engine's per-class word (-1: read it through
/// mono_class_get_userdata).
int32_t GetScriptingClassUserDataOffset();
/// The assembly search folders start-up was given (empty before start-up).
const dynamic_array<core::string>& GetAssemblySearchFolders();
/// True when the file's folder is one of the assembly search folders (compared by file identity,
/// backslashes read as '/'). The runtime's platform-assembly callback.
bool IsPlatformAssemblyPath(const char* path);
/// The path under which the runtime loads a native plug-in `name`; stays valid for the process.
const char* FindPluginForRuntime(const char* name);
/// The data folder's "Mono" folder, or its "x86_64" subfolder when that exists.
core::string GetRuntimeNativeLibraryFolder();

/// The runtime's fallback loader for native libraries that managed code imports: relative names
/// are looked up in the runtime native-library folder. Any thread.
void* FallbackLoadLibrary(const char* name, int flags, char** error, void* userData);
void* FallbackLoadSymbol(void* handle, const char* name, char** error, void* userData);
void* FallbackCloseLibrary(void* handle, void* userData);

/// The registration functions of the engine's internal calls, run by RunInternalCallRegistrars at
/// start-up in registration order. Register before start-up (static initialisation or main).
using InternalCallRegistrar = void (*)();
void AddInternalCallRegistrar(InternalCallRegistrar registrar);
void RemoveInternalCallRegistrar(InternalCallRegistrar registrar);
/// Runs every registrar added, in the order they were added.
void RunInternalCallRegistrars();

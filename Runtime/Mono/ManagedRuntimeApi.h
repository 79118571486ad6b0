#pragma once
// The process-wide table of the managed runtime's functions. The runtime is never linked into the
// player: BindManagedRuntime opens its library by path and looks every function up by name, and all
// engine code calls the runtime through the table (GetManagedRuntimeApi().mono_domain_get()).
// Bound once on the main thread before any other thread exists; read-only and lock-free afterwards.
#include "Runtime/Mono/ManagedRuntimeTypes.h"

/// One slot per runtime function, typed with its signature, plus the library's handle.
struct ManagedRuntimeApi
{
#define QUELT_MANAGED_RUNTIME_FUNCTION(result, name, parameters) result(*name) parameters;
#include "Runtime/Mono/ManagedRuntimeFunctions.h"
#undef QUELT_MANAGED_RUNTIME_FUNCTION
    void* libraryHandle;
};

/// The number of runtime functions every runtime library must export.
inline constexpr int kManagedRuntimeFunctionCount = 217;

namespace ManagedRuntimeApiDetail
{
/// Written only by the binder; read through GetManagedRuntimeApi.
extern constinit ManagedRuntimeApi g_Table;
}

/// The table; all slots null until bound. Any thread once bound. Inline, so that a call into the
/// runtime is one load and an indirect call rather than a call to fetch the table first.
inline const ManagedRuntimeApi& GetManagedRuntimeApi()
{
    return ManagedRuntimeApiDetail::g_Table;
}
/// The function names in binding order (kManagedRuntimeFunctionCount entries).
const char* const* GetManagedRuntimeFunctionNames();

/// Loads the library at `libraryPath` and fills every slot; prints a "not found" line for each
/// missing function and, when any is missing, "mono: function lookup failed\n", then unloads the
/// library. True when every slot is set. Main thread, before other threads exist.
bool BindManagedRuntime(const char* libraryPath);
/// Clears every slot and unloads the library when one is held. Main thread.
void UnbindManagedRuntime();
/// True while the table is bound.
bool IsManagedRuntimeBound();

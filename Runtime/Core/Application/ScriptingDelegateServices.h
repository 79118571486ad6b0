#pragma once
// What completing a managed delegate needs from the scripting layer, which sits above this one
// and installs these functions once its runtime is up. Until then no managed delegate can be
// held, so nothing that takes one stores it.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// A managed object: the runtime's own object type, whose layout only the scripting layer knows.
/// It is the scripting layer's type too, so code that sees both layers names one type.
struct MonoObject;
using ScriptingObject = MonoObject;
/// Pointer to a managed object (null for none).
using ScriptingObjectPtr = MonoObject*;
/// A garbage-collector handle.
using ScriptingGCHandle = intptr_t;
/// The empty handle, which resolves to no object.
constexpr ScriptingGCHandle kEmptyScriptingGCHandle = -1;

/// The functions the scripting layer registers.
struct ScriptingDelegateServices
{
    /// A strong handle keeping the object alive.
    ScriptingGCHandle (*m_AcquireStrongHandle)(ScriptingObjectPtr object) = nullptr;
    /// The handle's object; null for the empty handle.
    ScriptingObjectPtr (*m_ResolveHandle)(ScriptingGCHandle handle) = nullptr;
    /// Releases a handle acquired above.
    void (*m_ReleaseHandle)(ScriptingGCHandle handle) = nullptr;
    /// Looks up "Invoke" on the delegate's class and calls it with the first text and the second
    /// text as managed strings and the flag between them; the exception it threw, or null.
    ScriptingObjectPtr (*m_InvokeTextFlagText)(ScriptingObjectPtr delegate, const core::string& first, bool flag,
        const core::string& second) = nullptr;
    /// Reports a managed exception through the log as an exception entry.
    void (*m_LogException)(ScriptingObjectPtr exception) = nullptr;
};

/// Registers the functions (kept, not copied: they must outlive their registration; null clears
/// them). Main thread, before any script runs.
void SetScriptingDelegateServices(const ScriptingDelegateServices* services);
/// The registered functions, or null when they are not all present. Any thread.
const ScriptingDelegateServices* GetScriptingDelegateServices();

#pragma once
// The wind module's registration (its slot in the optional modules) and the seam through which
// the script-bindings layer above gives it the WindZone internal calls.

/// Registers the WindZone internal calls; installed by the bindings layer.
using WindScriptBindingsHook = void (*)();
void SetWindScriptBindingsHook(WindScriptBindingsHook hook);
WindScriptBindingsHook GetWindScriptBindingsHook();

/// Registers the WindZone class (182) and adds the module's entries to the module callbacks: the internal calls (through the hook, when
/// one is installed) and empty initialise and clean-up steps. A full list refuses the entry with
/// "Callback registration failed. Increase kMaxCallback.".
void RegisterWindModule();

/// The module's entries: the internal-call one runs the installed hook (none: nothing).
void RegisterWindScriptBindings();
void InitializeWindModule();
void CleanupWindModule();

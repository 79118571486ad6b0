#pragma once
// The optional modules' lifecycle: each module's registration function registers one function to
// initialise it, one to register its script bindings and one to clean it up. Main thread only.
#include <cstdint>

#include "Runtime/Core/Callbacks/CallbackArray.h"

/// The four lifecycle lists and the flag that makes module registration happen once.
struct ModuleCallbacks
{
    /// Run with no arguments during engine initialisation, right after RegisterModules.
    CallbackArray<> initialize;
    /// Run with no arguments when the scripting runtime registers all internal calls.
    CallbackArray<> registerScriptBindings;
    /// Run with no arguments during engine clean-up.
    CallbackArray<> cleanup;
    /// Run at the end of RegisterModules with this object.
    CallbackArray<ModuleCallbacks&> afterRegisterModules;
    /// Set once RegisterModules has completed.
    uint8_t modulesRegistered = 0;

    /// Calls every module's registration function, then the runtime initialisations registered
    /// meanwhile, then afterRegisterModules; only the first call does anything. Main thread.
    void RegisterModules();
};

/// The process-wide object, created on first use (label Manager) and freed by the runtime clean-up.
/// Main thread.
ModuleCallbacks& GetModuleCallbacks();

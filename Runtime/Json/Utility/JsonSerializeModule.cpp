/*
 * Ties the JSON utility to engine start-up and shut-down through callbacks. A static object sets
 * the registration hook; the hook registers the initialise, binding and clean-up steps, and
 * initialising registers the table build.
 */
#include "Runtime/Json/Utility/JsonSerializeModule.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Json/ScriptFields/JsonScriptFields.h"
#include "Runtime/Json/Utility/Bindings/JsonUtilityBindings.h"

namespace
{
struct JsonSerializeModuleInstallation
{
    JsonSerializeModuleInstallation() { SetModuleRegistrationHook(kModuleSlotJSONSerialization, &RegisterJSONSerializeCallbacks); }
};
// Exists for its constructor, which sets the hook during static initialisation.
JsonSerializeModuleInstallation s_JsonSerializeModuleInstallation;
} // namespace

void RegisterJSONSerializeCallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&InitializeJsonSerializeModule);
    callbacks.registerScriptBindings.Register(&RegisterJsonUtilityBindings);
    callbacks.cleanup.Register(&CleanupJsonSerializeModule);
}

void InitializeJsonSerializeModule()
{
    GetCallbackRegistry().assembliesLoaded.Register(&BuildJsonBuiltinTypeTransferTables);
}

void CleanupJsonSerializeModule()
{
    // Has to name the same function that initialising registered.
    GetCallbackRegistry().assembliesLoaded.Unregister(&BuildJsonBuiltinTypeTransferTables);
}

#include "Runtime/Playables/Director/DirectorModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Playables/Director/Bindings/PlayableDirectorBindings.h"
#include "Runtime/Playables/Director/PlayableDirector.h"

namespace
{
struct DirectorModuleRegistration
{
    DirectorModuleRegistration() { SetModuleRegistrationHook(kModuleSlotPlayableDirector1, &RegisterDirectorModule); }
};
DirectorModuleRegistration s_DirectorModuleRegistration;

// The graph manager comes and goes with the runtime's own start-up and clean-up; the module has
// nothing further to do at either.
void InitializeDirectorModule() {}
void CleanupDirectorModule() {}

void RegisterOnce(CallbackArray<>& list, void (*callback)())
{
    if (!list.Contains(callback))
        list.Register(callback);
}
} // namespace

void RegisterDirectorModule()
{
    PlayableDirector::RegisterClass();
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RegisterOnce(callbacks.registerScriptBindings, &RegisterPlayableDirectorBindings);
    RegisterOnce(callbacks.initialize, &InitializeDirectorModule);
    RegisterOnce(callbacks.cleanup, &CleanupDirectorModule);
}

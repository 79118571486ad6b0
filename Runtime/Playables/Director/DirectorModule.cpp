#include "Runtime/Playables/Director/DirectorModule.h"

#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Playables/Director/PlayableDirector.h"

namespace
{
struct DirectorModuleRegistration
{
    DirectorModuleRegistration() { SetModuleRegistrationHook(kModuleSlotPlayableDirector1, &RegisterDirectorModule); }
};
DirectorModuleRegistration s_DirectorModuleRegistration;
} // namespace

void RegisterDirectorModule()
{
    PlayableDirector::RegisterClass();
}

// Creates the processing system at runtime start-up and gives the player what it asks of it: the
// per-frame update of the player loop and the preload step's busy test, update and load count.
// Everything is withdrawn, and the system shut down, at clean-up.
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Loading/ProceduralMaterialServices.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Procedural/System/SubstanceSystem.h"

namespace
{
SubstanceSystem* s_System = nullptr;

void UpdateSubstanceSystem()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(false);
}

bool SubstanceSystemIsBusy()
{
    const SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr && system->IsBusy();
}

void UpdateSubstanceSystemForLoading(bool skipAnimation)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(skipAnimation);
}

void CountSubstanceLoad()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->CountLoad();
}

const ProceduralMaterialServices s_Services{&SubstanceSystemIsBusy, &UpdateSubstanceSystemForLoading, &CountSubstanceLoad};

void StartSubstanceSystem(void*)
{
    void* memory = AllocateMemory(sizeof(SubstanceSystem), 16, kMemSubstance);
    s_System = new (memory) SubstanceSystem();
    s_System->UseAssetBundleCache(true);
    s_System->Install();
    SetSubstanceUpdateHook(&UpdateSubstanceSystem);
    SetProceduralMaterialServices(&s_Services);
}

void StopSubstanceSystem(void*)
{
    SetProceduralMaterialServices(nullptr);
    SetSubstanceUpdateHook(nullptr);
    if (s_System == nullptr)
        return;
    s_System->~SubstanceSystem();
    FreeMemory(s_System, kMemSubstance);
    s_System = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SubstanceSystemInit(&StartSubstanceSystem, &StopSubstanceSystem, 0);
} // namespace

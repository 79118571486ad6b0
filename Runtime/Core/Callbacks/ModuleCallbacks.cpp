#include "Runtime/Core/Callbacks/ModuleCallbacks.h"

#include <new>

#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
ModuleCallbacks* s_ModuleCallbacks = nullptr;

void DestroyModuleCallbacks(void*)
{
    if (s_ModuleCallbacks == nullptr)
        return;
    s_ModuleCallbacks->~ModuleCallbacks();
    FreeMemory(s_ModuleCallbacks, kMemManager);
    s_ModuleCallbacks = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ModuleCallbacksCleanup(nullptr, &DestroyModuleCallbacks);
} // namespace

void ModuleCallbacks::RegisterModules()
{
    if (modulesRegistered != 0)
        return;
    RegisterAllModules();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    afterRegisterModules.Invoke(*this);
    modulesRegistered = 1;
}

ModuleCallbacks& GetModuleCallbacks()
{
    if (s_ModuleCallbacks == nullptr)
    {
        void* block = AllocateMemory(sizeof(ModuleCallbacks), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
        s_ModuleCallbacks = new (block) ModuleCallbacks();
    }
    return *s_ModuleCallbacks;
}

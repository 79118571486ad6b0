#include "Runtime/Rendering/Lighting/LightManager.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

namespace
{
LightManager* g_LightManager = nullptr;
} // namespace

LightManager* GetLightManager()
{
    return g_LightManager;
}

void CreateLightManager()
{
    if (g_LightManager != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(LightManager), alignof(LightManager), kMemRenderer, kAllocateOptionNone,
        __FILE__, __LINE__);
    g_LightManager = new (memory) LightManager();
}

void DestroyLightManager()
{
    if (g_LightManager == nullptr)
        return;
    g_LightManager->~LightManager();
    FreeMemory(g_LightManager, kMemRenderer);
    g_LightManager = nullptr;
}

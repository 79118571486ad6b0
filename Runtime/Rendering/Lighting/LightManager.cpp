#include "Runtime/Rendering/Lighting/LightManager.h"

#include <algorithm>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
LightManager* g_LightManager = nullptr;
} // namespace

LightManager::~LightManager()
{
    for (SharedLightData* light : m_Lights)
        light->Release();
}

void LightManager::AddLight(SharedLightData* light)
{
    if (light == nullptr || std::find(m_Lights.begin(), m_Lights.end(), light) != m_Lights.end())
        return;
    if (m_Lights.push_back(light))
        light->AddReference();
}

void LightManager::RemoveLight(SharedLightData* light)
{
    SharedLightData** found = std::find(m_Lights.begin(), m_Lights.end(), light);
    if (found == m_Lights.end())
        return;
    std::copy(found + 1, m_Lights.end(), found);
    m_Lights.pop_back();
    light->Release();
}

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

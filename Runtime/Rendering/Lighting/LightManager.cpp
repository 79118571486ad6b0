#include "Runtime/Rendering/Lighting/LightManager.h"

#include <algorithm>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lighting/LightScriptOperations.h"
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

Object* LightManager::FindBrightestDirectionalLight() const
{
    LightScriptOperations* operations = GetLightScriptOperations();
    if (operations == nullptr)
        return nullptr;
    Object* brightest = nullptr;
    float brightestValue = 0.0f;
    for (const SharedLightData* light : m_Lights)
    {
        if (light->m_Type != kLightDirectional || light->m_Lightmapping == kLightmappingBaked)
            continue;
        const ColorRGBAf& color = light->m_Color;
        const float value = (0.3f * color.r + 0.59f * color.g + 0.11f * color.b) * light->m_Intensity;
        if (brightest != nullptr && value <= brightestValue)
            continue;
        if (Object* owner = operations->GetLightOfData(*light))
        {
            brightest = owner;
            brightestValue = value;
        }
    }
    return brightest;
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

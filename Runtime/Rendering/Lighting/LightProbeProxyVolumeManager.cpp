/*
 * Refreshes the listed volumes once a frame and leads a renderer to the record of its volume. One
 * number ties the parts together: a volume's position in m_Volumes is also its stored index and
 * the position of its record. Add and Remove keep the index, Update rewrites it while pushing
 * records in the same order, and FindLightProbeProxyVolumeIndex hands it out for
 * GetLightProbeProxyVolumeRenderData. Refills are driven by the dirty flag, which the light-probe
 * callback sets and Update clears after a fill. The manager lives behind one static pointer, set
 * by the initialize function and reset by the cleanup function.
 */
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"

#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"

namespace
{
LightProbeProxyVolumeManager* s_LightProbeProxyVolumeManager = nullptr;
constexpr uint32_t kProbeVolumeUsage = 2;

/// The listed volume on the GameObject of `instanceID`, or null.
const LightProbeProxyVolume* ProbeVolumeOnGameObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveInstanceID(instanceID, true);
    // An instance ID may name another kind of object, so the type is tested before the cast.
    if (object == nullptr || !object->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
        return nullptr;
    Component* component =
        FindComponentOfType(*static_cast<GameObject*>(object), *LightProbeProxyVolume::GetClassTypeRecord());
    return static_cast<const LightProbeProxyVolume*>(component);
}
} // namespace

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager() = default;

void LightProbeProxyVolumeManager::Add(LightProbeProxyVolume& volume)
{
    volume.SetIndexInManager(int16_t(m_Volumes.size()));
    m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::Remove(LightProbeProxyVolume& volume)
{
    volume.SetIndexInManager(-1);
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        if (m_Volumes[i] != &volume)
            continue;
        m_Volumes[i] = m_Volumes.back();
        m_Volumes.pop_back();
        // From A, B, C, removing A moves C to position 0 and renumbers it. Removing C leaves i = 2
        // equal to the new size, and this test then keeps C's index at -1.
        if (i < m_Volumes.size())
            m_Volumes[i]->SetIndexInManager(int16_t(i));
        return;
    }
}

void LightProbeProxyVolumeManager::BeginFrame()
{
    m_RenderData.clear();
    const LightmapSettings* settings = GetLightmapSettings();
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    m_Enabled = settings != nullptr && settings->HasLightProbesWithData() && IsLightProbeProxyVolumeSupported() &&
        tier != nullptr && tier->enableLPPV;
}

void LightProbeProxyVolumeManager::Update()
{
    // Records of volumes gone since the last frame would otherwise stay readable.
    if (m_Volumes.empty())
    {
        // BeginFrame is not reached on this path, so m_Enabled keeps its last value; IsActive is
        // false all the same because there are no records.
        m_RenderData.clear();
        return;
    }
    BeginFrame();
    m_RenderData.reserve(m_Volumes.size());
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        LightProbeProxyVolume& volume = *m_Volumes[i];
        volume.SetIndexInManager(int16_t(i));
        // The box comes first because the grid is derived from it, and both come before the dirty
        // test because either may mark the volume dirty.
        volume.UpdateBoundingBox();
        volume.UpdateResolution();
        if (m_Enabled && (volume.GetRefreshMode() == 1 || volume.IsDirty()))
        {
            // The textures have to match the new grid first: the fill leaves a slot of another
            // size unwritten.
            volume.UpdateCoefficientTextures();
            volume.FillCoefficientTexture();
            // The readable copy stays: the next fill of this slot writes it again.
            if (Texture3D* texture = volume.GetCurrentTextureObject())
                texture->UpdateImageData(false);
            volume.ClearDirty();
        }
        LightProbeProxyVolumeRenderData record;
        // Read after the fill, which switches the current slot. A record is pushed for each
        // volume, filled or not, so that list and record positions agree.
        volume.FillRenderData(record);
        m_RenderData.push_back(record);
    }
}

LightProbeProxyVolumeRenderData LightProbeProxyVolumeManager::GetRenderDataAt(int32_t index) const
{
    return GetLightProbeProxyVolumeRenderData(m_RenderData, index);
}

LightProbeProxyVolumeRenderData GetLightProbeProxyVolumeRenderData(
    const dynamic_array<LightProbeProxyVolumeRenderData>& records, int32_t index)
{
    if (index < 0 || size_t(index) >= records.size())
        return GetDefaultLightProbeProxyVolumeRenderData();
    return records[size_t(index)];
}

void LightProbeProxyVolumeManager::ReleaseBuffers()
{
    for (LightProbeProxyVolume* volume : m_Volumes)
        volume->ReleaseCoefficientTextures();
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager()
{
    return s_LightProbeProxyVolumeManager;
}

void InitializeLightProbeProxyVolumeManager()
{
    if (s_LightProbeProxyVolumeManager != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(LightProbeProxyVolumeManager), 16, kMemDefault);
    s_LightProbeProxyVolumeManager = new (memory) LightProbeProxyVolumeManager();
    // A full list reports itself; automatic volumes then miss probe changes.
    GetCallbackRegistry().lightProbesChanged.Register(&FlagAutomaticVolumesDirty);
}

void CleanupLightProbeProxyVolumeManager()
{
    if (s_LightProbeProxyVolumeManager == nullptr)
        return;
    GetCallbackRegistry().lightProbesChanged.Unregister(&FlagAutomaticVolumesDirty);
    // The list does not own its volumes, which may outlive it; -1 marks them as no longer listed.
    for (LightProbeProxyVolume* volume : s_LightProbeProxyVolumeManager->GetVolumes())
        volume->SetIndexInManager(-1);
    s_LightProbeProxyVolumeManager->~LightProbeProxyVolumeManager();
    FreeMemory(s_LightProbeProxyVolumeManager, kMemDefault);
    s_LightProbeProxyVolumeManager = nullptr;
}

void ReleaseLightProbeProxyVolumeBuffers()
{
    if (s_LightProbeProxyVolumeManager != nullptr)
        s_LightProbeProxyVolumeManager->ReleaseBuffers();
}

void FlagAutomaticVolumesDirty()
{
    if (s_LightProbeProxyVolumeManager == nullptr)
        return;
    // Mode 1 is refilled each enabled frame without the flag; other modes keep their contents
    // until something else marks them.
    for (LightProbeProxyVolume* volume : s_LightProbeProxyVolumeManager->GetVolumes())
        if (volume->GetRefreshMode() == 0)
            volume->MarkDirty();
}

int32_t FindLightProbeProxyVolumeIndex(uint32_t usage, int32_t gameObjectInstanceID, int32_t volumeOverrideInstanceID)
{
    if (usage != kProbeVolumeUsage || s_LightProbeProxyVolumeManager == nullptr || !s_LightProbeProxyVolumeManager->IsEnabled())
        return -1;
    // The GameObject's own volume wins, and the override counts only when there is none. A volume
    // that is found but not listed gives -1, which reads as the default record.
    const LightProbeProxyVolume* volume = ProbeVolumeOnGameObject(gameObjectInstanceID);
    if (volume == nullptr)
        volume = ProbeVolumeOnGameObject(volumeOverrideInstanceID);
    return volume != nullptr ? volume->GetIndexInManager() : -1;
}

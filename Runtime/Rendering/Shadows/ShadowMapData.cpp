/*
 * Makes, resets and destroys the record that a light's shadow map is set up and drawn from. Create
 * gives the matrices and split spheres fixed starting values and copies the tier and quality
 * settings, so later steps work from one snapshot. Records are counted: the last Release waits for
 * the set-up job, gives the light back and frees the memory, on whichever thread that happens.
 */
#include "Runtime/Rendering/Shadows/ShadowMapData.h"

#include <algorithm>
#include <limits>
#include <new>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
void ZeroShadowMatrices(Matrix4x4f* matrices, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        for (float& element : matrices[i].m_Data)
            element = 0.0f;
}
} // namespace

ShadowMapData* ShadowMapData::Create(const ShadowCullingContext& camera, SharedLightData& light,
    const MinMaxAABB* casterBounds)
{
    void* memory = AllocateMemory(sizeof(ShadowMapData), alignof(ShadowMapData), kMemTempJobAlloc);
    if (memory == nullptr)
        return nullptr;
    ShadowMapData* data = new (memory) ShadowMapData();
    // Paired with the Release in the destructor, so the light's record outlives this one.
    light.AddReference();
    data->m_Light = &light;
    data->m_CasterBounds = casterBounds;
    data->m_CameraParameters = camera;
    data->m_ColorFormat = kRTFormatShadowMap;
    ZeroShadowMatrices(data->m_StableFitMatrices, 2);
    ZeroShadowMatrices(data->m_WorldToShadow, kShadowMapMaxCascades);
    ZeroShadowMatrices(data->m_FaceView, kShadowMapCubeFaces);
    ZeroShadowMatrices(data->m_FaceProjection, kShadowMapCubeFaces);
    ZeroShadowMatrices(&data->m_SpotView, 1);
    ZeroShadowMatrices(&data->m_SpotProjection, 1);
    for (ShadowCascadeData& cascade : data->m_Cascades)
    {
        ZeroShadowMatrices(&cascade.m_LightToWorld, 1);
        ZeroShadowMatrices(&cascade.m_View, 1);
        ZeroShadowMatrices(&cascade.m_Projection, 1);
        ZeroShadowMatrices(&cascade.m_ViewProjection, 1);
        ZeroShadowMatrices(&cascade.m_ShadowMatrix, 1);
    }
    // No squared distance lies below minus infinity, so a point tested against an unset sphere
    // counts as outside.
    for (Vector4f& sphere : data->m_SplitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());

    data->m_ReversedZ = GetGpuCapabilities().usesReversedZBuffer;
    // Needs m_ReversedZ from the line above, which decides element (2, 3). With the default count
    // of one cascade this covers matrices 1 to 3.
    data->ClearWorldToShadowFrom(data->m_CascadeCount);
    // Without tier or quality settings the members keep their defaults: no cascades, shadows 0 and
    // shadow distance 0.
    if (const TierGraphicsSettings* tier = GetActiveTierSettings())
        data->m_UseCascadedShadowMaps = tier->useCascadedShadowMaps;
    if (const QualitySettings* settings = GetQualitySettingsForReading())
    {
        const QualitySetting& quality = settings->GetCurrent();
        data->m_ShadowProjection = quality.shadowProjection;
        data->m_NearPlaneOffset = quality.shadowNearPlaneOffset;
        data->m_QualityShadows = quality.shadows;
        data->m_ShadowDistance = quality.shadowDistance;
    }
    return data;
}

void ShadowMapData::ClearWorldToShadowFrom(int32_t first)
{
    // A negative `first` clears from matrix 0, and 4 or more clears nothing.
    for (int32_t cascade = std::max(first, 0); cascade < kShadowMapMaxCascades; ++cascade)
    {
        ZeroShadowMatrices(&m_WorldToShadow[cascade], 1);
        if (m_ReversedZ)
            m_WorldToShadow[cascade].Get(2, 3) = 1.0f;
    }
}

void ShadowMapData::CopyStableFitMatrices()
{
    // World-to-clip is projection times view, and camera-to-world undoes the view, so the product
    // leaves the projection alone.
    m_StableFitMatrices[0] = m_CameraParameters.m_WorldToClip * m_CameraParameters.m_CameraToWorld;
    m_StableFitMatrices[1] = m_CameraParameters.m_CameraToWorld;
}

ShadowMapData::~ShadowMapData()
{
    // A record dropped before its shadow map was drawn may still have its set-up job running.
    SyncFence(m_SetupFence);
    if (m_Light != nullptr)
        m_Light->Release();
    m_CasterQueue.Cleanup();
}

void ShadowMapData::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelIdentifier label = m_MemoryLabel;
    this->~ShadowMapData();
    FreeMemory(this, label);
}

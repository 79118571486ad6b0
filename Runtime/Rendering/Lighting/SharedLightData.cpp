/*
 * Makes, copies, resets and frees the counted record of one light. Both ways of making a record go
 * through one allocator, which starts it at one reference and stores its label; a copy then takes
 * on the source's fields, its command buffers and a further reference to its falloff table. When
 * the last reference goes, Release gives up the table, then the lists, then the record.
 */
#include "Runtime/Rendering/Lighting/SharedLightData.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/Lights/LightFalloffOperations.h"

static_assert(kLightFalloffSampleCount == kLightFalloffTableSize, "a light keeps one table's worth of samples");

namespace
{
// Null only when the record itself cannot be allocated. If the second allocation fails, the record
// is still returned with m_CommandBuffers null, so users of the lists test the pointer first.
SharedLightData* AllocateSharedLightData(MemLabelIdentifier label)
{
    void* block = AllocateMemory(sizeof(SharedLightData), alignof(SharedLightData), label, kAllocateOptionNone,
        __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    SharedLightData* data = new (block) SharedLightData();
    data->m_MemLabel = label;
    if (void* lists = AllocateMemory(sizeof(RenderEventCommandBuffers), alignof(RenderEventCommandBuffers), label,
            kAllocateOptionNone, __FILE__, __LINE__))
        data->m_CommandBuffers = new (lists) RenderEventCommandBuffers(label, RenderEventCommandBuffers::kLightEventCount);
    return data;
}

// Every field past the count, in the record's order; the command buffers and the falloff table are
// the caller's.
void CopySettingsAndDerivedValues(SharedLightData& to, const SharedLightData& from)
{
    // Assigning field by field leaves the new record's own label and count alone. A field added to
    // the struct must be added here too, or copies keep the constructor's value for it.
    to.ownerInstanceID = from.ownerInstanceID;
    to.m_Color = from.m_Color;
    to.m_CullingMask = from.m_CullingMask;
    to.m_Type = from.m_Type;
    to.m_Intensity = from.m_Intensity;
    to.m_Range = from.m_Range;
    to.m_AreaSize = from.m_AreaSize;
    to.m_SpotAngle = from.m_SpotAngle;
    to.m_CookieSize = from.m_CookieSize;
    to.spotCotangent = from.spotCotangent;
    to.spotInverseCosine = from.spotInverseCosine;
    to.m_RenderMode = from.m_RenderMode;
    to.m_BakingOutput = from.m_BakingOutput;
    to.m_Lightmapping = from.m_Lightmapping;
    to.hasCookie = from.hasCookie;
    to.m_DrawHalo = from.m_DrawHalo;
    to.m_Cookie = from.m_Cookie;
    to.cookieTextureID = from.cookieTextureID;
    to.cookieDimension = from.cookieDimension;
    to.cookieVRUsage = from.cookieVRUsage;
    to.cookieTexelSize = from.cookieTexelSize;
    to.cookieWidth = from.cookieWidth;
    to.cookieHeight = from.cookieHeight;
    to.cookieHDRDecodeValues = from.cookieHDRDecodeValues;
    to.m_ColorTemperature = from.m_ColorTemperature;
    to.m_UseColorTemperature = from.m_UseColorTemperature;
    to.m_Shadows = from.m_Shadows;
    to.shaderRecord = from.shaderRecord;
    to.finalColor = from.finalColor;
    to.areaRange = from.areaRange;
    to.localToWorld = from.localToWorld;
    to.worldToLocal = from.worldToLocal;
    to.m_BounceIntensity = from.m_BounceIntensity;
    for (int32_t i = 0; i < kLightFalloffSampleCount; ++i)
        to.falloff.samples[i] = from.falloff.samples[i];
}
} // namespace

SharedLightData* SharedLightData::Create(MemLabelIdentifier label)
{
    return AllocateSharedLightData(label);
}

SharedLightData* SharedLightData::CreateCopy(const SharedLightData& source)
{
    return CreateCopy(source, source.m_MemLabel);
}

SharedLightData* SharedLightData::CreateCopy(const SharedLightData& source, MemLabelIdentifier label)
{
    SharedLightData* data = AllocateSharedLightData(label);
    if (data == nullptr)
        return nullptr;
    CopySettingsAndDerivedValues(*data, source);
    // The copy is the private side of a copy-on-write: it keeps the very buffers the scripts hold,
    // and the holders left on the source get copies.
    if (data->m_CommandBuffers != nullptr && source.m_CommandBuffers != nullptr)
        data->m_CommandBuffers->CopyFrom(*source.m_CommandBuffers);
    // The table is counted, so its pointer is not simply assigned: Replace starts from null, with
    // no old reference to drop, and takes one for the copy.
    data->falloff.table = nullptr;
    LightFalloffTable::Replace(data->falloff.table, source.falloff.table);
    return data;
}

void SharedLightData::Release()
{
    // fetch_sub returns the count before the drop: 1 means this was the last reference, 2 that one
    // holder remains. Acquire-release order puts the other holders' earlier accesses before the
    // destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ReleaseLightFalloffReference(*this);
    // Copied out because m_MemLabel lies in the record, which is destroyed before the last
    // FreeMemory needs it.
    const MemLabelIdentifier label = m_MemLabel;
    if (m_CommandBuffers != nullptr)
    {
        m_CommandBuffers->~RenderEventCommandBuffers();
        FreeMemory(m_CommandBuffers, label);
    }
    this->~SharedLightData();
    FreeMemory(this, label);
}

void SharedLightData::Reset()
{
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_CullingMask = 0xFFFFFFFFu;
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    // Constants that must match the angle above: half of 30 degrees is 15, with cot 15 = 3.7320507
    // and 1 / cos 15 = 1.0352762.
    spotCotangent = 3.7320507f;
    spotInverseCosine = 1.0352762f;
    m_RenderMode = 0;
    m_Lightmapping = kLightmappingRealtime;
    hasCookie = 0;
    m_DrawHalo = 0;
    cookieTextureID = 0;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = 0;
    m_Shadows = ShadowSettings();
    finalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // What PrecalcDerivedValues gives for a 1 by 1 area at intensity 1: 0.5 * sqrt(1 / 0.005 - 1).
    areaRange = 7.053368f;
    m_BounceIntensity = 1.0f;
    // Without a light manager there is no default table: the record keeps the table it holds.
    SetLightFalloffToDefault(falloff);
}

void SharedLightData::UpdateMatrices(const Transform& transform)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    // Both matrices are built from one reading of the transform, so they stay inverses of each
    // other. UpdateShaderRecord later takes position and direction from localToWorld.
    localToWorld.SetTR(position, rotation);
    worldToLocal.SetTRInverse(position, rotation);
}

int32_t SharedLightData::GetShadowResolution() const
{
    // Any value but -1 wins over the quality level; without quality settings the answer is 0.
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySettings* quality = GetQualitySettingsForReading();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}

uint32_t SharedLightData::GetLightmapBakeType() const
{
    // Tested first, so a baking mask on an area light has no effect.
    if (m_Type == kLightArea)
        return kLightBakeTypeArea;
    if (m_BakingOutput.lightmappingMask != 0)
        return static_cast<uint32_t>(m_BakingOutput.lightmappingMask);
    return kLightBakeTypeDefault;
}

void SharedLightData::RemoveAllCommandBuffers()
{
    if (m_CommandBuffers != nullptr)
        m_CommandBuffers->RemoveAll();
}

void ReleaseLightFalloffReference(SharedLightData& data)
{
    LightFalloffTable::Replace(data.falloff.table, nullptr);
}

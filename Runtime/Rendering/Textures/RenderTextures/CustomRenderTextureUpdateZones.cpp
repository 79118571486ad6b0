// The update zones of a custom render texture turned into what one draw per run reads: a centre,
// a size-and-rotation and an index per zone, and runs of at most 16 zones of one pass, a zone with
// the swap flag opening a run. Zones that cross an edge get shifted copies on the other side when
// wrapping is on. The lists are rebuilt only when the zones, the wrap setting or the space changed.
#include <bit>
#include <cmath>

#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"

namespace
{
constexpr int32_t kCustomTextureZoneSpacePixels = 1;
} // namespace

bool CustomRenderTexture::PassesMatch(int32_t a, int32_t b) const
{
    if (a == b)
        return true;
    // -1 stands for the texture's own pass.
    const bool aIsOwn = a == -1 || a == m_ShaderPass;
    const bool bIsOwn = b == -1 || b == m_ShaderPass;
    return aIsOwn && bIsOwn;
}

void CustomRenderTexture::AddUpdateZone(const Vector4f& center, const Vector4f& sizeAndRotation,
    int32_t primitiveID, int32_t pass, bool needsSwap)
{
    m_UpdateZoneCenters.push_back(center);
    m_UpdateZoneSizesAndRotations.push_back(sizeAndRotation);
    // Shaders read the index back as an integer.
    m_UpdateZonePrimitiveIDs.push_back(std::bit_cast<float>(primitiveID));

    if (!m_UpdateZoneRuns.empty())
    {
        CustomRenderTextureZoneRun& last = m_UpdateZoneRuns.back();
        if (last.zoneCount < kMaxZonesPerRun && !needsSwap && PassesMatch(last.pass, pass))
        {
            ++last.zoneCount;
            return;
        }
    }
    m_UpdateZoneRuns.push_back(CustomRenderTextureZoneRun{pass, 1, static_cast<uint8_t>(needsSwap ? 1 : 0)});
}

void CustomRenderTexture::ClearUpdateZoneLists()
{
    dynamic_array<Vector4f>(kMemDynamicArray).swap(m_UpdateZoneCenters);
    dynamic_array<Vector4f>(kMemDynamicArray).swap(m_UpdateZoneSizesAndRotations);
    dynamic_array<float>(kMemDynamicArray).swap(m_UpdateZonePrimitiveIDs);
}

void CustomRenderTexture::RebuildUpdateZoneArrays()
{
    if (!m_UpdateZonesChanged)
        return;
    // The lists keep their storage: zones that scripts move every frame rebuild without allocating.
    m_UpdateZoneCenters.clear();
    m_UpdateZoneSizesAndRotations.clear();
    m_UpdateZonePrimitiveIDs.clear();
    m_UpdateZoneRuns.clear();
    if (!m_UpdateZones.empty())
    {
        for (size_t index = 0; index < m_UpdateZones.size(); ++index)
        {
            const CustomRenderTextureUpdateZoneRecord& zone = m_UpdateZones[index];
            AddUpdateZone(Vector4f(zone.center[0], zone.center[1], zone.center[2], 0.0f),
                Vector4f(zone.size[0], zone.size[1], zone.size[2], zone.rotation), int32_t(index), zone.pass,
                zone.needsSwap != 0);
            if (m_WrapUpdateZones)
                AddWrappedUpdateZones(zone, int32_t(index));
        }
    }
    else if (m_UpdateZoneSpace == kCustomTextureZoneSpacePixels)
    {
        const float width = float(GetWidth());
        const float height = float(GetHeight());
        const float depth = float(GetVolumeDepth());
        AddUpdateZone(Vector4f(width * 0.5f, height * 0.5f, depth * 0.5f, 0.0f), Vector4f(width, height, depth, 0.0f), 0,
            -1, false);
    }
    else
    {
        AddUpdateZone(Vector4f(0.5f, 0.5f, 0.5f, 0.0f), Vector4f(1.0f, 1.0f, 1.0f, 0.0f), 0, -1, false);
    }
    m_UpdateZonesChanged = false;
}

void CustomRenderTexture::AddWrappedUpdateZones(const CustomRenderTextureUpdateZoneRecord& zone, int32_t index)
{
    const bool pixels = m_UpdateZoneSpace == kCustomTextureZoneSpacePixels;
    const float width = float(GetWidth());
    const float height = float(GetHeight());
    const float x = zone.center[0];
    const float y = zone.center[1];
    const float shiftX = pixels ? width : 1.0f;
    const float shiftY = pixels ? height : 1.0f;
    const float cx = x / shiftX;
    const float cy = y / shiftY;
    const float nx = zone.size[0] / shiftX;
    const float ny = zone.size[1] / shiftY;
    // The circle around the zone holds it whatever its rotation.
    const float radius = std::sqrt((nx * 0.5f) * (nx * 0.5f) + (ny * 0.5f) * (ny * 0.5f));
    const bool right = cx + radius > 1.0f;
    const bool left = cx - radius < 0.0f;
    const bool top = cy + radius > 1.0f;
    const bool bottom = cy - radius < 0.0f;

    const Vector4f sizeAndRotation(zone.size[0], zone.size[1], zone.size[2], zone.rotation);
    const bool swap = zone.needsSwap != 0;
    const auto add = [&](bool crossed, float dx, float dy) {
        if (crossed)
            AddUpdateZone(Vector4f(x + dx, y + dy, zone.center[2], 0.0f), sizeAndRotation, index, zone.pass, swap);
    };
    add(right, -shiftX, 0.0f);
    add(left, shiftX, 0.0f);
    add(top, 0.0f, -shiftY);
    add(bottom, 0.0f, shiftY);
    add(right && top, -shiftX, -shiftY);
    add(right && bottom, -shiftX, shiftY);
    add(left && top, shiftX, -shiftY);
    add(left && bottom, shiftX, shiftY);
}

void CustomRenderTexture::ConvertUpdateZonesToCurrentSpace()
{
    const float scale[3] = {float(GetWidth()), float(GetHeight()), float(GetVolumeDepth())};
    const bool toPixels = m_UpdateZoneSpace == kCustomTextureZoneSpacePixels;
    for (CustomRenderTextureUpdateZoneRecord& zone : m_UpdateZones)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            if (toPixels)
            {
                zone.center[axis] *= scale[axis];
                zone.size[axis] *= scale[axis];
            }
            else
            {
                zone.center[axis] /= scale[axis];
                zone.size[axis] /= scale[axis];
            }
        }
    }
}

#include "Runtime/Rendering/Lighting/Lightmaps/SceneIndexRange.h"

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"

int32_t FindSceneIndexRange(const dynamic_array<SceneIndexRange>& ranges, int32_t sceneHandle)
{
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        if (ranges[i].sceneHandle == sceneHandle)
            return int32_t(i);
    }
    return -1;
}

void SetSingleSceneLightmapRange(int32_t sceneHandle, int32_t count, dynamic_array<SceneIndexRange>& ranges)
{
    if (count == 0)
        return;
    ranges.clear();
    ranges.push_back(SceneIndexRange {sceneHandle, 0, count});
}

uint16_t ShiftLightmapIndex(uint16_t index, const LightmapIndexShift& shift)
{
    if (index > kLastMovableLightmapIndex || index < shift.end)
        return index;
    const int32_t moved = int32_t(index) + shift.delta;
    // A shift only closes a gap behind the index, so it never passes 0; a shift made from
    // inconsistent ranges must still not wrap into the reserved values.
    return moved >= 0 ? uint16_t(moved) : kLightmapIndexNone;
}

uint16_t OffsetLoadedLightmapIndex(uint16_t index, int32_t offset, bool refused)
{
    if (index > kLastMovableLightmapIndex)
        return index;
    if (refused || int64_t(index) + offset > kLastMovableLightmapIndex)
        return kLightmapIndexNone;
    return uint16_t(index + offset);
}

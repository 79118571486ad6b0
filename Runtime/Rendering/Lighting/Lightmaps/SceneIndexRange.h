#pragma once
// Which run of a list each loaded scene contributed (lightmaps of the lightmap settings, systems of
// the GI scene mapping), and how the 16-bit lightmap indices of renderers and terrains move when
// runs are appended or cut out. The values 0xFFFE and 0xFFFF are reserved and never move; every
// index up to 0xFFFD does. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// Entries first .. first + count - 1 of a list came with the scene. Ranges of one list are
/// contiguous and in load order.
struct SceneIndexRange
{
    int32_t sceneHandle = 0;
    int32_t first = 0;
    int32_t count = 0;
};

/// The largest lightmap index that points at an entry; the two values above it are reserved.
inline constexpr uint16_t kLastMovableLightmapIndex = 0xFFFD;
/// The most lightmaps the current list may hold after an append.
inline constexpr int32_t kMaxLightmapCount = 65533;

/// After a removal: every index at least `end` (and movable) moves by `delta` (0 or negative).
struct LightmapIndexShift
{
    uint32_t end = 0xFFFFFFFFu;
    int32_t delta = 0;

    bool IsNull() const { return delta == 0; }
};

/// The index of the first range of the scene, or -1.
int32_t FindSceneIndexRange(const dynamic_array<SceneIndexRange>& ranges, int32_t sceneHandle);
/// A non-zero count makes the list exactly {scene, 0, count}; 0 leaves it as it is.
void SetSingleSceneLightmapRange(int32_t sceneHandle, int32_t count, dynamic_array<SceneIndexRange>& ranges);
/// `index` moved by `shift`: reserved values and indices below the end stay.
uint16_t ShiftLightmapIndex(uint16_t index, const LightmapIndexShift& shift);
/// `index` of a loaded renderer moved past the `offset` entries already in the list. Reserved
/// values stay; with `refused` (the loaded entries were not appended) or a sum past the last
/// movable index the renderer points at no lightmap (0xFFFF).
uint16_t OffsetLoadedLightmapIndex(uint16_t index, int32_t offset, bool refused);

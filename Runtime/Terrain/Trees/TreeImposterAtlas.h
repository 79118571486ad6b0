#pragma once
// The tree imposters' atlas and view angles: one 256-pixel-high row of cells, one per prototype
// record (a mesh tree's cell as wide as its billboard aspect allows, at most square; every other
// record square), the atlas width the power of two nearest the cells' total (ties up), at most
// 2048; the atlas is drawn again only when a view angle moved by 0.1° or more (angles compared
// the short way round); and the shading values of the billboards for the last x angle. Pure
// functions: any thread.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

struct TreePrototypeData;

struct TreeImposterAtlasLayout
{
    static constexpr int32_t kCellHeight = 256;
    static constexpr int32_t kMaxWidth = 2048;
    /// 0 without prototype records.
    int32_t width = 0;
    /// Per record, in normalised atlas coordinates (x, y, width, height).
    dynamic_array<Rectf> cells{kMemTerrain};
};

TreeImposterAtlasLayout ComputeTreeImposterAtlasLayout(const dynamic_array<TreePrototypeData>& prototypes);

/// The signed shortest angle from `b` to `a`, radians, in (−π, π].
float TreeImposterAngleDelta(float a, float b);
/// False when both angles lie within 0.1° of the last ones (an atlas that was never drawn or is
/// not on the device always needs drawing; so do last angles of +∞).
bool TreeImpostersNeedRendering(bool atlasCreated, float lastX, float lastY, float x, float y);

/// One minus the cosine of the last x angle, and the billboards' fade: 0.1 below 40°, rising
/// smoothly to 1 at 90° and beyond.
void ComputeTreeBillboardAngleParams(float lastAngleX, float& outOneMinusCos, float& outFade);

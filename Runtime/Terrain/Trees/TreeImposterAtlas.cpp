/*
 * Computes where each tree prototype sits in the imposter atlas, when the atlas must be redrawn,
 * and how billboards are shaded for a view angle. The functions keep no state: the caller passes
 * in the last drawn angles and holds on to the returned layout.
 */
#include "Runtime/Terrain/Trees/TreeImposterAtlas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Terrain/Trees/TreePrototypeData.h"

namespace
{
constexpr float kTreeImposterTwoPi = 6.2831855f;
constexpr float kTreeImposterPi = 3.1415927f;
/// 0.1 degrees.
constexpr float kTreeImposterAngleThreshold = 0.0017453292f;

float TreeImposterAspect(const TreePrototypeData& prototype)
{
    return prototype.kind == kTreePrototypeMeshTree ? prototype.billboardAspect : 1.0f;
}
} // namespace

TreeImposterAtlasLayout ComputeTreeImposterAtlasLayout(const dynamic_array<TreePrototypeData>& prototypes)
{
    TreeImposterAtlasLayout layout;
    if (prototypes.empty())
        return layout;
    const float cellHeight = float(TreeImposterAtlasLayout::kCellHeight);
    float sum = 0.0f;
    // The extra 1 per cell is spacing that also enters the total, so two square cells need 514
    // pixels, not 512.
    for (const TreePrototypeData& prototype : prototypes)
        sum += std::min(TreeImposterAspect(prototype), 1.0f) * cellHeight + 1.0f;
    const int32_t d = int32_t(sum + 0.5f);
    int32_t e = 1;
    while (e < d && e < (1 << 30))
        e <<= 1;
    const int32_t h = e / 2;
    // Picks the nearer of the powers of two around the total. For 514, `e` is 1024 and `h` 512; 2
    // < 510 chooses 512. A total of 768 is equally far from both and takes 1024.
    const int32_t width = (d - h) < (e - d) ? h : e;
    layout.width = std::min(width, TreeImposterAtlasLayout::kMaxWidth);
    const float w = float(layout.width);
    float offset = 0.0f;
    layout.cells.reserve(prototypes.size());
    for (const TreePrototypeData& prototype : prototypes)
    {
        const float s = cellHeight * std::min(TreeImposterAspect(prototype), 1.0f) / sum;
        // Each cell is inset by one texel on both sides, which keeps neighbours apart. With two
        // square cells in 512 pixels, `s` is 256 / 514, about 0.498, and the first cell starts at
        // 1 / 512.
        layout.cells.push_back(Rectf(offset + 1.0f / w, 0.0f, s - 2.0f / w, 1.0f));
        offset += s;
    }
    return layout;
}

float TreeImposterAngleDelta(float a, float b)
{
    const float difference = a - b;
    // Flooring wraps the difference into one turn from 0 upwards, even when it is negative: 0.1
    // against 6.2 gives -6.1, which becomes about 0.183.
    float delta = difference - kTreeImposterTwoPi * std::floor(difference / kTreeImposterTwoPi);
    if (delta > kTreeImposterPi)
        delta -= kTreeImposterTwoPi;
    return delta;
}

bool TreeImpostersNeedRendering(bool atlasCreated, float lastX, float lastY, float x, float y)
{
    // +∞ last angles (never drawn) give NaN deltas, which fail the test.
    const bool unchanged = atlasCreated && !std::isinf(lastX) &&
        std::fabs(TreeImposterAngleDelta(x, lastX)) < kTreeImposterAngleThreshold && !std::isinf(lastY) &&
        std::fabs(TreeImposterAngleDelta(y, lastY)) < kTreeImposterAngleThreshold;
    return !unchanged;
}

void ComputeTreeBillboardAngleParams(float lastAngleX, float& outOneMinusCos, float& outFade)
{
    float a = 0.5f * lastAngleX / kTreeImposterPi * 360.0f;
    // Angles past 90° are moved down a turn, so views from just below the horizon count by their
    // small magnitude: 350° becomes -10° and gets the fade 0.1.
    if (!(a <= 90.0f))
        a -= 360.0f;
    outOneMinusCos = 1.0f - std::cos(a / 360.0f * kTreeImposterTwoPi);
    const float magnitude = std::fabs(a);
    const float b = (magnitude - 40.0f) / 50.0f;
    if (magnitude < 40.0f)
        outFade = 0.1f;
    else if (b > 1.0f)
        outFade = 1.0f;
    else
    {
        // Smoothstep over 40° to 90°: at 65° `b` is 0.5 and so is the fade. Near 40° the curve
        // starts at 0, so the floor of 0.1 keeps it continuous with the branch above.
        const float s = -2.0f * b * b * b + 3.0f * b * b;
        outFade = s > 0.1f ? s : 0.1f;
    }
}

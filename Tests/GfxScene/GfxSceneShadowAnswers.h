#pragma once
// What the shadow scenes decide per pixel from their geometry alone, apart from the engine: the
// ray through a pixel centre of a cube-rig view, where a ray first enters an axis-aligned box (a
// cube caster, or whether a light's segment from a surface meets it), and whether a pixel lies
// within a band of pixels of another answer (the outlines a shadow map's texels and filter blur,
// which the comparisons leave out).
#include <array>
#include <cstdint>
#include <vector>

#include "Tests/GfxScene/GfxSceneCubeRig.h"

using GfxSceneVector = std::array<double, 3>;

struct GfxSceneViewRay
{
    GfxSceneVector origin;
    /// Not unit length: its component along the view's forward axis is 1.
    GfxSceneVector direction;
};

/// The ray from the view's eye through the pixel centre (px, py) of a `width` x `height` view (x
/// right, y up from the bottom edge).
GfxSceneViewRay GfxSceneRayThroughPixel(const GfxSceneCubeView& view, double px, double py, int32_t width, int32_t height);

/// Where the ray from `from` along `direction` (t in (0, limit)) first enters the box from `low`
/// to `high`, or a negative value when it misses it.
double GfxSceneBoxRayEntry(const GfxSceneVector& from, const GfxSceneVector& direction, double limit, const GfxSceneVector& low,
    const GfxSceneVector& high);

/// Whether a pixel within `band` pixels of (x, y) of the `width` x `height` answers (rows bottom
/// first) holds another answer; past the frame's edge nothing is known, which counts as another.
bool GfxSceneNearOtherAnswer(const std::vector<uint32_t>& answers, int32_t width, int32_t height, int32_t x, int32_t y, double band);

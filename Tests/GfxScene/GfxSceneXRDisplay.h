#pragma once
// What the "xr" scene's frames and their raw references share about the mock display the "split"
// device shows: its frustum tangents, the region of each eye its device view shows in the window,
// and each eye's world-to-clip matrix for that region, composed here apart from the engine.
#include <cstdint>

#include "Tests/GfxScene/GfxSceneCubeRig.h"

/// The mock display's frustum tangents (left, right, top, bottom; top is the negative one), as its
/// optics are published, written here again so the references do not ask the device.
inline constexpr float kGfxSceneXRTangents[2][4] = {
    {-1.3911020f, 1.2414380f, -1.4636310f, 1.4622051f},
    {-1.2484480f, 1.4048200f, -1.4814600f, 1.4647239f},
};
/// The device view shows the middle of each eye's viewport: from 0.15 of it, 0.7 of its size. At
/// this render viewport scale that region of a 1512 x 1680 eye is whole texels (189, 210, 882 x 980),
/// so in a window of 1764 x 980 the view copies the eyes texel for texel.
inline constexpr float kGfxSceneXRDeviceViewScale = 5.0f / 6.0f;
inline constexpr double kGfxSceneXRDeviceViewOffset = 0.15;
inline constexpr double kGfxSceneXRDeviceViewSize = 0.7;

GfxSceneCubeMatrix GfxSceneXRMultiply(const GfxSceneCubeMatrix& a, const GfxSceneCubeMatrix& b);
/// World to clip for an eye (0 left) of a camera whose world-to-eye matrix (looking down +z) is
/// `view`: the world moved by half the separation to the eye's side, the view turned to look down
/// -z, and the region of the display's off-centre frustum the device view shows.
GfxSceneCubeMatrix GfxSceneXREyeViewProjection(int32_t eye, const GfxSceneCubeMatrix& view, double separation,
    double nearPlane, double farPlane);

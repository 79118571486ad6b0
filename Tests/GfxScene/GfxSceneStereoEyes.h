#pragma once
// What the two stereo scenes ("stereo" on the cameras' fake XR device, "xr" on the real one) share:
// their three coloured cubes, reading an eye-sized render texture back, counting the texels two
// read-backs differ in, and the two eyes side by side as an image.
#include <cstdint>
#include <vector>

#include "Tests/GfxScene/GfxSceneCubeRig.h"

class RenderTexture;
class Texture2D;
struct ComparedImage;

/// One cube of the stereo scenes: its name, pose and colour.
struct GfxSceneStereoCube
{
    const char* name;
    GfxSceneCubePose pose;
    float color[4];
};
constexpr int32_t kGfxSceneStereoCubeCount = 3;
extern const GfxSceneStereoCube kGfxSceneStereoCubes[kGfxSceneStereoCubeCount];
/// The cameras' pose and field of view.
extern const GfxSceneCubeView kGfxSceneStereoView;

/// The texels of `texture` (its width and height, read through `read`, a Texture2D of that size),
/// of its `slice` when it is an array, rows bottom first; empty when nothing could be read.
std::vector<uint8_t> ReadGfxSceneEyeTexels(RenderTexture* texture, Texture2D& read, int32_t width, int32_t height,
    int32_t slice = 0);
/// The texels `a` and `b` differ in (-1 when their sizes differ or they are empty); `largest`, when
/// given, receives the largest difference of a channel among them.
int64_t CountGfxSceneDifferingTexels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
    int32_t* largest = nullptr);
/// The two eyes' texels side by side, rows bottom first.
ComparedImage GfxSceneEyesSideBySide(const std::vector<uint8_t>& left, const std::vector<uint8_t>& right,
    int32_t eyeWidth, int32_t height);

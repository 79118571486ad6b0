#pragma once
// What rendering on the side in the middle of a frame (script renders, cubemaps, sky probes)
// changes and must give back: the viewport and scissor, the current camera with its camera-stack
// state, the active render texture, sRGB write, the device matrices and the two global camera
// depth textures. SaveRenderState takes them, RestoreRenderState puts them back. The record also
// keeps the active targets' mip, face and slice and the user back-face mode, which the sky probe
// renders change. Lives on the caller's stack between the two calls. Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"

class CameraStackRenderState;

struct RenderStateSnapshot
{
    RectInt viewport;
    RectInt scissorRect;
    int32_t cameraID = 0;
    CameraStackRenderState* stackState = nullptr;
    /// 0 for the back buffer.
    int32_t renderTextureID = 0;
    uint8_t sRGBWrite = 0;
    uint8_t scissorEnabled = 0;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    SheetTextureEntry depthTexture;
    SheetTextureEntry depthNormalsTexture;
    /// Whether the sheet had each texture property when saved.
    bool hasDepthTexture = false;
    bool hasDepthNormalsTexture = false;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1;
    int32_t depthSlice = 0;
    bool userBackfaceMode = false;
};

/// Fills every field; a texture property the sheet lacks leaves its field as it was.
void SaveRenderState(RenderStateSnapshot& snapshot, ShaderParameterSheet& globalSheet);
/// Camera (set up again when it still exists, none otherwise), render texture, sRGB write,
/// viewport, scissor, matrices, clip planes, then the two texture properties.
void RestoreRenderState(const RenderStateSnapshot& snapshot, ShaderParameterSheet& globalSheet);

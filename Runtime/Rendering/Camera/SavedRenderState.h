#pragma once
// What off-screen rendering in the middle of a frame changes and must give back: the current
// camera, the device matrices, the active render targets with their mip, face and slice, the
// viewport and the user back-face mode. SaveRenderState takes them, RestoreRenderState puts them
// back. Camera rendering will add its camera-stack state to the record. Main thread.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Geometry/RectRounding.h"

class GlobalShaderState;
struct RenderSurface;

struct SavedRenderState
{
    int32_t cameraID = 0;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    RectInt viewport;
    /// Active colour surfaces (count 0..8), depth surface, and the instance IDs of the render
    /// textures they belong to (0 for the back buffer's).
    RenderSurface* colors[8] = {};
    RenderSurface* depth = nullptr;
    int32_t colorCount = 0;
    int32_t textureIDs[8] = {};
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1;
    int32_t depthSlice = 0;
    bool userBackfaceMode = false;
};

void SaveRenderState(SavedRenderState& record, GlobalShaderState& state);
void RestoreRenderState(const SavedRenderState& record, GlobalShaderState& state);

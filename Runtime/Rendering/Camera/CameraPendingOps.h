/*
 * Camera operations with empty bodies or constant answers; only the rendering path and the target
 * format depend on an argument.
 */
#pragma once
// TEMPORARY until the camera matrices and viewport land; removed then.
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
inline bool PendingStereoEnabled(const Camera&) { return false; }
// A negative stored path falls back to 1: -1 gives 1, while 3 stays 3.
inline int32_t PendingActualRenderingPath(const Camera& c) { return c.GetRenderingPath() < 0 ? 1 : c.GetRenderingPath(); }
inline void PendingClearCameraTarget(Camera&) {}
inline void PendingCopyVP(Camera&) {}
inline void PendingUpdateImplicitAspect(Camera&) {}
inline int32_t PendingCameraTargetFormat(bool hdr, bool, bool) { return hdr ? 2 : 0; }
inline bool PendingXRShouldRender() { return false; }

#pragma once
// The entry points through which every target set and render pass reaches a device: each checks
// its description, logs the first rule it breaks as an error and then drops the call, so a device
// only ever sees valid descriptions. They also keep the device's render-pass state (the current
// sub-pass and the pass's copy) that the render-pass emulation reads. Called by the render-texture
// and command-buffer code, the recording client and the worker that replays it, each on the
// thread that drives `device`.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class GfxDevice;
struct RenderPassSetup;
struct RenderTargetSetup;

/// Checks the surfaces' kinds, stores the mip level, cube face and depth slice into the device and
/// sets the targets (slot SetRenderTargets).
void SetRenderTargetsValidate(GfxDevice& device, const RenderTargetSetup& setup);
/// Checks the pass, copies it into the device, makes sub-pass 0 current and begins the pass.
void BeginRenderPassValidate(GfxDevice& device, const RenderPassSetup& pass);
/// Moves to the next sub-pass of the current pass.
void NextSubPassValidate(GfxDevice& device);
/// Ends the current pass.
void EndRenderPassValidate(GfxDevice& device);

/// A new surface record of the same kind with the same description. Null for null.
RenderSurface* CopyRenderSurface(GfxDevice& device, const RenderSurface* surface);
/// A copy of `surface` that carries `textureID` and shares the surface's API object.
RenderSurface* AliasRenderSurface(GfxDevice& device, TextureID textureID, const RenderSurface* surface);

#pragma once
// The G-buffer of the deferred shading path: four screen-sized targets (albedo, specular, world
// normals, lighting; a fifth for the shadow mask when the path needs one) cleared and filled with
// the "DEFERRED" passes of every item that stays in it, each object writing into the stencil
// buffer what kind of object covers its pixels (DeferredRenderItems.h). The lighting target of an
// HDR camera is the camera's own target, which holds the camera's clear. The objects are drawn by
// the device's render jobs, in consecutive ranges, each job with its own copy of the pass context
// (on job threads where the device offers graphics jobs). Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Camera;
class DeferredFrameData;
class GlobalShaderState;
class RenderTexture;
struct DeferredPreparedItems;
struct LightProbeContext;
struct RenderLoopData;
struct RenderObjectData;
struct RenderSurface;

constexpr int32_t kGBufferMaxTargets = 5;
/// The lighting target's slot.
constexpr int32_t kGBufferLightingTarget = 3;

/// What the G-buffer pass draws.
struct GBufferPassInput
{
    Camera* camera = nullptr;
    RenderLoopData* loop = nullptr;
    /// The camera's target (null: the back buffer) and the depth surface the path uses.
    RenderTexture* cameraTarget = nullptr;
    RenderSurface* depthSurface = nullptr;
    bool hdr = false;
    int32_t shadowMaskMode = 0;
    /// The path's frame record, which holds the items and their preparation: the render jobs keep
    /// a reference on it (null: the caller keeps them alive until the jobs have run).
    DeferredFrameData* frame = nullptr;
    /// The sorted items and their preparation.
    const RenderObjectData* items = nullptr;
    size_t itemCount = 0;
    const DeferredPreparedItems* prepared = nullptr;
    /// The scene's light probes and ambient (may be null: no SH), and the probe availability the
    /// preparation used.
    const LightProbeContext* probes = nullptr;
    bool probesAvailable = false;
    bool proxyVolumesAvailable = false;
};

/// The targets made, bound and drawn into; `targets` gets them in slot order (slot 4 null unless
/// the shadow mask has a target) and `count` 4 or 5. False, with nothing drawn, when the camera
/// stack could not make a target: the caller then draws the items forward. False as well when an
/// event's callbacks destroyed the camera (`alive` false).
bool RenderGBufferPass(const GBufferPassInput& input, GlobalShaderState& context, RenderTexture* targets[kGBufferMaxTargets],
    int32_t& count, bool& alive);

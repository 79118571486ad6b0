#pragma once
// Camera stacks: runs of neighbouring cameras of one render list that share their targets,
// display and viewport, rendered under one stack render state. The stacks are built anew for every
// render pass. Main thread.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include <list>
#include <vector>

#include "Runtime/Memory/STLAllocator.h"

class Camera;
struct RenderSurface;
class RenderTexture;

constexpr int32_t kCameraStackColorBufferCount = 8;

/// Where a camera draws; neighbours with equal compared fields share a stack.
struct CameraStackKey
{
    Rectf viewportRect;
    RenderTexture* targetTexture = nullptr;
    /// The instance ID of targetTexture: a script may destroy the texture after the key was taken,
    /// and the pointer alone cannot tell.
    int32_t targetTextureID = 0;
    RenderSurface* colorBuffers[kCameraStackColorBufferCount] = {};
    RenderSurface* depthBuffer = nullptr;
    uint32_t targetDisplay = 0;
    /// Set colour buffers that are not the device's back-buffer colour surface.
    int32_t ownColorBufferCount = 0;
    bool stereo = false;
    int32_t stereoTargetMask = 0;
};

/// Whether a camera with `next` joins the stack of the camera before it (key `previous`): equal
/// display, stereo flag, viewport floats (a NaN never matches), target texture and buffers.
bool CameraStackKeysJoin(const CameraStackKey& previous, const CameraStackKey& next);

/// The per-camera flags a stack ORs together.
struct CameraStackFlags
{
    bool needsIntermediateTexture = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool hasCommandBuffers = false;
};

/// A render list: camera instance IDs, ascending depth.
using CameraIDList = std::list<int32_t, stl_allocator<int32_t, kMemRenderer>>;

struct CameraStack
{
    std::vector<int32_t, stl_allocator<int32_t, kMemTempAlloc>> cameraIDs;
    /// The key of the stack's last camera.
    CameraStackKey key;
    bool needsIntermediateTexture = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool hasCommandBuffers = false;
};

/// The quality level's anti-aliasing value counted as 1..8 (1 without quality settings).
int32_t GetClampedQualityAntiAliasing();
/// Whether a stack (or a lone camera) that asks for MSAA gets it: not deferred, the device has
/// multisampled render textures and the quality level asks for more than one sample.
bool CameraStackAllowsMSAA(bool deferred);

/// The camera of `instanceID` (loaded like any object reference when it is not in memory); null
/// for 0, for an ID that resolves to nothing and for an object that is not a camera.
Camera* FindCameraForInstanceID(int32_t instanceID);

/// Fills `key` for `camera`.
void GetCameraStackKey(const Camera& camera, CameraStackKey& key);
/// The flags `camera` contributes to its stack, before the device and quality limits.
CameraStackFlags GetCameraStackFlags(const Camera& camera);

/// Cuts the resolving, enabled cameras of `cameraIDs` (in order) into stacks: each camera joins
/// the stack of the camera before it when their keys join, else opens the next one. `stacks` is
/// emptied first.
using CameraStackArray = std::vector<CameraStack, stl_allocator<CameraStack, kMemTempAlloc>>;
void BuildCameraStacks(const CameraIDList& cameraIDs, CameraStackArray& stacks);

#pragma once
// The camera's motion-vector texture "_CameraMotionVectorsTexture" (two half floats a pixel): the
// screen-space motion of every pixel since the previous frame. A full-screen quad first writes the
// motion the camera's own movement gives, reconstructed from depth (pass 1 over the camera
// target's depth, pass 2 into a target of its own depth when the camera's target is missing or
// multisampled; a camera given explicit target buffers draws over their depth with pass 1 unless
// it is multisampled); then every opaque object that moved, carries last-position data, has a motion
// pass of its own or is forced to no motion is drawn over it, one at a time, with its previous
// world matrix. It runs for a camera whose depth-texture mode asks for motion vectors and depth,
// after the opaque objects on every path. At its end the camera records this frame's
// non-jittered view-projection, which the next frame compares against (a stereo camera's eyes,
// drawn one after the other, each their own). The objects are sorted on
// a job and drawn by the device's render jobs (in parallel on a device with graphics jobs), which
// share a counted copy of the list; the main thread waits for them before it publishes the
// texture. Main thread, on the camera's render.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Camera;
class GlobalShaderState;
class MaterialSharedState;
class RenderNodeQueue;
class Shader;
class ShaderPass;
struct RenderObjectData;
struct SharedSceneData;

/// The motion-vector shader's passes: the default object pass is its first "MOTIONVECTORS" pass.
constexpr int32_t kMotionVectorsCameraPassSceneDepth = 1;
constexpr int32_t kMotionVectorsCameraPassOwnDepth = 2;
constexpr int32_t kMotionVectorsRequiredPassCount = 3;

/// A renderer's motion-vector mode (render node flags A bits 2-3).
enum MotionVectorMode : uint32_t
{
    kMotionVectorCameraOnly = 0,
    kMotionVectorPerObject = 1,
    kMotionVectorForceNoMotion = 2,
};

/// One object drawn with its own motion.
struct MotionVectorEntry
{
    MaterialSharedState* material = nullptr;
    Shader* shader = nullptr;
    ShaderPass* pass = nullptr;
    int32_t passIndex = 0;
    /// Into the camera's opaque list.
    uint32_t objectIndex = 0;
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousWorld;
    Matrix4x4f nonJitteredViewProjection;
};

/// The opaque objects that get an entry, in list order: every object whose node's mode is not
/// camera-only and that has last-position data, a "MOTIONVECTORS" pass of its own shader's
/// sub-shader, a world matrix more than 1e-5 off its previous one in some element, or mode 2. An
/// entry starts from `base` (the motion material's object pass and the two view-projections) and
/// takes the object's own material, shader and pass when it has one.
void CollectMotionVectorEntries(const RenderNodeQueue& queue, const dynamic_array<RenderObjectData>& opaque,
    const MotionVectorEntry& base, dynamic_array<MotionVectorEntry>& entries);
/// Whether entry `a` draws before `b`: sorting key, queue, coarse distance bucket, larger sub-mesh
/// and mesh key, nearer, larger node order word, then list order.
bool CompareMotionVectorEntries(const dynamic_array<RenderObjectData>& opaque, const RenderNodeQueue& queue,
    const MotionVectorEntry& a, const MotionVectorEntry& b);
void SortMotionVectorEntries(const dynamic_array<RenderObjectData>& opaque, const RenderNodeQueue& queue,
    MotionVectorEntry* entries, uint32_t count);

/// The graphics settings' motion-vector shader is enabled, exists and is supported, and the device
/// renders into two-half-float targets (the device layer's motion-vector support answer).
bool MotionVectorPassSupported();

/// The camera's motion vectors, as described above; nothing (and the global texture left as it
/// was) when a precondition fails or the target cannot be had.
void RenderMotionVectors(Camera& camera, SharedSceneData& scene, const dynamic_array<RenderObjectData>& opaque,
    GlobalShaderState& context);
/// Destroys the material the pass made from the graphics settings' shader (tests; the player
/// keeps it to the end).
void ReleaseMotionVectorMaterial();

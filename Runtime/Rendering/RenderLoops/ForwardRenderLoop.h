#pragma once
// The forward rendering path that draws a camera's culled scene: the visible render nodes of
// queues up to 2500 near to far, then those above 2500 far to near (ties by queue, then material,
// then node order), pass 0 of each node's material for its sub-mesh (grab passes leading the
// material's passes copy the screen for the pass after them, which is drawn instead; their
// textures live for one run), projector nodes before the first draw at or past their queue
// (after the last draw when none reaches it); the depth pass of opaque nodes whose shader has a
// "ShadowCaster" pass; the replacement-shader draw; and the two image-effect points. Consecutive
// items that draw alike (one material and pass, one renderer kind, one property block, all
// batchable) go through the render batcher to their nodes' batched draw in one run: static
// batches as one draw, small meshes dynamically batched where the build settings allow it,
// instanced where the material, its pass and the device allow it; the script's instanced draws
// only so. Each item draws with its own lightmaps, LOD fade, light-probe SH (the ambient probe
// when it samples no probes), proxy volume, reflection probes, probe occlusion and, from the
// view's per-object light lists, its main light, vertex lights and the lights folded into its SH
// (ForwardObjectLighting); objects that differ in their lightmaps, fade sign, handedness or light
// keywords never share a run. Only the base pass is drawn, so the per-pixel lights beyond the main
// light add nothing yet, and shadows are off. Main thread, on the camera's render.
#include <cstdint>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Camera;
class GlobalShaderState;
class Material;
class RenderLoop;
class RenderNodeQueue;
class Shader;
struct CameraShadowCache;
struct CullResults;
class Matrix4x4f;

/// Queues above this are drawn far to near after those at or below it.
constexpr int32_t kForwardOpaqueQueueLast = 2500;
/// A render node of this kind (renderer type 0) is a projector's: its layer holds the render
/// queue it draws before.
constexpr uint32_t kRenderNodeKindProjector = 1;
/// What a projector node draws with: (the queue, the node index, the loop's pass context). The
/// node keeps it in its draw-callback slot, stored with ToProjectorNodeSlot; the loop calls it
/// back in this form only, and only for nodes of the projector kind. A function pointer converted
/// to another function type and back is the original, so the call is made with its own type.
using ProjectorNodeDrawFunction = void (*)(const RenderNodeQueue& queue, uint32_t nodeIndex, GlobalShaderState& context);
inline RenderNodeDrawFunction ToProjectorNodeSlot(ProjectorNodeDrawFunction function)
{
    return reinterpret_cast<RenderNodeDrawFunction>(reinterpret_cast<void (*)()>(function));
}
inline ProjectorNodeDrawFunction FromProjectorNodeSlot(RenderNodeDrawFunction slot)
{
    return reinterpret_cast<ProjectorNodeDrawFunction>(reinterpret_cast<void (*)()>(slot));
}

/// One draw of the forward loop: a node's sub-mesh with its material.
struct ForwardRenderItem
{
    uint32_t nodeIndex = 0;
    int32_t subMeshIndex = 0;
    int32_t renderQueue = 0;
    /// The material's instance ID (the sort's tie-break after the queue).
    int32_t materialID = 0;
    /// Resolved when the items are built and again, from `materialID`, after the opaque image
    /// effects (whose scripts may destroy it); null when it is gone.
    Material* material = nullptr;
    /// View-space distance of the node's bounds centre along the view direction; for an opaque
    /// node of a static batch, the nearest of the batch's nodes drawn with the same material, so
    /// that they sort next to each other.
    float distance = 0.0f;
    /// The combined mesh's draw ID of a statically batched node; 0 for any other node.
    uint32_t staticBatchID = 0;
};

/// The draws of `queue` in forward order as seen through `worldToCamera` (view space looks down
/// -Z); nodes whose material does not resolve draw nothing, projector nodes are left out. Items of
/// one static batch and material follow each other in sub-mesh order, before the other items of
/// their distance, queue and material.
void BuildForwardRenderItems(const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera,
    dynamic_array<ForwardRenderItem>& items);

/// The frame's shadow preparation; shadows are off, so there is nothing to prepare.
void PrepareShadowsForCamera(Camera& camera, CullResults& cullResults, RenderLoop& loop);
/// The "ShadowCaster" pass of each opaque slot (queue at most 2500) whose shader has one, as a
/// shadow-caster list of the camera's nodes (shadows-only nodes left out), near to far within equal
/// state, into the current target.
void RenderDepthPass(Camera& camera, CullResults& cullResults, RenderLoop& loop);
/// Every visible node drawn with `replacement` as a replacement list (every pass of the chosen
/// sub-shader, object by object, in sorting-layer and key order): with `tagID` above 0 only nodes
/// whose material has a value for that tag (its own override, else its shader's) that one of the
/// replacement's sub-shaders also has, with that sub-shader; otherwise with the replacement's first
/// sub-shader. The depth-normals texture draws this way.
void RenderWithReplacementShader(Camera& camera, CullResults& cullResults, Shader& replacement, int32_t tagID,
    GlobalShaderState& context);
/// Draws the culled scene by rendering path; every path is forward here. With a replacement shader
/// in `cullResults` the scene is drawn with it alone: pass 0 of the sub-shader its tag chooses, in
/// the forward order.
void RenderSceneForCamera(RenderLoop& loop, int32_t renderingPath, CullResults& cullResults,
    CameraShadowCache& shadowCache, Camera& camera);
/// Camera events 12, the opaque effects, 13 (`opaque`), or 18, the final effects, 19: the
/// returned texture becomes the camera's current target and the camera's target is set up again.
/// False when an effect or an event callback destroyed the camera: it must not be touched again.
bool RenderImageEffectPhase(Camera& camera, RenderLoop& loop, bool opaque);

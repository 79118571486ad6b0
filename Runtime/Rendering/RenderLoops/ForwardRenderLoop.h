#pragma once
// The built-in pipeline's drawing of a camera's culled scene. Scene rendering turns the visible
// render nodes into the opaque (queues up to 2500) and transparent object lists and draws, in
// this order: the opaque objects by the rendering path (forward, or legacy deferred), their motion
// vectors (MotionVectors.h), the skybox's
// events, the opaque image effects, the transparent objects. The forward loop draws one list: an
// item per usable forward pass of each object ("ALWAYS", "FORWARDBASE", "FORWARDADD" once per
// additional per-pixel light, the vertex-lit passes in vertex-lit sub-shaders), built with the
// shadow receivers' bounds of the opaque list, sorted on a job in the opaque or the transparent
// order (ForwardRenderItems.h) while the shadow maps of the lights those receivers collected are
// drawn (ForwardShadows.h), then drawn between the camera's events 10 and 11 (16 and 17); a base
// pass samples its main light's shadow, an additive pass each light's. Grab passes copy the screen
// when their item comes; projector nodes draw before the first
// item at or past their queue (after the last item when none reaches it). Consecutive items that
// draw alike (one material and pass, one renderer kind, one property block, all batchable) go
// through the render batcher to their nodes' batched draw in one run: static batches as one draw,
// small meshes dynamically batched where the build settings allow it, instanced where the
// material, its pass and the device allow it; the script's instanced draws only so. Each item
// draws with its own lightmaps, LOD fade, light-probe SH, proxy volume, reflection probes, probe
// occlusion and lights (ForwardObjectLighting); an "ALWAYS" pass draws unlit. The sorted items are
// drawn in render jobs (ForwardRenderJobs.h): consecutive chunks of at least the device's least
// items per job, one per job the device offers (one for a list with grab items, whose copies need
// what the items before drew), each with its own batcher, per-object states and pass context,
// each starting at the projector its first item has reached. Also here: the depth pass, the
// replacement-shader draw and the image-effect points. Main thread, on the camera's render; the
// render jobs on the device's job threads, reading the list only.
//
// Other names the forward drawing services go by, and what this tree calls them:
//   ExecuteForwardRenderJobs -> DrawForwardItems (ForwardRenderLoop.cpp; the items are drawn on
//                               the main thread with one batcher until threaded forward jobs exist)
//   RenderForwardShadows     -> PrepareForwardShadows, then RenderForwardShadows (ForwardShadows.h:
//                               the shadow maps of the receivers the opaque list collects)
//   SetWorldTransformSign    -> SetWorldTransformSign (Lighting/PerObject/WorldTransformSign.h;
//                               also SetDeviceProjectionFlipSign)
//   SetLodFadeKeywords       -> SetLodFadeKeywords (Lighting/PerObject/LodFadeState.h; also
//                               SetLODFadeKeyword)
//   ShaderPassContext        -> GlobalShaderState
#include <cstdint>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"

class Camera;
class GlobalShaderState;
class Material;
class MaterialSharedState;
class RenderLoop;
class RenderNodeQueue;
class Shader;
struct CameraShadowCache;
struct CullResults;
class ForwardObjectLighting;
struct ForwardShadowState;
struct Plane;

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
/// Whether `node` is a projector's (renderer type 0, the projector kind).
bool IsProjectorNode(const RenderNode& node);
/// Calls the projector nodes of `queue` from `next` on whose queue `renderQueue` has reached, in
/// node order; `next` ends at the first projector not yet due (or the node count). The forward
/// loop and the pipeline's draw commands call them through this, on the thread that draws.
void DrawDueProjectors(const RenderNodeQueue& queue, uint32_t& next, int32_t renderQueue, GlobalShaderState& context);
/// Whether a projector node of `queue` from `next` falls due at `renderQueue`.
bool IsProjectorDue(const RenderNodeQueue& queue, uint32_t next, int32_t renderQueue);
/// The position past every projector of `queue` from `next` due at `renderQueue`.
uint32_t SkipDueProjectors(const RenderNodeQueue& queue, uint32_t next, int32_t renderQueue);

/// What the object lists and the forward lists of one camera's renders are built in, kept by its
/// render loop from frame to frame.
struct ForwardListBuffers
{
    explicit ForwardListBuffers(MemLabelIdentifier label)
        : opaque(label)
        , transparent(label)
        , objects(label)
        , materials(label)
        , states(label)
        , items(label)
        , records(label)
        , slotOrder(label)
        , sortKeys(label)
    {
    }
    dynamic_array<RenderObjectData> opaque;
    dynamic_array<RenderObjectData> transparent;
    /// One forward list's copy of its objects, their materials and items.
    dynamic_array<RenderObjectData> objects;
    dynamic_array<Material*> materials;
    /// The materials' shared states while the list's render jobs draw.
    dynamic_array<MaterialSharedState*> states;
    dynamic_array<ForwardRenderItem> items;
    dynamic_array<ForwardSortRecord> records;
    /// What the transparent list's slots are linked with.
    dynamic_array<uint32_t> slotOrder;
    /// What the opaque list is sorted by.
    dynamic_array<ForwardOpaqueSortKey> sortKeys;
};

/// The draws of one list: `objects` (the loop's copy, in which the chosen sub-shaders and shaders
/// are stored) becomes the items of their usable passes in `items`, to be sorted in the list's
/// order by SortForwardRenderItems (the loop sorts them on a job). `materials` gets each object's
/// material, looked up again from its node (null when gone: the object draws nothing); `lighting`
/// (may be null) answers a node's forward light set, which decides the additive passes;
/// `shadows` (may be null) collects the shadow receivers of each shadow-casting light: the
/// receiving objects whose bounds meet the six planes of `shadowVolume` (all without planes) grow
/// the main shadow light's receiver bounds, or those of another light's record (added through
/// AddForwardShadowedLight with the state's view matrix and shadow distance). An object's
/// sub-shader is its shader's forward one, else (and for every object `withoutPixelLights`, a view
/// whose culling left its lights out) the one of its vertex-lit case: such an object draws its
/// "VERTEX" pass, or lightmapped its "VERTEXLM" one, with up to eight vertex lights.
void BuildForwardRenderItems(const RenderNodeQueue& queue, dynamic_array<RenderObjectData>& objects,
    dynamic_array<Material*>& materials, dynamic_array<ForwardRenderItem>& items,
    ForwardObjectLighting* lighting = nullptr, ForwardShadowState* shadows = nullptr, const Plane* shadowVolume = nullptr,
    bool withoutPixelLights = false);
/// Whether the opaque order sorts by coarse distance first: the camera's opaque sort mode 1, or
/// 0 where the device does not ask to skip distance sorting.
bool UsesDistanceBuckets(int32_t opaqueSortMode, bool deviceSkipsDistanceSort);

/// The frame's shadow preparation: the culling results' shadow culling and the camera's shadow
/// cache go into the loop's render loop data, for the forward loop's receivers and shadow maps.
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
/// Draws the culled scene by rendering path: path 2 draws the opaque objects it can on the legacy
/// deferred path (LegacyDeferredLighting.h) and the rest forward; path 3 draws forward until the
/// deferred shading path exists. With a replacement shader in `cullResults` the objects are those the replacement has a
/// sub-shader for, drawn with its usable passes.
void RenderSceneForCamera(RenderLoop& loop, int32_t renderingPath, CullResults& cullResults,
    CameraShadowCache& shadowCache, Camera& camera);
/// Camera events 12, the opaque effects, 13 (`opaque`), or 18, the final effects, 19: the
/// returned texture becomes the camera's current target and the camera's target is set up again.
/// False when an effect or an event callback destroyed the camera: it must not be touched again.
bool RenderImageEffectPhase(Camera& camera, RenderLoop& loop, bool opaque);

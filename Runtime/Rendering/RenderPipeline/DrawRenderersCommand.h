#pragma once
// Drawing the visible renderers a script's draw command (DrawRenderersCommand, the render
// context's record; its Prepare, Draw and Cleanup are here) asks for: the render nodes of the
// command's culling results that its filter takes (layer mask, render-queue range, shader pass
// names), in the order its sort flags give, through the render batcher with the per-object data
// the renderer configuration asks for. The render context's executor prepares every draw command
// before it walks its command list (selection and sorting run on workers meanwhile), draws each at
// its turn and cleans them up after the list.
//
// Prepare and Draw run on the main thread; the selection job on a worker, reading the nodes, their
// materials and shaders only.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"

class GfxDevice;
class GlobalShaderState;
class JobBatchDispatcher;
class MaterialSharedState;
class Shader;
class ShaderPass;
class SubShader;
struct CullResults;
struct LightProbeProxyVolumeRenderData;
struct DrawRenderersJob;
struct RenderNode;
class RenderNodeQueue;
struct ReflectionProbeSnapshot;
struct SharedSceneData;

/// The most shader pass names one draw command draws with.
inline constexpr int32_t kDrawRenderersMaxPassNames = 16;

/// Sort flags: by sorting layer and order, by render queue, by distance (then sorting group, node
/// order and material slot), by coarse distance, static batches first, by node order descending.
inline constexpr uint32_t kDrawSortSortingKey = 0x01;
inline constexpr uint32_t kDrawSortRenderQueue = 0x02;
inline constexpr uint32_t kDrawSortDistance = 0x04;
inline constexpr uint32_t kDrawSortCoarseDistance = 0x08;
inline constexpr uint32_t kDrawSortStaticBatches = 0x10;
inline constexpr uint32_t kDrawSortOrderDescending = 0x20;

/// Renderer configuration bits: the per-object data set for each drawn object.
inline constexpr uint32_t kDrawPerObjectLightProbes = 1u << 0;
inline constexpr uint32_t kDrawPerObjectReflectionProbes = 1u << 1;
inline constexpr uint32_t kDrawPerObjectProbeVolumes = 1u << 2;
inline constexpr uint32_t kDrawPerObjectLightmaps = 1u << 3;
inline constexpr uint32_t kDrawPerObjectLightIndices = 1u << 4;
inline constexpr uint32_t kDrawPerObjectMotionVectors = 1u << 5;

/// Draw flags: dynamic batching and GPU instancing allowed.
inline constexpr uint32_t kDrawFlagDynamicBatching = 1u << 0;
inline constexpr uint32_t kDrawFlagInstancing = 1u << 1;

/// A script's draw settings as it lays them out: the command's settings bytes, read with
/// ReadDrawRenderersSettings.
struct DrawRenderersSettings
{
    Matrix4x4f worldToCamera;
    Vector3f cameraPosition;
    uint32_t sortFlags;
    /// Non-zero: distances are view depths; zero: negative squared distances to cameraPosition.
    int32_t sortByDepth;
    Matrix4x4f previousViewProjection;
    Matrix4x4f nonJitteredViewProjection;
    /// Shader tag ids of the "LIGHTMODE" values drawn, in order; -1 ends the list.
    int32_t shaderPassNames[kDrawRenderersMaxPassNames];
    uint32_t rendererConfiguration;
    uint32_t drawFlags;
    int32_t renderQueueMin;
    int32_t renderQueueMax;
    uint32_t layerMask;
    CullResults* cullResults;
};
static_assert(sizeof(DrawRenderersSettings) == kDrawRendererSettingsSize);
static_assert(offsetof(DrawRenderersSettings, sortFlags) == 76);
static_assert(offsetof(DrawRenderersSettings, previousViewProjection) == 84);
static_assert(offsetof(DrawRenderersSettings, shaderPassNames) == 212);
static_assert(offsetof(DrawRenderersSettings, rendererConfiguration) == 276);
static_assert(offsetof(DrawRenderersSettings, renderQueueMin) == 284);
static_assert(offsetof(DrawRenderersSettings, layerMask) == 292);
static_assert(offsetof(DrawRenderersSettings, cullResults) == 296);

/// The settings of a command's record.
DrawRenderersSettings ReadDrawRenderersSettings(const DrawRenderersCommand& command);

/// One candidate draw: a node, one of its material slots and the pass drawn for it.
struct DrawRenderersItem
{
    Shader* shader;
    /// Bits 0-15 the node's property-block hash (0 for instanced materials), 16-23 the material,
    /// 24-31 the shader and its keywords: what pass application depends on.
    uint32_t stateKey;
    uint32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subsetIndex;
    uint16_t materialIndex;
    float sortDistance;
    float negativeDepth;
    uint32_t batchKey;
    MaterialSharedState* materialState;
    ShaderPass* pass;
    int32_t passIndex;
};

/// Prepare's work once the results are known to be alive: over the render nodes of their shared
/// scene data, holding a reference on it; none when it has no node.
DrawRenderersJob* PrepareDrawRenderersJob(const DrawRenderersCommand& command, SharedSceneData& lighting,
    JobBatchDispatcher& dispatcher);

/// The selection of one command over `nodeCount` nodes, sorted; what the job runs. `out` has room
/// for one item per material slot of the nodes and pass name of the settings.
void SelectDrawRenderersItems(const DrawRenderersSettings& settings, const RenderNode* nodes, uint32_t nodeCount,
    DrawRenderersItem* out, size_t& outCount);
/// The index of the first pass of `subShader` whose "LIGHTMODE" tag is `passName`; -1 when there
/// is none or the material disabled that pass name.
int32_t FindShaderPassByName(const SubShader& subShader, const MaterialSharedState& material, int32_t passName);
/// The device states of a command's state blocks, made once per draw: per "RenderType" tag the
/// first block for it, and the first block for any shader as the default.
struct DrawRenderersOverrides;

/// What one draw job reads besides its items; the defaults draw a whole command in one range with
/// no state block, no reflection probe and no proxy volume reaching any object.
struct DrawRenderersInputs
{
    /// Each pass is drawn under the block its shader's "RenderType" picks from these.
    const DrawRenderersOverrides* overrides = nullptr;
    const ReflectionProbeSnapshot* reflections = nullptr;
    /// The frame's proxy volume records, which nodes name by position; null while volumes are off.
    const dynamic_array<LightProbeProxyVolumeRenderData>* volumes = nullptr;
    /// Callback nodes (projectors) are looked for from this node on.
    uint32_t firstCallbackNode = 0;
    /// The highest render queue among the items of the ranges before this one: the callback nodes
    /// at or below it were called there. Each callback node is called once per command, by the
    /// range whose items surround its queue, so that a projector does not draw once per job.
    int32_t calledUpToQueue = INT32_MIN;
    /// The command's last range calls the callback nodes left up to the top of the queue range.
    bool lastRange = true;
};

/// Draws `count` sorted items of `queue`'s nodes through a batcher on the calling thread's device
/// with `context`; the queue's callback nodes of the command's queue range are called with the
/// context where the render queues of the items reach theirs.
void DrawVisibleRenderers(const DrawRenderersItem* items, size_t count, const RenderNodeQueue& queue, SharedSceneData& lighting,
    const DrawRenderersSettings& settings, GlobalShaderState& context, const DrawRenderersInputs& inputs = {});

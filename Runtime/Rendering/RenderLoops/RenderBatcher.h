#pragma once
// How every render loop draws its render nodes: the loop applies a shader pass through the
// batcher and hands it items one at a time; the batcher gathers runs of items that one renderer
// type can draw together (the same draw and batched-draw callbacks, draw flags and batch key) and
// draws each run with one call of that type's batched-draw callback, which does the static
// batching, dynamic batching or instancing, or draws an item alone through its draw callback.
//
// The batcher only decides what it can see in the nodes: the callbacks and draw flags, the
// shader's "DisableBatching" tag with the node's LOD fade, and whether a property block can be
// given per instance. Material, pass, lighting and property-block changes are the loop's: it
// flushes (and applies the next pass) whenever the next item cannot continue the run, reading the
// batcher's recorded state to decide. A per-draw value the loop writes (into the pending
// properties or the device's built-in block) while items are pending must be written after a
// flush, since the pending items would otherwise draw with it; the binding states do this through
// WriteBuiltinVector and friends.
//
// A batched draw gets its run as a RenderNodeList: the pending items themselves, whether dynamic
// batching may join their meshes and whether they may be drawn without regard to graphics jobs
// (neither for an object drawn with several passes), and the pass's instancing layout when the
// run is instanced (its maximum instance count is the most one draw may hold).
//
// One batcher per loop invocation, on the loop's stack, used by the thread that runs the loop
// (the main thread or a render-job worker); it binds that thread's device when constructed.
#include <cstdint>

#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h" // RenderNodeQueueEntry, the draw callbacks
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/RenderLoops/PendingPropertySheet.h"

class GfxDevice;
class GlobalShaderState;
class GrabPassMap;
class MaterialSharedState;
class Matrix4x4f;
class Shader;
class ShaderPass;
class ShaderProgram;
struct BuiltinShaderParamValues;
struct RenderStateOverride;

/// One item of the batcher: a node of the frame's node array and the sub-mesh of it to draw. It is
/// the entry the batched-draw callbacks read, so a run is handed to them without copying.
using RenderBatcherItem = RenderNodeQueueEntry;

/// Items the pending list has room for from the start.
constexpr uint32_t kRenderBatcherReservedItems = 128;
/// The pass result when the pass could not be applied (no vertex program): items are dropped.
constexpr int32_t kRenderBatcherPassFailed = -1;

/// The batching flags a loop gives ApplyShaderPass for the item that opens a pass (from its node):
/// the item may join a run, may be drawn instanced, is drawn with procedural instancing.
constexpr uint32_t kRenderBatcherMayJoin = 1u << 0;
constexpr uint32_t kRenderBatcherMayInstance = 1u << 1;
constexpr uint32_t kRenderBatcherProceduralInstancing = 1u << 2;

/// A shader's "DisableBatching" value.
constexpr uint32_t kDisableBatchingNone = 0;
constexpr uint32_t kDisableBatchingAlways = 1;
constexpr uint32_t kDisableBatchingWhenLODFading = 2;

/// Pass flags: bit 0 of the pass result, several passes are drawn for the object, and the
/// shader's "DisableBatching" in bits 2-3.
constexpr uint32_t kRenderBatcherPassResultBit0 = 1u << 0;
constexpr uint32_t kRenderBatcherPassMultiPass = 1u << 1;
constexpr uint32_t kRenderBatcherPassDisableBatchingShift = 2;

/// State flags: the pass is drawn instanced; bits 2-3 hold batching-flag bits 1-2 of the last
/// applied pass; the property block of the current instanced run can be given per instance.
constexpr uint32_t kRenderBatcherStateInstanced = 1u << 0;
constexpr uint32_t kRenderBatcherStateInstanceableBlock = 1u << 4;
constexpr uint32_t kRenderBatcherStateBatchingFlagsShift = 1;

/// The built-in vector the probe-occlusion setter writes ("quelt_ProbesOcclusion").
constexpr int32_t kBuiltinVectorProbesOcclusion = 46;

/// The batch key of a node: its renderer type and its renderer word, which the renderer types
/// that share callbacks keep apart by (the intermediate renderers' node kind, the line and trail
/// renderers' keys). Renderer types take 6 bits; the words' own values are small.
inline uint32_t GetRenderBatcherBatchKey(const RenderNode& node)
{
    return (node.m_RendererWord << 6) ^ node.GetRendererType();
}

class RenderBatcher
{
public:
    /// Over the frame's node array; dynamic batching as the loop allows it, instancing when asked
    /// and the device supports it, the loop's graphics-jobs setting. Binds the calling thread's
    /// device.
    RenderBatcher(const RenderNode* nodes, bool allowDynamicBatching, bool requestInstancing, bool graphicsJobs);
    ~RenderBatcher();
    RenderBatcher(const RenderBatcher&) = delete;
    RenderBatcher& operator=(const RenderBatcher&) = delete;

    /// Applies `pass` of `shader` with the material's state for the following items. `context` is
    /// the loop's working pass context: its instancing keywords are set to what the pass is drawn
    /// with (and stay so). `batchingFlags` are the kRenderBatcher* batching flags of the opening item;
    /// `multiPass` says the object is drawn with several passes. `grabMap` and `override` are
    /// handed to the pass application. The state must be built with fresh keys.
    void ApplyShaderPass(GlobalShaderState& context, MaterialSharedState& material, Shader* shader, ShaderPass* pass,
        int32_t passIndex, uint32_t batchingFlags, bool multiPass, GrabPassMap* grabMap = nullptr,
        const RenderStateOverride* override = nullptr);
    /// One item under the current pass; may draw at once (an item that cannot join a run). Inline
    /// for the common case, an item that continues the open run.
    void Add(const RenderBatcherItem& item);
    void Add(uint32_t nodeIndex, uint32_t subMeshIndex) { Add(RenderBatcherItem {nodeIndex, subMeshIndex}); }
    /// Draws the pending run, if any, and empties it.
    void Flush();
    /// Applies a pass without instancing and draws one item at once; with `direct` through the
    /// node's alternative draw callback when it has one. The batcher's own pass result stays.
    void ApplyPassAndDrawSingle(GlobalShaderState& context, MaterialSharedState& material, Shader* shader,
        ShaderPass* pass, int32_t passIndex, GrabPassMap* grabMap, uint32_t nodeIndex, uint32_t subMeshIndex,
        bool direct);

    // Pending per-draw properties.

    /// Folds the queued properties into the pending sheet, applies it to the current program and
    /// empties it (keeping its storage).
    void ApplyPendingProperties();
    bool HasPendingProperties() const { return !m_PendingProperties.IsEmpty(); }
    /// Appends a value for the next draws without sorting; a name appended again before the
    /// properties are applied overwrites its value.
    void RecordVector(int32_t nameID, const Vector4f& value) { GetPendingProperties().AddVector(nameID, value); }
    void RecordFloat(int32_t nameID, float value) { GetPendingProperties().AddFloat(nameID, value); }
    void RecordMatrix(int32_t nameID, const Matrix4x4f& value) { GetPendingProperties().AddMatrix(nameID, value); }
    void RecordTexture(int32_t nameID, TextureID textureID, int32_t dimension)
    {
        GetPendingProperties().SetTexture(nameID, textureID, dimension);
    }
    /// For writing; the next item applies what was written before it joins or opens a run.
    PendingPropertySheet& GetPendingProperties()
    {
        m_RunOpen = false;
        return m_PendingProperties;
    }
    /// The pending properties' sheet, for what the Record calls do not cover.
    ShaderParameterSheet& GetPendingSheet() { return GetPendingProperties().GetSheet(); }

    /// In immediate mode the Write calls below give their values to the device's built-in block
    /// only: nothing is flushed or queued (a loop that draws each item itself, such as the sky).
    void SetImmediateMode(bool immediate) { m_ImmediateMode = immediate; }
    bool IsImmediateMode() const { return m_ImmediateMode; }
    /// A per-draw built-in value: flushes pending items, writes the device's built-in block and
    /// queues the value for the next draws (in immediate mode only the device write).
    void WriteBuiltinVector(int32_t index, const Vector4f& value);
    void WriteBuiltinMatrix(int32_t index, const Matrix4x4f& value);

    // The bound device.

    /// Null on a thread without a device: then nothing is drawn or written.
    GfxDevice* GetDevice() const { return m_Device; }
    BuiltinShaderParamValues* GetBuiltinParams() const { return m_BuiltinParams; }

    // What loops read between items.

    const RenderNode* GetRenderNodes() const { return m_Nodes; }
    int32_t GetPassResult() const { return m_PassResult; }
    uint8_t GetPassFlags() const { return m_PassFlags; }
    uint8_t GetStateFlags() const { return m_StateFlags; }
    /// The first property-block hash of the node that opened the run, or of the item last drawn alone.
    uint32_t GetRunPropertyHash() const { return m_RunPropertyHash; }
    /// The second property-block hash of the node that opened the instanced run.
    uint32_t GetRunInstancingHash() const { return m_RunInstancingHash; }
    /// Whether the instanced run's property block can be given per instance (state bit 4).
    bool IsRunBlockInstanceable() const { return (m_StateFlags & kRenderBatcherStateInstanceableBlock) != 0; }
    /// A loop continuing an instanced run with a node of another second hash tests the block
    /// itself (InstancingProps::CanInstancePropertyBlock) and records the outcome here.
    void SetRunInstancing(uint32_t instancingHash, bool blockInstanceable);
    /// The pass's instancing layout; its maximum instance count is 0 when the pass is not drawn instanced.
    const InstancingProps& GetInstancingState() const { return m_Instancing; }
    uint32_t GetMaxInstancesPerDraw() const { return m_Instancing.GetMaxInstanceCount(); }
    bool IsInstancingEnabled() const { return m_InstancingEnabled; }
    bool IsDynamicBatchingAllowed() const { return m_DynamicBatching; }
    bool AreGraphicsJobsEnabled() const { return m_GraphicsJobs; }
    uint32_t GetPendingItemCount() const { return uint32_t(m_PendingItems.size()); }
    bool HasPendingItems() const { return !m_PendingItems.empty(); }

private:
    /// Add for every item that does not simply continue the open run.
    void AddItem(const RenderBatcherItem& item);
    void BindDevice();
    /// Draws `count` items under `passResult`: one item of a pass not drawn instanced through its
    /// draw callback, otherwise the first node's batched-draw callback.
    void DrawItems(const RenderBatcherItem* items, uint32_t count, int32_t passResult);
    void ResetInstancing();

    GfxDevice* m_Device = nullptr;
    BuiltinShaderParamValues* m_BuiltinParams = nullptr;
    PendingPropertySheet m_PendingProperties;
    dynamic_array<RenderBatcherItem> m_PendingItems;
    bool m_DynamicBatching = false;
    bool m_InstancingEnabled = false;
    bool m_GraphicsJobs = false;
    bool m_ImmediateMode = false;
    const RenderNode* m_Nodes = nullptr;
    // The run key: what a node must share with the node that opened the run to join it.
    RenderNodeDrawFunction m_RunDrawCallback = nullptr;
    RenderNodeDrawListFunction m_RunBatchedDrawCallback = nullptr;
    uint32_t m_RunDrawFlags = 0;
    uint32_t m_RunBatchKey = 0;
    bool m_RunKeySet = false;
    /// Whether nodes of the run's key may join it under the current pass, and whether only while
    /// they do not fade.
    bool m_RunMayJoin = false;
    bool m_RunJoinsOnlyUnfaded = false;
    /// A run is open under a pass that applied, nothing is pending to be applied before the next
    /// item and no node fades out of the run: a node of the run's key joins it without further tests.
    bool m_RunOpen = false;
    int32_t m_PassResult = kRenderBatcherPassFailed;
    uint8_t m_PassFlags = 0;
    uint8_t m_StateFlags = kRenderBatcherStateInstanceableBlock;
    uint32_t m_RunPropertyHash = 0;
    ShaderProgram* m_CachedLayout[6] = {};
    InstancingProps m_Instancing;
    uint32_t m_RunInstancingHash = 0;
};


inline void RenderBatcher::Add(const RenderBatcherItem& item)
{
    const RenderNode& node = m_Nodes[item.m_NodeIndex];
    // The properties are looked at too: a caller may keep the reference GetPendingProperties gave.
    if (m_RunOpen && node.m_DrawCallback == m_RunDrawCallback && node.m_BatchedDrawCallback == m_RunBatchedDrawCallback &&
        node.m_DrawFlags == m_RunDrawFlags && GetRenderBatcherBatchKey(node) == m_RunBatchKey && m_PendingProperties.IsEmpty())
    {
        m_PendingItems.push_back(item);
        return;
    }
    AddItem(item);
}

/// Pushes the per-object probe-occlusion vector ("quelt_ProbesOcclusion") through a batcher,
/// leaving out changes too small to show.
class ProbeOcclusionSetter
{
public:
    /// Writes (0, 0, 0, 0) to the device.
    explicit ProbeOcclusionSetter(RenderBatcher& batcher);
    /// A vector within 1e-5 (Euclidean, all four components) of the last one does nothing;
    /// otherwise pending items are flushed and the vector written and queued.
    void Set(const Vector4f& occlusion);
    const Vector4f& GetLast() const { return m_Last; }

private:
    RenderBatcher& m_Batcher;
    Vector4f m_Last;
};

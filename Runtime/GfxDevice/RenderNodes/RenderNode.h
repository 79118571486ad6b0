#pragma once
// The per-frame, per-camera record of one visible renderer: a flat copy of the renderer's data
// block (matrices, bounds, lightmap and probe data, sorting words, flags), its probe sample, its
// material entries and custom data in the frame's page memory, and the callbacks that draw and
// clean it up. The rendering core fills the nodes (flattening renderers); the device layer's
// batching and instancing only read them, on the thread that renders the pass. The lists of nodes
// handed to batched draw callbacks live here too.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class InstancingProps;
class MaterialSharedState;
class RendererInterface;
class RenderNodeQueue;
class ShaderParameterSheet;
struct MeshDrawData;
struct SharedMeshData;
struct RenderNode;
struct RenderNodeList;

/// Bits of a node's transform type.
enum RenderNodeTransformBits : uint32_t
{
    kTransformTypeNonUniformScale = 2,
    kTransformTypeOddNegativeScale = 4,
};

/// Renderer types (the low six bits of the type byte).
enum RendererType : uint32_t
{
    kRendererTypeNone = 0,
    kRendererTypeMesh = 1,
    kRendererTypeSkinnedMesh = 2,
    kRendererTypeSprite = 3,
    kRendererTypeTilemap = 4,
    kRendererTypeLegacyParticle = 5,
    kRendererTypeTrail = 6,
    kRendererTypeLine = 7,
    kRendererTypeParticleSystem = 8,
    kRendererTypeBillboard = 9,
    kRendererTypeSpriteMask = 10,
    kRendererTypeIntermediate = 11,
};
/// Types at most this are components; the intermediate renderers (and above) carry meshes too.
constexpr uint32_t kRendererTypeLastComponent = kRendererTypeSpriteMask;
constexpr uint32_t kRendererTypeFirstMeshCarrying = kRendererTypeIntermediate;
/// Slots of the per-type tables (types 0 to 11).
constexpr uint32_t kRendererTypeCount = 12;

/// The type byte: bits 0-5 renderer type, bits 6-7 shadow-casting mode.
constexpr uint8_t kRendererTypeMask = 0x3F;
constexpr uint32_t kRendererShadowCastingShift = 6;

/// Flags A of the renderer data block.
enum RendererFlagsA : uint8_t
{
    kRendererReceiveShadows = 1 << 0,
    kRendererSpecificFlag = 1 << 1,
    kRendererMotionVectorMask = 3 << 2,
    kRendererVisible = 1 << 4,
    kRendererFixedLightProbeIndex = 1 << 5,
    kRendererReflectionProbeUsageMask = 3 << 6,
};
constexpr uint32_t kRendererMotionVectorShift = 2;
constexpr uint32_t kRendererReflectionProbeUsageShift = 6;
/// Receive shadows, motion-vector mode 1.
constexpr uint8_t kRendererDefaultFlagsA = 5;

/// Flags B of the renderer data block.
enum RendererFlagsB : uint8_t
{
    kRendererLightProbeUsageMask = 3,
    kRendererDynamicOccludee = 1 << 2,
};
/// Light-probe usage (flags B bits 0-1).
enum LightProbeUsage : uint8_t
{
    kLightProbeUsageOff = 0,
    kLightProbeUsageBlendProbes = 1,
    kLightProbeUsageProxyVolume = 2,
    kLightProbeUsageCustom = 3,
};

/// Lightmap index meaning none.
constexpr uint16_t kLightmapIndexNone = 0xFFFF;
/// Sorting value with layer value 0 and order 0: each half is value + 32768.
constexpr uint32_t kDefaultSortingValue = 0x80008000u;
/// Sorting-group word: bits 12-31 group ID (0xFFFFF none), bits 0-11 order in the group.
constexpr uint32_t kDefaultSortingGroupWord = 0xFFFFF000u;
constexpr uint32_t kSortingGroupIDNone = 0xFFFFF;
constexpr uint32_t kSortingGroupIDShift = 12;
constexpr uint32_t kSortingGroupOrderMask = 0xFFF;

/// The renderer data block: what of a renderer is copied as one unit into each node.
/// The sorting value and sorting-group word together are the 64-bit sorting data of entry 0
/// (the value in the low half).
struct RendererData
{
    Matrix4x4f m_WorldMatrix = Matrix4x4f::identity;
    Matrix4x4f m_PreviousWorldMatrix = Matrix4x4f::identity;
    AABB m_WorldBounds;
    AABB m_LocalBounds;
    /// RenderNodeTransformBits.
    uint32_t m_TransformType = 0;
    /// A mesh intermediate renderer writes its sub-mesh index into the node's copy.
    uint16_t m_StaticBatchFirstSubMesh = 0;
    /// 0: not statically batched.
    uint16_t m_StaticBatchSubMeshCount = 0;
    uint32_t m_SortingValue = kDefaultSortingValue;
    uint32_t m_SortingGroupWord = kDefaultSortingGroupWord;
    /// Per-object property overrides, shared and counted; one reference per holder.
    ShaderParameterSheet* m_CustomProperties = nullptr;
    Vector4f m_LightmapST[2] = {Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};
    /// Static (0) and realtime (1) lightmap; kLightmapIndexNone for none.
    uint16_t m_LightmapIndex[2] = {kLightmapIndexNone, kLightmapIndexNone};
    /// Last tetrahedron found, or a fixed probe index when flags A bit 5 is set.
    int32_t m_LightProbeHint = -1;
    uint8_t m_TypeByte = 0;
    uint8_t m_FlagsA = kRendererDefaultFlagsA;
    uint8_t m_FlagsB = kRendererDynamicOccludee;
    /// Instance ID of a GameObject carrying a light-probe proxy volume; 0 for none.
    int32_t m_LightProbeVolumeOverride = 0;
    /// Instance ID of a Transform sampled instead of the bounds centre; 0 for none.
    int32_t m_ProbeAnchor = 0;

    uint32_t GetRendererType() const { return m_TypeByte & kRendererTypeMask; }
    uint32_t GetShadowCastingMode() const { return m_TypeByte >> kRendererShadowCastingShift; }
    uint32_t GetLightProbeUsage() const { return m_FlagsB & kRendererLightProbeUsageMask; }
    uint32_t GetReflectionProbeUsage() const { return m_FlagsA >> kRendererReflectionProbeUsageShift; }
    bool GetReceiveShadows() const { return (m_FlagsA & kRendererReceiveShadows) != 0; }
};

/// One material slot of a node: one reference on the material's shared state and its custom
/// render queue (-1 for the fallback material).
struct RenderNodeMaterial
{
    MaterialSharedState* m_SharedState = nullptr;
    int32_t m_CustomRenderQueue = -1;
};

/// A light-probe sample: tetrahedron weights, the outer-cell weight and the tetrahedron index
/// (-1: no light probes).
struct LightProbeSample
{
    float m_Weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_OuterWeight = 0.0f;
    int32_t m_TetrahedronIndex = -1;
};

/// Draws one node: (nodes, node index, channel mask, sub-mesh index).
using RenderNodeDrawFunction = void (*)(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask,
    int32_t subMeshIndex);
/// Draws a list of nodes: (nodes, list, channel mask).
using RenderNodeDrawListFunction = void (*)(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask);
/// Releases what the node's custom data holds: (queue, node index).
using RenderNodeCleanupFunction = void (*)(RenderNodeQueue& queue, uint32_t nodeIndex);

/// Draw-flag bits the mesh renderers' flatten callbacks set: the node may be batched with its
/// neighbours; the node is not part of a static batch.
constexpr uint32_t kRenderNodeDrawFlagBatchable = 1u << 0;
constexpr uint32_t kRenderNodeDrawFlagNotStaticBatched = 1u << 1;

/// How the device layer's batching reads a node's mesh; filled by the renderer types that draw
/// meshes (from their custom data), null otherwise.
struct RenderNodeMeshBlock
{
    SharedMeshData* m_SharedMeshData = nullptr;
    /// The draw data in the node's custom data that the mesh services fill draw buffers from;
    /// null for a node whose mesh services answer from the shared data alone.
    const MeshDrawData* m_DrawData = nullptr;
    /// Set when a mesh renderer draws with additional vertex streams.
    const void* m_AdditionalVertexStreams = nullptr;
};

struct RenderNode
{
    RenderNode() = default;
    /// A default node holding a copy of `data`: the data block is written once, not first
    /// defaulted and then overwritten (a flattened node is hundreds of bytes, mostly this block).
    explicit RenderNode(const RendererData& data) : m_RendererData(data) {}

    /// First field: batching copies the world matrix straight into job records and instance sheets.
    RendererData m_RendererData;
    uint32_t m_ClearedWord0 = 0;
    int32_t m_Layer = 0;
    int32_t m_MaterialCount = 0;
    /// The mesh's unique draw ID (mesh renderers; the key of instanced and static-batch runs).
    uint32_t m_MeshBatchID = 0;
    float m_LODFade = 0.0f;
    /// Renderer-specific; the intermediate renderers keep their node kind here.
    uint32_t m_RendererWord = 0;
    /// The custom-properties sheet's value and layout hashes; 0, 0 without one.
    uint32_t m_CustomPropertiesHash = 0;
    uint32_t m_CustomPropertiesLayoutHash = 0;
    // What a render loop's batching compares for every drawn item (with the renderer type and
    // the words above) lies in this cache line.
    RenderNodeDrawFunction m_DrawCallback = nullptr;
    RenderNodeDrawListFunction m_BatchedDrawCallback = nullptr;
    /// kRenderNodeDrawFlag* and other renderer-specific bits.
    uint32_t m_DrawFlags = 0;
    /// The sheet's value byte size taken at flattening (instancing groups by it); 0 without one.
    uint32_t m_CustomPropertiesValueSize = 0;
    int16_t m_LightProbeProxyVolumeIndex = -1;
    uint16_t m_RendererHalfword = 0;
    /// The anchor probe's entry index and importance (-1, -1: no anchor probe), and the box the
    /// node's reflection probes are chosen by.
    int16_t m_ReflectionProbeIndices[2] = {-1, -1};
    AABB m_ProbeSamplingBounds;
    LightProbeSample m_LightProbeSample;
    RenderNodeMaterial* m_Materials = nullptr;
    /// The renderer type's per-node data, in the frame's page memory.
    void* m_CustomData = nullptr;
    RenderNodeDrawFunction m_AlternativeDrawCallback = nullptr;
    RenderNodeCleanupFunction m_CleanupCallback = nullptr;
    uint32_t m_ClearedWord1 = 0;
    /// The renderer component's instance ID (types 0 to 10); 0 for intermediate renderers.
    int32_t m_ComponentInstanceID = 0;
    const RendererInterface* m_Renderer = nullptr;
    RenderNodeMeshBlock m_Mesh;

    uint32_t GetRendererType() const { return m_RendererData.GetRendererType(); }
    const Matrix4x4f& GetWorldMatrix() const { return m_RendererData.m_WorldMatrix; }
    uint32_t GetTransformType() const { return m_RendererData.m_TransformType; }
    ShaderParameterSheet* GetCustomProperties() const { return m_RendererData.m_CustomProperties; }
    /// Clears flags A bits 6-7 and flags B bits 0-1; proxy-volume and first reflection-probe index
    /// become -1 (sprite masks and tilemaps, after copying).
    void DisableProbes();
};

/// Asks for every cache line of `node` ahead of its use: the loops that draw walk nodes in sort
/// order, not memory order, and would otherwise wait for each node's lines one after another.
inline void PrefetchRenderNode(const RenderNode& node)
{
    const char* bytes = reinterpret_cast<const char*>(&node);
    for (size_t offset = 0; offset < sizeof(RenderNode); offset += 64)
        __builtin_prefetch(bytes + offset);
    __builtin_prefetch(bytes + sizeof(RenderNode) - 1);
}

/// One entry of a node list: which node draws which sub-mesh.
struct RenderNodeQueueEntry
{
    uint32_t m_NodeIndex = 0;
    uint32_t m_SubMeshIndex = 0;
};

/// What a batched draw callback gets: the entries of one run of nodes sharing a material pass.
struct RenderNodeList
{
    const RenderNodeQueueEntry* m_Entries = nullptr;
    uint32_t m_Count = 0;
    /// Dynamic batching may join the nodes' meshes.
    bool m_AllowDynamicBatching = false;
    /// The run may be drawn without graphics jobs' care: the loop does not use them and the object
    /// has a single pass. What a renderer type makes of it is its own business.
    bool m_FreeOfGraphicsJobs = false;
    /// The pass's instancing layout; null when the pass is not instanced.
    const InstancingProps* m_Instancing = nullptr;
};

/// Gives the calling thread's device a world matrix with its transform type.
void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType);

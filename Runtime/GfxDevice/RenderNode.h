#pragma once
// The per-frame record of one visible renderer, as far as the device layer's batching and
// instancing read it, and the lists of nodes handed to batched draw callbacks. The rendering core
// fills the nodes (flattening renderers); the device layer only reads them, on the thread that
// renders the pass.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

class InstancingProps;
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

/// Renderer-type codes the batching tells apart: mesh renderers; 11 and above carry meshes too.
constexpr uint32_t kRendererTypeMesh = 1;
constexpr uint32_t kRendererTypeFirstMeshCarrying = 11;

/// Draws one node: (nodes, node index, channel mask, sub-mesh index).
using RenderNodeDrawFunction = void (*)(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask,
    int32_t subMeshIndex);
/// Draws a list of nodes: (nodes, list, channel mask).
using RenderNodeDrawListFunction = void (*)(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask);
/// Releases what the node's data block holds.
using RenderNodeCleanupFunction = void (*)(RenderNode& node);

/// The mesh a node draws.
struct RenderNodeMeshBlock
{
    SharedMeshData* m_SharedMeshData = nullptr;
    /// The draw data in the node's data block that the mesh services fill draw buffers from; null
    /// for a node whose mesh services answer from the shared data alone.
    const MeshDrawData* m_DrawData = nullptr;
    /// Set when a mesh renderer draws with additional vertex streams.
    const void* m_AdditionalVertexStreams = nullptr;
};

struct RenderNode
{
    /// First field: batching copies it straight into job records and instance sheets.
    Matrix4x4f m_WorldMatrix{};
    /// RenderNodeTransformBits.
    uint32_t m_TransformType = 0;
    /// Six bits; kRendererTypeMesh and others.
    uint32_t m_RendererType = 0;
    RenderNodeMeshBlock m_Mesh;
    /// The renderer's property block (one reference held by the node), or null.
    ShaderParameterSheet* m_PropertyBlock = nullptr;
    /// The block's hashes taken at flattening; 0 without a block.
    uint64_t m_PropertyBlockHash = 0;
    uint64_t m_PropertyBlockLayoutHash = 0;
    /// The block's value byte size taken at flattening; 0 without a block.
    uint32_t m_PropertyBlockValueSize = 0;
    /// Nodes drawing the same mesh the same way share the key.
    uint64_t m_MeshDrawKey = 0;
    float m_LODFade = 0.0f;
    uint16_t m_SubMeshIndex = 0;
    /// Non-zero: the node draws from a static batch's shared buffers.
    uint16_t m_StaticBatchIndex = 0;
    uint32_t m_StaticBatchId = 0;
    /// The renderer kind's own data (a sprite's colour and flips, an intermediate renderer's sheet).
    void* m_RendererData = nullptr;
    RenderNodeDrawFunction m_DrawOne = nullptr;
    RenderNodeDrawListFunction m_DrawList = nullptr;
    RenderNodeCleanupFunction m_Cleanup = nullptr;
    /// What kind of renderer flattened the node (2 instanced, 4 indirect intermediate renderers).
    uint32_t m_NodeKind = 0;
};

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
    /// The pass's instancing layout; null when the pass is not instanced.
    const InstancingProps* m_Instancing = nullptr;
};

/// Gives the calling thread's device a world matrix with its transform type.
void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType);

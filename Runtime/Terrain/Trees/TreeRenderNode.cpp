/*
 * Puts one part of a terrain tree into the render node queue. The setters store the mesh and
 * materials or the billboard, along with the matrix and bounds; AddAsRenderNode then flattens the
 * shared renderer state, attaches the mesh or billboard data and writes the renderer word. Nodes
 * taken out of use go onto one list shared by all trees and are deleted together later. That list
 * has no lock, so retiring and freeing belong on the same thread.
 */
#include "Runtime/Terrain/Trees/TreeRenderNode.h"

#include <bit>
#include <new>

#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardDrawing.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
// Batchable, never statically batched: the flags of a mesh node.
constexpr uint32_t kTreeMeshNodeDrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
// The render loop takes two intermediate renderer words for draws of its own.
static_assert(kTreeRenderNodeBillboard != kRenderNodeKindInstancedIntermediate &&
    kTreeRenderNodeWindMesh != kRenderNodeKindInstancedIntermediate && kTreeRenderNodeMesh != kRenderNodeKindInstancedIntermediate &&
    kTreeRenderNodeBillboard != kRenderNodeKindIndirectIntermediate && kTreeRenderNodeWindMesh != kRenderNodeKindIndirectIntermediate &&
    kTreeRenderNodeMesh != kRenderNodeKindIndirectIntermediate);
} // namespace

namespace
{
/// Nodes taken out of use, linked through a list of their own until they are freed.
dynamic_array<TreeRenderNode*>* s_RetiredTreeNodes = nullptr;
} // namespace

// Call it once per node: a second call would list the pointer twice, and the freeing loop would
// delete it twice. With mesh and billboard both null, AddAsRenderNode adds nothing for either
// kind.
void TreeRenderNode::Retire()
{
    m_Mesh = nullptr;
    m_Billboard = nullptr;
    m_Owner = nullptr;
    m_Record = -1;
    if (s_RetiredTreeNodes == nullptr)
    {
        void* memory = AllocateMemoryForLabel(sizeof(dynamic_array<TreeRenderNode*>), alignof(dynamic_array<TreeRenderNode*>),
            kMemTerrain, __FILE__, __LINE__);
        s_RetiredTreeNodes = new (memory) dynamic_array<TreeRenderNode*>(kMemTerrain);
    }
    s_RetiredTreeNodes->push_back(this);
}

// Pointers to retired nodes are invalid after this call, so nothing may still be using them.
void FreeRetiredTreeRenderNodes()
{
    if (s_RetiredTreeNodes == nullptr)
        return;
    for (TreeRenderNode* node : *s_RetiredTreeNodes)
        delete node;
    // The list was built by placement new in labelled memory, so it is destroyed and freed in two
    // steps. The null pointer afterwards lets the next Retire start a new list.
    s_RetiredTreeNodes->~dynamic_array();
    FreeMemory(s_RetiredTreeNodes, kMemTerrain);
    s_RetiredTreeNodes = nullptr;
}

size_t GetRetiredTreeRenderNodeCount()
{
    return s_RetiredTreeNodes != nullptr ? s_RetiredTreeNodes->size() : 0;
}

void* TreeRenderNode::operator new(size_t size)
{
    return AllocateMemoryForLabel(size, alignof(TreeRenderNode), kMemTerrain, __FILE__, __LINE__);
}

void TreeRenderNode::operator delete(void* block)
{
    FreeMemory(block, kMemTerrain);
}

TreeRenderNode::TreeRenderNode(TreeRenderNodeKind kind, int64_t instance, int32_t layer)
    : m_Kind(kind), m_Instance(instance), m_NodeLayer(layer)
{
}

// An index outside the list gives 0 instead of reading past it.
int32_t TreeRenderNode::GetMaterialID(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[size_t(index)] : 0;
}

// Replaces the whole list. The elements may start uninitialised because the loop writes each of
// them.
void TreeRenderNode::SetMaterials(const int32_t* materialIDs, size_t count)
{
    m_Materials.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        m_Materials[i] = materialIDs[i];
}

void TreeRenderNode::SetBillboard(BillboardAsset* asset, float width, float height, float rotation)
{
    m_Billboard = asset;
    m_Width = width;
    m_Height = height;
    m_Rotation = rotation;
}

// The transform type is derived from the matrix, so the two must change together; writing the
// matrix alone would leave an outdated type.
void TreeRenderNode::SetWorld(const Matrix4x4f& matrix, const AABB& localBounds, const AABB& worldBounds)
{
    RendererData& data = GetRendererData();
    data.m_LocalBounds = localBounds;
    data.m_WorldMatrix = matrix;
    data.m_TransformType = uint32_t(ComputeTransformScaleKind(matrix));
    data.m_WorldBounds = worldBounds;
}

void TreeRenderNode::SetLightProbeUsage(uint32_t usage)
{
    RendererData& data = GetRendererData();
    // Masking the usage as well keeps a value that is too large from spilling into the
    // neighbouring flags.
    data.m_FlagsB = uint8_t((data.m_FlagsB & ~kRendererLightProbeUsageMask) | (usage & kRendererLightProbeUsageMask));
}

uint32_t TreeRenderNode::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    if (m_Kind == kTreeNodeLODBillboard)
    {
        // Tested before flattening, so that an empty node never takes a place in the queue.
        if (m_Billboard == nullptr)
            return kNoRenderNode;
        const uint32_t index = FlattenRendererToRenderNode(queue, context);
        PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
        RenderNode& node = queue.GetNode(index);
        // The wind value is kept as the bits of a float and is reinterpreted, not converted:
        // 0x3F800000 arrives as 1.0.
        AttachBillboardNodeData(*m_Billboard, m_Width, m_Height, m_Rotation, std::bit_cast<float>(m_WindValue),
            AllocateFromPageCursor<BillboardNodeData>(cursor, 1), node);
        node.m_RendererWord = kTreeRenderNodeBillboard;
        return index;
    }
    if (m_Mesh == nullptr)
        return kNoRenderNode;
    PrepareMeshForDrawing(*m_Mesh);
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    RenderNode& node = queue.GetNode(index);
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    // The draw flags are set only when mesh data was attached, while the renderer word below is
    // written either way.
    if (AttachMeshDrawDataToNode(*m_Mesh, nullptr, 0, cursor, node))
        node.m_DrawFlags = kTreeMeshNodeDrawFlags;
    // A single-mesh tree gets the plain mesh word even when its wind flag is set; only LOD meshes
    // are split by it.
    node.m_RendererWord = m_Kind == kTreeNodeLODMesh && m_WindValues ? kTreeRenderNodeWindMesh : kTreeRenderNodeMesh;
    return index;
}

#pragma once
// One drawable part of one terrain tree, as the camera's culling sees it: an intermediate renderer
// that lives only inside its tree renderer (never in a scene list) and that the terrain hands to
// the culling every frame with its scene-node record. A single-mesh tree has one node; an LOD tree
// one mesh node per distinct MeshRenderer of its prefab's LOD group and, when the prefab ends in a
// billboard, one billboard node. Main thread.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Core/IntermediateRenderer.h"

class BillboardAsset;
class Mesh;
class TreeRenderer;

enum TreeRenderNodeKind : int32_t
{
    kTreeNodeMeshTree = 0,
    kTreeNodeLODMesh = 1,
    kTreeNodeLODBillboard = 2,
};

/// The renderer word a tree node's render node carries, which keeps the kinds apart in the render
/// loop's batching: billboards, LOD meshes drawing with wind values, and the other meshes.
enum TreeRenderNodeFlags : uint32_t
{
    kTreeRenderNodeBillboard = 1,
    kTreeRenderNodeWindMesh = 2,
    kTreeRenderNodeMesh = 3,
};

class TreeRenderNode : public IntermediateRenderer
{
public:
    /// Node memory is the terrain's.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    TreeRenderNode(TreeRenderNodeKind kind, int64_t instance, int32_t layer);

    TreeRenderNodeKind GetKind() const { return m_Kind; }
    /// The tree renderer that keeps the node and the node's index among its records of the kind.
    TreeRenderer* GetOwner() const { return m_Owner; }
    int32_t GetRecord() const { return m_Record; }
    void SetOwner(TreeRenderer* owner, int32_t record)
    {
        m_Owner = owner;
        m_Record = record;
    }
    int64_t GetInstance() const { return m_Instance; }
    /// The tree renderer's layer of the frame.
    int32_t GetLayer() const override { return m_NodeLayer; }
    uint32_t GetLayerMask() const override { return 1u << (m_NodeLayer & 31); }
    void SetNodeLayer(int32_t layer) { m_NodeLayer = layer; }

    /// A mesh node draws sub-mesh i with material i.
    int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
    int32_t GetMaterialID(int32_t index) const override;
    void SetMaterials(const int32_t* materialIDs, size_t count);
    Mesh* GetMesh() const { return m_Mesh; }
    void SetMesh(Mesh* mesh) { m_Mesh = mesh; }
    /// A billboard node's asset and its size and turn.
    void SetBillboard(BillboardAsset* asset, float width, float height, float rotation);
    BillboardAsset* GetBillboardAsset() const { return m_Billboard; }
    float GetBillboardWidth() const { return m_Width; }
    float GetBillboardHeight() const { return m_Height; }
    float GetBillboardRotation() const { return m_Rotation; }
    /// The node's matrix and bounds: `worldBounds` is the tree's box, whatever the matrix.
    void SetWorld(const Matrix4x4f& matrix, const AABB& localBounds, const AABB& worldBounds);
    /// A mesh node's renderer's place within the prefab, kept for edits of the instance.
    const Matrix4x4f& GetPrefabLocal() const { return m_PrefabLocal; }
    void SetPrefabLocal(const Matrix4x4f& local) { m_PrefabLocal = local; }
    /// 0 off, 1 blend probes.
    void SetLightProbeUsage(uint32_t usage);
    /// An LOD node's wind as the last visible-node update found it: whether it draws with wind
    /// values, and for a billboard the tree's wind clock (the bits of the float it hands the
    /// billboard draws, as a billboard renderer hands its wind time).
    void SetWind(bool values, int32_t windValue)
    {
        m_WindValues = values;
        m_WindValue = windValue;
    }
    bool HasWindValues() const { return m_WindValues; }
    int32_t GetWindValue() const { return m_WindValue; }

    /// Takes the node out of use: it draws nothing and names no owner, but stays alive (a camera
    /// culled since may still hold its record) until FreeRetiredTreeRenderNodes.
    void Retire();

    /// A mesh node without a mesh or a billboard node without its asset adds nothing; otherwise
    /// the node flattens like a mesh renderer.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;

private:
    TreeRenderNodeKind m_Kind;
    TreeRenderer* m_Owner = nullptr;
    int32_t m_Record = -1;
    int64_t m_Instance;
    int32_t m_NodeLayer;
    Mesh* m_Mesh = nullptr;
    dynamic_array<int32_t> m_Materials{kMemTerrain};
    BillboardAsset* m_Billboard = nullptr;
    float m_Width = 1.0f;
    float m_Height = 1.0f;
    float m_Rotation = 0.0f;
    Matrix4x4f m_PrefabLocal = Matrix4x4f::identity;
    bool m_WindValues = false;
    int32_t m_WindValue = 0;
};

/// Frees the retired nodes: the terrain manager before a camera gathers its tree nodes (the last
/// camera's render nodes are built by then) and when it stops. Main thread.
void FreeRetiredTreeRenderNodes();
/// How many retired nodes wait.
size_t GetRetiredTreeRenderNodeCount();

#pragma once
// The trees of one terrain for one camera. Single-mesh trees are drawn as their meshes up to the
// billboard start B, fade into camera-facing billboards over the cross-fade band C up to the mesh
// limit M = B + C, and stay billboards up to the tree distance: whole cells of distant trees as
// prebuilt billboard meshes, the trees between M and the tree distance in nearer cells through a
// per-frame near-billboard mesh, farthest first, each an intermediate renderer of the camera
// carrying the imposter camera's orientation and the fades of the view angle. Trees drawn as
// meshes and LOD trees are render nodes the renderer keeps and hands the camera's culling every
// frame (scene node list 4): a mesh tree's node carries its bend, sway, squash, tint and wind; LOD
// trees choose their level in the renderer's own LOD group manager and share their species'
// SpeedTree wind per tree. The first four directional lights reach the tree shaders as global
// arrays. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Terrain/Trees/TreeBillboardCell.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class BillboardAsset;
class LODGroupManager;
class SpeedTreeWindAsset;
class Material;
class Mesh;
class TreeRenderNode;
class TreeDatabase;
class TreeImposterRenderer;
struct ScriptableCullingParameters;
struct SharedLightData;
struct TreeInstance;
struct TreePrototypeData;
struct LocalWind;

/// The distance bands of one frame: billboards start at B = min(billboard distance, tree
/// distance), the cross-fade C is 0 for a negative length and at most tree distance − B, and
/// meshes end at M = B + C.
struct TreeDistances
{
    float billboardStart = 0.0f;
    float crossFade = 0.0f;
    float meshLimit = 0.0f;
};
TreeDistances ComputeTreeDistances(float treeDistance, float billboardDistance, float crossFadeLength);
/// A mesh tree's fade at horizontal distance `distance`: 1 up to B, smoothly to 0 at M (1 without
/// a cross-fade band).
float ComputeTreeMeshFade(const TreeDistances& distances, float distance);

/// The light arrays of the tree shaders: per light of the first four, the direction it shines
/// from (its Transform's −z, w 0) and its final colour; the rest zeros.
void ComputeTreeLightArrays(const SharedLightData* const* lights, size_t count, Vector4f outDirections[4],
    Vector4f outColors[4]);

/// What a mesh tree's shaders need beyond its mesh.
struct TreeMeshShaderInputs
{
    Vector3f worldPosition{0.0f, 0.0f, 0.0f};
    float fade = 1.0f;
    /// The wind zones' force at the tree: direction times strength, turbulence in w.
    Vector4f wind{0.0f, 0.0f, 0.0f, 0.0f};
    /// The time since the level loaded.
    float time = 0.0f;
    Vector3f cameraForward{0.0f, 0.0f, 1.0f};
    /// The imposters' vertical fade for the view angle.
    float verticalFade = 1.0f;
};
/// Empties `sheet` (keeping its storage) and writes "_TerrainEngineBendTree", "_TreeInstanceColor",
/// "_TreeInstanceScale", "_SquashPlaneNormal", "_SquashAmount" and "_Wind" for the tree; the hash
/// is recomputed.
void FillTreeMeshSheet(ShaderParameterSheet& sheet, const TreeInstance& instance, const TreePrototypeData& prototype,
    const TreeMeshShaderInputs& inputs);

/// A scene-node record of an LOD tree's node and whether it is hidden (a tree without width or
/// height, or a billboard without its material): hidden records are kept but not culled.
struct TreeNodeRecord
{
    CullingNode node;
    bool hidden = false;
};

class TreeRenderer
{
public:
    /// Without a usable prototype in `database` the renderer draws nothing for its whole life.
    /// Otherwise the imposters, the billboard material (on "Hidden/TerrainEngine/BillboardTree",
    /// "Diffuse" with the terrain engine's shader error when it is missing) and the cell tree.
    TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    /// One frame of the camera. `lights` are the directional lights that light the terrain's
    /// layer, first four used.
    void Render(const ScriptableCullingParameters& camera, const SharedLightData* const* lights, size_t lightCount,
        int32_t layer, float treeDistance, float billboardDistance, float crossFadeLength);
    /// The database's last instance was just added.
    void InjectTree();
    /// The instances or prototypes changed as a whole: the cell tree is built again.
    void OnTreesChanged();
    /// Instance `index`'s scales, rotation or colours changed: its leaf's bounds and billboards
    /// were built from them, so the cell tree is built again before the next frame.
    void UpdateTreeInstance(int32_t index);

    /// The light probes baked for the terrain's trees: instance i below `count` samples probe
    /// `first` + i; (−1, 0) for none.
    void SetLightProbeRange(int32_t first, int32_t count);
    /// Appends the records and world bounds of this frame's mesh trees and of every LOD tree node,
    /// hidden ones left out, for the camera's culling, and starts a new wind frame.
    void CollectTreeRenderers(dynamic_array<CullingNode>& outNodes, dynamic_array<AABB>& outBounds);
    /// While the world is playing, the visible LOD nodes (indices into the records) not yet done
    /// take their tree's wind sheet, evaluated at most once a frame for each tree.
    void PrepareVisibleNodes(const int32_t* visible, size_t count, dynamic_array<uint8_t>& done);
    /// One visible node of this renderer takes its tree's wind sheet (an LOD node's; nothing for
    /// a mesh tree's, whose values the frame wrote already).
    void PrepareVisibleNode(TreeRenderNode& node);

    /// What a tree of a species with SpeedTree wind keeps: its clocks and local wind, its bounds
    /// and the sheets its mesh and billboard nodes draw with.
    struct WindInstance
    {
        uint8_t flags = 0;
        uint8_t previousFlags = 0;
        int32_t prototype = 0;
        AABB bounds;
        SpeedTreeWindAsset* asset = nullptr;
        TreeWindState state;
        LocalWind* localWind = nullptr;
        ShaderParameterSheet* meshSheet = nullptr;
        ShaderParameterSheet* billboardSheet = nullptr;
    };
    static constexpr uint8_t kWindEvaluated = 1;
    static constexpr uint8_t kWindHasValues = 2;
    /// The sheet of wind slot `slot` for a mesh or billboard node, evaluated first when it was not
    /// this frame; null for no slot. `outValues` tells whether wind reaches the tree, and
    /// `outWindValue` holds the bits of the tree's own wind clock (0 for no slot).
    ShaderParameterSheet* GetWindSheet(int32_t slot, bool billboard, bool& outValues, int32_t& outWindValue);
    const dynamic_array<WindInstance>& GetWindInstances() const { return m_WindInstances; }

    float GetLODBiasMultiplier() const { return m_LODBiasMultiplier; }
    void SetLODBiasMultiplier(float multiplier) { m_LODBiasMultiplier = multiplier; }

    // What the last frame drew.
    bool IsDrawing() const { return m_Database != nullptr; }
    const TreeBillboardCell* GetCellTree() const { return m_CellTree; }
    const dynamic_array<TreeBillboardCell*>& GetVisibleCells() const { return m_VisibleCells; }
    /// The trees drawn as meshes, nearest limit first.
    const dynamic_array<int64_t>& GetMeshTrees() const { return m_MeshTrees; }
    /// The near billboards, farthest first.
    const dynamic_array<int64_t>& GetNearBillboards() const { return m_NearBillboards; }
    const TreeDistances& GetDistances() const { return m_Distances; }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    const ShaderParameterSheet& GetBillboardSheet() const { return m_BillboardSheet; }
    const TreeImposterRenderer* GetImposter() const { return m_Imposter; }
    /// The LOD trees' records (per instance its nodes one after another), their nodes and the
    /// first record of each instance (−1: none).
    const dynamic_array<TreeNodeRecord>& GetLODRecords() const { return m_LODRecords; }
    /// The single-mesh trees' records and nodes, one an instance, in instance order.
    const dynamic_array<TreeNodeRecord>& GetMeshRecords() const { return m_MeshRecords; }
    const dynamic_array<TreeRenderNode*>& GetMeshNodes() const { return m_MeshNodes; }
    const dynamic_array<TreeRenderNode*>& GetLODNodes() const { return m_LODNodes; }
    const dynamic_array<int32_t>& GetInstanceNodes() const { return m_InstanceNodes; }
    /// The LOD groups of the LOD trees, one an instance, selected for each camera by the culling.
    const LODGroupManager* GetLODGroupManager() const { return m_LODManager; }
    /// The per-frame meshes of the near billboards (one per 16,384 trees).
    const dynamic_array<Mesh*>& GetNearBillboardMeshes() const { return m_NearBillboardMeshes; }

private:
    /// A MeshRenderer of an LOD tree's prefab: its mesh, its place in the prefab and the levels
    /// it belongs to.
    struct LODRendererEntry
    {
        int32_t renderer = 0;
        Mesh* mesh = nullptr;
        Matrix4x4f local = Matrix4x4f::identity;
        uint8_t lodMask = 0;
    };
    /// Per prototype: its run of LOD renderers in the entry list and its billboard's asset.
    struct PrototypeNodeData
    {
        uint32_t firstEntry = 0;
        uint32_t entryCount = 0;
        BillboardAsset* billboard = nullptr;
        SpeedTreeWindAsset* wind = nullptr;
    };

    void PreparePrototypeNodeData();
    void RebuildNodes();
    void ClearNodes();
    void CreateLODTreeNodes(int64_t instance);
    void CreateMeshTreeNode(int64_t instance);
    void UpdateMeshTreeNode(int64_t instance);
    void UpdateLODTreeNodes(int64_t instance);
    void ApplyLightProbe(TreeRenderNode& node) const;
    TreeCellSource MakeCellSource() const;
    void RebuildCellTree();
    /// The billboard material draws from the imposter atlas.
    void BindAtlas();
    void DestroyBillboardMeshes();
    void SetBillboardSheet(const Vector3f& cameraPosition, float treeDistanceSquared);
    void DrawNearBillboards(const ScriptableCullingParameters& camera, int32_t layer);
    void DrawMeshTrees(const ScriptableCullingParameters& camera, int32_t layer);

    TreeDatabase* m_Database = nullptr;
    Material* m_BillboardMaterial = nullptr;
    ShaderParameterSheet m_BillboardSheet;
    /// The frame's billboard values as the billboard meshes' renderers hold them, one reference
    /// each: refilled in place while nothing else holds it, else replaced (a node an earlier frame
    /// left to the render thread keeps the values it was flattened with).
    ShaderParameterSheet* m_SharedBillboardSheet = nullptr;
    Vector3f m_TerrainSize{0.0f, 0.0f, 0.0f};
    Vector3f m_TerrainPosition{0.0f, 0.0f, 0.0f};
    int32_t m_Layer = -1;
    TreeBillboardCell* m_CellTree = nullptr;
    dynamic_array<Mesh*> m_NearBillboardMeshes{kMemTerrain};
    dynamic_array<int64_t> m_MeshTrees{kMemTerrain};
    dynamic_array<int64_t> m_NearBillboards{kMemTerrain};
    dynamic_array<TreeBillboardCell*> m_VisibleCells{kMemTerrain};
    TreeImposterRenderer* m_Imposter = nullptr;
    int32_t m_ColorSpace = 0;
    bool m_CellsOutOfDate = false;
    TreeDistances m_Distances;
    float m_LODBiasMultiplier = 1.0f;
    bool m_NodesOutOfDate = false;
    LODGroupManager* m_LODManager = nullptr;
    dynamic_array<PrototypeNodeData> m_PrototypeNodes{kMemTerrain};
    dynamic_array<LODRendererEntry> m_LODEntries{kMemTerrain};
    dynamic_array<TreeRenderNode*> m_LODNodes{kMemTerrain};
    dynamic_array<TreeRenderNode*> m_MeshNodes{kMemTerrain};
    dynamic_array<TreeNodeRecord> m_MeshRecords{kMemTerrain};
    dynamic_array<AABB> m_MeshBounds{kMemTerrain};
    dynamic_array<TreeNodeRecord> m_LODRecords{kMemTerrain};
    dynamic_array<AABB> m_LODBounds{kMemTerrain};
    dynamic_array<int32_t> m_InstanceNodes{kMemTerrain};
    dynamic_array<WindInstance> m_WindInstances{kMemTerrain};
    /// Per LOD record, its tree's wind slot (−1 none) and whether its material asks for no wind.
    dynamic_array<int32_t> m_LODWindSlots{kMemTerrain};
    int32_t m_LightProbeFirst = -1;
    int32_t m_LightProbeCount = 0;
};

// The tree renderer's LOD trees: one render node per distinct MeshRenderer of the prefab's LOD
// group and one for its billboard, per instance, with their scene-node records, and one LOD group
// an instance in the renderer's own LOD group manager.
#include <algorithm>

#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreePrototypeData.h"
#include "Runtime/Terrain/Trees/TreeRenderNode.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

#include <bit>
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindPropertySheets.h"

namespace
{
// The cast relies on the lookup being given T's own class record. Callers take a null result to
// mean there is no such object and leave out whatever needed it.
template<class T>
T* ResolveTreeObject(int32_t instanceID)
{
    return static_cast<T*>(ResolveReferenceOfClass(instanceID, T::GetClassTypeRecord()));
}

/// The tree's world box: its prototype's bounds scaled by (width, height, width) at its place.
AABB TreeWorldBox(const TreePrototypeData& prototype, const TreeInstance& instance, const Vector3f& position)
{
    // Width drives x and z, height drives y, and the centre is scaled as well as the extent. An
    // extent of (2, 5, 2) with widthScale 1.5 and heightScale 2 becomes (3, 10, 3). The instance's
    // rotation does not enter the box.
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    return AABB(position + Scale(prototype.bounds.m_Center, scale), Scale(prototype.bounds.m_Extent, scale));
}

// The size handed to the LOD group manager is the larger of the tree's height and width, times the
// group's own size. With a prototype scale of (1, 2, 1.5), heightScale 1.2 and widthScale 1,
// height is 2.4 and width 1.5, so the result is 2.4 times the group size.
float TreeLODGroupSize(const TreePrototypeData& prototype, const TreeInstance& instance, const LODGroup& group)
{
    const float height = instance.heightScale * prototype.scale.y;
    const float width = instance.widthScale * std::max(prototype.scale.x, prototype.scale.z);
    return std::max(height, width) * group.GetSize();
}

// A zero in either scale is enough to hide the tree. Its records are still created and just
// flagged, so an update that gives it a real size can show it again without a rebuild.
bool TreeIsHidden(const TreeInstance& instance)
{
    return instance.widthScale == 0.0f || instance.heightScale == 0.0f;
}

/// A renderer's first material asks for SpeedTree wind with a non-zero "_WindQuality".
bool TreeMaterialWantsWind(int32_t materialID)
{
    // The property index is looked up on the first call and kept for later ones; -1 marks it as
    // not looked up yet.
    static int32_t windQuality = -1;
    if (windQuality == -1)
        InternPropertyName(windQuality, "_WindQuality");
    const auto* material = ResolveTreeObject<Material>(materialID);
    if (material == nullptr)
        return false;
    // A material that does not save this float at all counts the same as one that saves zero.
    const auto& floats = material->GetSavedProperties().m_Floats;
    const auto found = floats.find(windQuality);
    return found != floats.end() && found->second != 0.0f;
}

/// The wind asset of an LOD tree: per level in order, the first renderer whose GameObject has a
/// Tree decides; its asset ends the search, a Tree without one goes on to the next level.
SpeedTreeWindAsset* FindLODTreeWindAsset(const LODGroup& group)
{
    const int32_t levels = std::min(group.GetLODCount(), kMaximumLODLevels);
    for (int32_t level = 0; level < levels; ++level)
        for (int32_t id : group.GetLOD(level).renderers)
        {
            const auto* renderer = ResolveTreeObject<Renderer>(id);
            const GameObject* gameObject = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
            const auto* tree = gameObject != nullptr
                ? static_cast<const Tree*>(FindComponentOfType(*gameObject, *Tree::GetClassTypeRecord()))
                : nullptr;
            if (tree == nullptr)
                continue;
            if (auto* asset = ResolveTreeObject<SpeedTreeWindAsset>(tree->GetSpeedTreeWindAsset()))
                return asset;
            // This leaves just the loop over this level's renderers, so later renderers of the
            // same level are not asked even if they have a Tree too.
            break;
        }
    return nullptr;
}

// The caller gets the reference made here and has to release it, which ClearNodes does for the
// sheets kept in m_WindInstances. The hash is computed after the properties are set up, as it has
// to cover them. A failed allocation comes back as null.
ShaderParameterSheet* NewZeroWindSheet(bool reduced)
{
    ShaderParameterSheet* sheet = NewSharedParameterSheet(kMemTerrain);
    if (sheet != nullptr)
    {
        SetupWindPropertySheet(*sheet, reduced);
        sheet->ComputeHash();
    }
    return sheet;
}
} // namespace

// Flattens the LOD renderers of the prototypes into m_LODEntries, where each prototype owns the
// run of entryCount entries from firstEntry. Two prototypes with 3 and 2 distinct renderers get
// entries 0 to 2 and 3 to 4. CreateLODTreeNodes reads these runs, so this has to be done before it
// and again whenever the prototypes change.
void TreeRenderer::PreparePrototypeNodeData()
{
    m_LODEntries.clear();
    const dynamic_array<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    m_PrototypeNodes.resize_initialized(prototypes.size(), PrototypeNodeData());
    for (size_t p = 0; p < prototypes.size(); ++p)
    {
        PrototypeNodeData& data = m_PrototypeNodes[p];
        data = PrototypeNodeData();
        data.firstEntry = uint32_t(m_LODEntries.size());
        const TreePrototypeData& prototype = prototypes[p];
        const LODGroup* group = prototype.kind == kTreePrototypeLODTree ? ResolveTreeObject<LODGroup>(prototype.lodGroup)
                                                                        : nullptr;
        // Prototypes of another kind, or whose LOD group does not resolve, keep the default data,
        // but they still have a slot so that m_PrototypeNodes can be indexed by prototype.
        if (group == nullptr)
            continue;
        const int32_t levels = std::min(group->GetLODCount(), kMaximumLODLevels);
        for (int32_t level = 0; level < levels; ++level)
            for (int32_t id : group->GetLOD(level).renderers)
            {
                const auto* renderer = ResolveTreeObject<MeshRenderer>(id);
                if (renderer == nullptr)
                    continue;
                // A renderer listed in several levels is one node that belongs to all of them.
                auto first = m_LODEntries.begin() + data.firstEntry;
                // The search starts at this prototype's first entry, so a renderer that another
                // prototype also uses gets an entry of its own here.
                auto found = std::find_if(first, m_LODEntries.end(), [id](const LODRendererEntry& e) { return e.renderer == id; });
                if (found == m_LODEntries.end())
                {
                    LODRendererEntry entry;
                    entry.renderer = id;
                    entry.mesh = ResolveTreeObject<Mesh>(renderer->GetCachedMeshID());
                    if (const Transform* transform = renderer->GetGameObjectPtr() != nullptr
                            ? renderer->GetGameObjectPtr()->GetTransform()
                            : nullptr)
                        entry.local.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(),
                            transform->GetLocalScale());
                    m_LODEntries.push_back(entry);
                    // The push may have moved the array's storage, so the iterator has to be taken
                    // afresh before the mask is written through it.
                    found = m_LODEntries.end() - 1;
                }
                // Bit n stands for level n: a renderer listed in levels 0 and 2 ends up with 1 | 4
                // = 5.
                found->lodMask = uint8_t(found->lodMask | (1u << level));
            }
        data.entryCount = uint32_t(m_LODEntries.size()) - data.firstEntry;
        data.wind = FindLODTreeWindAsset(*group);
        // Without a billboard renderer, or with one that has no asset, data.billboard names no
        // asset and CreateLODTreeNodes makes no billboard node.
        if (const auto* billboard = ResolveTreeObject<BillboardRenderer>(prototype.billboardRenderer))
            data.billboard = billboard->GetCachedAsset();
    }
}

// Drops the nodes and builds them again from the database. The order matters: old nodes and LOD
// groups go first, then the prototype data is prepared, then the instances read it. Both create
// methods run on each instance, but each returns early unless the prototype is of its own kind, so
// at most one of them fills the instance's slot in m_InstanceNodes. An instance that gets no node
// keeps -1 there.
void TreeRenderer::RebuildNodes()
{
    ClearNodes();
    PreparePrototypeNodeData();
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    m_LODManager->Reserve(instances.size() + 1);
    m_InstanceNodes.resize_initialized(instances.size(), -1);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        CreateLODTreeNodes(int64_t(i));
        CreateMeshTreeNode(int64_t(i));
    }
}

void TreeRenderer::CreateMeshTreeNode(int64_t index)
{
    const TreeInstance& instance = m_Database->GetInstances()[size_t(index)];
    const dynamic_array<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    if (instance.index < 0 || size_t(instance.index) >= prototypes.size())
        return;
    const TreePrototypeData& prototype = prototypes[size_t(instance.index)];
    Mesh* mesh = prototype.kind == kTreePrototypeMeshTree ? ResolveTreeObject<Mesh>(prototype.mesh) : nullptr;
    if (mesh == nullptr)
        return;
    // For a mesh tree this slot indexes m_MeshRecords, while for an LOD tree it indexes
    // m_LODRecords, so a number from here means nothing without knowing the kind. It is set after
    // the last early return, and thus matches the record pushed at the end.
    m_InstanceNodes[size_t(index)] = int32_t(m_MeshRecords.size());
    const Vector3f position = MakeCellSource().WorldPosition(instance);
    const AABB box = TreeWorldBox(prototype, instance, position);
    Matrix4x4f matrix = Matrix4x4f::identity;
    // The matrix carries the position alone; width, height and rotation are not part of it.
    matrix.SetTranslate(position);
    auto* node = new TreeRenderNode(kTreeNodeMeshTree, index, m_Layer < 0 ? 0 : m_Layer);
    dynamic_array<int32_t> materials(kMemTempAlloc);
    for (const Material* material : prototype.materials)
        materials.push_back(InstanceIDOrZero(material));
    // As the matrix just translates, subtracting the position from the world box gives the local
    // bounds. An empty material list passes 0 as the material.
    node->Initialize(matrix, AABB(box.m_Center - position, box.m_Extent), materials.empty() ? 0 : materials[0],
        node->GetLayer(), CullingNode::kNewNodeSceneMask, 1, true);
    node->SetMaterials(materials.data(), materials.size());
    node->SetMesh(mesh);
    node->SetLightProbeUsage(1);
    RendererData& data = node->GetRendererData();
    // The old usage bits are cleared first, so the field reads 1 whatever it held before.
    data.m_FlagsA = uint8_t((data.m_FlagsA & ~kRendererReflectionProbeUsageMask) | (1u << kRendererReflectionProbeUsageShift));
    // Its own sheet: the frame's bend, sway, squash and wind of this tree.
    if (ShaderParameterSheet* sheet = NewSharedParameterSheet(kMemTerrain))
    {
        node->SetSharedPropertySheet(sheet);
        // This method gives up its own reference once the node has the sheet. The wind sheets of
        // LOD trees differ: their WindInstance keeps its reference until ClearNodes.
        ReleaseSharedParameterSheet(sheet);
    }
    TreeNodeRecord record;
    record.node = CullingNode(node, node->GetLayer());
    record.node.SetShadowCastingMode(1);
    record.hidden = TreeIsHidden(instance);
    // The size before the push is the index the record is about to get. m_MeshNodes, m_MeshRecords
    // and m_MeshBounds run in parallel and have to grow together.
    node->SetOwner(this, int32_t(m_MeshRecords.size()));
    m_MeshNodes.push_back(node);
    m_MeshRecords.push_back(record);
    m_MeshBounds.push_back(box);
}

// Refreshes the bounds and the hidden flag of an existing mesh tree in place; it neither adds nor
// removes a node.
void TreeRenderer::UpdateMeshTreeNode(int64_t index)
{
    const int32_t record = size_t(index) < m_InstanceNodes.size() ? m_InstanceNodes[size_t(index)] : -1;
    // The last test catches LOD trees, whose slot counts in m_LODRecords. If instance 4 is an LOD
    // tree with first record 2, then m_MeshNodes[2] belongs to some other instance, and the call
    // returns without touching it.
    if (record < 0 || size_t(record) >= m_MeshNodes.size() || m_MeshNodes[size_t(record)]->GetInstance() != index)
        return;
    const TreeInstance& instance = m_Database->GetInstances()[size_t(index)];
    const TreePrototypeData& prototype = m_Database->GetPrototypeData()[size_t(instance.index)];
    const Vector3f position = MakeCellSource().WorldPosition(instance);
    const AABB box = TreeWorldBox(prototype, instance, position);
    TreeRenderNode& node = *m_MeshNodes[size_t(record)];
    node.SetWorld(node.GetRendererData().m_WorldMatrix, AABB(box.m_Center - position, box.m_Extent), box);
    m_MeshBounds[size_t(record)] = box;
    m_MeshRecords[size_t(record)].hidden = TreeIsHidden(instance);
}

// Nodes are retired rather than deleted, and the parallel arrays are emptied together so that no
// index outlives its partners.
void TreeRenderer::ClearNodes()
{
    // A camera culled since the last frame may still hold their records: they go later.
    for (TreeRenderNode* node : m_LODNodes)
        node->Retire();
    for (TreeRenderNode* node : m_MeshNodes)
        node->Retire();
    m_LODNodes.clear();
    m_MeshNodes.clear();
    m_MeshRecords.clear();
    m_MeshBounds.clear();
    m_LODRecords.clear();
    m_LODBounds.clear();
    m_LODWindSlots.clear();
    SpeedTreeWindManager* winds = GetSpeedTreeWindManager();
    for (WindInstance& wind : m_WindInstances)
    {
        // The manager may be gone by now, in which case there is nothing to hand the local wind
        // back to; the sheets below are released either way.
        if (winds != nullptr)
            winds->ReleaseLocalWind(wind.localWind);
        for (ShaderParameterSheet* sheet : {wind.meshSheet, wind.billboardSheet})
            if (sheet != nullptr)
                ReleaseSharedParameterSheet(sheet);
    }
    m_WindInstances.clear();
    // With this array empty, UpdateMeshTreeNode and UpdateLODTreeNodes find no record for an index
    // and return, until RebuildNodes fills it again.
    m_InstanceNodes.clear();
    if (m_LODManager != nullptr)
        m_LODManager->Clear();
}

// Gives one instance its LOD group, a wind entry if its prototype has a wind asset, a node per
// usable renderer entry and last its billboard node. The records are appended in one go, so those
// of one tree lie side by side, which UpdateLODTreeNodes depends on.
void TreeRenderer::CreateLODTreeNodes(int64_t index)
{
    const TreeInstance& instance = m_Database->GetInstances()[size_t(index)];
    const dynamic_array<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    if (instance.index < 0 || size_t(instance.index) >= prototypes.size() ||
        size_t(instance.index) >= m_PrototypeNodes.size())
        return;
    const TreePrototypeData& prototype = prototypes[size_t(instance.index)];
    const LODGroup* group =
        prototype.kind == kTreePrototypeLODTree ? ResolveTreeObject<LODGroup>(prototype.lodGroup) : nullptr;
    if (group == nullptr)
        return;
    const PrototypeNodeData& data = m_PrototypeNodes[size_t(instance.index)];
    // This is the index of the tree's first record; the others follow directly after it.
    m_InstanceNodes[size_t(index)] = int32_t(m_LODRecords.size());

    const bool hidden = TreeIsHidden(instance);
    const Vector3f position = MakeCellSource().WorldPosition(instance);
    const uint32_t groupIndex =
        m_LODManager->AddLODGroupRecord(MakeLODGroupRecordSource(*group), position, TreeLODGroupSize(prototype, instance, *group));
    const AABB box = TreeWorldBox(prototype, instance, position);
    // The nodes of a tree all use the whole tree's box, not the bounds of their own mesh.
    const AABB local(box.m_Center - position, box.m_Extent);
    const Matrix4x4f placement = prototype.GetInstanceMatrix(position, instance);
    const auto* billboardRenderer = ResolveTreeObject<BillboardRenderer>(prototype.billboardRenderer);
    const bool billboardNode = billboardRenderer != nullptr && data.billboard != nullptr;
    int32_t windSlot = -1;
    if (data.wind != nullptr)
    {
        // The slot is the index the entry will have once it is pushed below; nodes refer to their
        // wind by this number.
        windSlot = int32_t(m_WindInstances.size());
        WindInstance wind;
        wind.prototype = instance.index;
        wind.bounds = box;
        wind.asset = data.wind;
        ClearTreeWindState(wind.state);
        // The last level is counted as the billboard's. Four levels with a billboard renderer
        // leave 3 mesh levels and so a mesh sheet; a single level with one leaves 0, and the full
        // mesh sheet is not made.
        const int32_t meshLevels = group->GetLODCount() - (billboardRenderer != nullptr ? 1 : 0);
        if (meshLevels > 0)
            wind.meshSheet = NewZeroWindSheet(false);
        if (billboardNode)
            wind.billboardSheet = NewZeroWindSheet(true);
        // The entry is pushed after its sheets are set, because the array receives a copy and
        // later changes to the local would be lost.
        m_WindInstances.push_back(wind);
    }
    // Appends to the four LOD arrays together, so one index fits the node, its record, its bounds
    // and its wind slot. A slot of -1 means the node takes no part in the wind.
    auto addRecord = [&](TreeRenderNode* node, uint8_t mask, bool nodeHidden, int32_t slot) {
        TreeNodeRecord record;
        record.node = CullingNode(node, node->GetLayer());
        record.node.m_LodDataIndex = uint16_t(m_LODManager->GetLODDataIndex());
        record.node.SetLodGroupIndex(groupIndex);
        // Group index 0 stands for no group, and a node without a group gets an empty level mask.
        record.node.m_LodMask = groupIndex != 0 ? mask : 0;
        record.node.SetShadowCastingMode(node->GetShadowCastingMode());
        record.hidden = nodeHidden;
        node->SetOwner(this, int32_t(m_LODRecords.size()));
        m_LODNodes.push_back(node);
        m_LODRecords.push_back(record);
        m_LODBounds.push_back(box);
        m_LODWindSlots.push_back(slot);
        if (slot >= 0)
        {
            const WindInstance& wind = m_WindInstances[size_t(slot)];
            // Mesh nodes of one tree share the same sheet, so filling it once serves them all.
            node->SetSharedPropertySheet(node->GetKind() == kTreeNodeLODBillboard ? wind.billboardSheet : wind.meshSheet);
        }
    };

    for (uint32_t e = 0; e < data.entryCount; ++e)
    {
        const LODRendererEntry& entry = m_LODEntries[data.firstEntry + e];
        const auto* renderer = ResolveTreeObject<MeshRenderer>(entry.renderer);
        // An entry whose mesh or renderer is missing gets no node; the remaining entries are not
        // affected.
        if (entry.mesh == nullptr || renderer == nullptr)
            continue;
        auto* node = new TreeRenderNode(kTreeNodeLODMesh, index, m_Layer < 0 ? 0 : m_Layer);
        const int32_t materialCount = renderer->GetMaterialCount();
        // The renderer's place in the prefab is applied first and the instance's placement after
        // it. Swapping the factors would move the part by its prefab offset in world space,
        // untouched by the tree's rotation and scale.
        node->Initialize(placement * entry.local, local, materialCount > 0 ? renderer->GetMaterial(0) : 0, node->GetLayer(),
            CullingNode::kNewNodeSceneMask, renderer->GetShadowCastingMode(), renderer->GetRendererData().GetReceiveShadows());
        dynamic_array<int32_t> materials(kMemTempAlloc);
        for (int32_t m = 0; m < materialCount; ++m)
            materials.push_back(renderer->GetMaterial(m));
        node->SetMaterials(materials.data(), materials.size());
        node->SetMesh(entry.mesh);
        // Kept on the node so that UpdateLODTreeNodes can rebuild the world matrix without going
        // back to the prefab.
        node->SetPrefabLocal(entry.local);
        node->SetWorld(placement * entry.local, local, box);
        node->SetLightProbeUsage(renderer->GetRendererData().GetLightProbeUsage() != 0 ? 1u : 0u);
        // Has to follow SetLightProbeUsage, since ApplyLightProbe does nothing while the usage is
        // 0.
        ApplyLightProbe(*node);
        // The first material alone decides: a part whose first material does not ask for wind
        // stays still even when the tree has a wind entry.
        addRecord(node, entry.lodMask, hidden, TreeMaterialWantsWind(node->GetMaterialID(0)) ? windSlot : -1);
    }

    if (billboardNode)
    {
        auto* node = new TreeRenderNode(kTreeNodeLODBillboard, index, m_Layer < 0 ? 0 : m_Layer);
        const Vector3f scale(prototype.scale.x * instance.widthScale, prototype.scale.y * instance.heightScale,
            prototype.scale.z * instance.widthScale);
        // The billboard's matrix leaves the rotation out; SetBillboard is given it separately,
        // along with the width and height.
        const Matrix4x4f upright = prototype.GetInstanceMatrixUnrotated(position, instance);
        node->Initialize(upright, local, data.billboard->GetMaterial(), node->GetLayer(), CullingNode::kNewNodeSceneMask,
            billboardRenderer->GetShadowCastingMode(), billboardRenderer->GetRendererData().GetReceiveShadows());
        node->SetBillboard(data.billboard, scale.x, scale.y, instance.rotation);
        node->SetWorld(upright, local, box);
        // Stricter than for the meshes above: there any non-zero usage turns probes on, here just
        // the value 1 does.
        node->SetLightProbeUsage(billboardRenderer->GetRendererData().GetLightProbeUsage() == 1 ? 1u : 0u);
        ApplyLightProbe(*node);
        // A billboard without a resolvable material still gets its record but starts hidden; an
        // update looks at the material again.
        const bool noMaterial = ResolveTreeObject<Material>(data.billboard->GetMaterial()) == nullptr;
        const int32_t levels = std::min(group->GetLODCount(), kMaximumLODLevels);
        // The billboard belongs to the last level alone: with 3 levels the mask is 1 << 2 = 4.
        addRecord(node, uint8_t(levels > 0 ? 1u << (levels - 1) : 0u), hidden || noMaterial,
            TreeMaterialWantsWind(data.billboard->GetMaterial()) ? windSlot : -1);
    }
}

// Brings the existing records of one LOD tree in line with its edited instance, without creating
// or dropping nodes.
void TreeRenderer::UpdateLODTreeNodes(int64_t index)
{
    const int32_t first = size_t(index) < m_InstanceNodes.size() ? m_InstanceNodes[size_t(index)] : -1;
    if (first < 0)
        return;
    const TreeInstance& instance = m_Database->GetInstances()[size_t(index)];
    const TreePrototypeData& prototype = m_Database->GetPrototypeData()[size_t(instance.index)];
    const LODGroup* group = ResolveTreeObject<LODGroup>(prototype.lodGroup);
    const Vector3f position = MakeCellSource().WorldPosition(instance);
    const AABB box = TreeWorldBox(prototype, instance, position);
    const AABB local(box.m_Center - position, box.m_Extent);
    const bool hidden = TreeIsHidden(instance);
    // The run ends at the first node of another instance. The same test ends the loop at once for
    // a mesh tree, whose slot counts in another array, and for an LOD tree that got no node.
    for (size_t r = size_t(first); r < m_LODRecords.size() && m_LODNodes[r]->GetInstance() == index; ++r)
    {
        TreeRenderNode& node = *m_LODNodes[r];
        TreeNodeRecord& record = m_LODRecords[r];
        const uint32_t groupIndex = record.node.GetLodGroupIndex();
        // Records of one tree carry the same group index, so later passes write the same values
        // again.
        if (group != nullptr && groupIndex != 0)
            m_LODManager->UpdateLODGroupRecord(
                groupIndex, MakeLODGroupRecordSource(*group), position, TreeLODGroupSize(prototype, instance, *group));
        if (node.GetKind() == kTreeNodeLODBillboard)
        {
            // The asset can be used without a null test, as a billboard node is made just for a
            // prototype that has one.
            node.SetBillboard(node.GetBillboardAsset(), prototype.scale.x * instance.widthScale,
                prototype.scale.y * instance.heightScale, instance.rotation);
            node.SetWorld(prototype.GetInstanceMatrixUnrotated(position, instance), local, box);
            record.hidden = hidden || ResolveTreeObject<Material>(node.GetBillboardAsset()->GetMaterial()) == nullptr;
        }
        else
        {
            // An edit keeps the renderer's place within the prefab, as creation gives it.
            const Matrix4x4f local0 = node.GetPrefabLocal();
            node.SetWorld(prototype.GetInstanceMatrix(position, instance) * local0, local, box);
            record.hidden = hidden;
        }
        m_LODBounds[r] = box;
        // GetWindSheet looks the wind up with these bounds, so they have to follow the tree.
        if (m_LODWindSlots[r] >= 0)
            m_WindInstances[size_t(m_LODWindSlots[r])].bounds = box;
    }
}

// Gives the node a fixed light probe if its instance falls within the range. With first 100 and
// count 50, instance 7 gets probe 107, while instance 50 is past the end and gets hint -1 with the
// flag cleared. A negative first turns fixed probes off. A node whose probe usage is 0 is left as
// it is.
void TreeRenderer::ApplyLightProbe(TreeRenderNode& node) const
{
    RendererData& data = node.GetRendererData();
    if (data.GetLightProbeUsage() == 0)
        return;
    const bool explicitProbe = m_LightProbeFirst >= 0 && node.GetInstance() < int64_t(m_LightProbeCount);
    data.m_LightProbeHint = explicitProbe ? int32_t(m_LightProbeFirst + node.GetInstance()) : -1;
    data.m_FlagsA = uint8_t(explicitProbe ? (data.m_FlagsA | kRendererFixedLightProbeIndex)
                                          : (data.m_FlagsA & ~kRendererFixedLightProbeIndex));
}

void TreeRenderer::SetLightProbeRange(int32_t first, int32_t count)
{
    // Repeating the current range returns before any node is visited.
    if (first == m_LightProbeFirst && count == m_LightProbeCount)
        return;
    m_LightProbeFirst = first;
    m_LightProbeCount = count;
    for (TreeRenderNode* node : m_LODNodes)
        ApplyLightProbe(*node);
    for (TreeRenderNode* node : m_MeshNodes)
        ApplyLightProbe(*node);
}

// Appends the shown trees to both lists without clearing them; a node and its box are pushed
// together and so share an offset from where each list stood.
void TreeRenderer::CollectTreeRenderers(dynamic_array<CullingNode>& outNodes, dynamic_array<AABB>& outBounds)
{
    for (WindInstance& wind : m_WindInstances)
    {
        // Starts a new round for the wind: what was evaluated moves to previousFlags, and the
        // cleared flags make GetWindSheet evaluate each wind again on its first request.
        wind.previousFlags = wind.flags;
        wind.flags = 0;
    }
    outNodes.reserve(outNodes.size() + m_MeshTrees.size() + m_LODRecords.size());
    outBounds.reserve(outBounds.size() + m_MeshTrees.size() + m_LODRecords.size());
    for (int64_t tree : m_MeshTrees)
    {
        // m_MeshTrees holds instance indices, and each tree listed there must own a mesh record.
        const int32_t r = m_InstanceNodes[size_t(tree)];
        if (m_MeshRecords[size_t(r)].hidden)
            continue;
        outNodes.push_back(m_MeshRecords[size_t(r)].node);
        outBounds.push_back(m_MeshBounds[size_t(r)]);
    }
    // Nodes of all levels go out together; no level is picked here.
    for (size_t r = 0; r < m_LODRecords.size(); ++r)
    {
        if (m_LODRecords[r].hidden)
            continue;
        outNodes.push_back(m_LODRecords[r].node);
        outBounds.push_back(m_LODBounds[r]);
    }
}

// Evaluates a wind on demand: the first node to ask in a round fills both sheets, and the tree's
// other nodes get the ready result. Null comes back for an invalid slot, a slot without an asset
// or a sheet that was not made.
ShaderParameterSheet* TreeRenderer::GetWindSheet(int32_t slot, bool billboard, bool& outValues, int32_t& outWindValue)
{
    outValues = false;
    outWindValue = 0;
    if (slot < 0 || size_t(slot) >= m_WindInstances.size() || m_WindInstances[size_t(slot)].asset == nullptr)
        return nullptr;
    WindInstance& wind = m_WindInstances[size_t(slot)];
    if ((wind.flags & kWindEvaluated) == 0)
    {
        // A tree unseen last frame picks its clocks up from the wind's totals again.
        if ((wind.previousFlags & kWindEvaluated) == 0)
            wind.state.resync = true;
        SpeedTreeWindManager* winds = GetSpeedTreeWindManager();
        const SpeedTreeWind* values =
            winds != nullptr ? winds->GetWindForTree(wind.state, wind.localWind, wind.bounds, wind.asset) : nullptr;
        // The evaluated flag is set even when there are no values, so a failed lookup is not tried
        // again for each node of the tree.
        wind.flags = uint8_t(kWindEvaluated | (values != nullptr ? kWindHasValues : 0));
        if (wind.meshSheet != nullptr)
            FillWindPropertySheet(*wind.meshSheet, false, values, wind.state);
        if (wind.billboardSheet != nullptr)
            FillWindPropertySheet(*wind.billboardSheet, true, values, wind.state);
    }
    outValues = (wind.flags & kWindHasValues) != 0;
    // Passes on the bits of the clock, not its rounded value: a clock of 1.0 becomes 1065353216.
    outWindValue = std::bit_cast<int32_t>(wind.state.clocks[0]);
    return billboard ? wind.billboardSheet : wind.meshSheet;
}

// The entries of visible index m_LODRecords. A caller that passes the same done array to several
// calls has each record prepared once, however many lists it appears in.
void TreeRenderer::PrepareVisibleNodes(const int32_t* visible, size_t count, dynamic_array<uint8_t>& done)
{
    if (!IsWorldPlaying())
        return;
    // The array just grows, and new places start at 0, so marks from earlier calls stay.
    if (done.size() < m_LODRecords.size())
        done.resize_initialized(m_LODRecords.size(), 0);
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t record = visible[i];
        if (record < 0 || size_t(record) >= m_LODRecords.size() || done[size_t(record)] != 0)
            continue;
        done[size_t(record)] = 1;
        PrepareVisibleNode(*m_LODNodes[size_t(record)]);
    }
}

void TreeRenderer::PrepareVisibleNode(TreeRenderNode& node)
{
    const int32_t record = node.GetRecord();
    // A mesh tree's record number counts in another array and would pick a stranger's wind slot.
    // The pointer comparison turns away a node whose number now belongs to another one.
    if (node.GetKind() == kTreeNodeMeshTree || record < 0 || size_t(record) >= m_LODRecords.size() ||
        m_LODNodes[size_t(record)] != &node)
        return;
    bool values = false;
    int32_t windValue = 0;
    ShaderParameterSheet* sheet =
        GetWindSheet(m_LODWindSlots[size_t(record)], node.GetKind() == kTreeNodeLODBillboard, values, windValue);
    // Without a wind sheet the node keeps the one it has.
    if (sheet != nullptr)
        node.SetSharedPropertySheet(sheet);
    // Mesh nodes get 0 here; the clock value is passed on for billboards alone.
    node.SetWind(values, node.GetKind() == kTreeNodeLODBillboard ? windValue : 0);
}

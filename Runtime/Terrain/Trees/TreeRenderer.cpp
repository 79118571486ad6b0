/*
 * Draws the trees of one database for one camera at a time. Render first brings outdated cells and
 * nodes up to date, then culls the cell tree into three lists: cells with a billboard mesh, single
 * billboards near the camera, and trees shown as meshes. Next the imposter atlas is refreshed, and
 * the billboard sheet is filled from its last drawing and shared by the billboard draws, while
 * mesh trees get values of their own on their nodes. When no prototype is valid, the database
 * pointer stays null, and Render and the change notifications return at once.
 */
#include "Runtime/Terrain/Trees/TreeRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeBillboardMesh.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeImposterRenderer.h"
#include "Runtime/Terrain/Trees/TreePrototypeData.h"
#include "Runtime/Terrain/Trees/TreeRenderNode.h"
#include "Runtime/Terrain/Wind/WindManager.h"

namespace
{
constexpr uint32_t kTreeRendererHideFlags = 61;
constexpr float kTreeDegreesToRadians = 0.017453292f;
/// Shadow casting mode "On" of a renderer.
constexpr uint32_t kTreeShadowsOn = 1;
// Both light arrays have this fixed length, which must match the array parameters of
// ComputeTreeLightArrays.
constexpr int32_t kTreeLightCount = 4;

struct TreeRendererPropertyNames
{
    int32_t lightDirections = -1, lightColors = -1, cameraRight = -1, cameraUp = -1, cameraFront = -1, cameraPos = -1,
            distances = -1, bendTree = -1, instanceColor = -1, instanceScale = -1, squashPlaneNormal = -1,
            squashAmount = -1, wind = -1, mainTex = -1;
    TreeRendererPropertyNames()
    {
        InternPropertyName(lightDirections, "_TerrainTreeLightDirections");
        InternPropertyName(lightColors, "_TerrainTreeLightColors");
        InternPropertyName(cameraRight, "_TreeBillboardCameraRight");
        InternPropertyName(cameraUp, "_TreeBillboardCameraUp");
        InternPropertyName(cameraFront, "_TreeBillboardCameraFront");
        InternPropertyName(cameraPos, "_TreeBillboardCameraPos");
        InternPropertyName(distances, "_TreeBillboardDistances");
        InternPropertyName(bendTree, "_TerrainEngineBendTree");
        InternPropertyName(instanceColor, "_TreeInstanceColor");
        InternPropertyName(instanceScale, "_TreeInstanceScale");
        InternPropertyName(squashPlaneNormal, "_SquashPlaneNormal");
        InternPropertyName(squashAmount, "_SquashAmount");
        InternPropertyName(wind, "_Wind");
        InternPropertyName(mainTex, "_MainTex");
    }
};
TreeRendererPropertyNames s_TreeNames;

Shader* FindTreeShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(core::string(name, kMemTempAlloc)) : nullptr;
}

// The caller owns the mesh and must destroy it; the result is null when the object cannot be
// created.
Mesh* MakeTreeBillboardMesh(const char* name)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->ApplyLoadedState(4);
    mesh->SetHideFlags(kTreeRendererHideFlags);
    mesh->SetName(name);
    // The near billboards write new vertices into these meshes in each frame that uses them.
    mesh->MarkDynamic();
    return mesh;
}

float TreeTimeSinceLevelLoad()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
}
} // namespace

// The mesh limit never passes the tree distance. Tree distance 100, billboard distance 80 and fade
// length 30 give start 80, fade 20 and limit 100; billboard distance 150 gives start 100, no fade
// and limit 100.
TreeDistances ComputeTreeDistances(float treeDistance, float billboardDistance, float crossFadeLength)
{
    TreeDistances distances;
    distances.billboardStart = std::min(billboardDistance, treeDistance);
    // A negative length means no fade. A longer one is cut to the room left between the billboard
    // start and the tree distance.
    distances.crossFade = crossFadeLength < 0.0f ? 0.0f : std::min(crossFadeLength, treeDistance - distances.billboardStart);
    distances.meshLimit = distances.billboardStart + distances.crossFade;
    return distances;
}

// The result is 1 up to the billboard start and falls to 0 at the mesh limit along a smooth curve.
// With limit 100 and fade 20, distance 95 gives x = 0.25 and a fade of 0.15625.
float ComputeTreeMeshFade(const TreeDistances& distances, float distance)
{
    // Without a fade zone the division below would be by zero. The mesh then counts as whole, and
    // the limit test in DrawMeshTrees alone ends it.
    if (std::fabs(distances.crossFade) <= 0.000001f)
        return 1.0f;
    const float x = std::clamp((distances.meshLimit - distance) / distances.crossFade, 0.0f, 1.0f);
    return 3.0f * x * x - 2.0f * x * x * x;
}

void ComputeTreeLightArrays(const SharedLightData* const* lights, size_t count, Vector4f outDirections[4],
    Vector4f outColors[4])
{
    for (int32_t i = 0; i < kTreeLightCount; ++i)
    {
        // Zeroes are written first, so a missing light leaves a black entry. A null light keeps
        // its place in the arrays; later ones do not move up.
        outDirections[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        outColors[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        if (size_t(i) >= count || lights[i] == nullptr)
            continue;
        const SharedLightData& light = *lights[i];
        // The light shines along its Transform's +z: the shaders want where it comes from.
        Vector3f forward(light.localToWorld.Get(0, 2), light.localToWorld.Get(1, 2), light.localToWorld.Get(2, 2));
        // Normalising removes any scale in the matrix. An axis of length zero is left as it is and
        // gives a zero direction.
        const float length = Magnitude(forward);
        if (length > 0.0f)
            forward = forward / length;
        // A light shining straight down, with forward (0, -1, 0), is stored as (0, 1, 0).
        outDirections[i] = Vector4f(-forward.x, -forward.y, -forward.z, 0.0f);
        outColors[i] = Vector4f(light.finalColor.r, light.finalColor.g, light.finalColor.b, light.finalColor.a);
    }
}

// Computes the six shader values of one mesh tree: wind rotation, tint, scale, squash plane,
// squash amount and wind. The fade drives both bending and squashing, so a tree grows stiffer and
// flatter as it nears the distance where its billboard takes over.
void FillTreeMeshSheet(ShaderParameterSheet& sheet, const TreeInstance& instance, const TreePrototypeData& prototype,
    const TreeMeshShaderInputs& inputs)
{
    const float w = instance.widthScale, h = instance.heightScale;
    // At fade 0 both wind angles below become zero, and the tree stands as straight as its
    // billboard picture.
    const float bend = inputs.fade * prototype.bendFactor;
    const Vector4f& wind = inputs.wind;
    float horizontal = std::sqrt(wind.z * wind.z + wind.x * wind.x);
    Vector3f axis(0.0f, 1.0f, 0.0f);
    // The axis is the wind's horizontal direction turned by a right angle, so the tree leans
    // downwind: wind along +x gives axis (0, 0, -1), and a positive turn about it tips the top
    // towards +x. Nearly still air keeps the default axis and a strength of 0, which avoids
    // dividing by almost nothing.
    if (horizontal > 0.00001f)
        axis = Vector3f(wind.z / horizontal, 0.0f, -wind.x / horizontal);
    else
        horizontal = 0.0f;

    const float X = inputs.worldPosition.x, Z = inputs.worldPosition.z, t = inputs.time;
    // The noise is read at a point that depends on the tree's world position and moves with time,
    // so trees in different places sway out of step.
    const float nx = PerlinNoise(0.22f * X - 4.7f * t, 9.005f * X);
    const float nz = PerlinNoise(0.22f * Z - 4.3f * t, 9.005f * Z);
    const float K = bend * kTreeDegreesToRadians * wind.w;
    // Adding 0.69 and dividing by 1.483 maps noise from -0.69 to 0.793 onto 0 to 1. With bend 1
    // and wind.w 1 the sway thus reaches 0.7 degrees about x and 0.5 about z at the upper end;
    // there is no turn about y.
    const Quaternionf sway = EulerToQuaternion(
        Vector3f(0.7f * (nx + 0.69f) / 1.483f * K, 0.0f, 0.5f * (nz + 0.69f) / 1.483f * K), kOrderZXY);
    // The steady lean is 7 degrees per unit of horizontal wind at bend 1; bend 0.5 with a wind of
    // 2 also gives 7 degrees.
    const Quaternionf windBend = AxisAngleToQuaternion(axis, 7.0f * bend * kTreeDegreesToRadians * horizontal);
    // The sway acts first, and the lean then turns the swaying tree as a whole.
    const Matrix4x4f rotation = QuaternionToMatrix4x4(windBend * sway);

    // The tint of the tree, lightened by its lightmap colour, as 8-bit fixed point.
    const uint8_t colour[4] = {instance.color.r, instance.color.g, instance.color.b, instance.color.a};
    const uint8_t light[4] = {instance.lightmapColor.r, instance.lightmapColor.g, instance.lightmapColor.b,
        instance.lightmapColor.a};
    // Adding 1 to the light makes 255 a factor of exactly 256/256. Colour 200 stays 200 under
    // light 255 and becomes (128 * 200) >> 8 = 100 under light 127, stored as 100/255, about 0.39.
    float tint[4];
    for (int32_t k = 0; k < 4; ++k)
        tint[k] = float(((uint32_t(light[k]) + 1u) * uint32_t(colour[k])) >> 8) / 255.0f;

    const Vector4f color(tint[0], tint[1], tint[2], tint[3]);
    const Vector4f scale(prototype.scale.x * w, prototype.scale.y * h, prototype.scale.z * w, 1.0f);
    // The plane's normal is the camera's forward direction. The fourth component is half the
    // billboard's width for this instance, reduced by the vertical fade.
    const Vector4f squashPlane(inputs.cameraForward.x, inputs.cameraForward.y, inputs.cameraForward.z,
        0.5f * prototype.billboardWidth * w * inputs.verticalFade);
    // Runs from 1 for a whole mesh to 0.04 at fade 0, with 0.52 halfway. It does not reach 0
    // within that range, so the tree becomes a thin slab and keeps some depth.
    const float squash = (1.0f - inputs.fade) * 0.04f + inputs.fade;
    // A tree drawn as a mesh last frame holds these six values already: they are overwritten where
    // they stand (its layout, and so its layout hash, stay); any other sheet is laid out afresh.
    const int32_t at[6] = {sheet.GetCount() == 6 ? sheet.Find(kShaderParamMatrix, s_TreeNames.bendTree) : -1,
        sheet.Find(kShaderParamVector, s_TreeNames.instanceColor), sheet.Find(kShaderParamVector, s_TreeNames.instanceScale),
        sheet.Find(kShaderParamVector, s_TreeNames.squashPlaneNormal), sheet.Find(kShaderParamFloat, s_TreeNames.squashAmount),
        sheet.Find(kShaderParamVector, s_TreeNames.wind)};
    // One negative index is enough to send the sheet to the full rebuild. The count test sits in
    // the first entry, so a sheet with extra values is rebuilt even if all six names are found.
    if (std::all_of(std::begin(at), std::end(at), [](int32_t index) { return index >= 0; }))
    {
        std::memcpy(sheet.GetWritableValueData(at[0]), rotation.m_Data, sizeof(rotation.m_Data));
        std::memcpy(sheet.GetWritableValueData(at[1]), &color, sizeof(color));
        std::memcpy(sheet.GetWritableValueData(at[2]), &scale, sizeof(scale));
        std::memcpy(sheet.GetWritableValueData(at[3]), &squashPlane, sizeof(squashPlane));
        std::memcpy(sheet.GetWritableValueData(at[4]), &squash, sizeof(squash));
        std::memcpy(sheet.GetWritableValueData(at[5]), &wind, sizeof(wind));
    }
    else
    {
        sheet.Clear(true);
        sheet.Reserve(6);
        sheet.SetMatrix(s_TreeNames.bendTree, rotation);
        sheet.SetVector(s_TreeNames.instanceColor, color, kShaderPropertyFlagColor);
        sheet.SetVector(s_TreeNames.instanceScale, scale);
        sheet.SetVector(s_TreeNames.squashPlaneNormal, squashPlane);
        sheet.SetFloat(s_TreeNames.squashAmount, squash);
        sheet.SetVector(s_TreeNames.wind, wind);
    }
    // Needed on both paths, because overwriting values in place does not go through the setters.
    sheet.ComputeHash();
}

// Without a valid prototype it returns before m_Database is set, and nothing else is created.
// Otherwise the order matters: the imposter must exist before BindAtlas uses it, and the terrain's
// position and size must be set before the cell tree is built from them.
TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition)
    : m_BillboardSheet(kMemTerrain), m_ColorSpace(GetActiveColorSpace())
{
    const dynamic_array<TreePrototypeData>& prototypes = database.GetPrototypeData();
    if (std::none_of(prototypes.begin(), prototypes.end(),
            [](const TreePrototypeData& p) { return p.kind != kTreePrototypeInvalid; }))
        return;
    m_Database = &database;
    m_TerrainSize = database.GetOwner() != nullptr ? database.GetOwner()->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
    m_TerrainPosition = terrainPosition;
    void* memory = AllocateMemoryForLabel(sizeof(TreeImposterRenderer), alignof(TreeImposterRenderer), kMemTerrain,
        __FILE__, __LINE__);
    m_Imposter = new (memory) TreeImposterRenderer(database);

    Shader* shader = FindTreeShader("Hidden/TerrainEngine/BillboardTree");
    if (shader == nullptr)
    {
        ReportLogEntry("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in "
                       "Graphics settings.",
            0, __FILE__, __LINE__, kLogModeError, 0);
        shader = FindTreeShader("Diffuse");
    }
    m_BillboardMaterial = Material::CreateMaterial(shader, kTreeRendererHideFlags);
    BindAtlas();
    void* manager = AllocateMemoryForLabel(sizeof(LODGroupManager), alignof(LODGroupManager), kMemTerrain, __FILE__, __LINE__);
    m_LODManager = new (manager) LODGroupManager(kMemTerrain);
    RebuildCellTree();
    RebuildNodes();
}

// Does nothing when the material or the atlas is missing, or when the shader has no main texture.
// The imposter itself must already exist.
void TreeRenderer::BindAtlas()
{
    if (m_BillboardMaterial != nullptr && m_Imposter->GetAtlas() != nullptr &&
        m_BillboardMaterial->HasProperty(s_TreeNames.mainTex))
        m_BillboardMaterial->SetTexture(s_TreeNames.mainTex, m_Imposter->GetAtlas());
}

TreeRenderer::~TreeRenderer()
{
    ClearNodes();
    ReleaseSharedParameterSheet(m_SharedBillboardSheet);
    if (m_LODManager != nullptr)
    {
        m_LODManager->~LODGroupManager();
        FreeMemory(m_LODManager, kMemTerrain);
    }
    // Must come before the cell tree is deleted, because it reaches the cells through
    // m_VisibleCells, whose pointers lead into that tree.
    DestroyBillboardMeshes();
    for (Mesh* mesh : m_NearBillboardMeshes)
        DestroyObjectInstance(mesh);
    delete m_CellTree;
    if (m_BillboardMaterial != nullptr)
        DestroyObjectInstance(m_BillboardMaterial);
    if (m_Imposter != nullptr)
    {
        // Built by placement new in labelled memory, so it needs an explicit destructor call and
        // FreeMemory instead of delete. The LOD manager above is handled the same way.
        m_Imposter->~TreeImposterRenderer();
        FreeMemory(m_Imposter, kMemTerrain);
    }
}

// The source points straight at the database's arrays, so it is made anew for each use and not
// stored. It needs a non-null database.
TreeCellSource TreeRenderer::MakeCellSource() const
{
    TreeCellSource source;
    source.instances = &m_Database->GetInstances();
    source.prototypes = &m_Database->GetPrototypeData();
    source.terrainPosition = m_TerrainPosition;
    source.terrainSize = m_TerrainSize;
    return source;
}

void TreeRenderer::RebuildCellTree()
{
    m_CellsOutOfDate = false;
    delete m_CellTree;
    m_CellTree = nullptr;
    // These pointers lead into the tree just deleted, and the two index lists below may name
    // instances that have since moved or gone.
    m_VisibleCells.clear();
    m_MeshTrees.clear();
    m_NearBillboards.clear();
    // Without prototypes the tree stays null, which Render takes as having nothing to cull.
    if (m_Database != nullptr && !m_Database->GetTreePrototypes().empty())
        m_CellTree = TreeBillboardCell::Build(MakeCellSource());
}

void TreeRenderer::OnTreesChanged()
{
    if (m_Database == nullptr)
        return;
    RebuildCellTree();
    // The nodes wait for the next Render, so several changes between two frames cost one node
    // rebuild.
    m_NodesOutOfDate = true;
}

// Nodes are updated at once, while the cells are only marked and rebuilt at the start of the next
// Render. An index out of range is ignored.
void TreeRenderer::UpdateTreeInstance(int32_t index)
{
    if (m_Database == nullptr || index < 0 || size_t(index) >= m_Database->GetInstances().size())
        return;
    m_CellsOutOfDate = true;
    UpdateLODTreeNodes(index);
    UpdateMeshTreeNode(index);
}

// Expects the new instance to stand already at the end of the database's list, and to be called
// once for each added tree.
void TreeRenderer::InjectTree()
{
    if (m_Database == nullptr || m_Database->GetInstances().empty())
        return;
    const int64_t index = int64_t(m_Database->GetInstances().size()) - 1;
    const TreeCellSource source = MakeCellSource();
    const TreeInstance& instance = m_Database->GetInstances()[size_t(index)];
    // -1 stands for no mesh node. The entry is pushed for LOD trees too, so that this list keeps
    // one entry per instance and can be indexed by instance number.
    m_InstanceNodes.push_back(-1);
    if (!source.IsMeshTree(instance))
    {
        CreateLODTreeNodes(index);
        return;
    }
    // The cells drawn last frame may be freed by the rebuild: the list must not keep them.
    if (m_CellTree == nullptr || !m_CellTree->Insert(source, index))
        RebuildCellTree();
    CreateMeshTreeNode(index);
}

void TreeRenderer::DestroyBillboardMeshes()
{
    // Visiting the visible cells is enough, because Render releases the mesh of a cell that
    // culling no longer shows.
    for (TreeBillboardCell* cell : m_VisibleCells)
        cell->ReleaseMesh();
    for (Mesh* mesh : m_NearBillboardMeshes)
        DestroyObjectInstance(mesh);
    m_NearBillboardMeshes.clear();
}

// Must run after UpdateImposters. It uses the angle and matrix of the last atlas drawing, not the
// camera's present ones, so the billboards are turned to match the picture they show.
void TreeRenderer::SetBillboardSheet(const Vector3f& cameraPosition, float treeDistanceSquared)
{
    float oneMinusCos = 0.0f, fade = 1.0f;
    ComputeTreeBillboardAngleParams(m_Imposter->GetLastAngleX(), oneMinusCos, fade);
    const Matrix4x4f& camera = m_Imposter->GetBillboardCameraMatrix();
    const Vector4f right = camera.GetColumn(0), up = camera.GetColumn(1), front = camera.GetColumn(2);
    m_BillboardSheet.Clear(true);
    m_BillboardSheet.Reserve(5);
    m_BillboardSheet.SetVector(s_TreeNames.cameraRight, Vector4f(right.x, right.y, right.z, 0.0f));
    m_BillboardSheet.SetVector(s_TreeNames.cameraUp, Vector4f(up.x, up.y, up.z, fade));
    // Single values travel in unused fourth components: the fade here and the angle term beside
    // the camera position.
    m_BillboardSheet.SetVector(s_TreeNames.cameraFront, Vector4f(front.x, front.y, front.z, 0.0f));
    m_BillboardSheet.SetVector(
        s_TreeNames.cameraPos, Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, oneMinusCos));
    m_BillboardSheet.SetVector(s_TreeNames.distances, Vector4f(treeDistanceSquared, 0.0f, 0.0f, 0.0f));
    m_BillboardSheet.ComputeHash();
    // A count other than 1 means someone else still holds the sheet, and overwriting it would
    // change the values of draws already set up. This renderer then lets go of it and fills a new
    // one.
    if (m_SharedBillboardSheet != nullptr && m_SharedBillboardSheet->GetRefCount() != 1)
    {
        ReleaseSharedParameterSheet(m_SharedBillboardSheet);
        m_SharedBillboardSheet = nullptr;
    }
    if (m_SharedBillboardSheet == nullptr)
        m_SharedBillboardSheet = NewSharedParameterSheet(kMemTerrain);
    m_SharedBillboardSheet->CopyFrom(m_BillboardSheet);
}

// The order of the steps is fixed by what they pass on: outdated cells and nodes are renewed
// before culling, culling fills the lists that are drawn, and the atlas is refreshed before the
// billboard sheet reads its matrix.
void TreeRenderer::Render(const ScriptableCullingParameters& camera, const SharedLightData* const* lights,
    size_t lightCount, int32_t layer, float treeDistance, float billboardDistance, float crossFadeLength)
{
    if (m_Database == nullptr)
        return;
    if (m_CellsOutOfDate)
        RebuildCellTree();
    if (m_NodesOutOfDate)
    {
        m_NodesOutOfDate = false;
        RebuildNodes();
    }
    // The trees' own LOD choice follows the global settings, biased by the terrain's multiplier.
    if (const LODGroupManager* global = ::GetLODGroupManager())
    {
        m_LODManager->SetLODBias(global->GetLODBias() * m_LODBiasMultiplier);
        m_LODManager->SetMaximumLODLevel(global->GetMaximumLODLevel());
        m_LODManager->SetCrossFadeAnimationDuration(global->GetCrossFadeAnimationDuration());
    }
    if (layer != m_Layer)
    {
        // The layer is held both in the culling record and in the node, at the same index in two
        // parallel arrays. Mesh trees receive theirs in DrawMeshTrees.
        for (size_t r = 0; r < m_LODRecords.size(); ++r)
        {
            m_LODRecords[r].node.m_Layer = layer;
            m_LODNodes[r]->SetNodeLayer(layer);
        }
    }
    m_Layer = layer;
    Plane frustum[6];
    ExtractProjectionPlanes(camera.m_Culling.m_CullingMatrix, frustum);
    // The LOD settings and the layer above are already applied by now, so they stay current even
    // without a cell tree.
    if (m_CellTree == nullptr)
    {
        m_MeshTrees.clear();
        m_MeshTrees.shrink_to_fit();
        return;
    }

    m_Distances = ComputeTreeDistances(treeDistance, billboardDistance, crossFadeLength);
    const float meshLimit = m_Distances.meshLimit;
    const int32_t colorSpace = GetActiveColorSpace();
    if (colorSpace != m_ColorSpace)
    {
        // Billboard vertex colours are stored for one colour space.
        m_ColorSpace = colorSpace;
        DestroyBillboardMeshes();
    }

    // Cells shown last frame are released unless this frame's culling shows them again.
    dynamic_array<TreeBillboardCell*> previous(m_VisibleCells, kMemTempAlloc);
    // State 1 is turned into -1 before the culling. A cell still at -1 afterwards was not shown
    // again, and the loop after the culling releases its mesh. The copied list is needed because
    // m_VisibleCells is refilled in between.
    for (TreeBillboardCell* cell : previous)
        if (cell->GetState() == 1)
            cell->SetState(-1);
    m_VisibleCells.clear();
    m_MeshTrees.clear();
    m_NearBillboards.clear();

    // The culling fills last frame's arrays again: a still camera's frame allocates nothing.
    TreeCellCullResult result;
    result.cells.swap(m_VisibleCells);
    result.meshTrees.swap(m_MeshTrees);
    result.nearBillboards.swap(m_NearBillboards);
    TreeCellCullParameters parameters;
    // Squared limits can be compared with squared distances without a root: a mesh limit of 100
    // becomes 10000.
    parameters.meshDistanceSquared = meshLimit * meshLimit;
    parameters.treeDistanceSquared = treeDistance * treeDistance;
    parameters.frustum = frustum;
    parameters.cameraPosition = camera.m_Culling.m_Position;
    parameters.atlasCells = &m_Imposter->GetCells();
    const TreeCellSource source = MakeCellSource();
    m_CellTree->Cull(source, parameters, result);
    m_VisibleCells.swap(result.cells);
    m_MeshTrees.swap(result.meshTrees);
    m_NearBillboards.swap(result.nearBillboards);

    for (TreeBillboardCell* cell : previous)
        if (cell->GetState() == -1)
            cell->ReleaseMesh();

    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    // Far trees come first, so nearer billboards are drawn over them. The stable sort keeps trees
    // at equal distance in their culling order, so they do not swap places by the sort's own
    // doing.
    std::stable_sort(m_NearBillboards.begin(), m_NearBillboards.end(), [&](int64_t a, int64_t b) {
        return instances[size_t(a)].distanceToCameraSq > instances[size_t(b)].distanceToCameraSq;
    });

    Vector4f directions[kTreeLightCount], colors[kTreeLightCount];
    ComputeTreeLightArrays(lights, lightCount, directions, colors);
    ShaderParameterSheet& globals = GetGlobalShaderState().GetGlobalSheet();
    // All four entries are sent even with fewer lights, so the zeroes replace what an earlier
    // camera left in the global sheet.
    globals.AddArrayProperty(s_TreeNames.lightDirections, kShaderParamVector, directions, kTreeLightCount);
    globals.AddArrayProperty(s_TreeNames.lightColors, kShaderParamVector, colors, kTreeLightCount);

    // This must come before SetBillboardSheet, which reads the angle and matrix that a new drawing
    // changes.
    if (m_Imposter->UpdateImposters(camera.m_Rotation.x, camera.m_Rotation.y))
        BindAtlas();
    SetBillboardSheet(camera.m_Culling.m_Position, treeDistance * treeDistance);

    const int32_t material = InstanceIDOrZero(m_BillboardMaterial);
    const int32_t cameraID = camera.m_CameraKey.m_CameraInstanceID;
    for (TreeBillboardCell* cell : m_VisibleCells)
    {
        if (cell->GetMesh() == nullptr)
            continue;
        MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(Matrix4x4f::identity, cell->GetMesh(),
            material, layer, kTreeShadowsOn, true, 0, camera.m_Culling.m_SceneMask, &cameraID);
        if (renderer != nullptr)
            renderer->SetSharedPropertySheet(m_SharedBillboardSheet);
    }
    DrawNearBillboards(camera, layer);
    DrawMeshTrees(camera, layer);
}

// Packs the sorted trees into as many pooled meshes as they need. The far-to-near order runs on
// from one mesh to the next.
void TreeRenderer::DrawNearBillboards(const ScriptableCullingParameters& camera, int32_t layer)
{
    const TreeCellSource source = MakeCellSource();
    const int32_t material = InstanceIDOrZero(m_BillboardMaterial);
    const int32_t cameraID = camera.m_CameraKey.m_CameraInstanceID;
    size_t done = 0, meshIndex = 0;
    // Meshes hold 16-bit indices: more trees than one mesh takes continue in the next.
    while (done < m_NearBillboards.size())
    {
        if (meshIndex == m_NearBillboardMeshes.size())
        {
            Mesh* mesh = MakeTreeBillboardMesh("tree billboard");
            // If no mesh can be created, the remaining trees, which are the nearest ones, are left
            // out for this frame.
            if (mesh == nullptr)
                break;
            m_NearBillboardMeshes.push_back(mesh);
        }
        Mesh& mesh = *m_NearBillboardMeshes[meshIndex++];
        // The return value is the number of trees taken, and the next round starts after them. If
        // a mesh took 16000 of 20000 trees, the second would get the last 4000. The loop ends only
        // because each call takes at least one tree.
        done += BuildTreeBillboardMesh(mesh, source, m_NearBillboards.data() + done, m_NearBillboards.size() - done,
            m_Imposter->GetCells(), true);
        MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(Matrix4x4f::identity, &mesh, material, layer,
            kTreeShadowsOn, true, 0, camera.m_Culling.m_SceneMask, &cameraID);
        if (renderer != nullptr)
            renderer->SetSharedPropertySheet(m_SharedBillboardSheet);
    }
    // Meshes this frame did not need are kept for the next, emptied so they draw nothing stale.
    for (size_t i = meshIndex; i < m_NearBillboardMeshes.size(); ++i)
        m_NearBillboardMeshes[i]->ResizeVertices(0, kTreeBillboardChannels);
}

// Submits no draws itself: it writes this frame's shader values, shadow flags and layer into the
// existing nodes and their culling records, and shortens m_MeshTrees to the trees that passed.
void TreeRenderer::DrawMeshTrees(const ScriptableCullingParameters& camera, int32_t layer)
{
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    const dynamic_array<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    const float limitSquared = m_Distances.meshLimit * m_Distances.meshLimit;
    const TreeCellSource source = MakeCellSource();
    float oneMinusCos = 0.0f, verticalFade = 1.0f;
    // The same angle as in SetBillboardSheet, so the squashed meshes and the billboards agree on
    // the vertical fade.
    ComputeTreeBillboardAngleParams(m_Imposter->GetLastAngleX(), oneMinusCos, verticalFade);
    TreeMeshShaderInputs inputs;
    inputs.time = TreeTimeSinceLevelLoad();
    inputs.cameraForward = camera.m_Forward;
    inputs.verticalFade = verticalFade;

    // The mesh trees come in cell order, scattered over the per-instance lists: their entries are
    // asked for a few trees ahead, the nodes they point to a little later.
    constexpr size_t kRecordAhead = 8, kNodeAhead = 4;
    const size_t count = m_MeshTrees.size();
    // The loop below only asks for entries eight places ahead, so the first eight are requested
    // here. Prefetches are hints and change no result.
    for (size_t j = 0; j < std::min(count, kRecordAhead); ++j)
        __builtin_prefetch(&m_InstanceNodes[size_t(m_MeshTrees[j])]);
    size_t kept = 0;
    for (size_t j = 0; j < count; ++j)
    {
        if (j + kRecordAhead < count)
            __builtin_prefetch(&m_InstanceNodes[size_t(m_MeshTrees[j + kRecordAhead])]);
        if (j + kNodeAhead < count)
        {
            const int32_t ahead = m_InstanceNodes[size_t(m_MeshTrees[j + kNodeAhead])];
            // A tree without a mesh node has no address to ask for.
            if (ahead >= 0)
            {
                __builtin_prefetch(m_MeshNodes[size_t(ahead)]);
                __builtin_prefetch(&m_MeshBounds[size_t(ahead)]);
                __builtin_prefetch(&m_MeshRecords[size_t(ahead)]);
            }
        }
        const int64_t index = m_MeshTrees[j];
        const TreeInstance& instance = instances[size_t(index)];
        const int32_t record = m_InstanceNodes[size_t(index)];
        // A tree exactly at the limit is dropped too; with a cross fade its fade would be 0 there.
        if (record < 0 || instance.distanceToCameraSq >= limitSquared)
            continue;
        // The list is compacted in place. `kept` never passes j, so no unread entry is
        // overwritten: from [5, 9, 2, 7] with 9 dropped, [5, 2, 7] remains in the same order.
        m_MeshTrees[kept++] = index;
        TreeRenderNode& node = *m_MeshNodes[size_t(record)];
        const TreePrototypeData& prototype = prototypes[size_t(instance.index)];
        inputs.worldPosition = source.WorldPosition(instance);
        // The root is taken only for trees that passed the squared test.
        inputs.fade = ComputeTreeMeshFade(m_Distances, std::sqrt(instance.distanceToCameraSq));
        inputs.wind = GetWindManager().ComputeWindForce(m_MeshBounds[size_t(record)]);
        if (ShaderParameterSheet* sheet = node.GetCustomProperties())
            FillTreeMeshSheet(*sheet, instance, prototype, inputs);
        // Only a tree wholly a mesh casts and takes shadows: a fading one would show its cut.
        const bool solid = inputs.fade >= 1.0f;
        node.SetShadowCastingMode(solid ? kTreeShadowsOn : 0);
        RendererData& data = node.GetRendererData();
        // Only the receive bit changes; the other flags in the byte are kept.
        data.m_FlagsA = uint8_t(solid ? (data.m_FlagsA | kRendererReceiveShadows) : (data.m_FlagsA & ~kRendererReceiveShadows));
        TreeNodeRecord& culled = m_MeshRecords[size_t(record)];
        // The culling record has its own copy of the shadow mode and the layer. Both must be
        // written along with the node's, or culling and drawing would disagree about the tree.
        culled.node.SetShadowCastingMode(solid ? kTreeShadowsOn : 0);
        culled.node.m_Layer = layer;
        node.SetNodeLayer(layer);
    }
    // This only shortens the list, so no uninitialised entry can appear.
    m_MeshTrees.resize_uninitialized(kept);
}

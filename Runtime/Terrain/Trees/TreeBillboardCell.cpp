/*
 * Groups a terrain's single-mesh trees into a binary tree of cells and, for one camera, sorts them
 * into leaves drawn whole, mesh trees and near billboards. Building gathers the qualifying
 * instance indices in a root that splits recursively; inserting and culling later follow the same
 * planes down to the leaves. Cells hold indices into the shared instance list, not copies, so
 * reordering or removing instances there makes the cells stale. A leaf's mesh, triangle order and
 * current direction belong together: a change to its trees has to drop the mesh and reset the
 * direction.
 */
#include "Runtime/Terrain/Trees/TreeBillboardCell.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Terrain/Trees/TreeBillboardMesh.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreePrototypeData.h"

namespace
{
/// The camera sides of the 9 direction classes, column + row.
constexpr float kTreeCellDirections[9][3] = {{-1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0},
    {-1, 0, -1}, {0, 0, -1}, {1, 0, -1}};
// Half spread in world units; a cell whose trees spread no further than this on both x and z stays
// a leaf.
constexpr float kTreeCellFlatSpread = 0.000001f;
constexpr uint32_t kTreeBillboardMeshHideFlags = 61;

// Height plays no part. On each axis the largest of the three values is the gap to the box, or 0
// within its range: for x from 10 to 20, a point at 5 gives 5 and one at 15 gives max(-5, 0, -5) =
// 0.
float TreeCellHorizontalDistanceSquared(const Vector3f& point, const Vector3f& boxMin, const Vector3f& boxMax)
{
    const float dx = std::max({boxMin.x - point.x, 0.0f, point.x - boxMax.x});
    const float dz = std::max({boxMin.z - point.z, 0.0f, point.z - boxMax.z});
    return dx * dx + dz * dz;
}
} // namespace

Vector3f TreeCellSource::WorldPosition(const TreeInstance& instance) const
{
    return Vector3f(instance.position.x * terrainSize.x, instance.position.y * terrainSize.y,
               instance.position.z * terrainSize.z) +
        terrainPosition;
}

// The index is range-checked before use, so an instance that names no existing prototype simply
// counts as no mesh tree.
bool TreeCellSource::IsMeshTree(const TreeInstance& instance) const
{
    return prototypes != nullptr && instance.index >= 0 && size_t(instance.index) < prototypes->size() &&
        (*prototypes)[size_t(instance.index)].kind == kTreePrototypeMeshTree;
}

// Reads the prototype unchecked, so the instance must already satisfy IsMeshTree. The bounds'
// centre is scaled along with the extent, which keeps the box in place relative to the tree's
// position at any scale.
void TreeCellSource::GetTreeBox(const TreeInstance& instance, Vector3f& outMin, Vector3f& outMax) const
{
    const AABB& bounds = (*prototypes)[size_t(instance.index)].bounds;
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    const Vector3f centre = WorldPosition(instance) +
        Vector3f(bounds.m_Center.x * scale.x, bounds.m_Center.y * scale.y, bounds.m_Center.z * scale.z);
    const Vector3f extent(bounds.m_Extent.x * scale.x, bounds.m_Extent.y * scale.y, bounds.m_Extent.z * scale.z);
    outMin = centre - extent;
    outMax = centre + extent;
}

TreeBillboardCell::~TreeBillboardCell()
{
    ReleaseMesh();
    delete m_Children[0];
    delete m_Children[1];
}

TreeBillboardCell* TreeBillboardCell::Build(const TreeCellSource& source)
{
    if (source.instances == nullptr)
        return nullptr;
    TreeBillboardCell* root = new TreeBillboardCell();
    const dynamic_array<TreeInstance>& instances = *source.instances;
    for (size_t i = 0; i < instances.size(); ++i)
        if (source.IsMeshTree(instances[i]))
            root->m_Instances.push_back(int64_t(i));
    // Without this an empty root would be returned, and callers could not take null to mean that
    // there is nothing to draw.
    if (root->m_Instances.empty())
    {
        delete root;
        return nullptr;
    }
    root->Split(source);
    return root;
}

void TreeBillboardCell::SetBoundsFromTrees(const TreeCellSource& source)
{
    m_Min = Vector3f(kInfinity, kInfinity, kInfinity);
    m_Max = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    for (int64_t index : m_Instances)
        GrowBounds(source, (*source.instances)[size_t(index)]);
    // With no trees the bounds are still inverted (infinity above minus infinity); they collapse
    // to one point instead of leaving infinities for later arithmetic.
    if (m_Min.x > m_Max.x)
        m_Min = m_Max = source.terrainPosition;
}

void TreeBillboardCell::GrowBounds(const TreeCellSource& source, const TreeInstance& instance)
{
    Vector3f boxMin, boxMax;
    source.GetTreeBox(instance, boxMin, boxMax);
    m_Min = Vector3f(std::min(m_Min.x, boxMin.x), std::min(m_Min.y, boxMin.y), std::min(m_Min.z, boxMin.z));
    m_Max = Vector3f(std::max(m_Max.x, boxMax.x), std::max(m_Max.y, boxMax.y), std::max(m_Max.z, boxMax.z));
}

// The test is strict: a point exactly on the plane belongs to child 1. Split, Insert and Cull
// share it, so a tree is looked for on the side where it was put.
bool TreeBillboardCell::OnPositiveSide(const Vector3f& position) const
{
    return Dot(m_SplitNormal, position) + m_SplitDistance > 0.0f;
}

void TreeBillboardCell::Split(const TreeCellSource& source)
{
    // Bounds come first because they are read from m_Instances, which an inner cell gives up
    // below.
    SetBoundsFromTrees(source);
    if (m_Instances.size() <= kMaxBuiltLeafTrees)
        return;
    Vector3f low(kInfinity, kInfinity, kInfinity), high(-kInfinity, -kInfinity, -kInfinity);
    for (int64_t index : m_Instances)
    {
        const Vector3f p = source.WorldPosition((*source.instances)[size_t(index)]);
        low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const float hx = (high.x - low.x) * 0.5f, hz = (high.z - low.z) * 0.5f;
    // Trees at one place cannot be told apart by any plane.
    if (std::fabs(hx) <= kTreeCellFlatSpread && std::fabs(hz) <= kTreeCellFlatSpread)
        return;
    const Vector3f centre = (low + high) * 0.5f;
    // The wider axis is split, z on a tie. For trees over x 0 to 100 and z 0 to 40, hx = 50 beats
    // hz = 20, so the plane is x = 50 with distance -50: a tree at x = 70 gives 20 and goes to the
    // first child, one at x = 50 gives 0 and goes to the second.
    m_SplitNormal = hx > hz ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
    m_SplitDistance = -Dot(m_SplitNormal, centre);
    auto* first = new TreeBillboardCell();
    auto* second = new TreeBillboardCell();
    for (int64_t index : m_Instances)
        (OnPositiveSide(source.WorldPosition((*source.instances)[size_t(index)])) ? first : second)->m_Instances.push_back(index);
    // Rounding can leave one side empty when the spread is tiny beside the coordinates. The cell
    // then stays a leaf above the build limit, since splitting again would go on without end.
    if (first->m_Instances.empty() || second->m_Instances.empty())
    {
        delete first;
        delete second;
        return;
    }
    // From here on the children own the trees; an inner cell keeps just its bounds and plane.
    m_Instances.clear();
    m_Instances.shrink_to_fit();
    m_Children[0] = first;
    m_Children[1] = second;
    first->Split(source);
    second->Split(source);
}

bool TreeBillboardCell::Insert(const TreeCellSource& source, int64_t index)
{
    const TreeInstance& instance = (*source.instances)[size_t(index)];
    TreeBillboardCell* cell = this;
    for (;;)
    {
        // Every cell on the path grows, or culling would reject a parent whose box does not reach
        // the new tree. The growth stays even when the insertion fails, which the caller's rebuild
        // makes good.
        cell->GrowBounds(source, instance);
        if (cell->IsLeaf())
            break;
        cell = cell->m_Children[cell->OnPositiveSide(source.WorldPosition(instance)) ? 0 : 1];
    }
    // ComputeDirection gives 0 to 8, so -1 matches no wanted direction and forces a new sort. The
    // old mesh lacks the new tree and has to go too.
    cell->m_CurrentDirection = -1;
    cell->ReleaseMesh();
    if (cell->m_Instances.size() >= kMaxLeafTrees)
        return false;
    cell->m_Instances.push_back(index);
    // The leaf was empty, so its previous bounds described no tree; they are taken afresh from the
    // one it now holds.
    if (cell->m_Instances.size() == 1)
        cell->SetBoundsFromTrees(source);
    return true;
}

// Bounds are compared strictly, so a camera exactly on the minimum edge counts as outside it. For
// a box from 0 to 10 on both axes, a camera at x = 20, z = 5 gives column 2 + row 3 = 5, the
// table's +x side; x = 5, z = 5 gives 1 + 3 = 4, unsorted.
int32_t TreeBillboardCell::ComputeDirection(const Vector3f& camera, const Vector3f& boxMin, const Vector3f& boxMax)
{
    const int32_t column = camera.x > boxMax.x ? 2 : (camera.x > boxMin.x ? 1 : 0);
    const int32_t row = camera.z > boxMax.z ? 0 : (camera.z > boxMin.z ? 3 : 6);
    return column + row;
}

void TreeBillboardCell::Cull(const TreeCellSource& source, const TreeCellCullParameters& parameters, TreeCellCullResult& result)
{
    const Vector3f& camera = parameters.cameraPosition;
    const float cellDistanceSquared = TreeCellHorizontalDistanceSquared(camera, m_Min, m_Max);
    if (cellDistanceSquared > parameters.treeDistanceSquared)
        return;
    if (!IsLeaf())
    {
        // The far child first, so that cells draw back to front.
        const int32_t far = OnPositiveSide(camera) ? 1 : 0;
        // Child 0 holds the positive side, so a camera there has child 1 as the far one.
        m_Children[far]->Cull(source, parameters, result);
        m_Children[1 - far]->Cull(source, parameters, result);
        return;
    }
    // The nearest edge of the box already lies past the mesh limit, so no tree is tested singly.
    // Trees of such a leaf beyond the tree distance are drawn with it.
    if (parameters.meshDistanceSquared < cellDistanceSquared)
    {
        const AABB box((m_Min + m_Max) * 0.5f, (m_Max - m_Min) * 0.5f);
        if (parameters.frustum != nullptr && !IntersectAABBFrustum(box, parameters.frustum))
            return;
        m_WantedDirection = ComputeDirection(camera, m_Min, m_Max);
        // Must precede the direction comparison: a newly built mesh has no triangles and resets
        // m_CurrentDirection to -1, which makes the sort below run and fill them in.
        if (parameters.atlasCells != nullptr)
            EnsureMesh(source, *parameters.atlasCells);
        result.cells.push_back(this);
        if (m_WantedDirection != m_CurrentDirection)
            SortBillboards(source, m_WantedDirection);
        return;
    }
    dynamic_array<TreeInstance>& instances = *source.instances;
    constexpr size_t kPrefetchAhead = 8;
    const size_t count = m_Instances.size();
    // The main loop asks for entries eight ahead, so it would skip the first eight; they are
    // requested here.
    for (size_t j = 0; j < std::min(count, kPrefetchAhead); ++j)
        __builtin_prefetch(&instances[size_t(m_Instances[j])]);
    for (size_t j = 0; j < count; ++j)
    {
        // The leaf's trees lie scattered over the instance list: each is asked for ahead of use.
        if (j + kPrefetchAhead < count)
            __builtin_prefetch(&instances[size_t(m_Instances[j + kPrefetchAhead])]);
        const int64_t index = m_Instances[j];
        TreeInstance& instance = instances[size_t(index)];
        const Vector3f p = source.WorldPosition(instance);
        const float dx = p.x - camera.x, dz = p.z - camera.z;
        const float d2 = dx * dx + dz * dz;
        // The renderer reads the distance again when it fades and orders the near billboards.
        instance.distanceToCameraSq = d2;
        // With a mesh limit of 50 and a tree distance of 100, squared 2500 and 10000, a tree at 40
        // (1600) becomes a mesh, one at 60 (3600) a near billboard, and one at exactly 100 is
        // dropped.
        if (d2 >= parameters.treeDistanceSquared)
            continue;
        if (d2 < parameters.meshDistanceSquared)
        {
            // No frustum test is made for mesh trees, so this list can hold trees outside the
            // view.
            result.meshTrees.push_back(index);
            continue;
        }
        Vector3f boxMin, boxMax;
        source.GetTreeBox(instance, boxMin, boxMax);
        if (parameters.frustum == nullptr ||
            IntersectAABBFrustum(AABB((boxMin + boxMax) * 0.5f, (boxMax - boxMin) * 0.5f), parameters.frustum))
            result.nearBillboards.push_back(index);
    }
}

void TreeBillboardCell::SortBillboards(const TreeCellSource& source, int32_t direction)
{
    const size_t count = m_Instances.size();
    dynamic_array<uint16_t> order(kMemTempAlloc);
    order.resize_uninitialized(count);
    for (size_t j = 0; j < count; ++j)
        order[j] = uint16_t(j);
    if (direction != kUnsortedDirection && direction >= 0 && direction < 9)
    {
        const Vector3f side(kTreeCellDirections[direction][0], kTreeCellDirections[direction][1],
            kTreeCellDirections[direction][2]);
        dynamic_array<float> keys(kMemTempAlloc);
        keys.resize_uninitialized(count);
        for (size_t j = 0; j < count; ++j)
        {
            const Vector3f p = source.WorldPosition((*source.instances)[size_t(m_Instances[j])]);
            const float length = Magnitude(p);
            // A tree at the world origin has no direction to normalise; key 0 avoids dividing by
            // zero.
            keys[j] = length > 0.0f ? Dot(p / length, side) : 0.0f;
        }
        std::sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return keys[a] < keys[b]; });
    }
    m_Indices.resize_uninitialized(count * 6);
    for (size_t k = 0; k < count; ++k)
    {
        // Tree j of m_Instances owns vertices 4j to 4j + 3, as BuildTreeBillboardMesh lays them
        // out, so sorting moves indices and leaves vertices alone. If order[0] is 3, the first six
        // indices are 12, 13, 14, 14, 13, 15.
        const uint16_t base = uint16_t(order[k] * 4);
        uint16_t* out = &m_Indices[k * 6];
        out[0] = base;
        out[1] = uint16_t(base + 1);
        out[2] = uint16_t(base + 2);
        out[3] = uint16_t(base + 2);
        out[4] = uint16_t(base + 1);
        out[5] = uint16_t(base + 3);
    }
    // Recorded even without a mesh, so an unchanged direction is not sorted again at the next
    // culling.
    m_CurrentDirection = direction;
    if (m_Mesh != nullptr)
        m_Mesh->SetIndices16(m_Indices.data(), uint32_t(m_Indices.size()), 0, kPrimitiveTriangles, false);
}

Mesh* TreeBillboardCell::EnsureMesh(const TreeCellSource& source, const dynamic_array<Rectf>& atlasCells)
{
    if (m_State == 0 || m_Mesh == nullptr)
    {
        ReleaseMesh();
        m_Mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        // The state is still 0 after ReleaseMesh, so the next call tries again.
        if (m_Mesh == nullptr)
            return nullptr;
        m_Mesh->Reset();
        m_Mesh->ApplyLoadedState(4);
        m_Mesh->SetHideFlags(kTreeBillboardMeshHideFlags);
        m_Mesh->SetName("tree billboard");
        // No indices are written here; SortBillboards supplies them in the camera's order.
        BuildTreeBillboardMesh(*m_Mesh, source, m_Instances.data(), m_Instances.size(), atlasCells, false);
        m_CurrentDirection = -1;
    }
    m_State = 1;
    return m_Mesh;
}

// Leaves m_CurrentDirection and m_Indices as they were; EnsureMesh resets the direction when it
// builds the next mesh.
void TreeBillboardCell::ReleaseMesh()
{
    if (m_Mesh != nullptr)
        DestroyObjectInstance(m_Mesh);
    m_Mesh = nullptr;
    m_State = 0;
}

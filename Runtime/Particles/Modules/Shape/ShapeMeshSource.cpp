/*
 * Turns a shape's mesh, given directly or through a mesh or skinned renderer, into tables that let
 * a sampler pick triangles by area and colour them per sub-mesh. Resolve finds the mesh, clamps
 * the sub-mesh index and builds the tables; the lookup and walk tables all index the one sorted
 * triangle array, so they hold only as long as its order stands. Acquire runs before sampling: it
 * resolves again if the mesh changed, then takes the shared geometry, fresh colours and, for a
 * skinned renderer, the pose. Release gives geometry and pose back but keeps the tables for the
 * next Acquire.
 */
#include "Runtime/Particles/Modules/Shape/ShapeMeshSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TriangleArea.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Rendering/Core/TriangleStrips.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;

bool IsMeshType(int32_t type)
{
    return type == ShapeModule::kShapeMesh || type == ShapeModule::kShapeMeshRenderer || type == ShapeModule::kShapeSkinnedMeshRenderer;
}

// With useMeshMaterialIndex off every sub-mesh takes part, otherwise just the chosen one. Table
// building and colouring both filter through this test, which keeps their slot numbers in step.
// Both sides are widened to 64 bits so that a negative index matches nothing instead of wrapping.
bool UsesSubMesh(const ShapeModule& shape, size_t subMesh)
{
    return !shape.useMeshMaterialIndex || int64_t(subMesh) == int64_t(shape.meshMaterialIndex);
}

// Null for a plain mesh shape and for a reference that does not resolve to the expected class; the
// class check is what makes the static casts here and in the callers valid.
Renderer* ResolveRenderer(const ShapeModule& shape)
{
    if (shape.type == ShapeModule::kShapeMeshRenderer)
        return static_cast<Renderer*>(ResolveReferenceOfClass(shape.meshRenderer, MeshRenderer::GetClassTypeRecord()));
    if (shape.type == ShapeModule::kShapeSkinnedMeshRenderer)
        return static_cast<Renderer*>(ResolveReferenceOfClass(shape.skinnedMeshRenderer, SkinnedMeshRenderer::GetClassTypeRecord()));
    return nullptr;
}

// The three float positions of every vertex, read in place: null when the channel is not three or
// more floats or does not fit the vertex block.
const uint8_t* FindPositions(const VertexData& vertices, uint32_t& stride)
{
    const uint32_t count = vertices.GetVertexCount();
    if (!vertices.HasChannel(kVertexChannelVertex) || vertices.GetDataPtr() == nullptr || count == 0)
        return nullptr;
    const ChannelInfo& info = vertices.GetChannel(kVertexChannelVertex);
    if (info.format != kVertexFormatFloat || info.dimension < 3)
        return nullptr;
    const StreamInfo& stream = vertices.GetStream(info.stream);
    const uint64_t start = uint64_t(stream.offset) + info.offset;
    // The last vertex needs just its three floats, not a full stride: 3 vertices at stride 32 from
    // offset 0 need 2 × 32 + 12 = 76 bytes. The sum is done in 64 bits so that large offsets
    // cannot wrap past the test.
    if (start + uint64_t(count - 1) * stream.stride + 3 * sizeof(float) > vertices.GetDataSize())
        return nullptr;
    stride = stream.stride;
    return vertices.GetDataPtr() + start;
}
} // namespace

// Fills one record per index triple and returns the sum of their areas. Every index must already
// be known to lie below the vertex count, as positions are read here without a check. The slot is
// stored in each record because the later sort mixes the sub-meshes.
float ComputeTriangleAreas(ShapeTriangle* records, const uint8_t* positions, uint32_t stride, const uint16_t* indices,
    size_t triangleCount, uint16_t slot)
{
    const auto at = [positions, stride](uint16_t index) {
        float v[3];
        // Copied bytewise, since the stride and offset need not leave the floats aligned.
        std::memcpy(v, positions + size_t(index) * stride, sizeof(v));
        return Vector3f(v[0], v[1], v[2]);
    };
    float sum = 0.0f;
    for (size_t t = 0; t < triangleCount; ++t)
    {
        ShapeTriangle& record = records[t];
        for (int corner = 0; corner < 3; ++corner)
            record.index[corner] = indices[3 * t + corner];
        record.area = TriangleArea(at(record.index[0]), at(record.index[1]), at(record.index[2]));
        record.subMeshSlot = slot;
        sum += record.area;
    }
    return sum;
}

// Clamps each channel to 0..1, rounds to the nearest of 255 steps and packs the first channel into
// the lowest byte: {1, 0.5, 0, 1} gives 255, 128, 0, 255, that is 0xFF0080FF.
uint32_t ConvertColorToRGBA32(const float color[4])
{
    uint32_t packed = 0;
    for (int channel = 0; channel < 4; ++channel)
    {
        // NaN lands on 0 like a negative channel.
        const float c = color[channel] > 0.0f ? (color[channel] < 1.0f ? color[channel] : 1.0f) : 0.0f;
        packed |= uint32_t(uint8_t(c * 255.0f + 0.5f)) << (8 * channel);
    }
    return packed;
}

ShapeMeshSource::ShapeMeshSource(Object* owner)
    : m_Triangles(kMemParticles)
    , m_AreaLookup(kMemParticles)
    , m_SubMeshColors(kMemParticles)
    , m_AreaWalks(kMemParticles)
    , m_AreaWalkSums(kMemParticles)
    , m_AreaWalkBuckets(kMemParticles)
{
    // The owner may be null; Resolve then leaves the node out of the mesh's user list.
    m_UserNode.m_Target = owner;
}

ShapeMeshSource::~ShapeMeshSource()
{
    Release();
    m_UserNode.Unlink();
}

// Drops table contents but leaves the mesh pointer, bounds and held geometry to the caller. The
// total area goes to zero with the triangles it was summed from.
void ShapeMeshSource::EmptyTables()
{
    m_Triangles.resize_uninitialized(0);
    m_AreaLookup.resize_uninitialized(0);
    m_SubMeshColors.resize_uninitialized(0);
    m_AreaWalks.resize_uninitialized(0);
    m_AreaWalkSums.resize_uninitialized(0);
    m_AreaWalkBuckets.resize_uninitialized(0);
    m_TotalArea = 0.0f;
}

void ShapeMeshSource::Clear()
{
    Release();
    m_UserNode.Unlink();
    m_CachedMesh = nullptr;
    m_LocalBounds = AABB::zero;
    EmptyTables();
}

// Follows the shape's current references without touching the cache, so Acquire can use it to
// detect a changed mesh. Bounds are optional and come from the renderer when there is one, else
// from the first sub-mesh. They can be written even when the result is null, because a renderer
// may exist without a mesh.
Mesh* ShapeMeshSource::FindCurrentMesh(const ShapeModule& shape, AABB* bounds) const
{
    if (shape.type == ShapeModule::kShapeSkinnedMeshRenderer)
    {
        auto* renderer = static_cast<SkinnedMeshRenderer*>(ResolveRenderer(shape));
        if (renderer == nullptr)
            return nullptr;
        if (bounds != nullptr)
            *bounds = renderer->GetLocalAABB();
        return renderer->GetMesh();
    }
    if (shape.type == ShapeModule::kShapeMeshRenderer)
    {
        auto* renderer = static_cast<MeshRenderer*>(ResolveRenderer(shape));
        if (renderer == nullptr)
            return nullptr;
        if (bounds != nullptr)
            *bounds = renderer->GetLocalAABB();
        return static_cast<Mesh*>(ResolveReferenceOfClass(renderer->GetCachedMeshID(), Mesh::GetClassTypeRecord()));
    }
    auto* mesh = static_cast<Mesh*>(ResolveReferenceOfClass(shape.mesh, Mesh::GetClassTypeRecord()));
    if (mesh != nullptr && bounds != nullptr)
        // A mesh without sub-meshes has no first one to take the bounds from: the zero box.
        *bounds = mesh->GetSubMeshCount() != 0 ? mesh->GetSubMesh(0).localAABB : AABB::zero;
    return mesh;
}

void ShapeMeshSource::Resolve(ShapeModule& shape)
{
    m_LocalBounds = AABB::zero;
    m_CachedMesh = FindCurrentMesh(shape, &m_LocalBounds);
    // A renderer without a mesh has already written its own box, so it is reset here.
    if (m_CachedMesh == nullptr)
        m_LocalBounds = AABB::zero;
    if (m_CachedMesh != nullptr)
    {
        // Only an owner can hear the mesh's messages.
        if (m_UserNode.m_Target != nullptr)
        {
            // The node may still be linked to the previous mesh, so it leaves that list before
            // joining the new one.
            m_UserNode.Unlink();
            m_CachedMesh->AddUser(m_UserNode);
        }
        // The clamp is written back into the shape: with 3 sub-meshes 5 becomes 2 and -1 becomes
        // 0. A mesh without sub-meshes gives last = -1, and the index ends at 0. It must come
        // before the table build, which filters by this index.
        const int32_t last = int32_t(m_CachedMesh->GetSubMeshCount()) - 1;
        if (shape.meshMaterialIndex < 0)
            shape.meshMaterialIndex = 0;
        if (shape.meshMaterialIndex > last)
            shape.meshMaterialIndex = last < 0 ? 0 : last;
    }
    BuildTriangleTable(shape);
}

// Works in two passes: the first checks topology and counts triangles, so that the table is sized
// once; the second fills it. Any rejection clears the cached mesh, which makes the next Acquire
// resolve again. A mesh with no triangles is not rejected and leaves an empty table.
void ShapeMeshSource::BuildTriangleTable(const ShapeModule& shape)
{
    if (m_CachedMesh == nullptr)
    {
        EmptyTables();
        return;
    }
    const Mesh& mesh = *m_CachedMesh;
    // A mesh it cannot emit from is no mesh at all, bounds included.
    const auto fail = [this] {
        m_CachedMesh = nullptr;
        m_LocalBounds = AABB::zero;
        EmptyTables();
    };
    const size_t subMeshes = mesh.GetSubMeshCount();
    dynamic_array<uint32_t> counts(kMemTempAlloc);
    counts.resize_initialized(subMeshes, 0);
    size_t total = 0;
    size_t used = 0;
    for (size_t s = 0; s < subMeshes; ++s)
    {
        if (!UsesSubMesh(shape, s))
            continue;
        const uint16_t* indices = mesh.GetSubMeshIndexPointer(s);
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        if (indices == nullptr)
            return fail();
        // Leftover indices that do not complete a triangle are dropped: 7 indices give 2
        // triangles.
        if (subMesh.topology == kPrimitiveTriangles)
            counts[s] = subMesh.indexCount / 3;
        else if (subMesh.topology == kPrimitiveTriangleStrip)
            counts[s] = uint32_t(CountStripTriangles(indices, subMesh.indexCount));
        else
            return fail();
        total += counts[s];
        ++used;
    }
    uint32_t stride = 0;
    const uint8_t* positions = FindPositions(mesh.GetVertexData(), stride);
    // Without float positions there is nothing to weigh triangles by: no mesh emission.
    if (positions == nullptr || used > 0xFFFF || !mesh.AreIndicesBelow(mesh.GetVertexCount()))
        return fail();

    m_Triangles.resize_uninitialized(total);
    m_TotalArea = 0.0f;
    size_t written = 0;
    uint16_t slot = 0;
    dynamic_array<uint16_t> list(kMemTempAlloc);
    for (size_t s = 0; s < subMeshes; ++s)
    {
        if (!UsesSubMesh(shape, s))
            continue;
        const uint16_t* indices = mesh.GetSubMeshIndexPointer(s);
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        if (subMesh.topology == kPrimitiveTriangleStrip)
        {
            // The strip is expanded into a scratch list sized by the first pass's count. The list
            // is reused for the next strip, which is fine because the records copy their indices.
            list.resize_uninitialized(size_t(counts[s]) * 3);
            StripToTriangleList(indices, subMesh.indexCount, list.data());
            indices = list.data();
        }
        m_TotalArea += ComputeTriangleAreas(m_Triangles.data() + written, positions, stride, indices, counts[s], slot);
        written += counts[s];
        // Slots count the used sub-meshes only, so a single chosen sub-mesh gets slot 0 whatever
        // its index.
        ++slot;
    }
    m_SubMeshColors.resize_uninitialized(used);
    if (!shape.useMeshColors)
        std::fill(m_SubMeshColors.begin(), m_SubMeshColors.end(), kWhite);
    else
        UpdateSubMeshColors(shape);
    // Largest first, so the running area climbs fastest at the start of the table. The lookup and
    // the walks store positions in this order and must be built after it.
    std::sort(m_Triangles.begin(), m_Triangles.end(), [](const ShapeTriangle& a, const ShapeTriangle& b) { return a.area > b.area; });

    m_AreaWalks.resize_uninitialized(0);
    m_AreaWalkSums.resize_uninitialized(0);
    m_AreaWalkBuckets.resize_uninitialized(0);
    // Vertex placement does not pick triangles by area, so the build ends here with the walks
    // empty.
    if (shape.placementMode == ShapeModule::kPlacementVertex)
        return;
    // Entry j holds the first triangle whose running area passes j × step, and the area before it.
    // Areas 4, 2, 1, 1 with four entries give step 2 and bounds 0, 2, 4, 6, so the entries are {0,
    // 0}, {0, 0}, {4, 1} and {6, 2}.
    const size_t n = std::min<size_t>(total, kMaxAreaLookup);
    m_AreaLookup.resize_uninitialized(n);
    const float step = n != 0 ? m_TotalArea / float(n) : 0.0f;
    float sum = 0.0f;
    size_t i = 0;
    for (size_t j = 0; j < n; ++j)
    {
        const float bound = float(j) * step;
        // Neither i nor sum is reset between entries, as the bounds only grow; the whole lookup
        // costs one pass over the triangles. The check on i also covers a running sum that
        // rounding leaves short of the total.
        while (i < total && sum + m_Triangles[i].area <= bound)
        {
            sum += m_Triangles[i].area;
            ++i;
        }
        m_AreaLookup[j] = ShapeAreaLookupEntry{sum, uint32_t(i)};
    }
    BuildAreaWalks();
}

// Stores, for each lookup entry, the running sums met when walking up and down from it, plus
// buckets that tell where in such a run to start looking. Needs the sorted triangles and the
// finished lookup. Leaving early or failing keeps all three walk tables empty, so they are either
// complete or absent.
void ShapeMeshSource::BuildAreaWalks()
{
    const size_t total = m_Triangles.size();
    const size_t entries = m_AreaLookup.size();
    if (entries == 0 || !std::isfinite(m_TotalArea))
        return;
    // An infinite or NaN area would spoil each sum after it and the comparisons that end the
    // walks.
    for (const ShapeTriangle& triangle : m_Triangles)
        if (!std::isfinite(triangle.area))
            return;
    // Without the sums the walks are taken step by step.
    const auto fail = [this] {
        m_AreaWalks.resize_uninitialized(0);
        m_AreaWalkSums.resize_uninitialized(0);
        m_AreaWalkBuckets.resize_uninitialized(0);
    };
    if (!m_AreaWalks.resize_uninitialized(entries))
        return fail();
    // An estimate: the walks together cover the triangles about once, and each of the two per
    // entry may overshoot by one. Appending past it is still checked below.
    m_AreaWalkSums.reserve(total + 2 * entries);
    // A draw u starts at the entry nearest to u × entries, so entry k sees targets of about
    // (k ± 1/2) / entries of the total; the margin covers the rounding of u × entries and of the
    // target. A target past the stored sums still finds its triangle: the walk goes on step by step.
    const double total64 = double(m_TotalArea);
    const double margin = 1e-5 * total64;
    for (size_t k = 0; k < entries; ++k)
    {
        const ShapeAreaLookupEntry& entry = m_AreaLookup[k];
        // With 4 entries and a total of 8, entry 2 covers targets from 3 to 5, widened by the
        // margin of 0.00008. The last entry has no upper limit and the first no lower one, so
        // those walks run to the ends of the table.
        const double high = k + 1 == entries ? INFINITY : (double(k) + 0.5) / double(entries) * total64 + margin;
        const double low = k == 0 ? -INFINITY : (double(k) - 0.5) / double(entries) * total64 - margin;
        ShapeAreaWalkSums& walk = m_AreaWalks[k];
        walk.upFirst = uint32_t(m_AreaWalkSums.size());
        float acc = entry.areaBefore;
        for (size_t j = entry.triangleIndex; j < total; ++j)
        {
            acc += m_Triangles[j].area;
            // The sum is stored before the test, so the run includes the one that crosses the
            // limit. From entry {4, 1} above, the first step gives 4 + 2 = 6, which passes 5 and
            // ends the run with one sum.
            if (!m_AreaWalkSums.push_back(acc))
                return fail();
            if (double(acc) >= high)
                break;
        }
        walk.upCount = uint32_t(m_AreaWalkSums.size()) - walk.upFirst;
        walk.downFirst = uint32_t(m_AreaWalkSums.size());
        acc = entry.areaBefore;
        // Visits the triangles before the entry, nearest first, and does nothing when the entry
        // points at triangle 0. In the example it stores 4 - 4 = 0, which is below 3, and stops.
        for (size_t j = entry.triangleIndex; j-- > 0;)
        {
            acc -= m_Triangles[j].area;
            if (!m_AreaWalkSums.push_back(acc))
                return fail();
            if (double(acc) < low)
                break;
        }
        walk.downCount = uint32_t(m_AreaWalkSums.size()) - walk.downFirst;
    }
    // One bucket per stored sum, so a run's first index and count serve both arrays.
    if (!m_AreaWalkBuckets.resize_uninitialized(m_AreaWalkSums.size()))
        return fail();
    const float* sums = m_AreaWalkSums.data();
    for (size_t k = 0; k < entries; ++k)
    {
        ShapeAreaWalkSums& walk = m_AreaWalks[k];
        const float start = m_AreaLookup[k].areaBefore;
        // The span of a run over its count; 0 (one bucket for all) for an empty or flat run.
        const auto width = [](float span, uint32_t count) { return count != 0 && span > 0.0f ? span / float(count) : 0.0f; };
        // In the example the up run spans 6 - 4 = 2 over one sum, width 2, and the down run 4 - 0
        // = 4, width 4.
        walk.upWidth = walk.upCount != 0 ? width(sums[walk.upFirst + walk.upCount - 1] - start, walk.upCount) : 0.0f;
        walk.downWidth = walk.downCount != 0 ? width(start - sums[walk.downFirst + walk.downCount - 1], walk.downCount) : 0.0f;
        uint32_t m = 0;
        for (uint32_t b = 0; b < walk.upCount; ++b)
        {
            const float low = ShapeAreaBucketUp(start, b, walk.upWidth);
            // Finds the first sum not below the bucket's lower edge. m carries over from bucket to
            // bucket because sums and edges both rise, so a run is scanned once in total.
            while (m < walk.upCount && sums[walk.upFirst + m] < low)
                ++m;
            m_AreaWalkBuckets[walk.upFirst + b] = m;
        }
        m = 0;
        for (uint32_t b = 0; b < walk.downCount; ++b)
        {
            const float high = ShapeAreaBucketDown(start, b, walk.downWidth);
            // The mirror of the upward case: sums fall along the run, and the bucket gets the
            // first one below its upper edge.
            while (m < walk.downCount && sums[walk.downFirst + m] >= high)
                ++m;
            m_AreaWalkBuckets[walk.downFirst + b] = m;
        }
    }
}

// Rewrites the colours without rebuilding triangles, so Acquire can pick up material changes. With
// mesh colours off it leaves the white written by the table build.
void ShapeMeshSource::UpdateSubMeshColors(const ShapeModule& shape)
{
    if (!shape.useMeshColors || m_CachedMesh == nullptr)
        return;
    static const int32_t colorID = PropertyNameToId("_Color");
    static const int32_t tintID = PropertyNameToId("_TintColor");
    Renderer* renderer = ResolveRenderer(shape);
    size_t slot = 0;
    // Walks the sub-meshes in the same order and with the same filter as the table build, so slot
    // n here is the slot n stored in the triangles. The size test keeps writes inside the colour
    // table.
    for (size_t s = 0; s < m_CachedMesh->GetSubMeshCount() && slot < m_SubMeshColors.size(); ++s)
    {
        if (!UsesSubMesh(shape, s))
            continue;
        uint32_t color = kWhite;
        Material* material = nullptr;
        // Materials are matched by sub-mesh index, not by slot. A sub-mesh beyond the material
        // count, or a shape without a renderer, stays white.
        if (renderer != nullptr && int64_t(s) < int64_t(renderer->GetMaterialCount()))
        {
            const int32_t id = renderer->GetMaterial(int32_t(s));
            if (id != 0)
                material = static_cast<Material*>(ResolveReferenceOfClass(id, Material::GetClassTypeRecord()));
        }
        if (material != nullptr)
        {
            // _Color wins over _TintColor; 0 stands for neither, and the colour then stays white.
            const int32_t property = material->HasProperty(colorID) ? colorID : (material->HasProperty(tintID) ? tintID : 0);
            if (property != 0)
            {
                const Vector4f v = material->GetVector(property);
                const float channels[4] = {v.x, v.y, v.z, v.w};
                color = ConvertColorToRGBA32(channels);
            }
        }
        m_SubMeshColors[slot++] = color;
    }
}

// Does nothing while geometry is held, so a changed mesh is noticed only after a Release. On
// return the geometry is null if the shape is not a mesh type or has no usable mesh.
void ShapeMeshSource::Acquire(ShapeModule& shape)
{
    if (!IsMeshType(shape.type) || m_Geometry != nullptr)
        return;
    // The references may have moved on since the tables were built. Dropping the cached mesh
    // forces the Resolve below to rebuild them for the new one.
    if (m_CachedMesh != nullptr && FindCurrentMesh(shape, nullptr) != m_CachedMesh)
    {
        m_CachedMesh = nullptr;
        m_LocalBounds = AABB::zero;
    }
    if (m_CachedMesh == nullptr)
        Resolve(shape);
    if (m_CachedMesh == nullptr)
        return;
    m_Geometry = m_CachedMesh->AcquireSharedGeometry();
    // Remembered at acquisition, alongside the geometry whose colour channel order it describes.
    m_ColorsSwapped = (m_CachedMesh->GetFlags() & kMeshColorsSwizzled) != 0;
    UpdateSubMeshColors(shape);
    if (shape.type != ShapeModule::kShapeSkinnedMeshRenderer)
        return;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(ResolveRenderer(shape));
    // A renderer whose own cache trails its mesh reference would pose another mesh than the tables'.
    if (renderer == nullptr || renderer->GetCachedMesh() != m_CachedMesh)
        return;
    // The emitter frame of a renderer shape is the renderer's own Transform: the pose is taken back
    // into it, so that a skin at its bind pose samples as the mesh itself.
    Matrix4x4f worldToRenderer = Matrix4x4f::identity;
    if (GameObject* owner = renderer->GetGameObjectPtr(); owner != nullptr && owner->GetTransform() != nullptr)
        worldToRenderer = owner->GetTransform()->GetWorldToLocalMatrix();
    m_Skinning = renderer->CreateSkinMeshInfoForSampling(worldToRenderer);
}

// Clearing both pointers keeps a second call from releasing the geometry twice and lets the next
// Acquire go ahead. The cached mesh and its tables stay as they are.
void ShapeMeshSource::Release()
{
    ReleaseSkinMeshInfo(m_Skinning);
    m_Skinning = nullptr;
    if (m_Geometry == nullptr)
        return;
    m_Geometry->Release();
    m_Geometry = nullptr;
}

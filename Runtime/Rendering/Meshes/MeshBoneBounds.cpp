// The per-bone boxes skinned-mesh culling reads: each vertex a bone moves, in that bone's bind pose.
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
// Scratch of `bytes`: on the stack below 2000 bytes, else in the temporary allocator.
class ScratchBlock
{
public:
    explicit ScratchBlock(size_t bytes)
    {
        // The size of the inline array is the limit, and reaching it already goes to the
        // allocator. For the bounds below, at 24 bytes a vertex plus 3, 83 vertices need 1995
        // bytes and stay on the stack, while 84 need 2019 and do not.
        if (bytes >= sizeof(m_Inline))
            m_Heap = static_cast<uint8_t*>(AllocateMemory(bytes, 16, kMemTempAlloc));
    }
    ~ScratchBlock() { FreeMemory(m_Heap, kMemTempAlloc); }
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;
    // The memory is uninitialized and lives as long as this object, so points must be written
    // before they are read and not kept afterwards.
    Vector3f* Points() { return reinterpret_cast<Vector3f*>(m_Heap != nullptr ? m_Heap : m_Inline); }

private:
    // Aligned to 16 like the allocated block, so callers get the same alignment from either
    // storage.
    alignas(16) uint8_t m_Inline[2000];
    uint8_t* m_Heap = nullptr;
};

// Copies the bytes because a vertex inside an interleaved stream need not be aligned for a
// Vector3f. The caller must make sure that three floats are present at this offset.
Vector3f ReadPosition(const uint8_t* positions, uint32_t stride, uint32_t vertex)
{
    Vector3f point;
    std::memcpy(&point, positions + size_t(vertex) * stride, sizeof(point));
    return point;
}
} // namespace

// Grows the boxes in `out` and does not reset them, so the caller passes bindPoseCount boxes
// already initialized. If the bind poses, positions or skin are null, the boxes stay as they came.
void Mesh::CalculateBoneBounds(const Matrix4x4f* bindPoses, size_t bindPoseCount, const uint8_t* positions,
    uint32_t positionStride, const BoneWeights4* skin, uint32_t vertexCount, const BlendShapeData& shapes,
    MinMaxAABB* out)
{
    if (bindPoses == nullptr || positions == nullptr || skin == nullptr)
        return;
    // Adds the points to the box of each bone that moves the vertex, after the bone's bind pose
    // has transformed them. The weight only decides whether a bone counts: with weights 0.7 and
    // 0.3 on bones 2 and 5, both boxes take in the full point. The negated comparison also skips a
    // NaN weight.
    const auto encapsulate = [&](uint32_t vertex, const Vector3f* corners, int cornerCount) {
        const BoneWeights4& influence = skin[vertex];
        for (int i = 0; i < 4; ++i)
        {
            const int32_t bone = influence.boneIndex[i];
            // The caller checked the indices; a stray one is skipped rather than written past the boxes.
            if (!(influence.weight[i] > 0.0f) || bone < 0 || size_t(bone) >= bindPoseCount)
                continue;
            for (int c = 0; c < cornerCount; ++c)
                out[bone].Encapsulate(bindPoses[bone].MultiplyPoint3(corners[c]));
        }
    };
    // Without blend shapes each vertex has a single position, so no scratch memory is needed.
    if (shapes.vertices.empty())
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const Vector3f point = ReadPosition(positions, positionStride, v);
            encapsulate(v, &point, 1);
        }
        return;
    }
    // Every delta a vertex can reach widens its low and high corners.
    ScratchBlock scratch(size_t(vertexCount) * 2 * sizeof(Vector3f) + 3);
    // One block holds both arrays: the low corners of all vertices, then the high ones.
    Vector3f* low = scratch.Points();
    Vector3f* high = low + vertexCount;
    for (uint32_t v = 0; v < vertexCount; ++v)
        low[v] = high[v] = ReadPosition(positions, positionStride, v);
    for (const BlendShapeVertex& delta : shapes.vertices)
    {
        if (delta.index >= vertexCount)
            continue;
        // Each delta is applied to the base position and not added to earlier deltas. A vertex at
        // x = 1 with deltas of +2 and -3 ends with low -2 and high 3.
        const Vector3f moved = ReadPosition(positions, positionStride, delta.index) + delta.vertex;
        low[delta.index] = Min(low[delta.index], moved);
        high[delta.index] = Max(high[delta.index], moved);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f corners[2] = {low[v], high[v]};
        encapsulate(v, corners, 2);
    }
}

const dynamic_array<MinMaxAABB>& Mesh::GetBoneBounds()
{
    const SharedMeshGeometry& geometry = *m_Geometry;
    const size_t bones = geometry.m_BindPoses.size();
    // The number of boxes marks the cache as filled: if it equals the bone count, the stored boxes
    // are returned without recomputing. A mesh without bones returns its empty array here.
    if (m_BoneBounds.size() == bones)
        return m_BoneBounds;
    if (!CheckBoneIndices(int32_t(bones)))
    {
        ReportFixedPlace("Bone index is not within the number of bones.", kLogModeError, "", 0, GetInstanceID());
        // Leaves zero boxes, which differs from the bone count, so the next call checks the
        // indices again and reports again if they are still bad.
        m_BoneBounds.clear();
        m_BoneBounds.shrink_to_fit();
        return m_BoneBounds;
    }
    m_BoneBounds.resize_uninitialized(bones);
    // The boxes must be reset before they are grown. They are also what the caller gets, and what
    // stays cached, when the positions or the skin cannot be used below.
    for (MinMaxAABB& box : m_BoneBounds)
        box = MinMaxAABB();
    const VertexData& vertices = geometry.m_VertexData;
    const ChannelInfo& position = vertices.GetChannel(kVertexChannelVertex);
    // Positions are read as three floats; a skin of another count than the vertices is not read.
    if (position.format != kVertexFormatFloat || position.dimension < 3 || geometry.m_Skin.size() != vertices.GetVertexCount())
        return m_BoneBounds;
    CalculateBoneBounds(geometry.m_BindPoses.data(), bones,
        const_cast<VertexData&>(vertices).GetChannelDataPtr(kVertexChannelVertex),
        vertices.GetChannelStride(kVertexChannelVertex), geometry.m_Skin.data(), vertices.GetVertexCount(), m_Geometry->m_Shapes,
        m_BoneBounds.data());
    return m_BoneBounds;
}

// What a mesh computes from its own geometry: the local bounds (blend-shape deltas at full weight
// included), area-weighted smooth normals and tangents with their handedness.
#include <cmath>
#include <cstring>

#include "Runtime/Math/Geometry/MeshTangents.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
// Component by component: one 12-byte copy goes through a stack slot as an 8- and a 4-byte store,
// and the loads of single components that follow wait for the stores to retire (the forwarding
// fails), which made those loads most of the normals' time.
Vector3f BoundsBoxReadVector3(const MeshChannelIterator& channel, uint32_t vertex)
{
    // The index is widened to size_t before the multiplication, because 32 bits would overflow in
    // a large block: 100 million vertices at a 48-byte stride reach 4.8 billion bytes. The caller
    // guarantees that the channel holds at least three floats per vertex and that the vertex is in
    // range.
    const uint8_t* value = channel.data + size_t(vertex) * channel.stride;
    float x, y, z;
    std::memcpy(&x, value, sizeof(float));
    std::memcpy(&y, value + sizeof(float), sizeof(float));
    std::memcpy(&z, value + 2 * sizeof(float), sizeof(float));
    return Vector3f(x, y, z);
}

Vector2f TangentAccumulatorReadVector2(const MeshChannelIterator& channel, uint32_t vertex)
{
    const uint8_t* value = channel.data + size_t(vertex) * channel.stride;
    float x, y;
    std::memcpy(&x, value, sizeof(float));
    std::memcpy(&y, value + sizeof(float), sizeof(float));
    return Vector2f(x, y);
}

// The channel mask after adding `channel`, and whether it must be re-laid as `dimension` floats.
uint32_t TangentAccumulatorReformatBit(const VertexData& data, int channel, uint8_t dimension)
{
    // A missing channel gets no bit, since the relay adds it through the wanted mask in its
    // default format. A present one gets its bit unless it already holds floats of at least the
    // asked dimension; a float channel of four components asked for three stays as it is.
    const ChannelInfo& info = data.GetChannel(channel);
    if (!data.HasChannel(channel) || (info.format == kVertexFormatFloat && info.dimension >= dimension))
        return 0;
    return VertexChannelBit(channel);
}

// A mesh no longer readable gave its vertex block back after the upload and keeps only the
// layout: nothing can be computed from it, and writing into it would write through null.
bool BoundsBoxVerticesGone(const Mesh& mesh)
{
    // A mesh with zero vertices does not count as gone even though its pointer may be null, so
    // callers go on and still set empty bounds or mark the channel changed.
    return mesh.GetVertexCount() != 0 && mesh.GetVertexData().GetDataPtr() == nullptr;
}

void TangentAccumulatorRelay(Mesh& mesh, uint32_t wanted, uint32_t reformat)
{
    // The current stream layout is passed back in and the existing mask is kept in the union, so
    // the resize only adds the wanted channels and converts the ones in the reformat mask. The
    // vertex block may move here, so channel pointers and strides have to be fetched after this
    // call.
    uint32_t streams[kMaxVertexStreams];
    mesh.GetStreamsLayout(streams);
    mesh.ResizeVertices(mesh.GetVertexCount(), mesh.GetVertexData().GetChannelMask() | wanted, reformat,
        kDefaultChannelFormats, streams);
}
}

// Returns a view of the channel that can be read as floats, or an iterator with null data when
// there is nothing to read. The view points either into the vertex block or into the caller's
// scratch array, so it holds only while that array lives unchanged and the vertices are not
// resized. Each channel read at the same time needs its own scratch array.
MeshChannelIterator Mesh::ReadChannelAsFloats(int channel, uint8_t dimension, dynamic_array<float>& scratch) const
{
    VertexData& data = m_Geometry->m_VertexData;
    const ChannelInfo& info = data.GetChannel(channel);
    if (!data.HasChannel(channel) || data.GetVertexCount() == 0 || data.GetDataPtr() == nullptr)
        return MeshChannelIterator();
    // Float data that is wide enough is used in place, with the stride of its stream, and any
    // components past the asked dimension are stepped over.
    if (info.format == kVertexFormatFloat && info.dimension >= dimension)
        return MeshChannelIterator{data.GetChannelDataPtr(channel), data.GetChannelStride(channel)};
    // Other formats are converted into a tightly packed copy, so the stride is just the dimension
    // times four bytes: 8 for two components, 12 for three.
    scratch.resize_initialized(size_t(data.GetVertexCount()) * dimension, 0.0f);
    CopyChannelOut(channel, kVertexFormatFloat, dimension, scratch.data());
    return MeshChannelIterator{reinterpret_cast<uint8_t*>(scratch.data()), uint32_t(dimension * sizeof(float))};
}

void Mesh::RecalculateBounds(bool subMeshes)
{
    // The geometry may be shared with draw data, so the mesh takes its own before anything is
    // changed or any pointer into it is kept.
    UnshareGeometry();
    if (BoundsBoxVerticesGone(*this))
        return;
    const uint32_t vertexCount = GetVertexCount();
    dynamic_array<float> scratch(kMemTempAlloc);
    const MeshChannelIterator positions = ReadChannelAsFloats(kVertexChannelVertex, 3, scratch);
    // A mesh without vertices or without positions keeps this zero box, as nothing is ever put
    // into the min-max box.
    AABB bounds = AABB::zero;
    if (vertexCount != 0 && positions.data != nullptr)
    {
        MinMaxAABB box;
        for (uint32_t v = 0; v < vertexCount; ++v)
            box.Encapsulate(BoundsBoxReadVector3(positions, v));
        // Shape records hold offsets from the base position, so each is added to its vertex first:
        // a vertex at x = 1 with a delta of 2 stretches the box to x = 3. Records naming a vertex
        // past the end are skipped, which keeps the read inside the channel.
        for (const BlendShapeVertex& record : m_Geometry->m_Shapes.vertices)
            if (record.index < vertexCount)
                box.Encapsulate(BoundsBoxReadVector3(positions, record.index) + record.vertex);
        bounds = box.ToAABB();
    }
    for (size_t s = 0; subMeshes && s < m_Geometry->m_SubMeshes.size(); ++s)
        RecalculateSubMeshBounds(s);
    SetBounds(bounds);
}

void Mesh::RecalculateNormals()
{
    UnshareGeometry();
    if (BoundsBoxVerticesGone(*this))
        return;
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount != 0)
    {
        const VertexData& data = GetVertexData();
        // Positions are read and normals written below as three raw floats straight in the vertex
        // block, so both channels must be in that form before the loop starts.
        const uint32_t reformat = TangentAccumulatorReformatBit(data, kVertexChannelVertex, 3) |
            TangentAccumulatorReformatBit(data, kVertexChannelNormal, 3);
        TangentAccumulatorRelay(*this, VertexChannelBit(kVertexChannelVertex) | VertexChannelBit(kVertexChannelNormal), reformat);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetAllTriangles(triangles);

        // These pointers are taken after the relay, which may have moved the block.
        VertexData& vertices = m_Geometry->m_VertexData;
        const MeshChannelIterator positions{vertices.GetChannelDataPtr(kVertexChannelVertex),
            vertices.GetChannelStride(kVertexChannelVertex)};
        uint8_t* normals = vertices.GetChannelDataPtr(kVertexChannelNormal);
        const uint32_t normalStride = vertices.GetChannelStride(kVertexChannelNormal);
        dynamic_array<Vector3f> sumArray(kMemTempAlloc);
        sumArray.resize_initialized(vertexCount, Vector3f(0, 0, 0));
        Vector3f* sums = sumArray.data();
        const uint32_t* corners = triangles.data();
        const size_t cornerCount = triangles.size();
        // Only whole triangles are taken: with seven corners the loop runs for 0 and 3 and leaves
        // the last corner out.
        for (size_t t = 0; t + 3 <= cornerCount; t += 3)
        {
            const uint32_t a = corners[t], b = corners[t + 1], c = corners[t + 2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                continue;
            const Vector3f pa = BoundsBoxReadVector3(positions, a);
            // Not normalised: a larger triangle weighs more at the vertices it shares.
            const Vector3f face = Cross(BoundsBoxReadVector3(positions, b) - pa, BoundsBoxReadVector3(positions, c) - pa);
            sums[a] += face;
            sums[b] += face;
            sums[c] += face;
        }
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const float length = Magnitude(sums[v]);
            // A vertex that no triangle uses, or whose faces cancel out, has a zero sum and gets a
            // zero normal instead of a division by zero.
            const Vector3f normal = length > 0.0f ? sums[v] / length : Vector3f(0, 0, 0);
            std::memcpy(normals + size_t(v) * normalStride, &normal, sizeof(normal));
        }
    }
    MarkDataChanged(VertexChannelBit(kVertexChannelNormal), false);
}

void Mesh::RecalculateTangents()
{
    UnshareGeometry();
    if (BoundsBoxVerticesGone(*this))
        return;
    // Only the tangent channel is re-laid, because it is the only one written; positions, normals
    // and texture coordinates are read through float views and keep their formats.
    TangentAccumulatorRelay(*this, VertexChannelBit(kVertexChannelTangent),
        TangentAccumulatorReformatBit(GetVertexData(), kVertexChannelTangent, 4));
    const uint32_t vertexCount = GetVertexCount();
    VertexData& vertices = m_Geometry->m_VertexData;
    uint8_t* tangents = vertices.GetChannelDataPtr(kVertexChannelTangent);
    const uint32_t tangentStride = vertices.GetChannelStride(kVertexChannelTangent);
    if (vertexCount != 0 && tangents != nullptr)
    {
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetAllTriangles(triangles);
        // One scratch array per channel, all declared outside the branch below so that the views
        // stay valid until the tangents are finalized.
        dynamic_array<float> positionScratch(kMemTempAlloc), normalScratch(kMemTempAlloc), uvScratch(kMemTempAlloc);
        const MeshChannelIterator positions = ReadChannelAsFloats(kVertexChannelVertex, 3, positionScratch);
        const MeshChannelIterator normals = ReadChannelAsFloats(kVertexChannelNormal, 3, normalScratch);
        const MeshChannelIterator uvs = ReadChannelAsFloats(kVertexChannelTexCoord0, 2, uvScratch);
        if (positions.data == nullptr || normals.data == nullptr || uvs.data == nullptr || triangles.empty())
        {
            // Without positions, normals, texture coordinates or triangles no direction can be
            // derived, so every vertex gets the x axis with positive handedness.
            const Vector4f fallback(1, 0, 0, 1);
            for (uint32_t v = 0; v < vertexCount; ++v)
                std::memcpy(tangents + size_t(v) * tangentStride, &fallback, sizeof(fallback));
        }
        else
        {
            dynamic_array<TangentCornerContribution> sums(kMemTempAlloc);
            sums.resize_initialized(vertexCount, TangentCornerContribution());
            // Triangles go through the contributions a batch at a time; each batch adds to the sums
            // in triangle order and corner order, as one triangle at a time did.
            TriangleTangentBatch batch;
            // Indexed by triangle and then corner, the reverse of the batch's own arrays, which go
            // by corner and then triangle.
            uint32_t batchCorners[TriangleTangentBatch::kCapacity][3];
            int batched = 0;
            // Resetting the count here lets the next triangle overwrite the batch from slot 0; the
            // sums carry over between batches.
            const auto addBatch = [&] {
                ComputeTriangleTangentBatch(batch, batched);
                AddTriangleTangentBatch(batch, batched, batchCorners, sums.data());
                batched = 0;
            };
            const uint32_t* corners = triangles.data();
            const size_t cornerCount = triangles.size();
            for (size_t t = 0; t + 3 <= cornerCount; t += 3)
            {
                const uint32_t a = corners[t], b = corners[t + 1], c = corners[t + 2];
                // The check comes before anything is written to the batch, so a skipped triangle
                // takes up no slot.
                if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                    continue;
                const uint32_t corner[3] = {a, b, c};
                for (int k = 0; k < 3; ++k)
                {
                    const Vector3f position = BoundsBoxReadVector3(positions, corner[k]);
                    const Vector2f uv = TangentAccumulatorReadVector2(uvs, corner[k]);
                    batch.px[k][batched] = position.x;
                    batch.py[k][batched] = position.y;
                    batch.pz[k][batched] = position.z;
                    batch.u[k][batched] = uv.x;
                    batch.v[k][batched] = uv.y;
                    batchCorners[batched][k] = corner[k];
                }
                if (++batched == TriangleTangentBatch::kCapacity)
                    addBatch();
            }
            // The last batch is usually not full: one triangle more than the capacity leaves a
            // batch of one, which would be lost without this call.
            if (batched != 0)
                addBatch();
            // Runs once all batches are summed, since each vertex needs the contributions of all
            // its triangles along with its normal.
            FinalizeVertexTangents(sums.data(), normals.data, normals.stride, tangents, tangentStride, vertexCount);
        }
    }
    MarkDataChanged(VertexChannelBit(kVertexChannelTangent), false);
}

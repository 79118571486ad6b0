// Blend shapes, then linear-blend skinning, of one deformation record.
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Meshes/BlendShapeData.h"
#include "Runtime/Rendering/Skinning/SkinKernels.h"

namespace
{
// DeformSkinnedMesh waits for the record's fence, checks the record and then takes one of two
// routes. With blend shapes it adds the deltas to a temporary copy of the source, which is then
// skinned or copied to the output; without them it skins or copies straight from the source. The
// source itself is only read, so a record can be deformed repeatedly. ApplyBlendShapesToVertices
// evaluates the same blend for just four vertices and shares the channel walk and the range check
// with the full route. Input that fails a check is skipped without an error being reported.
constexpr int32_t kSkinDeformMinVertexStride = 12;

// Whether the record's layout lets every window stay inside its vertex (up to the 4-byte overhang the
// kernels' scratch absorbs): strides of 12 to 48 bytes, the normal's three floats and the tangent's
// four inside the narrower stride. Other records are not written.
bool SkinDeformLayoutIsSound(const SkinMeshInfo& info)
{
    // A negative count would turn into a huge one when converted to size_t for the copies.
    if (info.vertexCount < 0)
        return false;
    // The same attribute offsets serve the source and the output, so they have to fit the smaller
    // stride. The minimum of 12 bytes is the position's three floats.
    const int32_t narrower = std::min(info.inputStride, info.outputStride);
    if (narrower < kSkinDeformMinVertexStride || std::max(info.inputStride, info.outputStride) > kSkinMaxVertexStride)
        return false;
    // With a stride of 24 the normal may start at 12 at the latest; at 16 it would end at byte 28,
    // inside the next vertex.
    if (info.hasNormals && (info.normalOffset < 0 || info.normalOffset > narrower - 12))
        return false;
    // Four floats take 16 bytes: at stride 40 a tangent at 24 just fits.
    if (info.hasNormals && info.hasTangents && (info.tangentOffset < 0 || info.tangentOffset > narrower - 16))
        return false;
    return true;
}

// Equal strides allow one block copy. Otherwise each vertex copies only the bytes both layouts
// have: from 48 to 40 the last 8 are dropped, and from 40 to 48 the output's last 8 keep what they
// held. The buffers must not overlap.
void SkinDeformCopyVertices(const SkinMeshInfo& info, const uint8_t* source, uint8_t* destination)
{
    if (info.inputStride == info.outputStride)
    {
        std::memcpy(destination, source, size_t(info.inputStride) * size_t(info.vertexCount));
        return;
    }
    const size_t bytes = size_t(std::min(info.inputStride, info.outputStride));
    for (int32_t i = 0; i < info.vertexCount; ++i)
        std::memcpy(destination + size_t(i) * size_t(info.outputStride), source + size_t(i) * size_t(info.inputStride),
            bytes);
}

// Goes through memcpy because `at` points into raw bytes that need not be aligned for floats. Only
// three floats change, so a tangent's fourth stays as it is.
inline void SkinDeformAddDelta(uint8_t* at, const Vector3f& delta, float weight)
{
    float value[3];
    std::memcpy(value, at, sizeof(value));
    value[0] += delta.x * weight;
    value[1] += delta.y * weight;
    value[2] += delta.z * weight;
    std::memcpy(at, value, sizeof(value));
}

// The frame records [first, end) of `shape` that lie inside the data's delta array.
bool SkinDeformFrameRecords(const BlendShapeData& data, const MeshBlendShape& shape, size_t& first, size_t& end)
{
    const size_t total = data.vertices.size();
    first = shape.firstVertex;
    // Tested first so that the unsigned subtraction below cannot wrap. A range that runs over is
    // cut: with 100 deltas, first 90 and count 20 give [90, 100). `first` equal to the total is
    // valid and empty.
    if (first > total)
        return false;
    end = first + std::min<size_t>(shape.vertexCount, total - first);
    return true;
}

void SkinDeformApplyFrame(const SkinMeshInfo& info, const MeshBlendShape& shape, float weight, uint8_t* dst)
{
    // Written as a negation so that a NaN weight is rejected too.
    if (!(weight > kBlendShapeWeightEpsilon))
        return;
    // Weights above a frame's full weight do not overshoot: 1.5 is applied as 1.
    weight = std::min(weight, 1.0f);
    const BlendShapeData& data = *info.blendShapeData;
    size_t first = 0, end = 0;
    if (!SkinDeformFrameRecords(data, shape, first, end))
        return;
    const bool normals = info.hasNormals && shape.hasNormals;
    // Tangent deltas are applied only together with normal deltas.
    const bool tangents = normals && info.hasTangents && shape.hasTangents;
    const size_t stride = size_t(info.inputStride);
    for (size_t r = first; r < end; ++r)
    {
        const BlendShapeVertex& delta = data.vertices[r];
        // Delta indices come from the mesh data; one beyond the vertex count would write outside
        // `dst`, so that record alone is skipped.
        if (delta.index >= uint32_t(info.vertexCount))
            continue;
        uint8_t* vertex = dst + size_t(delta.index) * stride;
        SkinDeformAddDelta(vertex, delta.vertex, weight);
        if (normals)
            SkinDeformAddDelta(vertex + info.normalOffset, delta.normal, weight);
        if (tangents)
            SkinDeformAddDelta(vertex + info.tangentOffset, delta.tangent, weight);
    }
}

// Calls apply(shape, frameWeight) for the frames channel `c` applies at weight `w`: frame 0 at w / f0
// below the first full weight or for a single frame, else the two frames around w, interpolated.
template<class Apply>
void SkinDeformForEachChannelFrame(const BlendShapeData& data, int32_t c, float w, Apply&& apply)
{
    // Channels the data does not have, and weights that are zero, negative or NaN, apply nothing.
    if (c < 0 || size_t(c) >= data.channels.size() || !(w > kBlendShapeWeightEpsilon))
        return;
    const MeshBlendShapeChannel& channel = data.channels[size_t(c)];
    if (channel.frameIndex < 0 || channel.frameCount <= 0)
        return;
    const size_t firstFrame = size_t(channel.frameIndex);
    const size_t frameCount = size_t(channel.frameCount);
    // Subtracting instead of adding first and count avoids overflow. The frames must lie fully
    // inside both arrays, because each frame needs its shape and its full weight; otherwise the
    // whole channel is skipped.
    if (firstFrame > data.shapes.size() || frameCount > data.shapes.size() - firstFrame ||
        firstFrame > data.fullWeights.size() || frameCount > data.fullWeights.size() - firstFrame)
        return;
    const float* full = data.fullWeights.data() + firstFrame;
    const MeshBlendShape* frames = data.shapes.data() + firstFrame;
    // With a first full weight of 50, a weight of 30 applies frame 0 at 0.6. A single frame can
    // get more than 1 here; both callers' `apply` limits it.
    if (frameCount == 1 || w < full[0])
    {
        apply(frames[0], w / full[0]);
        return;
    }
    // At least two frames are left, so `frameCount - 2` cannot wrap, and the search ends at the
    // last pair at the latest. For full weights 20, 60, 100 and w = 80, j becomes 1 and t = 20 /
    // 40 = 0.5.
    size_t j = 0;
    while (j < frameCount - 2 && !(w <= full[j + 1]))
        ++j;
    // Above the last full weight t exceeds 1: for 50 and 100 with w = 150, t is 2. The first frame
    // then gets -1 and is dropped by `apply`, the second is limited to 1, so the last frame stays
    // fully applied.
    const float t = (w - full[j]) / (full[j + 1] - full[j]);
    apply(frames[j], 1.0f - t);
    apply(frames[j + 1], t);
}

// `dst` is laid out like the source (inputStride per vertex): the deltas and the skinning that may
// follow read it at that stride, whatever the output's.
void SkinDeformApplyBlendShapes(const SkinMeshInfo& info, uint8_t* dst)
{
    // The copy comes before the early return, since the caller goes on to read `dst` even when
    // there is nothing to blend.
    std::memcpy(dst, info.sourceVertices, size_t(info.inputStride) * size_t(info.vertexCount));
    if (info.blendShapeData == nullptr || info.blendShapeWeights == nullptr)
        return;
    // Channels add up in `dst`: each one adds to what the earlier ones left. The weight array must
    // hold `blendShapeCount` entries.
    for (int32_t c = 0; c < info.blendShapeCount; ++c)
        SkinDeformForEachChannelFrame(*info.blendShapeData, c, info.blendShapeWeights[c],
            [&](const MeshBlendShape& shape, float weight) { SkinDeformApplyFrame(info, shape, weight, dst); });
}

// Reads `source` at the input stride, be it the mesh's own vertices or the blended scratch.
// Without a kernel for this combination, or without weights or matrices, the output is left
// untouched.
void SkinDeformSkin(const SkinMeshInfo& info, const uint8_t* source)
{
    const SkinKernelFunction kernel = SelectSkinKernel(info.bonesPerVertex, info.hasNormals, info.hasTangents);
    if (kernel == nullptr || info.boneWeights == nullptr || info.skinMatrices == nullptr)
        return;
    SkinKernelArgs args;
    args.source = source;
    args.destination = static_cast<uint8_t*>(info.output);
    args.boneWeights = info.boneWeights;
    args.matrices = info.skinMatrices;
    args.boneCount = info.boneCount;
    args.vertexCount = info.vertexCount;
    args.inputStride = info.inputStride;
    args.outputStride = info.outputStride;
    args.normalOffset = info.normalOffset;
    args.tangentOffset = info.tangentOffset;
    kernel(args);
}

// The root matrix's rotation and scale on positions only; no translation.
void SkinDeformApplyRootMatrix(const SkinMeshInfo& info)
{
    // Column-major: elements 0 to 2, 4 to 6 and 8 to 10 are the three axes; 12 to 14, the
    // translation, are not read.
    const float* m = info.skinMatrices->m_Data;
    uint8_t* vertex = static_cast<uint8_t*>(info.output);
    for (int32_t i = 0; i < info.vertexCount; ++i, vertex += info.outputStride)
    {
        // Works in place on the output, so the old position is copied first: each result component
        // needs all three old values.
        float p[3];
        std::memcpy(p, vertex, sizeof(p));
        const float out[3] = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2], m[1] * p[0] + m[5] * p[1] + m[9] * p[2],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2]};
        std::memcpy(vertex, out, sizeof(out));
    }
}
} // namespace

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    // The wait precedes all other reads of the record, so work behind the fence is finished before
    // its results are used.
    SyncFenceNoClear(info.fence);
    if (info.output == nullptr || info.gpuSkinning || info.sourceVertices == nullptr || !SkinDeformLayoutIsSound(info))
        return;
    // Also keeps the scratch allocation below from being asked for zero bytes.
    if (info.vertexCount == 0)
        return;
    if (info.blendShapeCount > 0)
    {
        // Sized by the input stride, because the blended vertices keep the source's layout; only
        // the skinning or the copy changes to the output's stride.
        const size_t bytes = size_t(info.inputStride) * size_t(info.vertexCount);
        uint8_t* scratch = static_cast<uint8_t*>(AllocateMemoryForLabel(bytes, 16, kMemTempAlloc, __FILE__, __LINE__));
        SkinDeformApplyBlendShapes(info, scratch);
        if (info.boneCount != 0)
        {
            SkinDeformSkin(info, scratch);
        }
        else
        {
            SkinDeformCopyVertices(info, scratch, static_cast<uint8_t*>(info.output));
        }
        // Must name the label the block was allocated with. No path between the allocation and
        // this line returns early.
        FreeMemory(scratch, kMemTempAlloc);
        return;
    }
    if (info.boneCount == 0)
    {
        SkinDeformCopyVertices(info, static_cast<const uint8_t*>(info.sourceVertices), static_cast<uint8_t*>(info.output));
        // Reached only without blend shapes and without bones. A null matrix leaves the plain copy
        // as the result.
        if (info.skinMatrices != nullptr)
            SkinDeformApplyRootMatrix(info);
        return;
    }
    SkinDeformSkin(info, static_cast<const uint8_t*>(info.sourceVertices));
}

// Adds the deltas to values the caller has already loaded. Both arrays are grouped by component:
// vertex k has x at k, y at 4 + k and z at 8 + k, so vertex 2 uses 2, 6 and 10. Normals are not
// normalized afterwards. This function neither waits for the fence nor checks the layout.
void ApplyBlendShapesToVertices(const SkinMeshInfo& info, const int32_t indices[4], float positions[12],
    float normals[12])
{
    if (info.blendShapeData == nullptr || info.blendShapeWeights == nullptr)
        return;
    const BlendShapeData& data = *info.blendShapeData;
    // The same threshold and limit as in SkinDeformApplyFrame, so both routes weigh a frame alike;
    // change them together.
    auto apply = [&](const MeshBlendShape& shape, float weight) {
        if (!(weight > kBlendShapeWeightEpsilon))
            return;
        weight = std::min(weight, 1.0f);
        size_t first = 0, end = 0;
        if (!SkinDeformFrameRecords(data, shape, first, end))
            return;
        const BlendShapeVertex* begin = data.vertices.data() + first;
        const BlendShapeVertex* last = data.vertices.data() + end;
        const bool withNormals = info.hasNormals && shape.hasNormals;
        for (int k = 0; k < 4; ++k)
        {
            const uint32_t wanted = uint32_t(indices[k]);
            // A binary search for each of the four vertices instead of a walk over all the deltas.
            // It requires the frame's records to be sorted by ascending index, and takes the first
            // record with the wanted one.
            const BlendShapeVertex* found = std::lower_bound(begin, last, wanted,
                [](const BlendShapeVertex& record, uint32_t index) { return record.index < index; });
            // A vertex the frame does not move has no record and keeps its values.
            if (found == last || found->index != wanted)
                continue;
            positions[k] += found->vertex.x * weight;
            positions[4 + k] += found->vertex.y * weight;
            positions[8 + k] += found->vertex.z * weight;
            if (withNormals)
            {
                normals[k] += found->normal.x * weight;
                normals[4 + k] += found->normal.y * weight;
                normals[8 + k] += found->normal.z * weight;
            }
        }
    };
    for (int32_t c = 0; c < info.blendShapeCount; ++c)
        SkinDeformForEachChannelFrame(data, c, info.blendShapeWeights[c], apply);
}

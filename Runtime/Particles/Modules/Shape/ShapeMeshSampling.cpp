/*
 * Turns random draws into points, normals and colours on a mesh, four lanes at a time.
 * SampleMeshLanes4 picks a triangle for each lane, by plain index or in proportion to area through
 * PickShapeTriangleByArea, and draws corner weights for a vertex, an edge point or a face point.
 * It then reads the corners from the held vertex block, poses them with blend shapes and after
 * that the skin, and sums them by weight. The triangle, area and colour tables come ready from the
 * ShapeMeshSource and are only read here. Draws are taken in a fixed order, so the same stream
 * gives the same points.
 */
#include "Runtime/Particles/Modules/Shape/ShapeMeshSampling.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Particles/Modules/Shape/ShapeMeshSource.h"
#include "Runtime/Particles/Modules/Shape/ShapeSampling.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"

namespace
{
// One channel of the held vertex block, checked once to fit it; absent (null) otherwise.
struct MeshChannelReader
{
    // Null marks the channel as absent. Read3 accepts that and gives zeros, but ReadColor does not
    // test it, so its callers must.
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    bool floats = true;

    static MeshChannelReader Find(const VertexData& vertices, int channel, uint8_t dimension, bool allowBytes)
    {
        MeshChannelReader found;
        const uint32_t count = vertices.GetVertexCount();
        if (!vertices.HasChannel(channel) || vertices.GetDataPtr() == nullptr || count == 0)
            return found;
        const ChannelInfo& info = vertices.GetChannel(channel);
        const bool bytes = allowBytes && (info.format == kVertexFormatColor || info.format == kVertexFormatUNorm8);
        // More components than asked for are accepted and the extra ones are not read.
        if ((info.format != kVertexFormatFloat && !bytes) || info.dimension < dimension)
            return found;
        const StreamInfo& stream = vertices.GetStream(info.stream);
        const uint64_t start = uint64_t(stream.offset) + info.offset;
        const uint64_t size = bytes ? dimension : dimension * sizeof(float);
        // Tests the end of the last vertex, in 64 bits so the product cannot wrap: start 12, three
        // vertices, stride 32 and 12 bytes each need 12 + 64 + 12 = 88 bytes. The readers rely on
        // this and check nothing further, so a vertex number must be below the vertex count.
        if (start + uint64_t(count - 1) * stream.stride + size > vertices.GetDataSize())
            return found;
        found.data = vertices.GetDataPtr() + start;
        found.stride = stream.stride;
        found.floats = !bytes;
        return found;
    }

    void Read3(uint32_t vertex, float out[3]) const
    {
        if (data == nullptr)
        {
            out[0] = out[1] = out[2] = 0.0f;
            return;
        }
        std::memcpy(out, data + size_t(vertex) * stride, 3 * sizeof(float));
    }

    uint32_t ReadColor(uint32_t vertex, bool swapped) const
    {
        uint32_t packed;
        if (floats)
        {
            float c[4];
            std::memcpy(c, data + size_t(vertex) * stride, sizeof(c));
            packed = ConvertColorToRGBA32(c);
        }
        else
            std::memcpy(&packed, data + size_t(vertex) * stride, 4);
        // Exchanges the bytes of red and blue and keeps the other two: 0x11223344 becomes
        // 0x11443322. It applies after the float conversion as well.
        if (swapped)
            packed = (packed & 0xFF00FF00u) | ((packed & 0xFFu) << 16) | ((packed >> 16) & 0xFFu);
        return packed;
    }
};

uint8_t ScaleChannel(uint32_t c, uint32_t s)
{
    // Gives c * s / 255 rounded to nearest without a division. 255 * 255 comes back as 255 and 128
    // * 128 as 64, so a factor of 255 leaves a channel unchanged.
    const uint32_t x = c * s + 128u;
    return uint8_t((x + (x >> 8)) >> 8);
}

// The skin of one sampled vertex, after its blend shapes: the weighted sum M of its bones' matrices
// (by column) applied to the position as a point and to the normal by its upper 3x3, not
// normalised. The record's bone indices were checked against its bones when it was made.
void SkinSampledVertex(const SkinMeshInfo& skin, uint32_t vertex, float positions[12], float normals[12], int lane)
{
    const Matrix4x4f* matrices = skin.skinMatrices;
    float m[16];
    if (skin.bonesPerVertex == 1)
    {
        // With one bone the record holds bare bone indices and the weight is taken as 1.
        const int32_t bone = static_cast<const int32_t*>(skin.boneWeights)[vertex];
        std::memcpy(m, matrices[bone].m_Data, sizeof(m));
    }
    else if (skin.bonesPerVertex == 2)
    {
        const BoneWeights2& weights = static_cast<const BoneWeights2*>(skin.boneWeights)[vertex];
        const float* a = matrices[weights.boneIndex[0]].m_Data;
        const float* b = matrices[weights.boneIndex[1]].m_Data;
        for (int e = 0; e < 16; ++e)
            m[e] = weights.weight[0] * a[e] + weights.weight[1] * b[e];
    }
    else
    {
        // Anything but 1 or 2 is read as four weights, so the caller must admit no other count
        // than 4 here.
        const BoneWeights4& weights = static_cast<const BoneWeights4*>(skin.boneWeights)[vertex];
        const float* a = matrices[weights.boneIndex[0]].m_Data;
        const float* b = matrices[weights.boneIndex[1]].m_Data;
        const float* c = matrices[weights.boneIndex[2]].m_Data;
        const float* d = matrices[weights.boneIndex[3]].m_Data;
        for (int e = 0; e < 16; ++e)
            m[e] = weights.weight[0] * a[e] + weights.weight[1] * b[e] + weights.weight[2] * c[e] + weights.weight[3] * d[e];
    }
    // All six inputs are copied out first, because the loop writes its results over the same
    // arrays row by row.
    const float x = positions[lane];
    const float y = positions[4 + lane];
    const float z = positions[8 + lane];
    const float nx = normals[lane];
    const float ny = normals[4 + lane];
    const float nz = normals[8 + lane];
    for (int row = 0; row < 3; ++row)
    {
        // The arrays are laid out as 4 * axis + lane. Only the position takes the translation
        // column.
        positions[4 * row + lane] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
        normals[4 * row + lane] = m[row] * nx + m[4 + row] * ny + m[8 + row] * nz;
    }
}

// The first of `count` rising sums at or above `target` (>= start), from the bucket the target falls
// in; `count` when none. A bucket's position is never past the answer: its sums before it lie below
// the bucket's start, which is not above the target.
uint32_t FindSumUp(const float* sums, const uint32_t* buckets, uint32_t count, float start, float width, float target)
{
    if (count == 0)
        return 0;
    uint32_t b = 0;
    if (width > 0.0f)
    {
        const float q = (target - start) / width;
        // The guard keeps a quotient too large for the conversion, or a NaN, from being cast; it
        // goes to the last bucket. With start 10, width 2 and target 15, q is 2.5 and the scan
        // begins at bucket 2.
        b = q < float(count) ? uint32_t(q) : count - 1;
        // Rounding in the division can land one bucket too far, which could skip the answer.
        // Starting too early only costs extra steps.
        while (b > 0 && target < ShapeAreaBucketUp(start, b, width))
            --b;
    }
    uint32_t m = buckets[b];
    while (m < count && sums[m] < target)
        ++m;
    return m;
}

// The first of `count` falling sums below `target` (< start), as above.
uint32_t FindSumDown(const float* sums, const uint32_t* buckets, uint32_t count, float start, float width, float target)
{
    if (count == 0)
        return 0;
    uint32_t b = 0;
    if (width > 0.0f)
    {
        const float q = (start - target) / width;
        b = q < float(count) ? uint32_t(q) : count - 1;
        while (b > 0 && ShapeAreaBucketDown(start, b, width) < target)
            --b;
    }
    uint32_t m = buckets[b];
    // A sum equal to the target is passed over, where FindSumUp stops at one. This matches the
    // strict comparison in the downward walk of PickShapeTriangleByArea.
    while (m < count && sums[m] >= target)
        ++m;
    return m;
}
} // namespace

// Finds the triangle in which u times the total area falls. It jumps to a nearby table entry, then
// goes up or down from there, first through stored sums and then by adding or taking off one area
// at a time. The stored sums only shorten the walk, so without them the plain loops do all of it.
uint32_t PickShapeTriangleByArea(const ShapeMeshSource& source, float u)
{
    const dynamic_array<ShapeTriangle>& triangles = source.GetTriangles();
    const dynamic_array<ShapeAreaLookupEntry>& lookup = source.GetAreaLookup();
    const dynamic_array<ShapeAreaWalkSums>& walks = source.GetAreaWalks();
    const float target = u * source.GetTotalArea();
    // Without a lookup table the walk starts at triangle 0 with nothing summed.
    float acc = 0.0f;
    int64_t j = 0;
    size_t start = 0;
    if (!lookup.empty())
    {
        const int64_t e = int64_t(lookup.size());
        int64_t nearest = int64_t(ParticleNearest(u * float(e)));
        // Rounding can reach one past the table: u = 0.999 with four entries gives 4, which is
        // pulled back to 3.
        nearest = nearest < 0 ? 0 : (nearest > e - 1 ? e - 1 : nearest);
        start = size_t(nearest);
        acc = lookup[start].areaBefore;
        j = lookup[start].triangleIndex;
    }
    const int64_t n = int64_t(triangles.size());
    // The walk records are indexed by the lookup entry, so they are used only when both tables
    // have the same size.
    const bool searched = walks.size() == lookup.size() && !walks.empty();
    if (target >= acc)
    {
        if (searched)
        {
            // The first stored sum at or above the target is where the walk would stop.
            const ShapeAreaWalkSums& walk = walks[start];
            const float* sums = source.GetAreaWalkSums().data() + walk.upFirst;
            const uint32_t found = FindSumUp(sums, source.GetAreaWalkBuckets().data() + walk.upFirst, walk.upCount, acc,
                walk.upWidth, target);
            // Equal to the count means that none of the stored sums reached the target; the plain
            // loop then takes over from the last of them.
            if (found != walk.upCount)
                return uint32_t(j + found);
            // Without stored sums there is no last one to read, and acc and j are still right as
            // they stand.
            if (walk.upCount != 0)
            {
                acc = sums[walk.upCount - 1];
                j += walk.upCount;
            }
        }
        for (; j < n; ++j)
        {
            // For areas 1, 2 and 3, acc = 1 at triangle 1 and a target of 2.5: adding 2 gives 3,
            // which reaches the target, so triangle 1 is returned.
            acc += triangles[size_t(j)].area;
            if (acc >= target)
                return uint32_t(j);
        }
        // The sums ended below the target; the first triangle is returned so the index stays
        // valid.
        return 0;
    }
    if (searched)
    {
        // Going down the sums fall; the first one below the target is where the walk would stop.
        const ShapeAreaWalkSums& walk = walks[start];
        const float* sums = source.GetAreaWalkSums().data() + walk.downFirst;
        const uint32_t found = FindSumDown(sums, source.GetAreaWalkBuckets().data() + walk.downFirst, walk.downCount, acc,
            walk.downWidth, target);
        // Entry 0 belongs to the triangle just before j, so with j = 5 a find at 0 returns 4 and
        // one at 2 returns 2.
        if (found != walk.downCount)
            return uint32_t(j - 1 - found);
        if (walk.downCount != 0)
        {
            acc = sums[walk.downCount - 1];
            j -= walk.downCount;
        }
    }
    // Here acc is the area before triangle j, so j steps back before its area comes off. For areas
    // 1, 2 and 3 from acc = 6, a target of 2.5 passes 3 and stops at 1, giving triangle 1, as the
    // upward walk does.
    for (--j; j >= 0; --j)
    {
        acc -= triangles[size_t(j)].area;
        if (acc < target)
            return uint32_t(j);
    }
    return 0;
}

void ShapeEdgeWeights(float u, float w[3])
{
    const auto c = [](float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); };
    // Walks the outline as t goes from 0 to 3, one unit for each edge whatever its length: corner
    // 0 to 1, 1 to 2, then 2 back to 0. For u = 0.5, t is 1.5 and the weights are 0, 0.5 and 0.5;
    // for t = 2.5 they are 0.5, 0 and 0.5. They add up to 1.
    const float t = (1.0f - u) * 3.0f;
    w[0] = c(1.0f - t) + c(t - 2.0f);
    w[1] = c(t) - c(t - 1.0f);
    w[2] = c(t - 1.0f) - c(t - 2.0f);
}

// Alpha is multiplied like the colour channels, and the byte order does not matter as long as both
// values share it. White leaves the other colour as it is.
uint32_t MultiplyColors32(uint32_t c, uint32_t s)
{
    uint32_t out = 0;
    for (int channel = 0; channel < 4; ++channel)
    {
        const uint32_t shift = 8u * uint32_t(channel);
        out |= uint32_t(ScaleChannel((c >> shift) & 0xFFu, (s >> shift) & 0xFFu)) << shift;
    }
    return out;
}

// Placement 0 gives a vertex, 1 a point on an edge and 2 a point on a face. Each false return
// comes before the first draw and leaves `out` untouched, so a refused call does not disturb the
// stream.
bool SampleMeshLanes4(const ShapeMeshSource& source, int32_t placementMode, float normalOffset, bool useMeshColors, Rand4& random,
    ShapeMeshSample4& out)
{
    const SharedMeshGeometry* geometry = source.GetGeometry();
    const dynamic_array<ShapeTriangle>& triangles = source.GetTriangles();
    if (geometry == nullptr || triangles.empty() || placementMode < 0 || placementMode > 2)
        return false;
    const VertexData& vertices = geometry->m_VertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    const MeshChannelReader positions = MeshChannelReader::Find(vertices, kVertexChannelVertex, 3, false);
    // Positions are the only channel the sampling cannot do without; missing normals read as zero
    // and missing colours fall back to the sub-mesh colour.
    if (positions.data == nullptr)
        return false;
    const MeshChannelReader normals = MeshChannelReader::Find(vertices, kVertexChannelNormal, 3, false);
    const MeshChannelReader colors =
        useMeshColors ? MeshChannelReader::Find(vertices, kVertexChannelColor, 4, true) : MeshChannelReader();
    const bool swapped = source.ColorsSwapped();
    const dynamic_array<uint32_t>& subMeshColors = source.GetSubMeshColors();

    // The geometry held may be older than the tables when the mesh changed in between: an index
    // past its vertices reads vertex 0.
    const auto vertexOf = [vertexCount](uint16_t index) { return index < vertexCount ? uint32_t(index) : 0u; };
    const auto subMeshColor = [&subMeshColors](const ShapeTriangle& t) {
        // A slot beyond the table gives white, which leaves a colour multiplied by it unchanged.
        return t.subMeshSlot < subMeshColors.size() ? subMeshColors[t.subMeshSlot] : 0xFFFFFFFFu;
    };

    uint32_t words[4];
    float w[4][3];
    uint32_t picked[4];
    // Face placement keeps each corner's weights as one vector of the four lanes.
    __m128 faceWeights[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    if (placementMode == 0)
    {
        // Triangles are drawn by index here, without regard to area, so a vertex shared by many
        // triangles comes up more often.
        const int32_t low[4] = {0, 0, 0, 0};
        const int32_t count = int32_t(triangles.size());
        const int32_t high[4] = {count, count, count, count};
        const int32_t three[4] = {3, 3, 3, 3};
        int32_t triangle[4];
        int32_t corner[4];
        RandomIntRange4(random, low, high, triangle);
        RandomIntRange4(random, low, three, corner);
        for (int lane = 0; lane < 4; ++lane)
        {
            // An index outside the table falls back to 0 before it is used for lookups.
            picked[lane] = uint32_t(triangle[lane] < 0 || triangle[lane] >= count ? 0 : triangle[lane]);
            const int32_t k = corner[lane] < 0 || corner[lane] > 2 ? 0 : corner[lane];
            w[lane][0] = k == 0 ? 1.0f : 0.0f;
            w[lane][1] = k == 1 ? 1.0f : 0.0f;
            w[lane][2] = k == 2 ? 1.0f : 0.0f;
        }
    }
    else
    {
        float u[4];
        // The area draw for all four lanes comes before the weight draws below.
        DrawParticleRandom4(random, words, u);
        for (int lane = 0; lane < 4; ++lane)
            picked[lane] = PickShapeTriangleByArea(source, u[lane]);
        if (placementMode == 1)
        {
            float e[4];
            DrawParticleRandom4(random, words, e);
            for (int lane = 0; lane < 4; ++lane)
                ShapeEdgeWeights(e[lane], w[lane]);
        }
        else
        {
            float u1[4];
            float u2[4];
            DrawParticleRandom4(random, words, u1);
            DrawParticleRandom4(random, words, u2);
            // A pair past the diagonal is mirrored back into the triangle; selected, not branched
            // on, since every other draw is past it.
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 a0 = _mm_loadu_ps(u1);
            const __m128 b0 = _mm_loadu_ps(u2);
            const __m128 mirror = _mm_cmpgt_ps(_mm_add_ps(a0, b0), one);
            // Draws of 0.8 and 0.6 add up to 1.4, so they become 0.2 and 0.4, and the third weight
            // is 0.4.
            const __m128 a = _mm_or_ps(_mm_and_ps(mirror, _mm_sub_ps(one, a0)), _mm_andnot_ps(mirror, a0));
            const __m128 b = _mm_or_ps(_mm_and_ps(mirror, _mm_sub_ps(one, b0)), _mm_andnot_ps(mirror, b0));
            faceWeights[0] = a;
            faceWeights[1] = b;
            faceWeights[2] = _mm_sub_ps(_mm_sub_ps(one, a), b);
            float weights[3][4];
            for (int corner = 0; corner < 3; ++corner)
                _mm_storeu_ps(weights[corner], faceWeights[corner]);
            // The same weights are also needed lane by lane, for the colours further down.
            for (int lane = 0; lane < 4; ++lane)
                for (int corner = 0; corner < 3; ++corner)
                    w[lane][corner] = weights[corner][lane];
        }
    }

    const SkinMeshInfo* skin = source.GetSkinning();
    // A record of another vertex count than the geometry held is not indexed by these vertices.
    if (skin != nullptr && skin->vertexCount != int32_t(vertexCount))
        skin = nullptr;
    // Blend shapes and skin are decided separately, so a record with only one of them still gets
    // that one.
    const bool blendShapes = skin != nullptr && skin->blendShapeCount > 0 && skin->blendShapeData != nullptr;
    const bool skinned = skin != nullptr && skin->boneCount > 0 && skin->boneWeights != nullptr && skin->skinMatrices != nullptr &&
        (skin->bonesPerVertex == 1 || skin->bonesPerVertex == 2 || skin->bonesPerVertex == 4);

    // A vertex placement reads the one corner it drew, the others the three corners in order.
    int32_t vertexCorner[4] = {0, 0, 0, 0};
    if (placementMode == 0)
        for (int lane = 0; lane < 4; ++lane)
            vertexCorner[lane] = w[lane][0] != 0.0f ? 0 : (w[lane][1] != 0.0f ? 1 : 2);
    const int cornerCount = placementMode == 0 ? 1 : 3;
    // The sums are kept in registers and stored whole: the emission reads each output as one
    // vector, which four single stores could not hand over without a stall.
    __m128 p[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    __m128 n[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    uint32_t blended[4] = {0, 0, 0, 0};
    for (int c = 0; c < cornerCount; ++c)
    {
        int32_t vertex[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const int corner = placementMode == 0 ? vertexCorner[lane] : c;
            vertex[lane] = int32_t(vertexOf(triangles[picked[lane]].index[corner]));
        }
        __m128 cp[3];
        __m128 cn[3];
        if (blendShapes || skinned)
        {
            // Axis by axis with the four lanes side by side, the layout both posing functions work
            // on in place.
            float lanesP[12];
            float lanesN[12];
            for (int lane = 0; lane < 4; ++lane)
            {
                float read[3];
                positions.Read3(uint32_t(vertex[lane]), read);
                for (int axis = 0; axis < 3; ++axis)
                    lanesP[4 * axis + lane] = read[axis];
                normals.Read3(uint32_t(vertex[lane]), read);
                for (int axis = 0; axis < 3; ++axis)
                    lanesN[4 * axis + lane] = read[axis];
            }
            // Blend shapes go first, since the skin matrices must move the already deformed
            // vertex.
            if (blendShapes)
                ApplyBlendShapesToVertices(*skin, vertex, lanesP, lanesN);
            if (skinned)
                for (int lane = 0; lane < 4; ++lane)
                    SkinSampledVertex(*skin, uint32_t(vertex[lane]), lanesP, lanesN, lane);
            for (int axis = 0; axis < 3; ++axis)
            {
                cp[axis] = _mm_loadu_ps(lanesP + 4 * axis);
                cn[axis] = _mm_loadu_ps(lanesN + 4 * axis);
            }
        }
        else if (normals.data != nullptr)
        {
            float read[4][6];
            for (int lane = 0; lane < 4; ++lane)
            {
                positions.Read3(uint32_t(vertex[lane]), read[lane]);
                normals.Read3(uint32_t(vertex[lane]), read[lane] + 3);
            }
            for (int axis = 0; axis < 3; ++axis)
            {
                cp[axis] = _mm_setr_ps(read[0][axis], read[1][axis], read[2][axis], read[3][axis]);
                cn[axis] = _mm_setr_ps(read[0][3 + axis], read[1][3 + axis], read[2][3 + axis], read[3][3 + axis]);
            }
        }
        else
        {
            // cn stays unset on this path; the withNormals test below keeps it from being read.
            float read[4][3];
            for (int lane = 0; lane < 4; ++lane)
                positions.Read3(uint32_t(vertex[lane]), read[lane]);
            for (int axis = 0; axis < 3; ++axis)
                cp[axis] = _mm_setr_ps(read[0][axis], read[1][axis], read[2][axis], read[3][axis]);
        }
        const __m128 weight = placementMode == 0 ? _mm_set1_ps(1.0f)
            : (placementMode == 2 ? faceWeights[c] : _mm_setr_ps(w[0][c], w[1][c], w[2][c], w[3][c]));
        // Without normals (and without a pose, which may give them) the weighted sum of zero normals
        // stays +0 whatever the weights: it is left at its start.
        const bool withNormals = normals.data != nullptr || blendShapes || skinned;
        for (int axis = 0; axis < 3; ++axis)
        {
            p[axis] = _mm_add_ps(p[axis], _mm_mul_ps(weight, cp[axis]));
            if (withNormals)
                n[axis] = _mm_add_ps(n[axis], _mm_mul_ps(weight, cn[axis]));
        }
        if (colors.data == nullptr)
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const uint32_t color = colors.ReadColor(uint32_t(vertex[lane]), swapped);
            // A vertex carries its own colour unscaled.
            if (placementMode == 0)
            {
                // There is one corner in this placement, so nothing has to be summed.
                blended[lane] = color;
                continue;
            }
            // Truncated to a byte factor: weights 0.5, 0.25 and 0.25 give 127, 63 and 63.
            const uint32_t factor = uint32_t(w[lane][c] * 255.0f);
            for (int channel = 0; channel < 4; ++channel)
            {
                const uint32_t shift = 8u * uint32_t(channel);
                const uint32_t sum = ((blended[lane] >> shift) & 0xFFu) + ScaleChannel((color >> shift) & 0xFFu, factor);
                // The clamp keeps a full channel from carrying into the next one in the packed
                // value.
                blended[lane] = (blended[lane] & ~(0xFFu << shift)) | ((sum > 255u ? 255u : sum) << shift);
            }
        }
    }
    for (int lane = 0; lane < 4; ++lane)
        out.color[lane] = colors.data != nullptr ? blended[lane] : subMeshColor(triangles[picked[lane]]);
    const __m128 offset = _mm_set1_ps(normalOffset);
    for (int axis = 0; axis < 3; ++axis)
    {
        // The shift follows the summed normal at the length it has, so it is zero without normals
        // and shorter where the corner normals differ. The normal is handed on equally
        // unnormalised.
        _mm_storeu_ps(out.p[axis], _mm_add_ps(p[axis], _mm_mul_ps(n[axis], offset)));
        _mm_storeu_ps(out.n[axis], n[axis]);
    }
    return true;
}

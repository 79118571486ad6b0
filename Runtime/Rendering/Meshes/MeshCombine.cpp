/*
 * Builds one mesh out of many: the vertices of all valid instances are laid end to end, then their
 * triangles are rewritten as 16-bit indices into that block. The vertex pass must come first,
 * since the index pass checks every instance against the destination's vertex count. Both skip
 * invalid instances by the same test and advance by each mesh's vertex count, so they agree on
 * where an instance starts. The channel set is settled over all instances before any channel is
 * written. Script entry points turn ids into instance records; static batching runs the two passes
 * as separate calls, with offsets given by the caller.
 */
#include "Runtime/Rendering/Meshes/MeshCombine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Float3Lanes.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
/// Indices are 16-bit, so a combined mesh addresses at most this many vertices.
constexpr uint64_t kCombineMaxVertices = 65535;
constexpr float kCombineScaleTolerance = 1e-5f;
// Directions no longer than this become zero instead of being divided by their length.
constexpr float kCombineMinVectorLength = 1e-5f;

// Null is accepted and counts as having no block, so optional additional streams can be passed
// straight in.
bool CombineHasVertexBlock(const Mesh* mesh)
{
    return mesh != nullptr && mesh->GetVertexData().GetDataPtr() != nullptr;
}

// The counting, layout, vertex, skin and index passes all use this test, which keeps their running
// offsets in step. A different condition in one of them would shift every later instance.
bool IsValidCombineInstance(const CombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    if (!CombineHasVertexBlock(mesh))
        return false;
    if (instance.subMeshIndex < 0 || size_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        return false;
    // Additional streams are read with the mesh's own vertex numbers, so their count has to match
    // exactly.
    return instance.additionalStreams == nullptr || instance.additionalStreams->GetVertexCount() == mesh->GetVertexCount();
}

/// The mesh a channel of the instance is read from: the additional streams when they hold it.
Mesh& CombineChannelSource(const CombineInstance& instance, int channel)
{
    // The choice is made per channel: streams that hold just colours replace the colours, and
    // positions still come from the mesh.
    Mesh* streams = instance.additionalStreams;
    if (CombineHasVertexBlock(streams) && streams->GetVertexData().HasChannel(channel))
        return *streams;
    return *instance.mesh;
}

/// Any difference from (1, 1, 0, 0) counts, NaN included.
bool IsIdentityScaleOffset(const Vector4f& v)
{
    return v.x == 1.0f && v.y == 1.0f && v.z == 0.0f && v.w == 0.0f;
}

// Guards the raw float copies: a channel in another format, or with fewer components, would hand
// over bytes that are not the floats expected.
bool HasFloatChannel(const VertexData& data, int channel, uint8_t minDimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    return data.HasChannel(channel) && info.format == kVertexFormatFloat && info.dimension >= minDimension;
}

/// A channel's bytes of one vertex block, walked vertex by vertex.
struct CombineChannelView
{
    uint8_t* data = nullptr;
    uint32_t stride = 0;

    // The product is formed in size_t, so on a 64-bit build a large vertex number times the stride
    // does not wrap at 32 bits.
    uint8_t* At(uint32_t vertex) const { return data + size_t(vertex) * stride; }
};

// The view holds a raw pointer into the mesh's block and is good only until that block is resized.
// Callers take it after the resize and test `data` for null before use.
CombineChannelView CombineViewOf(Mesh& mesh, int channel)
{
    VertexData& data = mesh.GetGeometry().m_VertexData;
    return {data.GetChannelDataPtr(channel), data.GetChannelStride(channel)};
}

void StoreCombineFloats(uint8_t* destination, const float* values, size_t count)
{
    std::memcpy(destination, values, count * sizeof(float));
}

/// The 3x3 part of the instance's transform prepared for directions, as the scale kind asks:
/// unit scale as it is, uniform scale divided by the first axis length, otherwise (for normals
/// only) the inverse transpose, whose results are normalised.
Matrix3x3f CombineDirectionMatrix(const Matrix4x4f& transform, bool forNormals, bool& normalise)
{
    Matrix3x3f rotation(transform);
    const TransformScaleKind kind = ComputeTransformScaleKind(transform, kCombineScaleTolerance);
    // Tangents under a non-uniform scale are normalised too, but keep the plain matrix: they run
    // along the surface and stretch with it, while a normal has to stay perpendicular to it and so
    // needs the inverse transpose.
    normalise = kind == kTransformScaleNonUniform;
    if (kind == kTransformScaleUniform)
    {
        // Under a uniform scale every column has the same length, so the first one gives the
        // scale. With scale 2 the axis (2, 0, 0) has length 2 and the matrix is multiplied by 0.5,
        // which keeps unit directions at unit length without a square root per vertex.
        const Vector3f axis(rotation.Get(0, 0), rotation.Get(1, 0), rotation.Get(2, 0));
        rotation *= 1.0f / std::sqrt(Dot(axis, axis));
    }
    else if (kind == kTransformScaleNonUniform && forNormals)
        rotation.InvertTranspose();
    return rotation;
}

void ReportCombineTooManyVertices(uint64_t total)
{
    ReportFixedPlace(FormatString("Cannot combine meshes: the result would have %llu vertices, but 16-bit indices "
                                  "address at most 65535.",
                         static_cast<unsigned long long>(total))
                         .c_str(),
        kLogModeError);
}

// Summed in 64 bits so that a long list cannot wrap round to a small total. Callers compare the
// result with kCombineMaxVertices before CombineCheckedVertices repeats the sum in 32 bits.
uint64_t CountCombinedVertices(std::span<const CombineInstance> instances)
{
    uint64_t total = 0;
    for (const CombineInstance& instance : instances)
        if (IsValidCombineInstance(instance))
            total += instance.mesh->GetVertexCount();
    return total;
}

/// The combined channel set and formats of step "channel set" (uv dimensions made non-decreasing).
struct CombineLayout
{
    // Positions are in the set from the start, even when no instance is valid.
    uint32_t channels = VertexChannelBit(kVertexChannelVertex);
    VertexChannelFormats formats = kDefaultChannelFormats;
    // One instance with both weights and bind poses is enough to set this; the whole destination
    // then gets a skin array.
    bool combineSkin = false;
    // The sum over all valid instances, skinned or not, because CombineSkin gives each one its own
    // run of poses.
    size_t bindPoseCount = 0;
};

// The result is the union of the instances' channels: what one of them has, the whole destination
// gets, and the writers below deal with the instances that lack it. The formats stay at their
// defaults except for the uv dimensions.
CombineLayout ComputeCombineLayout(std::span<const CombineInstance> instances)
{
    CombineLayout layout;
    uint8_t uvDimensions[4] = {};
    for (const CombineInstance& instance : instances)
    {
        if (!IsValidCombineInstance(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        uint32_t channels = mesh.GetVertexData().GetChannelMask();
        if (instance.additionalStreams != nullptr)
            channels |= instance.additionalStreams->GetVertexData().GetChannelMask();
        // Measured on the mesh or streams that CombineChannelSource picks, the same choice
        // CombineUVSet makes when it copies.
        uint8_t dimensions[4] = {};
        for (int k = 0; k < 4; ++k)
        {
            const int channel = kVertexChannelTexCoord0 + k;
            if ((channels & VertexChannelBit(channel)) != 0)
                dimensions[k] = CombineChannelSource(instance, channel).GetVertexData().GetChannel(channel).dimension;
        }
        // A lightmap scale-offset on a mesh without its uv set gives it one shaped like uv set 0.
        const uint32_t uv0 = VertexChannelBit(kVertexChannelTexCoord0);
        // Entry k - 1 belongs to uv set k: set 1 takes the lightmap scale-offset, set 2 the
        // realtime one.
        const Vector4f* scaleOffsets[2] = {&instance.lightmapScaleOffset, &instance.realtimeLightmapScaleOffset};
        for (int k = 1; k <= 2; ++k)
        {
            const uint32_t bit = VertexChannelBit(kVertexChannelTexCoord0 + k);
            // Without the added bit, a set that no other instance has would be missing from the
            // destination, and CombineUVSet would never run to apply the scale-offset. With
            // two-float uvs in set 0 and a lightmap scale of 0.5, set 1 is added with two floats.
            if ((channels & uv0) != 0 && (channels & bit) == 0 && !IsIdentityScaleOffset(*scaleOffsets[k - 1]))
            {
                channels |= bit;
                dimensions[k] = dimensions[0];
            }
        }
        layout.channels |= channels;
        for (int k = 0; k < 4; ++k)
            uvDimensions[k] = std::max(uvDimensions[k], dimensions[k]);
        const SharedMeshGeometry& geometry = mesh.GetGeometry();
        if (!geometry.m_Skin.empty() && !geometry.m_BindPoses.empty())
            layout.combineSkin = true;
        layout.bindPoseCount += geometry.m_BindPoses.size();
    }
    // A running maximum: dimensions 2, 0, 3, 2 become 2, 2, 3, 3. A set filled from a lower one is
    // then at least as wide as that lower set is in the destination. The channel mask is not
    // touched, so this adds no set by itself.
    for (int k = 1; k < 4; ++k)
        uvDimensions[k] = std::max(uvDimensions[k], uvDimensions[k - 1]);
    for (int k = 0; k < 4; ++k)
    {
        if (uvDimensions[k] != 0)
            layout.formats.channels[kVertexChannelTexCoord0 + k].dimension = uvDimensions[k];
    }
    return layout;
}

// The source may be the additional streams, but the count is the mesh's; IsValidCombineInstance
// has made sure the two agree. An instance that cannot be read still keeps its run of vertices, so
// the later ones do not move.
void CombinePositions(const CombineInstance& instance, Mesh& destination, uint32_t first, bool useMatrices)
{
    Mesh& source = CombineChannelSource(instance, kVertexChannelVertex);
    const VertexData& data = source.GetVertexData();
    const uint32_t count = instance.mesh->GetVertexCount();
    const CombineChannelView from = CombineViewOf(source, kVertexChannelVertex);
    const CombineChannelView to = CombineViewOf(destination, kVertexChannelVertex);
    if (from.data == nullptr || to.data == nullptr)
        return;
    if (useMatrices)
    {
        // Whatever the format, the first twelve bytes are read as floats; a channel narrower than
        // that would mix in its neighbour's bytes, so it stays zero.
        if (data.GetChannelByteSize(kVertexChannelVertex) < 3 * sizeof(float))
            return;
        // Both strides are passed on, so the positions may be interleaved with other channels on
        // either side.
        TransformPoints3x4(instance.transform, reinterpret_cast<const Vector3f*>(from.data), from.stride,
            reinterpret_cast<Vector3f*>(to.At(first)), to.stride, count);
        return;
    }
    // Unlike the matrix path, the plain copy does look at the format and skips anything but floats
    // with at least three components.
    if (!HasFloatChannel(data, kVertexChannelVertex, 3))
        return;
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(to.At(first + v), from.At(v), 3 * sizeof(float));
}

/// Normals (three floats) or tangents (four, the handedness in w copied unchanged, also under a
/// mirroring matrix). A source without the channel gives (0, 1, 0) or (1, 0, 0, 1); one in another
/// format leaves zeros.
void CombineDirections(const CombineInstance& instance, Mesh& destination, uint32_t first, bool useMatrices, int channel)
{
    const bool normals = channel == kVertexChannelNormal;
    const uint8_t components = normals ? 3 : 4;
    Mesh& source = CombineChannelSource(instance, channel);
    const VertexData& data = source.GetVertexData();
    const uint32_t count = instance.mesh->GetVertexCount();
    const CombineChannelView to = CombineViewOf(destination, channel);
    if (to.data == nullptr)
        return;
    if (!data.HasChannel(channel))
    {
        const float normalDefault[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        const float tangentDefault[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        for (uint32_t v = 0; v < count; ++v)
            StoreCombineFloats(to.At(first + v), normals ? normalDefault : tangentDefault, components);
        return;
    }
    const CombineChannelView from = CombineViewOf(source, channel);
    if (!HasFloatChannel(data, channel, components) || from.data == nullptr)
        return;
    // Without matrices the directions are copied as they are, with no normalising even if their
    // length is not 1.
    if (!useMatrices)
    {
        for (uint32_t v = 0; v < count; ++v)
            std::memcpy(to.At(first + v), from.At(v), components * sizeof(float));
        return;
    }
    bool normalise = false;
    const Matrix3x3f rotation = CombineDirectionMatrix(instance.transform, normals, normalise);
    // In one register from load to store, with the scalar forms' operations in their order (the
    // product as MultiplyVector3 sums it; the length as sqrt(Dot(v, v)), then v * (1 / length)),
    // so the directions are the same to the bit. A tangent's w is copied as it is.
    const Float3Columns columns = LoadFloat3Columns(rotation.m_Data, false);
    const __m128 minimumLength = _mm_set1_ps(kCombineMinVectorLength);
    const auto transformed = [&](uint32_t v) { return TransformFloat3(columns, LoadFloat3(from.At(v))); };
    // x² + y² + z² in lane 0, summed in that order.
    const auto squaredLength = [](__m128 direction) {
        const __m128 squares = _mm_mul_ps(direction, direction);
        return _mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1))),
            _mm_movehl_ps(squares, squares));
    };
    // Where the length is too small (or NaN), the direction becomes zero: masked, not multiplied
    // by 0, which would keep a NaN or an infinity. `inverse` and `kept` hold the vertex's values in
    // every lane.
    const auto scaled = [](__m128 direction, __m128 inverse, __m128 kept) {
        return _mm_and_ps(_mm_mul_ps(direction, inverse), kept);
    };
    const auto store = [&](uint32_t v, __m128 direction) {
        StoreFloat3(to.At(first + v), direction);
        // A normal has three floats, so a fourth written here would land in whatever follows it in
        // the block.
        if (!normals)
            std::memcpy(to.At(first + v) + 3 * sizeof(float), from.At(v) + 3 * sizeof(float), sizeof(float));
    };
    // The choice comes in as a type, so `if constexpr` settles it at compile time: one body gives
    // two loops, and neither tests per vertex whether to normalise.
    const auto transform = [&](auto constantNormalise) {
        constexpr bool kNormalise = decltype(constantNormalise)::value;
        uint32_t v = 0;
        if constexpr (kNormalise)
        {
            // Four lengths at once: the square root and the division are most of a direction's
            // time, and their packed forms cost about what one scalar one does, with the same
            // correctly rounded result in each lane.
            for (; v + 4 <= count; v += 4)
            {
                const __m128 d0 = transformed(v), d1 = transformed(v + 1), d2 = transformed(v + 2),
                             d3 = transformed(v + 3);
                // Collects the four lane 0 sums in vertex order: the unpacks give (s0, s1, ...)
                // and (s2, s3, ...), and the move joins their low halves to (s0, s1, s2, s3).
                const __m128 sums = _mm_movelh_ps(_mm_unpacklo_ps(squaredLength(d0), squaredLength(d1)),
                    _mm_unpacklo_ps(squaredLength(d2), squaredLength(d3)));
                const __m128 length = _mm_sqrt_ps(sums);
                // A zero length gives an infinite inverse here, and zero times infinity is NaN.
                // That is harmless to the result only because `kept` clears those lanes
                // afterwards.
                const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), length);
                const __m128 kept = _mm_cmpgt_ps(length, minimumLength);
                // Lane k of `inverse` and `kept` belongs to vertex v + k, so each call spreads its
                // own lane over the whole register before scaling.
                store(v, scaled(d0, _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(0, 0, 0, 0)),
                             _mm_shuffle_ps(kept, kept, _MM_SHUFFLE(0, 0, 0, 0))));
                store(v + 1, scaled(d1, _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(1, 1, 1, 1)),
                                 _mm_shuffle_ps(kept, kept, _MM_SHUFFLE(1, 1, 1, 1))));
                store(v + 2, scaled(d2, _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(2, 2, 2, 2)),
                                 _mm_shuffle_ps(kept, kept, _MM_SHUFFLE(2, 2, 2, 2))));
                store(v + 3, scaled(d3, _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(3, 3, 3, 3)),
                                 _mm_shuffle_ps(kept, kept, _MM_SHUFFLE(3, 3, 3, 3))));
            }
        }
        // Takes the vertices left over by the groups of four, or all of them when nothing is
        // normalised. With 10 vertices to normalise, the loop above does 0 to 7 and this one 8 and
        // 9.
        for (; v < count; ++v)
        {
            __m128 direction = transformed(v);
            if constexpr (kNormalise)
            {
                // The scalar operations compute lane 0 only, which is why it is spread over the
                // register before it scales or masks the direction.
                const __m128 length = _mm_sqrt_ss(squaredLength(direction));
                const __m128 inverse = _mm_div_ss(_mm_set_ss(1.0f), length);
                const __m128 kept = _mm_cmpgt_ss(length, minimumLength);
                direction = scaled(direction, _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(0, 0, 0, 0)),
                    _mm_shuffle_ps(kept, kept, _MM_SHUFFLE(0, 0, 0, 0)));
            }
            store(v, direction);
        }
    };
    if (normalise)
        transform(std::true_type());
    else
        transform(std::false_type());
}

// Copies the set first and then applies the scale-offset to the copy in the destination, so the
// source mesh keeps its own uvs and can appear again with another scale-offset.
void CombineUVSet(const CombineInstance& instance, Mesh& destination, uint32_t first, int set)
{
    const int channel = kVertexChannelTexCoord0 + set;
    const CombineChannelView to = CombineViewOf(destination, channel);
    const uint8_t toDimension = destination.GetVertexData().GetChannel(channel).dimension;
    if (to.data == nullptr)
        return;
    Mesh& source = CombineChannelSource(instance, channel);
    const VertexData& data = source.GetVertexData();
    const uint32_t count = instance.mesh->GetVertexCount();
    // The nearest set at or below this one that the source has stands in for it.
    int from = channel;
    // For set 2 of a mesh that has only set 0, this walks 2, 1, 0. It stops at set 0 whether or
    // not that exists, so the channel is tested once more before the copy.
    while (from > kVertexChannelTexCoord0 && !data.HasChannel(from))
        --from;
    const ChannelInfo& info = data.GetChannel(from);
    const CombineChannelView view = CombineViewOf(source, from);
    if (data.HasChannel(from) && info.format == kVertexFormatFloat && view.data != nullptr)
    {
        // The narrower side decides. Two floats going into a four-float set leave its last two as
        // the resize made them; a wider source is cut off instead of spilling over the next bytes.
        const size_t copied = std::min<size_t>(info.dimension, toDimension) * sizeof(float);
        for (uint32_t v = 0; v < count; ++v)
            std::memcpy(to.At(first + v), view.At(v), copied);
    }
    const Vector4f* scaleOffset =
        set == 1 ? &instance.lightmapScaleOffset : (set == 2 ? &instance.realtimeLightmapScaleOffset : nullptr);
    // The loop below reads and writes two floats per vertex, so a one-float set has to be left
    // alone.
    if (scaleOffset == nullptr || toDimension < 2 || IsIdentityScaleOffset(*scaleOffset))
        return;
    for (uint32_t v = 0; v < count; ++v)
    {
        float uv[2];
        std::memcpy(uv, to.At(first + v), sizeof(uv));
        // With scale-offset (0.5, 0.5, 0.25, 0), the uv (1, 1) becomes (0.75, 0.5).
        uv[0] = uv[0] * scaleOffset->x + scaleOffset->z;
        uv[1] = uv[1] * scaleOffset->y + scaleOffset->w;
        std::memcpy(to.At(first + v), uv, sizeof(uv));
    }
}

void CombineColors(const CombineInstance& instance, Mesh& destination, uint32_t first)
{
    const CombineChannelView to = CombineViewOf(destination, kVertexChannelColor);
    if (to.data == nullptr)
        return;
    Mesh& source = CombineChannelSource(instance, kVertexChannelColor);
    const uint32_t count = instance.mesh->GetVertexCount();
    if (!source.GetVertexData().HasChannel(kVertexChannelColor))
    {
        // Vertices without a colour become opaque white, which reads the same with red and blue
        // exchanged.
        for (uint32_t v = 0; v < count; ++v)
            std::memset(to.At(first + v), 0xFF, 4);
        return;
    }
    // Read in standard order; the destination takes the device's order once it is complete.
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    // Sized by the source that is read, since GetColors32 writes one colour for each of its
    // vertices.
    colors.resize_initialized(source.GetVertexCount());
    source.GetColors32(colors.data());
    for (uint32_t v = 0; v < count && v < colors.size(); ++v)
        std::memcpy(to.At(first + v), &colors[v], 4);
}

// Needs the destination's skin, bind pose and hash arrays already sized by CombineCheckedVertices,
// as everything here is written by index. `first` and `firstPose` follow the same instance order
// as the vertex pass, so weights land beside their vertices.
void CombineSkin(std::span<const CombineInstance> instances, Mesh& destination)
{
    SharedMeshGeometry& target = destination.GetGeometry();
    dynamic_array<uint32_t>& targetHashes = destination.GetBoneNameHashes();
    uint32_t first = 0;
    size_t firstPose = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsValidCombineInstance(instance))
            continue;
        Mesh& mesh = *instance.mesh;
        const SharedMeshGeometry& geometry = mesh.GetGeometry();
        const uint32_t count = mesh.GetVertexCount();
        const size_t poses = geometry.m_BindPoses.size();
        // A mesh without a skin keeps the zero weights and bone indices of the resize.
        for (uint32_t v = 0; v < count && v < geometry.m_Skin.size(); ++v)
        {
            // Worked on as a copy, because the source mesh must keep its own bone numbers.
            BoneWeights4 weights = geometry.m_Skin[v];
            // Bone indices count from the instance's own first pose. If the earlier meshes brought
            // 20 poses, bone 3 becomes 23, where the loop below puts that pose.
            for (int32_t& bone : weights.boneIndex)
                bone += int32_t(firstPose);
            target.m_Skin[first + v] = weights;
        }
        for (size_t p = 0; p < poses; ++p)
            target.m_BindPoses[firstPose + p] = geometry.m_BindPoses[p];
        const dynamic_array<uint32_t>& hashes = mesh.GetBoneNameHashes();
        // A hash list whose length differs from the pose count cannot be matched pose by pose, so
        // each of those poses gets 0.
        for (size_t p = 0; p < poses; ++p)
            targetHashes[firstPose + p] = hashes.size() == poses ? hashes[p] : 0u;
        first += count;
        firstPose += poses;
    }
    // The destination holds a single root bone hash; it is taken from the first instance that has
    // a mesh.
    for (const CombineInstance& instance : instances)
    {
        if (instance.mesh != nullptr)
        {
            destination.SetRootBoneNameHash(instance.mesh->GetRootBoneNameHash());
            break;
        }
    }
}

/// CombineMeshVertices after the caller checked the total.
void CombineCheckedVertices(std::span<const CombineInstance> instances, const char* name, Mesh& destination,
    bool useMatrices)
{
    // The 32-bit sum cannot overflow, because callers have already turned away totals above 65535.
    uint32_t vertexCount = 0;
    for (const CombineInstance& instance : instances)
        if (IsValidCombineInstance(instance))
            vertexCount += instance.mesh->GetVertexCount();
    const CombineLayout layout = ComputeCombineLayout(instances);
    // The name may be the destination's own, which SetName replaces.
    const std::string keptName = name != nullptr ? name : "";

    destination.Clear(true);
    uint32_t streams[kMaxVertexStreams];
    destination.GetStreamsLayout(streams);
    destination.ResizeVertices(vertexCount, layout.channels, layout.channels, layout.formats, streams);
    destination.SetName(keptName.c_str());
    // CombineColors writes in standard order, so the destination has to start out marked that way;
    // a mark left from its former contents would mislead SetColorOrderForDevice at the end.
    destination.RestoreColorOrder(false);
    if (layout.combineSkin)
    {
        SharedMeshGeometry& geometry = destination.GetGeometry();
        // Filled for every vertex before CombineSkin runs, which writes only those of skinned
        // meshes.
        geometry.m_Skin.resize_initialized(vertexCount);
        std::fill(geometry.m_Skin.begin(), geometry.m_Skin.end(), BoneWeights4());
        geometry.m_BindPoses.resize_initialized(layout.bindPoseCount);
        destination.GetBoneNameHashes().resize_initialized(layout.bindPoseCount);
    }

    // One pass per channel, each straight into the destination's block.
    const auto eachInstance = [&](auto&& write) {
        // Only valid instances advance `first`. Meshes of 100 and 50 vertices with an invalid
        // instance between them start at 0 and 100.
        uint32_t first = 0;
        for (const CombineInstance& instance : instances)
        {
            if (!IsValidCombineInstance(instance))
                continue;
            write(instance, first);
            first += instance.mesh->GetVertexCount();
        }
    };
    const VertexData& combined = destination.GetVertexData();
    eachInstance([&](const CombineInstance& instance, uint32_t first) {
        CombinePositions(instance, destination, first, useMatrices);
    });
    for (const int channel : {int(kVertexChannelNormal), int(kVertexChannelTangent)})
    {
        if (combined.HasChannel(channel))
            eachInstance([&](const CombineInstance& instance, uint32_t first) {
                CombineDirections(instance, destination, first, useMatrices, channel);
            });
    }
    for (int set = 0; set < 4; ++set)
    {
        if (combined.HasChannel(kVertexChannelTexCoord0 + set))
            eachInstance([&](const CombineInstance& instance, uint32_t first) {
                CombineUVSet(instance, destination, first, set);
            });
    }
    if (combined.HasChannel(kVertexChannelColor))
    {
        eachInstance([&](const CombineInstance& instance, uint32_t first) {
            CombineColors(instance, destination, first);
        });
        // Once for the whole block: called between instances, it would set the flag after the
        // first one, and the colours written later would then never be swapped.
        destination.SetColorOrderForDevice(true);
    }
    if (layout.combineSkin)
        CombineSkin(instances, destination);
}

/// Appends the instance's triangles with their vertex offset (winding reversed under a
/// mirroring transform). False, appending nothing, when a given offset would put an index at or
/// past the destination's vertices.
/// `triangles` is the caller's scratch, reused across instances.
/// The triangle list of the last instance's mesh and sub-mesh with its largest index: instances
/// of one mesh, the common case, read it once. The sources do not change during a combine.
struct CombineTriangleList
{
    // Together with `subMesh` this is the key of the cached list; null at the start, so the first
    // instance always reads its triangles.
    const Mesh* mesh = nullptr;
    int32_t subMesh = -1;
    uint32_t smallest = 0;
    uint32_t largest = 0;
    /// Whether the triangles name every vertex from the smallest index to the largest.
    bool covers = false;
    dynamic_array<uint32_t> triangles{kMemTempAlloc};
};

void ReadCombineTriangleList(const Mesh& mesh, int32_t subMesh, CombineTriangleList& list)
{
    list.triangles.clear();
    mesh.GetTriangles(uint32_t(subMesh), list.triangles);
    // The key is stored before the early return, so an empty list is remembered as well and not
    // read again.
    list.mesh = &mesh;
    list.subMesh = subMesh;
    list.smallest = 0;
    list.largest = 0;
    list.covers = false;
    if (list.triangles.empty())
        return;
    const auto [smallest, largest] = std::minmax_element(list.triangles.begin(), list.triangles.end());
    list.smallest = *smallest;
    list.largest = *largest;
    dynamic_array<uint8_t> named(kMemTempAlloc);
    // One mark per index from the smallest to the largest. Indices 4, 5, 6, 6, 5, 7 set all four
    // marks and cover their range; 4, 5, 7 leave the mark of 6 at zero.
    named.resize_initialized(size_t(list.largest - list.smallest) + 1, 0);
    for (uint32_t index : list.triangles)
        named[index - list.smallest] = 1;
    list.covers = std::find(named.begin(), named.end(), uint8_t(0)) == named.end();
}

/// The destination vertices each sub-mesh's indices name, as ranges, while every instance of it
/// names a whole range: then its box needs each vertex once, not each index.
struct CombineSubMeshRanges
{
    dynamic_array<SubMeshVertexRange> ranges{kMemTempAlloc};
    /// Per sub-mesh: where its ranges end in `ranges`, and whether they are exact.
    dynamic_array<uint32_t> ends{kMemTempAlloc};
    dynamic_array<uint8_t> exact{kMemTempAlloc};

    // Has to be called once per sub-mesh, in order, before its instances are added: Add works on
    // the last entries. A new sub-mesh starts empty, ending where the one before it ends.
    void BeginSubMesh()
    {
        ends.push_back(uint32_t(ranges.size()));
        exact.push_back(1);
    }
    void Add(const CombineTriangleList& list, uint32_t offset)
    {
        if (list.triangles.empty())
            return;
        // One instance with gaps makes the whole sub-mesh inexact, and CombineMeshes then takes
        // its box by the general route.
        if (!list.covers)
        {
            exact.back() = 0;
            return;
        }
        const SubMeshVertexRange range{list.smallest + offset, list.largest + offset};
        // The end of the previous sub-mesh is where this one begins. Joining stops there, or a
        // range would grow inside a sub-mesh that is already finished.
        const size_t first = ends.size() > 1 ? ends[ends.size() - 2] : 0;
        // Instances that follow each other without a gap share one entry: 0 to 99 and then 100 to
        // 149 become 0 to 149.
        if (ranges.size() > first && ranges.back().last + 1 == range.first)
            ranges.back().last = range.last;
        else
            ranges.push_back(range);
        ends.back() = uint32_t(ranges.size());
    }
};

/// to[i] = uint16_t(from[i] + offset), eight at a time: the compiler leaves the loop scalar.
void OffsetCombinedIndices(const uint32_t* from, uint16_t* to, size_t n, uint32_t offset)
{
    const __m128i add = _mm_set1_epi32(int32_t(offset));
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        // A sum of 40000 turns into -25536 when its low sixteen bits are sign-extended; the pack
        // keeps that value, and its bits read as 40000 again. Packed directly, it would be clamped
        // to 32767.
        const __m128i low = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), add);
        const __m128i high = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4)), add);
        // The low sixteen bits sign-extended fit the signed pack exactly: the truncation of the cast.
        const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16),
            _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), packed);
    }
    for (; i < n; ++i)
        to[i] = uint16_t(from[i] + offset);
}

bool AppendInstanceTriangles(const CombineInstance& instance, size_t position, bool useGivenOffset,
    uint32_t& runningOffset, uint32_t destinationVertexCount, CombineTriangleList& list,
    dynamic_array<uint16_t>& output, CombineSubMeshRanges* ranges)
{
    const Mesh& mesh = *instance.mesh;
    // Held as signed 64 bits so that a negative given offset stays visible and adding the largest
    // index cannot wrap before the check below.
    const int64_t offset = useGivenOffset ? int64_t(instance.vertexOffset) : int64_t(runningOffset);
    // Advanced before any return: an instance that appends no triangles still owns its run of
    // vertices, and the next one starts after it.
    runningOffset += mesh.GetVertexCount();

    if (list.mesh != &mesh || list.subMesh != instance.subMeshIndex)
        ReadCombineTriangleList(mesh, instance.subMeshIndex, list);
    const dynamic_array<uint32_t>& triangles = list.triangles;
    if (triangles.empty())
        return true;
    const uint32_t largest = list.largest;
    // Checking the largest index is enough for the whole list. With offset 100 and largest index
    // 49, 150 vertices are just sufficient and 149 are refused.
    if (offset < 0 || offset + int64_t(largest) >= int64_t(destinationVertexCount))
    {
        ReportFixedPlace(FormatString("Combine mesh instance %zu: vertex offset %lld with largest index %u reaches "
                                      "past the %u vertices of the combined mesh; its triangles are left out.",
                             position, static_cast<long long>(offset), largest, destinationVertexCount)
                             .c_str(),
            kLogModeWarning);
        return false;
    }
    // Sized from the triangle list itself: quads and strips give more indices than they store.
    const size_t start = output.size();
    output.resize_uninitialized(start + triangles.size());
    // A mirroring matrix turns triangles inside out. Reading the list backwards reverses each one:
    // 0, 1, 2, 3, 4, 5 becomes 5, 4, 3, 2, 1, 0. The negated comparison makes a NaN determinant
    // count as mirrored.
    const bool reverse = !(Matrix3x3f(instance.transform).GetDeterminant() >= 0.0f);
    const size_t n = triangles.size();
    const uint32_t* from = triangles.data();
    uint16_t* to = output.data() + start;
    // The direction chosen once, so that the forward copy is a plain loop.
    if (reverse)
        for (size_t i = 0; i < n; ++i)
            to[i] = uint16_t(from[n - 1 - i] + uint32_t(offset));
    else
        OffsetCombinedIndices(from, to, n, uint32_t(offset));
    // Reached only after the offset check, so triangles that were left out add no range.
    if (ranges != nullptr)
        ranges->Add(list, uint32_t(offset));
    return true;
}

// Gives null for id 0, for an id that resolves to nothing and for an object that is not a mesh, so
// the cast below is made only on a Mesh. The passes treat a null mesh as an invalid instance.
Mesh* ResolveCombineMesh(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(*Mesh::GetClassTypeRecord()))
        return nullptr;
    return static_cast<Mesh*>(object);
}

/// One record per script element: its mesh resolved, its column-major matrix, then what `fill`
/// takes of the element's own fields.
template<class Element, class Fill>
dynamic_array<CombineInstance> CombineInstancesFromScript(std::span<const Element> elements, Fill&& fill)
{
    dynamic_array<CombineInstance> combine(kMemTempAlloc);
    // Each record starts with its defaults, so the fields `fill` leaves alone keep them.
    // Unresolved elements stay in the list too, which keeps record i belonging to element i.
    combine.resize_initialized(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
    {
        combine[i].mesh = ResolveCombineMesh(elements[i].meshInstanceID);
        combine[i].transform = Matrix4x4f(elements[i].transform);
        fill(elements[i], combine[i]);
    }
    return combine;
}
} // namespace

void CombineMeshVertices(std::span<const CombineInstance> instances, const char* name, Mesh& destination, bool useMatrices)
{
    const uint64_t total = CountCombinedVertices(instances);
    // The limit is checked before the destination is cleared, so a refused combine leaves its
    // contents as they were.
    if (total > kCombineMaxVertices)
    {
        ReportCombineTooManyVertices(total);
        return;
    }
    CombineCheckedVertices(instances, name, destination, useMatrices);
}

namespace
{
/// CombineMeshIndices; `indexFlags` adds to the 16-bit input flag (a caller that recalculates
/// every bound afterwards skips the sub-mesh bounds here), `ranges` (if given) takes the vertices
/// each sub-mesh names.
void CombineIndicesWithFlags(std::span<const CombineInstance> instances, Mesh& destination, bool mergeSubMeshes,
    bool useGivenOffsets, uint32_t indexFlags, CombineSubMeshRanges* ranges = nullptr)
{
    // The vertices must already be in place: each instance's offset is checked against this count.
    const uint32_t vertexCount = destination.GetVertexCount();
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    CombineTriangleList triangles;
    uint32_t runningOffset = 0;
    if (mergeSubMeshes)
    {
        // All instances go into a single index list, written once after the loop.
        destination.SetSubMeshCount(1, true);
        if (ranges != nullptr)
            ranges->BeginSubMesh();
        for (size_t i = 0; i < instances.size(); ++i)
        {
            if (IsValidCombineInstance(instances[i]))
                AppendInstanceTriangles(instances[i], i, useGivenOffsets, runningOffset, vertexCount, triangles, indices,
                    ranges);
        }
        destination.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, kMeshIndices16Bit | indexFlags);
        return;
    }
    // Every instance gets a sub-mesh, even an invalid one, whose index list is simply empty.
    // Sub-mesh i therefore always belongs to instance i.
    destination.SetSubMeshCount(uint32_t(instances.size()), true);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        indices.clear();
        if (ranges != nullptr)
            ranges->BeginSubMesh();
        if (IsValidCombineInstance(instances[i]))
            AppendInstanceTriangles(instances[i], i, useGivenOffsets, runningOffset, vertexCount, triangles, indices,
                ranges);
        destination.SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(i), kPrimitiveTriangles, kMeshIndices16Bit | indexFlags);
    }
}

} // namespace

void CombineMeshIndices(std::span<const CombineInstance> instances, Mesh& destination, bool mergeSubMeshes, bool useGivenOffsets)
{
    CombineIndicesWithFlags(instances, destination, mergeSubMeshes, useGivenOffsets, 0);
}

// Filters the list before anything is written: unusable instances are dropped, mostly with a
// warning, while an unreadable destination, a destination among the inputs or too many vertices
// ends the call with the destination unchanged.
void CombineMeshes(std::span<const CombineInstance> instances, Mesh& destination, bool mergeSubMeshes, bool useMatrices)
{
    if (!destination.IsReadable())
    {
        ReportFixedPlace(FormatString("Cannot combine into mesh that does not allow access: %s", destination.GetName()).c_str(),
            kLogModeError);
        return;
    }
    // Dropped instances get no sub-mesh, unlike in CombineMeshIndices. If the second of three is
    // null, the third becomes sub-mesh 1 when sub-meshes are not merged.
    dynamic_array<CombineInstance> kept(kMemTempAlloc);
    kept.reserve(instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        const Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            ReportFixedPlace(FormatString("Combine mesh instance %zu is null.", i).c_str(), kLogModeWarning);
            continue;
        }
        // The destination is cleared before the sources are copied, so a mesh that is both would
        // lose its vertices first.
        if (mesh == &destination)
        {
            ReportFixedPlace(FormatString("Cannot combine into a mesh that is also in the CombineInstances input: %s",
                                 destination.GetName())
                                 .c_str(),
                kLogModeError);
            return;
        }
        if (instance.subMeshIndex < 0 || size_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        {
            ReportFixedPlace(
                FormatString("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, mesh->GetName()).c_str(),
                kLogModeWarning);
            continue;
        }
        if (!mesh->IsReadable())
        {
            ReportFixedPlace(FormatString("Cannot combine mesh that does not allow access: %s", mesh->GetName()).c_str(),
                kLogModeWarning);
            continue;
        }
        // Dropped without a message, and ahead of the validity test, which could otherwise warn
        // about a mesh that merely has no vertices.
        if (mesh->GetVertexCount() == 0)
            continue;
        // What can still fail here is a missing vertex block or additional streams with another
        // vertex count.
        if (!IsValidCombineInstance(instance))
        {
            ReportFixedPlace(FormatString("Cannot combine mesh: %s", mesh->GetName()).c_str(), kLogModeWarning);
            continue;
        }
        kept.push_back(instance);
    }
    const std::span<const CombineInstance> list(kept.data(), kept.size());
    const uint64_t total = CountCombinedVertices(list);
    if (total > kCombineMaxVertices)
    {
        ReportCombineTooManyVertices(total);
        return;
    }
    const std::string name = destination.GetName();
    CombineCheckedVertices(list, name.c_str(), destination, useMatrices);
    CombineSubMeshRanges ranges;
    // Bounds are skipped while the indices are set, because the loop below computes them, from the
    // collected ranges where it can.
    CombineIndicesWithFlags(list, destination, mergeSubMeshes, false, kMeshIndicesKeepBounds, &ranges);
    for (size_t s = 0; s < destination.GetSubMeshCount(); ++s)
    {
        const bool known = s < ranges.exact.size() && ranges.exact[s] != 0;
        // Sub-mesh s owns the ranges from the end of its predecessor to its own end. With ends 1
        // and 3, sub-mesh 1 has entries 1 and 2.
        const size_t first = s == 0 ? 0 : ranges.ends[s - 1];
        const std::span<const SubMeshVertexRange> named(ranges.ranges.data() + first, known ? ranges.ends[s] - first : 0);
        // Visiting the named vertices once is the short way; the general recalculation takes over
        // when the ranges are inexact or the range version returns false.
        if (!known || !destination.SubMeshBoundsFromVertexRanges(s, named))
            destination.RecalculateSubMeshBounds(s);
    }
    destination.RecalculateBounds(false);
    // Has to follow all the writing: the passes above store straight into the layout's formats,
    // and this may replace those with others.
    destination.ConvertVertexFormatsForDevice();
}

// Makes the batch's vertices only and returns the new mesh, or null when the total is over the
// limit or no object could be created. The limit is tested before the object is made, so a refused
// batch leaves none behind.
Mesh* CombineVerticesForStaticBatch(std::span<const StaticBatchMeshInstance> instances, const char* name)
{
    const dynamic_array<CombineInstance> combine =
        CombineInstancesFromScript(instances, [](const StaticBatchMeshInstance& element, CombineInstance& instance) {
            instance.additionalStreams = ResolveCombineMesh(element.additionalStreamsInstanceID);
            instance.lightmapScaleOffset = Vector4f(element.lightmapScaleOffset);
            instance.realtimeLightmapScaleOffset = Vector4f(element.realtimeLightmapScaleOffset);
        });
    const std::span<const CombineInstance> list(combine.data(), combine.size());
    const uint64_t total = CountCombinedVertices(list);
    if (total > kCombineMaxVertices)
    {
        ReportCombineTooManyVertices(total);
        return nullptr;
    }
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->ApplyLoadedState(0);
    CombineCheckedVertices(list, name, *mesh, true);
    return mesh;
}

void CombineIndicesForStaticBatch(std::span<const StaticBatchSubMeshInstance> instances, Mesh& combined)
{
    const dynamic_array<CombineInstance> combine =
        CombineInstancesFromScript(instances, [](const StaticBatchSubMeshInstance& element, CombineInstance& instance) {
            instance.vertexOffset = element.vertexOffset;
            instance.subMeshIndex = element.subMeshIndex;
        });
    // Sub-meshes stay separate and the given offsets are used: two elements may name different
    // sub-meshes of one mesh with the same offset, which a running sum over the list could not
    // express.
    CombineMeshIndices(std::span<const CombineInstance>(combine.data(), combine.size()), combined, false, true);
    // The indices are written before the mesh is made unreadable, and ApplyLoadedState comes last
    // so that it runs with both settings in place.
    combined.SetIsReadable(false);
    combined.SetKeepIndices(true);
    combined.ApplyLoadedState(0);
}

// Fills neither vertex offsets nor additional streams: CombineMeshes places instances by its
// running sum, and each channel is read from the mesh itself.
void Mesh_CombineMeshes(Mesh& destination, std::span<const ScriptCombineInstance> instances, bool mergeSubMeshes,
    bool useMatrices, bool hasLightmapData)
{
    const dynamic_array<CombineInstance> combine =
        CombineInstancesFromScript(instances, [&](const ScriptCombineInstance& element, CombineInstance& instance) {
            instance.subMeshIndex = element.subMeshIndex;
            // Without lightmap data the scale-offsets keep (1, 1, 0, 0).
            if (hasLightmapData)
            {
                instance.lightmapScaleOffset = Vector4f(element.lightmapScaleOffset);
                instance.realtimeLightmapScaleOffset = Vector4f(element.realtimeLightmapScaleOffset);
            }
        });
    CombineMeshes(std::span<const CombineInstance>(combine.data(), combine.size()), destination, mergeSubMeshes, useMatrices);
}

// The mesh returned has no combined indices yet; StaticBatchingHelper_InternalCombineIndices is to
// be called on it afterwards, as it checks its offsets against these vertices.
Mesh* StaticBatchingHelper_InternalCombineVertices(std::span<const StaticBatchMeshInstance> instances, const char* name)
{
    return CombineVerticesForStaticBatch(instances, name);
}

void StaticBatchingHelper_InternalCombineIndices(std::span<const StaticBatchSubMeshInstance> instances, Mesh& combined)
{
    CombineIndicesForStaticBatch(instances, combined);
}

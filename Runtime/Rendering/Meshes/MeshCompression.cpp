/*
 * Turns a mesh's vertex channels, triangles and skin into bit-packed vectors, and back.
 * CompressMesh reads channels as plain floats before packing them, drops z from normals and
 * tangents while keeping its sign, and cuts bone weights to a variable-length list in units of
 * 1/31. DecompressMesh first asks IsValid, because its later loops index the unpacked arrays
 * without checks of their own. The weight list has no per-vertex counts, so the writer,
 * WeightWalkFits and the reader must agree on when a vertex ends; a change to one needs the same
 * change in the other two.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/PackedBitVector.h"
#include "Runtime/Rendering/Meshes/VertexDataConversion.h"

MeshCompressionSettings GetMeshCompressionSettings(uint32_t level)
{
    // The rows are aggregate initialised, so the numbers follow the declaration order of the
    // struct's fields; reordering those fields would silently change every row. A level above 3
    // uses the last row, so level 7 gives {10, 6, 8, 4}.
    static const MeshCompressionSettings kRows[4] = {
        {-1, -1, -1, -1},
        {20, 10, 16, 8},
        {16, 8, 10, 6},
        {10, 6, 8, 4},
    };
    return kRows[std::min<uint32_t>(level, 3)];
}

namespace
{
// The meshes' vertex limit (16-bit indices), and two triangles per vertex of such a mesh.
constexpr uint64_t kCompressedMeshMostVertices = 65535;
constexpr uint64_t kCompressedMeshMostZeroBitIndices = 6 * kCompressedMeshMostVertices;

// The byte count must match exactly, neither short nor longer, so the item count can later be
// trusted to size the unpacked arrays. The width is tested first, and the size is computed only
// for widths up to 32.
template<class Vector>
bool HoldsItsItems(const Vector& vector)
{
    return vector.m_BitSize <= 32 && vector.m_Data.size() == PackedDataSize(vector.m_NumItems, vector.m_BitSize);
}

// The uv sets of m_UVInfo as (present mask, dimensions); the stored value's other bits are ignored.
uint32_t UVDimension(uint32_t uvInfo, int set)
{
    // Each set has four bits: bit 2 says it is present and the low two bits hold the dimension
    // minus one. For 0x57, set 0 has group 7 and so 4 components, set 1 has group 5 and so 2, and
    // sets 2 and 3 are absent and give 0.
    const uint32_t group = (uvInfo >> (4 * set)) & 0xF;
    return (group & 4) != 0 ? (group & 3) + 1 : 0;
}

// Walks the weight list as DecompressMesh does; true when it ends on a vertex boundary after
// exactly `vertexCount` vertices and uses every bone index.
bool WeightWalkFits(const dynamic_array<uint32_t>& weights, size_t boneCount, uint32_t vertexCount)
{
    uint64_t vertices = 0;
    uint64_t bones = 0;
    uint32_t slot = 0;
    uint32_t sum = 0;
    for (uint32_t weight : weights)
    {
        ++bones;
        // The clamp keeps the sum from wrapping: a vertex goes on only while its sum is at most
        // 30, so one more addition reaches 61 at most. The reader clamps the same way, which keeps
        // both walks in step.
        sum += std::min<uint32_t>(weight, 31);
        // A third weight that still leaves the sum under 31 ends the vertex with an implied fourth
        // influence: its bone index is stored but its weight is not, hence the additional bone
        // without a list entry.
        if (sum < 31 && slot == 2)
        {
            ++bones;
            ++vertices;
            slot = 0;
            sum = 0;
        }
        else if (sum < 31)
            ++slot;
        else
        {
            ++vertices;
            slot = 0;
            sum = 0;
        }
    }
    // A list that stops in the middle of a vertex leaves the slot above 0, even if the weights
    // read so far were all 0, and is refused.
    return slot == 0 && sum == 0 && vertices == vertexCount && bones == boneCount;
}

// `channel` of the vertex data read as `dimension` floats per vertex.
void ReadChannelAsFloats(const VertexData& data, int channel, uint8_t dimension, dynamic_array<float>& out)
{
    out.resize_initialized(size_t(data.GetVertexCount()) * dimension, 0.0f);
    VertexData view;
    // The view writes into the array's own memory, so the array has to reach its final size before
    // this and must not be resized until the copy is done.
    view.AttachExternalChannel(out.data(), data.GetVertexCount(), channel, kVertexFormatFloat, dimension);
    CopyVertexChannels(data.GetVertexCount(), VertexChannelBit(channel), data, view);
}

// Components 0 and 2 change places only if the mesh is flagged as swizzled and the channel has the
// byte colour format; float colours stay as read. The loop tests v + 3 rather than size - 3, which
// would wrap around for an empty array.
void ReadColorsAsFloats(Mesh& mesh, dynamic_array<float>& out)
{
    const VertexData& data = mesh.GetVertexData();
    ReadChannelAsFloats(data, kVertexChannelColor, 4, out);
    if ((mesh.GetFlags() & kMeshColorsSwizzled) != 0 && data.GetChannel(kVertexChannelColor).format == kVertexFormatColor)
        for (size_t v = 0; v + 3 < out.size(); v += 4)
            std::swap(out[v], out[v + 2]);
}
}

// The checks build on each other: first that each vector's storage matches its counts, then the
// counts against the vertex count, and only then are weights and triangles unpacked into temporary
// arrays whose size is already bounded.
bool CompressedMesh::IsValid() const
{
    const PackedFloatVector* floats[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors};
    const PackedIntVector* ints[] = {&m_Weights, &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles};
    for (const PackedFloatVector* vector : floats)
        if (!HoldsItsItems(*vector))
            return false;
    for (const PackedIntVector* vector : ints)
        if (!HoldsItsItems(*vector))
            return false;
    const uint32_t t = m_Vertices.m_NumItems;
    if (t % 3 != 0)
        return false;
    // Widened to 64 bits so that products such as 4 * n below cannot wrap and match a wrong item
    // count.
    const uint64_t n = t / 3;
    // Positions all in one point store no bits (the writer packs them so), so their count is not
    // paid for by stored bytes: the meshes' vertex limit bounds it, or a few bytes could make the
    // decoder allocate without bound. Every other per-vertex vector is bounded through n.
    if (m_Vertices.m_BitSize == 0 && n > kCompressedMeshMostVertices)
        return false;
    // Normals store x and y plus one sign per vertex; tangents store x and y plus two signs, for z
    // and w. An empty float vector means the channel is absent, and DecompressMesh then does not
    // read its signs.
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    if (m_UVInfo != 0)
    {
        // The sets lie one after another in a single vector, so its count is the sum over the
        // present sets: 100 vertices with a 4-component and a 2-component set need 600 items. With
        // no set information, the count alone decides between one and two sets of 2 components.
        uint64_t uvItems = 0;
        for (int set = 0; set < 4; ++set)
            uvItems += n * UVDimension(m_UVInfo, set);
        if (m_UV.m_NumItems != uvItems)
            return false;
    }
    else if (m_UV.m_NumItems != 0 && m_UV.m_NumItems != 2 * n && m_UV.m_NumItems != 4 * n)
        return false;
    // Zero-bit vectors store no bytes, so only the vertex count bounds what they may state: at
    // most three stored weights and four bone indices per vertex.
    if (m_Weights.m_NumItems > 3 * n || m_BoneIndices.m_NumItems > 4 * n)
        return false;
    // Either vector being filled starts the walk, so bone indices without weights fail too: the
    // empty walk counts 0 bones.
    if (m_Weights.m_NumItems != 0 || m_BoneIndices.m_NumItems != 0)
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        weights.resize_uninitialized(m_Weights.m_NumItems);
        UnpackInts32(m_Weights, weights.data());
        if (!WeightWalkFits(weights, m_BoneIndices.m_NumItems, uint32_t(n)))
            return false;
    }
    // All-zero indices (bit size 0, degenerate triangles as a mesh in one point has) store no bytes
    // either: a fixed cap keeps a few stored bytes from asking for an unbounded index buffer.
    if (m_Triangles.m_BitSize == 0 && m_Triangles.m_NumItems > kCompressedMeshMostZeroBitIndices)
        return false;
    // Each index must name an existing vertex. With no vertices every index fails, so triangles
    // cannot come without positions.
    if (m_Triangles.m_NumItems != 0)
    {
        dynamic_array<uint16_t> triangles(kMemTempAlloc);
        triangles.resize_uninitialized(m_Triangles.m_NumItems);
        UnpackInts16(m_Triangles, triangles.data());
        // Values wider than 16 bits would be cut by the 16-bit unpack: compare the stored width too.
        if (m_Triangles.m_BitSize > 16)
            return false;
        for (uint16_t index : triangles)
            if (index >= n)
                return false;
    }
    return true;
}

// Vectors for channels or skin the mesh lacks are left untouched here, so `compressed` should come
// in empty; otherwise old normals or weights would remain beside the new positions. The index
// buffer is read as 16-bit indices.
void CompressMesh(CompressedMesh& compressed, Mesh& mesh, const MeshCompressionSettings& settings)
{
    const VertexData& data = mesh.GetVertexData();
    const uint32_t n = data.GetVertexCount();
    dynamic_array<float> scratch(kMemTempAlloc);

    ReadChannelAsFloats(data, kVertexChannelVertex, 3, scratch);
    PackFloats(compressed.m_Vertices, scratch.data(), 3, 12, n, settings.vertexBits, false);

    const dynamic_array<uint8_t>& indexBytes = mesh.GetGeometry().m_IndexBuffer;
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(indexBytes.size() / 2);
    // An empty array may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!indices.empty())
        std::memcpy(indices.data(), indexBytes.data(), indices.size() * 2);
    PackInts16(compressed.m_Triangles, indices.data(), uint32_t(indices.size()));

    compressed.m_UVInfo = 0;
    dynamic_array<float> uvs(kMemTempAlloc);
    for (int set = 0; set < 4; ++set)
    {
        const uint8_t dimension = data.GetChannel(kVertexChannelTexCoord0 + set).dimension;
        if (dimension == 0)
            continue;
        // The 4 marks the set as present, so even a 1-component set leaves a non-zero group. Three
        // components in set 1 give (2 | 4) << 4, which is 0x60. The field is cleared before the
        // loop because the sets are or-ed into it.
        compressed.m_UVInfo |= uint32_t((dimension - 1) | 4) << (4 * set);
        ReadChannelAsFloats(data, kVertexChannelTexCoord0 + set, dimension, scratch);
        for (float value : scratch)
            uvs.push_back(value);
    }
    // All sets go in as one flat list and share one start and range, so a set with large values
    // widens the quantisation steps of the others.
    PackFloats(compressed.m_UV, uvs.data(), uint32_t(uvs.size()), 4, 1, settings.uvBits, true);

    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (data.HasChannel(kVertexChannelNormal))
    {
        ReadChannelAsFloats(data, kVertexChannelNormal, 3, scratch);
        // Two items are taken from each 12-byte step, so z is skipped; the reader rebuilds it from
        // unit length, and only its sign is stored beside it.
        PackFloats(compressed.m_Normals, scratch.data(), 2, 12, n, settings.normalBits, false);
        signs.resize_uninitialized(n);
        for (uint32_t v = 0; v < n; ++v)
            signs[v] = scratch[v * 3 + 2] > 0 ? 1u : 0u;
        PackInts32(compressed.m_NormalSigns, signs.data(), n);
    }
    if (data.HasChannel(kVertexChannelTangent))
    {
        ReadChannelAsFloats(data, kVertexChannelTangent, 4, scratch);
        PackFloats(compressed.m_Tangents, scratch.data(), 2, 16, n, settings.normalBits, false);
        signs.resize_uninitialized(size_t(n) * 2);
        for (uint32_t v = 0; v < n; ++v)
        {
            signs[v * 2] = scratch[v * 4 + 2] > 0 ? 1u : 0u;
            // Only the sign of w survives: it comes back as exactly 1 or -1, whatever its size
            // was.
            signs[v * 2 + 1] = scratch[v * 4 + 3] > 0 ? 1u : 0u;
        }
        PackInts32(compressed.m_TangentSigns, signs.data(), n * 2);
    }
    if (data.HasChannel(kVertexChannelColor))
    {
        ReadColorsAsFloats(mesh, scratch);
        PackFloats(compressed.m_FloatColors, scratch.data(), 4, 16, n, settings.colorBits, false);
    }
    const dynamic_array<BoneWeights4>& skin = mesh.GetGeometry().m_Skin;
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        for (const BoneWeights4& influence : skin)
        {
            // A NaN weight counts as present, like any weight that is not 0.
            const int last = !(influence.weight[3] == 0) ? 3 : !(influence.weight[2] == 0) ? 2 : !(influence.weight[1] == 0) ? 1 : 0;
            uint32_t sum = 0;
            int appended = 0;
            for (int j = 0; j < 3; ++j)
            {
                const float scaled = influence.weight[j] * 31.0f;
                // Converting a NaN, negative or too large float to uint32_t is undefined, so those
                // become 0. The bound is the largest float below 2^32; with at most 30 already in
                // the sum, adding such a value cannot wrap.
                const uint32_t w = scaled >= 0 && scaled < 4294967040.0f ? uint32_t(scaled) : 0u;
                weights.push_back(w);
                bones.push_back(uint32_t(influence.boneIndex[j]));
                sum += w;
                ++appended;
                if (j == last || sum > 30)
                    break;
            }
            // Truncation usually leaves the sum short of 31. Weights 0.4, 0.3, 0.2, 0.1 store 12,
            // 9, 6, and the fourth bone gets the missing 4 when read. Weights 0.5, 0.3, 0.2 give
            // 15, 9, 6, and the last is raised to 7, since a sum of 30 would make the reader
            // expect a fourth bone.
            if (last == 3 && appended == 3 && sum <= 30)
                bones.push_back(uint32_t(influence.boneIndex[3]));
            else if (last < 3 && sum <= 30)
                weights.back() += 31 - sum;
        }
        PackInts32(compressed.m_Weights, weights.data(), uint32_t(weights.size()));
        PackInts32(compressed.m_BoneIndices, bones.data(), uint32_t(bones.size()));
    }
}

// Corrupt input is reported and gives false before the mesh is touched. Otherwise indices come
// first, then the vertex layout is chosen from the vectors that have items, and the channels are
// unpacked into it.
bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh)
{
    if (!compressed.IsValid())
    {
        ReportFixedPlace("Corrupt compressed mesh", 1);
        return false;
    }
    // The geometry reference is taken after this call, so that the writes below go to this mesh's
    // own copy and not to one that others may share.
    mesh.UnshareGeometry();
    SharedMeshGeometry& geometry = mesh.GetGeometry();
    geometry.m_IndexBuffer.clear();
    geometry.m_IndexBuffer.resize_initialized(size_t(compressed.m_Triangles.m_NumItems) * 2, 0);
    UnpackInts16(compressed.m_Triangles, reinterpret_cast<uint16_t*>(geometry.m_IndexBuffer.data()));

    const uint32_t n = compressed.m_Vertices.m_NumItems / 3;
    VertexChannelFormats formats = kDefaultChannelFormats;
    uint32_t channels = 0;
    if (compressed.m_Vertices.m_NumItems != 0)
        channels |= VertexChannelBit(kVertexChannelVertex);
    if (compressed.m_Normals.m_NumItems != 0)
        channels |= VertexChannelBit(kVertexChannelNormal);
    uint32_t uvDimensions[4] = {};
    if (compressed.m_UVInfo != 0)
        for (int set = 0; set < 4; ++set)
            uvDimensions[set] = UVDimension(compressed.m_UVInfo, set);
    else if (compressed.m_UV.m_NumItems != 0)
    {
        uvDimensions[0] = 2;
        uvDimensions[1] = compressed.m_UV.m_NumItems == 4 * n ? 2 : 0;
    }
    for (int set = 0; set < 4; ++set)
        if (uvDimensions[set] != 0)
        {
            channels |= VertexChannelBit(kVertexChannelTexCoord0 + set);
            formats.channels[kVertexChannelTexCoord0 + set] = {kVertexFormatFloat, uint8_t(uvDimensions[set])};
        }
    if (compressed.m_Tangents.m_NumItems != 0)
        channels |= VertexChannelBit(kVertexChannelTangent);
    const PackedFloatVector& colors = compressed.m_FloatColors;
    // The packed start and range tell whether a colour may lie outside 0 to 1. Values from 0.2 to
    // 1 fit the byte format, while a maximum of 2.5 needs float colours, which bytes would clamp.
    const bool floatColors = colors.m_Start < 0 || colors.m_Start + colors.m_Range > 1;
    if (colors.m_NumItems != 0)
    {
        channels |= VertexChannelBit(kVertexChannelColor);
        if (floatColors)
            formats.channels[kVertexChannelColor] = {kVertexFormatFloat, 4};
    }
    mesh.RestoreColorOrder(false);
    uint32_t streams[kMaxVertexStreams];
    mesh.GetStreamsLayout(streams);
    mesh.ResizeVertices(n, channels, channels, formats, streams);
    VertexData& data = geometry.m_VertexData;
    if (n == 0 || data.GetDataPtr() == nullptr)
        return true;

    if (data.HasChannel(kVertexChannelVertex))
        UnpackFloats(compressed.m_Vertices, reinterpret_cast<float*>(data.GetChannelDataPtr(kVertexChannelVertex)), 3,
            data.GetChannelStride(kVertexChannelVertex), 0, int32_t(n));
    uint32_t firstUV = 0;
    for (int set = 0; set < 4; ++set)
    {
        const int channel = kVertexChannelTexCoord0 + set;
        if (uvDimensions[set] == 0 || !data.HasChannel(channel))
            continue;
        UnpackFloats(compressed.m_UV, reinterpret_cast<float*>(data.GetChannelDataPtr(channel)), uvDimensions[set],
            data.GetChannelStride(channel), firstUV, int32_t(n));
        // The offset counts floats, not vertices: with 100 vertices, a 2-component set 0 puts set
        // 1 at item 200, and a 3-component set 1 puts set 2 at 500.
        firstUV += n * uvDimensions[set];
    }
    dynamic_array<float> pairs(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    for (int channel : {int(kVertexChannelNormal), int(kVertexChannelTangent)})
    {
        const bool normal = channel == kVertexChannelNormal;
        const PackedFloatVector& packed = normal ? compressed.m_Normals : compressed.m_Tangents;
        const PackedIntVector& packedSigns = normal ? compressed.m_NormalSigns : compressed.m_TangentSigns;
        if (packed.m_NumItems == 0 || !data.HasChannel(channel))
            continue;
        pairs.resize_uninitialized(size_t(n) * 2);
        UnpackFloats(packed, pairs.data(), 2, 8, 0, int32_t(n));
        signs.resize_uninitialized(packedSigns.m_NumItems);
        UnpackInts32(packedSigns, signs.data());
        uint8_t* target = data.GetChannelDataPtr(channel);
        const uint32_t stride = data.GetChannelStride(channel);
        for (uint32_t v = 0; v < n; ++v, target += stride)
        {
            float x = pairs[v * 2];
            float y = pairs[v * 2 + 1];
            // The squared z left over for unit length: x = 0.6, y = 0 gives z = 0.8, negated when
            // the sign is 0. Quantisation can push x and y past length 1; for 0.8 and 0.7, z
            // becomes 0 and the pair is scaled to about 0.753 and 0.659, as the root of a negative
            // number would be NaN.
            const float t = 1.0f - x * x - y * y;
            float z;
            if (t >= 0)
                z = std::sqrt(t);
            else
            {
                z = 0;
                const float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
            }
            const uint32_t sign = normal ? signs[v] : signs[v * 2];
            if (sign == 0)
                z = -z;
            const float value[4] = {x, y, z, normal ? 0.0f : (signs[v * 2 + 1] != 0 ? 1.0f : -1.0f)};
            // A normal takes 12 bytes; copying all 16 would overwrite whatever follows it in the
            // vertex.
            std::memcpy(target, value, normal ? 12 : 16);
        }
    }
    if (colors.m_NumItems != 0 && data.HasChannel(kVertexChannelColor))
    {
        pairs.resize_uninitialized(size_t(n) * 4);
        UnpackFloats(colors, pairs.data(), 4, 16, 0, int32_t(n));
        uint8_t* target = data.GetChannelDataPtr(kVertexChannelColor);
        const uint32_t stride = data.GetChannelStride(kVertexChannelColor);
        for (uint32_t v = 0; v < n; ++v, target += stride)
        {
            if (floatColors)
            {
                std::memcpy(target, &pairs[v * 4], 16);
                continue;
            }
            for (int c = 0; c < 4; ++c)
            {
                // Written so that a NaN fails the comparison and becomes 0, as converting it to a
                // byte would be undefined. Adding 0.5 rounds to nearest: 0.5 becomes 128 and 1
                // becomes 255.
                const float clamped = pairs[v * 4 + c] >= 0 ? std::min(1.0f, pairs[v * 4 + c]) : 0.0f;
                target[c] = uint8_t(clamped * 255.0f + 0.5f);
            }
        }
        // Comes after the loop has written every vertex's bytes in stored component order; float
        // colours do not take this step.
        if (!floatColors)
            mesh.SetColorOrderForDevice(true);
    }
    if (compressed.m_Weights.m_NumItems != 0)
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        weights.resize_uninitialized(compressed.m_Weights.m_NumItems);
        bones.resize_uninitialized(compressed.m_BoneIndices.m_NumItems);
        UnpackInts32(compressed.m_Weights, weights.data());
        UnpackInts32(compressed.m_BoneIndices, bones.data());
        dynamic_array<BoneWeights4>& skin = geometry.m_Skin;
        skin.clear();
        skin.resize_initialized(n);
        // IsValid walked the same list: every write below stays inside the skin and the bone list.
        uint32_t slot = 0, sum = 0, vertex = 0;
        size_t bone = 0;
        for (uint32_t value : weights)
        {
            BoneWeights4& influence = skin[vertex];
            influence.weight[slot] = float(double(value) / 31.0);
            influence.boneIndex[slot] = int32_t(bones[bone++]);
            // Only the sum is clamped; the weight written above keeps its stored size. A sum of 31
            // or more ends the vertex.
            sum += std::min<uint32_t>(value, 31);
            if (sum < 31 && slot == 2)
            {
                // The fourth weight is whatever the three stored ones leave: 12, 9 and 6 sum to
                // 27, so it becomes 4/31, about 0.129.
                influence.weight[3] = float(double(31 - sum) / 31.0);
                influence.boneIndex[3] = int32_t(bones[bone++]);
                ++vertex;
                slot = sum = 0;
            }
            else if (sum < 31)
                ++slot;
            else
            {
                for (uint32_t rest = slot + 1; rest < 4; ++rest)
                {
                    influence.weight[rest] = 0;
                    influence.boneIndex[rest] = 0;
                }
                ++vertex;
                slot = sum = 0;
            }
        }
    }
    else
        geometry.m_Skin.clear();
    mesh.MarkDataChanged(channels, true);
    return true;
}

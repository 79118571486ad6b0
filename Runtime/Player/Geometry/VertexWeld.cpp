#include "Runtime/Player/Geometry/VertexWeld.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"

namespace
{
// Vertex numbers are 16-bit, so one call can name at most this many vertices.
constexpr size_t kWeldMaxVertexCount = 65536;
// Bit pattern 0x358637BD: weights closer than this count as the same.
constexpr float kWeldSkinWeightTolerance = 1e-6f;

uint32_t WeldFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The multipliers are odd and bit 31 is masked off, so the sign bits of all three coordinates drop
// out: +0 and -0 (and mirrored positions) land in one bucket, as equality requires for the zeros.
uint32_t WeldBucketOf(const Vector3f& position, uint32_t bucketMask)
{
    uint32_t hash = WeldFloatBits(position.x) + 11u * WeldFloatBits(position.y) - 17u * WeldFloatBits(position.z);
    hash &= 0x7FFFFFFFu;
    return ((hash >> 22) ^ (hash >> 12) ^ hash) & bucketMask;
}

bool WeldPositionsEqual(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Stops at the first component that differs; a NaN difference fails the tolerance test.
bool WeldSkinsMatch(const BoneWeights4& a, const BoneWeights4& b)
{
    for (int c = 0; c < 4; ++c)
    {
        if (!(std::fabs(a.weight[c] - b.weight[c]) <= kWeldSkinWeightTolerance))
            return false;
        if (a.boneIndex[c] != b.boneIndex[c])
            return false;
    }
    return true;
}

// The caller's promises that 16-bit vertex numbers rely on; nothing is changed when one is broken.
bool WeldInputIsValid(const char* api, size_t positionCount, const dynamic_array<BoneWeights4>* skin,
    const dynamic_array<uint16_t>& indices)
{
    if (positionCount > kWeldMaxVertexCount)
    {
        ReportError(FormatString("%s: %zu positions are more than 16-bit vertex numbers can address (%zu).", api,
            positionCount, kWeldMaxVertexCount)
                        .c_str());
        return false;
    }
    if (skin != nullptr && !skin->empty() && skin->size() != positionCount)
    {
        ReportError(FormatString("%s: the skin list holds %zu records for %zu positions; it must be empty or hold "
                                 "one per position.",
            api, skin->size(), positionCount)
                        .c_str());
        return false;
    }
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (indices[i] >= positionCount)
        {
            ReportError(FormatString("%s: index %u at entry %zu is not below the %zu positions.", api,
                static_cast<unsigned>(indices[i]), i, positionCount)
                            .c_str());
            return false;
        }
    }
    return true;
}

bool WeldVertices(const char* api, dynamic_array<Vector3f>& positions, dynamic_array<BoneWeights4>* skin,
    dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t count = positions.size();
    if (!WeldInputIsValid(api, count, skin, indices))
        return false;
    const bool withSkin = skin != nullptr && !skin->empty();

    uint32_t bucketCount = 1;
    while (bucketCount < count)
        bucketCount <<= 1;

    // One block for both arrays: the bucket heads, then one chain link per output vertex.
    int32_t* table = static_cast<int32_t*>(
        AllocateMemory((bucketCount + count) * sizeof(int32_t), alignof(int32_t), kMemTempAlloc));
    if (table == nullptr || !remap.resize_uninitialized(count))
    {
        FreeMemory(table, kMemTempAlloc);
        return false;
    }
    int32_t* heads = table;
    int32_t* links = table + bucketCount;
    for (uint32_t b = 0; b < bucketCount; ++b)
        heads[b] = -1;

    // Output vertices are compacted at the front of the same lists; u never passes j, so a vertex is
    // read before its slot can be overwritten.
    uint32_t outputCount = 0;
    for (uint32_t j = 0; j < count; ++j)
    {
        const Vector3f position = positions[j];
        const uint32_t bucket = WeldBucketOf(position, bucketCount - 1);
        int32_t match = -1;
        for (int32_t k = heads[bucket]; k != -1; k = links[k])
        {
            if (!WeldPositionsEqual(positions[k], position))
                continue;
            if (withSkin && !WeldSkinsMatch((*skin)[j], (*skin)[k]))
                continue;
            match = k;
            break;
        }
        if (match != -1)
        {
            remap[j] = static_cast<uint16_t>(match);
            continue;
        }
        remap[j] = static_cast<uint16_t>(outputCount);
        positions[outputCount] = position;
        if (withSkin)
            (*skin)[outputCount] = (*skin)[j];
        links[outputCount] = heads[bucket];
        heads[bucket] = static_cast<int32_t>(outputCount);
        ++outputCount;
    }
    FreeMemory(table, kMemTempAlloc);

    if (outputCount == count)
        return false;
    positions.resize_uninitialized(outputCount);
    if (withSkin)
        skin->resize_uninitialized(outputCount);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}
} // namespace

bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
    dynamic_array<uint16_t>& remap)
{
    return WeldVertices("WeldVertexPositions", positions, nullptr, indices, remap);
}

bool WeldVertexPositionsAndSkin(dynamic_array<Vector3f>& positions, dynamic_array<BoneWeights4>& skin,
    dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    return WeldVertices("WeldVertexPositionsAndSkin", positions, &skin, indices, remap);
}

/*
 * Moves vertex channels from one layout and block to another, changing component format and
 * dimension on the way. ConvertVertexChannels walks a channel mask and hands each channel to
 * ConvertOneChannel, which picks a route: clear, strided copy, integer conversion, a run of floats
 * to halves, or component by component through float. CopyVertexChannels does the same for two
 * VertexData objects, and RemapVertexDataChannels reorders vertices by index within unchanged
 * streams and formats. Source and destination blocks must not overlap, because the copies use
 * memcpy. An unsupported pair of formats is reported and that channel's destination bytes stay as
 * they were.
 */
#include "Runtime/Rendering/Meshes/VertexDataConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The two 8-bit to half tables: the half nearest to byte / 255 and to signed byte / 127.
struct ByteToHalfTables
{
    uint16_t unorm[256];
    uint16_t snorm[256];

    ByteToHalfTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            unorm[i] = NearestHalf(double(i) / 255.0);
            // The index is the raw byte, reinterpreted as signed: entry 0x81 stands for -127 and
            // holds -1.0, which is 0xBC00 as a half.
            snorm[i] = NearestHalf(double(int8_t(uint8_t(i))) / 127.0);
        }
    }

    // Searched rather than rounded through a float, so the entry is the nearest half of the exact
    // quotient even where the float in between would round it the other way. Finite positive
    // halves grow with their bits, so a binary search finds the neighbours.
    static uint16_t NearestHalf(double value)
    {
        const uint16_t sign = value < 0 ? 0x8000 : 0;
        const double magnitude = std::fabs(value);
        uint32_t low = 0;
        // 0x7BFF is the largest finite half, 65504; the patterns above it are infinity and NaN, so
        // the search stays below them.
        uint32_t high = 0x7BFF;
        while (low < high)
        {
            // Rounding the middle up is what ends the loop. With low 4 and high 5 the middle is 5,
            // so either low rises to 5 or high drops to 4; rounded down it would be 4 and low
            // could stay there forever.
            const uint32_t middle = (low + high + 1) / 2;
            if (double(HalfToFloat(uint16_t(middle))) <= magnitude)
                low = middle;
            else
                high = middle - 1;
        }
        uint32_t best = low;
        // `low` is now the largest half not above the magnitude, so only the next one up can be
        // nearer. On an exact tie the lower one is kept.
        if (low < 0x7BFF &&
            double(HalfToFloat(uint16_t(low + 1))) - magnitude < magnitude - double(HalfToFloat(uint16_t(low))))
            best = low + 1;
        // The sign is dropped when the result is zero, so the tables never hold a negative zero.
        return uint16_t(best | (best != 0 ? sign : 0));
    }
};

const ByteToHalfTables& GetByteToHalfTables()
{
    // Built on the first call and shared afterwards; the language makes this initialisation happen
    // once even when threads arrive together.
    static const ByteToHalfTables s_Tables;
    return s_Tables;
}

bool IsFloatLike(uint32_t format)
{
    // This and IsInteger compare ranges, so they depend on the order of the format constants. A
    // format inserted among them changes what both answer.
    return format <= kVertexFormatSNorm8;
}

bool IsInteger(uint32_t format)
{
    return format >= kVertexFormatUInt8 && format <= kVertexFormatSInt32;
}

// Whether a pair of distinct formats converts (the normalised 16-bit formats only copy).
bool IsSupportedConversion(uint32_t source, uint32_t dest)
{
    // Integer formats convert among themselves in either direction and at any width, but not to or
    // from the float-like ones.
    if (IsInteger(source) && IsInteger(dest))
        return true;
    if (!IsFloatLike(source) || !IsFloatLike(dest))
        return false;
    const bool sourceFloat = source == kVertexFormatFloat || source == kVertexFormatFloat16;
    const bool destFloat = dest == kVertexFormatFloat || dest == kVertexFormatFloat16;
    // Between the 8-bit formats nothing converts; Color reaches only the floats and back.
    return sourceFloat || destFloat;
}

float ReadFloatComponent(uint32_t format, const uint8_t* source)
{
    switch (format)
    {
        case kVertexFormatFloat:
        {
            float value;
            // Copied through memcpy because a component may lie at an address that is not aligned
            // for its type.
            std::memcpy(&value, source, sizeof(value));
            return value;
        }
        case kVertexFormatFloat16:
        {
            uint16_t half;
            std::memcpy(&half, source, sizeof(half));
            return HalfToFloat(half);
        }
        case kVertexFormatColor:
        case kVertexFormatUNorm8:
            return float(*source) / 255.0f;
        default:  // SNorm8
            // The factor is 1/127 as a float, so 127 reads as about 1.0.
            return float(int8_t(*source)) * 0.007874016f;
    }
}

void WriteFloatComponent(uint32_t format, float value, uint8_t* dest)
{
    switch (format)
    {
        case kVertexFormatFloat:
            std::memcpy(dest, &value, sizeof(value));
            break;
        case kVertexFormatFloat16:
        {
            const uint16_t half = FloatToHalf(value);
            std::memcpy(dest, &half, sizeof(half));
            break;
        }
        // The value is limited to 0..1, then rounded by adding a half before the cast truncates:
        // 0.5 becomes 127.5 + 0.5 and is stored as 128.
        case kVertexFormatColor:
        case kVertexFormatUNorm8:
        {
            // A NaN clamps to 0 here: the comparisons below send it to the lower bound.
            const float clamped = value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f);
            *dest = uint8_t(clamped * 255.0f + 0.5f);
            break;
        }
        default:  // SNorm8
        {
            int8_t result;
            // floor is needed because a cast truncates toward zero: -1.0 gives -127 + 0.5 =
            // -126.5, which floor takes to -127 and a plain cast to -126. Values beyond the range
            // are cut to -127 or 127, so -128 is never written. NaN fails the comparison with
            // itself and becomes 0.
            if (value < -1.0f)
                result = -127;
            else if (value > 1.0f)
                result = 127;
            else if (value == value)
                result = int8_t(std::floor(value * 127.0f + 0.5f));
            else
                result = 0;
            *dest = uint8_t(result);
            break;
        }
    }
}

// One 8-bit source component straight into a half, through the tables.
bool WriteByteAsHalf(uint32_t sourceFormat, uint8_t byte, uint8_t* dest)
{
    uint16_t half;
    // Any other source format answers false with `dest` untouched, and the caller then goes
    // through a float instead.
    if (sourceFormat == kVertexFormatColor || sourceFormat == kVertexFormatUNorm8)
        half = GetByteToHalfTables().unorm[byte];
    else if (sourceFormat == kVertexFormatSNorm8)
        half = GetByteToHalfTables().snorm[byte];
    else
        return false;
    std::memcpy(dest, &half, sizeof(half));
    return true;
}

uint64_t ReadIntegerComponent(uint32_t format, const uint8_t* source)
{
    // Signed formats are sign-extended to 64 bits, so a later widening keeps the value: an 8-bit
    // -1 written as SInt32 is still -1, and written as UInt32 it is 0xFFFFFFFF.
    switch (format)
    {
        case kVertexFormatUInt8: return *source;
        case kVertexFormatSInt8: return uint64_t(int64_t(int8_t(*source)));
        case kVertexFormatUInt16: { uint16_t v; std::memcpy(&v, source, 2); return v; }
        case kVertexFormatSInt16: { int16_t v; std::memcpy(&v, source, 2); return uint64_t(int64_t(v)); }
        case kVertexFormatUInt32: { uint32_t v; std::memcpy(&v, source, 4); return v; }
        default: { int32_t v; std::memcpy(&v, source, 4); return uint64_t(int64_t(v)); }
    }
}

void WriteIntegerComponent(uint32_t format, uint64_t value, uint8_t* dest)
{
    // Narrowing keeps the low-order bits; the destination's own order is the machine's.
    const uint32_t size = GetVertexFormatSize(format);
    // Values that do not fit wrap rather than clamp: 300 written to an 8-bit component becomes 44.
    if (size == 1)
        *dest = uint8_t(value);
    else if (size == 2)
    {
        const uint16_t v = uint16_t(value);
        std::memcpy(dest, &v, 2);
    }
    else
    {
        const uint32_t v = uint32_t(value);
        std::memcpy(dest, &v, 4);
    }
}

// One element of a constant size per vertex: the compiler turns the copy into plain loads and stores.
template<uint32_t kBytes>
void CopyStridedFixed(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint8_t* dest, uint32_t destStride)
{
    for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, dest += destStride)
        std::memcpy(dest, source, kBytes);
}

// Copies `bytes` of every vertex and zeroes the destination's remaining bytes. The element size is
// picked once per channel, so the per-vertex copy has a constant size for every size a channel can
// have up to 16 bytes.
void CopyStridedElements(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint8_t* dest,
    uint32_t destStride, uint32_t bytes, uint32_t destBytes)
{
    // When neither side has other bytes between its elements, the whole channel is one contiguous
    // run.
    if (sourceStride == bytes && destStride == bytes && destBytes == bytes)
    {
        std::memcpy(dest, source, size_t(vertexCount) * bytes);
        return;
    }
    // This works from the start of `dest`, so it has to run before the default case below, which
    // advances the pointers. Two floats copied into a three-float channel leave 4 bytes a vertex
    // to clear.
    if (destBytes > bytes)
        for (uint32_t v = 0; v < vertexCount; ++v)
            std::memset(dest + size_t(v) * destStride + bytes, 0, destBytes - bytes);
    switch (bytes)
    {
        case 1: CopyStridedFixed<1>(vertexCount, source, sourceStride, dest, destStride); return;
        case 2: CopyStridedFixed<2>(vertexCount, source, sourceStride, dest, destStride); return;
        case 3: CopyStridedFixed<3>(vertexCount, source, sourceStride, dest, destStride); return;
        case 4: CopyStridedFixed<4>(vertexCount, source, sourceStride, dest, destStride); return;
        case 6: CopyStridedFixed<6>(vertexCount, source, sourceStride, dest, destStride); return;
        case 8: CopyStridedFixed<8>(vertexCount, source, sourceStride, dest, destStride); return;
        case 12: CopyStridedFixed<12>(vertexCount, source, sourceStride, dest, destStride); return;
        case 16: CopyStridedFixed<16>(vertexCount, source, sourceStride, dest, destStride); return;
        default:
            for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, dest += destStride)
                std::memcpy(dest, source, bytes);
    }
}

void ConvertOneChannel(int channel, uint32_t vertexCount, const StreamInfo* sourceStreams, const ChannelInfo& source,
    const uint8_t* sourceBlock, const StreamInfo* destStreams, const ChannelInfo& dest, uint8_t* destBlock)
{
    if (dest.dimension == 0)
        return;
    const uint32_t sourceSize = GetVertexFormatSize(source.format);
    const uint32_t destSize = GetVertexFormatSize(dest.format);
    // Null covers both an absent source channel and a source without a block. Either way nothing
    // is read, and `converted` below becomes 0.
    const uint8_t* sourcePtr = source.dimension != 0 && sourceBlock != nullptr
        ? sourceBlock + sourceStreams[source.stream].offset + source.offset : nullptr;
    const uint32_t sourceStride = source.dimension != 0 ? sourceStreams[source.stream].stride : 0;
    uint8_t* destPtr = destBlock + destStreams[dest.stream].offset + dest.offset;
    const uint32_t destStride = destStreams[dest.stream].stride;
    const uint32_t destBytes = destSize * dest.dimension;

    if (source.format == dest.format && sourcePtr == nullptr)
    {
        for (uint32_t v = 0; v < vertexCount; ++v, destPtr += destStride)
            std::memset(destPtr, 0, destBytes);
        return;
    }
    if (source.format == dest.format)
    {
        // Equal formats need no conversion, so whole elements are copied up to the smaller of the
        // two dimensions; surplus source components are dropped.
        CopyStridedElements(vertexCount, sourcePtr, sourceStride, destPtr, destStride,
            std::min(sourceSize * source.dimension, destBytes), destBytes);
        return;
    }
    if (source.dimension != 0 && source.format >= kVertexFormatCount)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
            "Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", int(source.format),
            int(dest.format), int(source.dimension), int(dest.dimension));
        ReportError(message);
        return;
    }
    // An absent source channel reads as the destination format's own zero components.
    const uint32_t sourceFormat = source.dimension != 0 ? source.format : dest.format;
    // An absent source skips this check, since there is nothing to convert and the destination
    // only needs its fill values.
    if (source.dimension != 0 && !IsSupportedConversion(sourceFormat, dest.format))
    {
        char message[160];
        std::snprintf(message, sizeof(message),
            "Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", int(source.format),
            int(dest.format), int(source.dimension), int(dest.dimension));
        ReportError(message);
        return;
    }
    const uint32_t converted = sourcePtr != nullptr ? std::min<uint32_t>(source.dimension, dest.dimension) : 0;
    // After the checks above an integer destination has either an integer source or none. The
    // values pass through 64-bit integers because a float cannot hold every 32-bit integer
    // exactly.
    if (IsInteger(dest.format))
    {
        for (uint32_t v = 0; v < vertexCount; ++v, destPtr += destStride)
        {
            for (uint32_t c = 0; c < converted; ++c)
                WriteIntegerComponent(dest.format, ReadIntegerComponent(sourceFormat, sourcePtr + v * sourceStride + c * sourceSize),
                    destPtr + c * destSize);
            std::memset(destPtr + converted * destSize, 0, (dest.dimension - converted) * destSize);
        }
        return;
    }
    // The fourth component of a widened channel is w: 1 for a position, 0 for anything else.
    uint8_t fourth[4] = {};
    // Encoded once in the destination format, so the vertex loop only has to copy it.
    WriteFloatComponent(dest.format, channel == kVertexChannelVertex ? 1.0f : 0.0f, fourth);
    const bool viaTable = dest.format == kVertexFormatFloat16 && sourceFormat >= kVertexFormatColor;
    // Floats to halves go through the shared run conversion: in one run where neither side holds
    // anything between its vertices' components, else a run a vertex.
    const bool floatsToHalves = converted != 0 && sourceFormat == kVertexFormatFloat && dest.format == kVertexFormatFloat16;
    // Three tightly packed floats have a stride of 12 and become halves with a stride of 6. Any
    // other channel in either stream makes its stride larger and fails the test, because one run
    // would then convert or overwrite that channel's bytes.
    if (floatsToHalves && converted == dest.dimension && sourceStride == converted * 4 && destStride == converted * 2)
    {
        FloatsToHalves(sourcePtr, destPtr, size_t(vertexCount) * converted);
        return;
    }
    for (uint32_t v = 0; v < vertexCount; ++v, destPtr += destStride)
    {
        const uint8_t* sourceVertex = sourcePtr != nullptr ? sourcePtr + size_t(v) * sourceStride : nullptr;
        if (floatsToHalves)
            FloatsToHalves(sourceVertex, destPtr, converted);
        // When the run conversion has already written the components, c starts at `converted` and
        // the loop body never runs.
        for (uint32_t c = floatsToHalves ? converted : 0; c < converted; ++c)
        {
            const uint8_t* component = sourceVertex + c * sourceSize;
            if (!(viaTable && WriteByteAsHalf(sourceFormat, *component, destPtr + c * destSize)))
                WriteFloatComponent(dest.format, ReadFloatComponent(sourceFormat, component), destPtr + c * destSize);
        }
        for (uint32_t c = converted; c < dest.dimension; ++c)
        {
            // A two-component float position widened to four halves keeps x and y, gets 0 for z
            // and takes 1.0 for w from `fourth`.
            if (c == 3)
                std::memcpy(destPtr + c * destSize, fourth, destSize);
            else
                std::memset(destPtr + c * destSize, 0, destSize);
        }
    }
}
}

void ConvertVertexChannels(uint32_t vertexCount, uint32_t channels, const StreamInfo* sourceStreams,
    const ChannelInfo* sourceChannels, const uint8_t* sourceBlock, const StreamInfo* destStreams,
    const ChannelInfo* destChannels, uint8_t* destBlock)
{
    // The count is not checked against either block, so the caller must pass one that both can
    // hold; Resize passes the smaller of its old and new counts.
    if (destBlock == nullptr || vertexCount == 0)
        return;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
        if ((channels & VertexChannelBit(channel)) != 0)
            ConvertOneChannel(channel, vertexCount, sourceStreams, sourceChannels[channel], sourceBlock, destStreams,
                destChannels[channel], destBlock);
}

void CopyVertexChannels(uint32_t vertexCount, uint32_t channels, const VertexData& source, VertexData& dest)
{
    ConvertVertexChannels(vertexCount, channels, source.GetStreams(), source.GetChannels().channels,
        source.GetDataPtr(), dest.GetStreams(), dest.GetChannels().channels, dest.GetDataPtr());
}

void RemapVertexDataChannels(const uint32_t* indices, uint32_t count, VertexData& vertexData)
{
    // The result is built in a temporary because an index may refer to any old vertex, including
    // one that an in-place write would already have replaced.
    VertexData remapped;
    remapped.SetOwnerLabel(vertexData.GetOwnerLabel());
    uint32_t masks[kMaxVertexStreams];
    vertexData.GetStreamMasks(masks);
    remapped.Resize(count, vertexData.GetChannelMask(), 0, masks, vertexData.GetChannelFormats());
    const uint32_t oldCount = vertexData.GetVertexCount();
    // A count of 0 leaves the temporary without a block, so the loop ends at once and the swap
    // below leaves vertexData with no vertices.
    for (int channel = 0; channel < kVertexChannelCount && remapped.GetDataPtr() != nullptr; ++channel)
    {
        if (!vertexData.HasChannel(channel))
            continue;
        const uint32_t bytes = vertexData.GetChannelByteSize(channel);
        const uint32_t sourceStride = vertexData.GetChannelStride(channel);
        const uint32_t destStride = remapped.GetChannelStride(channel);
        const uint8_t* source = vertexData.GetChannelDataPtr(channel);
        uint8_t* dest = remapped.GetChannelDataPtr(channel);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Indices may repeat or leave vertices out: {2, 2, 0} yields three vertices, the first
            // two alike. An index outside the old count is reported once per present channel, and
            // that vertex keeps its zeroes.
            if (indices[i] < oldCount && source != nullptr)
                std::memcpy(dest + size_t(i) * destStride, source + size_t(indices[i]) * sourceStride, bytes);
            else
                ReportError("Index out of range in RemapVertexDataChannels()");
        }
    }
    // The temporary now holds the old block and releases it when it goes out of scope, so pointers
    // taken into the old data become invalid. The owner label was copied earlier because Swap
    // exchanges that too.
    vertexData.Swap(remapped);
}

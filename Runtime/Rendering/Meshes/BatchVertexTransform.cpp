#include "Runtime/Rendering/Meshes/BatchVertexTransform.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Meshes/Float3Lanes.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"

namespace
{
constexpr uint32_t kBatchTransformPositionBytes = 12;
constexpr uint32_t kBatchTransformNormalBytes = 12;
constexpr uint32_t kBatchTransformColorBytes = 4;
constexpr uint32_t kBatchTransformZeroPairBytes = 8;
constexpr uint32_t kBatchTransformTangentBytes = 16;

// Where a normal or tangent comes from in one specialisation of the loop.
enum BatchTransformSource
{
    kBatchTransformAbsent,
    kBatchTransformFromSource,
    kBatchTransformDefault,
};

// The matrices and defaults of one call, derived once before the loop; matrices as columns.
struct BatchTransformSetup
{
    float position[12];   // M': three columns, then the translation
    float normal[9];      // N
    float tangent[9];     // upper 3x3 of M
    float defaultNormal[3];
    float defaultTangent[4];
    uint32_t colorBytes;  // copied colour bytes
    uint32_t restBytes;   // copied bytes after the colour, whole words of the block
    uint32_t stride;
};

// The copied block's pieces are a few words each, their sizes the same for every vertex: two
// overlapping moves of the widest size that fits cover a piece without a loop, reading and writing
// only its own bytes (the branches go the same way for every vertex).
template<class Word>
inline void BatchTransformCopyEnds(uint8_t* destination, const uint8_t* source, uint32_t bytes)
{
    Word first;
    Word last;
    std::memcpy(&first, source, sizeof(Word));
    std::memcpy(&last, source + bytes - sizeof(Word), sizeof(Word));
    std::memcpy(destination, &first, sizeof(Word));
    std::memcpy(destination + bytes - sizeof(Word), &last, sizeof(Word));
}

inline void BatchTransformCopyBytes(uint8_t* destination, const uint8_t* source, uint32_t bytes)
{
    if (bytes >= 16)
    {
        // Sixteen bytes at a time, the last sixteen ending at the piece's end.
        for (uint32_t offset = 0; offset + 16 < bytes; offset += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + offset),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + offset)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + bytes - 16),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + bytes - 16)));
    }
    else if (bytes >= 8)
        BatchTransformCopyEnds<uint64_t>(destination, source, bytes);
    else if (bytes >= 4)
        BatchTransformCopyEnds<uint32_t>(destination, source, bytes);
    else
        for (uint32_t offset = 0; offset < bytes; ++offset)
            destination[offset] = source[offset];
}

template<BatchTransformSource Normal, BatchTransformSource Tangent, bool Color, bool ZeroPair>
void BatchTransformLoop(const BatchVertexTransform& transform, const BatchTransformSetup& shared)
{
    // Everything the loop reads is copied into locals first: the byte stores below may alias any
    // memory the compiler cannot see is private, which would reload it for every vertex.
    const BatchTransformSetup setup = shared;
    const uint32_t vertexCount = transform.m_VertexCount;
    const uint32_t sourceStride = transform.m_PositionStride;
    const uint32_t copiedStride = transform.m_CopiedBlockStride;
    const int32_t normalOffset = transform.m_NormalOffset;
    const int32_t tangentOffset = transform.m_TangentOffset;
    const uint32_t color = transform.m_Color;
    uint8_t* out = static_cast<uint8_t*>(transform.m_Destination);
    const uint8_t* source = transform.m_Positions;
    const uint8_t* copied = transform.m_CopiedBlock;
    const Float3Columns positionMatrix = LoadFloat3Columns(setup.position, true);
    const Float3Columns normalMatrix = LoadFloat3Columns(setup.normal, false);
    const Float3Columns tangentMatrix = LoadFloat3Columns(setup.tangent, false);
    // The loop is bound by its stores. A position or normal with at least a word of the vertex
    // after it goes out in one 16-byte store: the lane past its three floats lands on bytes the
    // fields after it write over, in the same vertex.
    // (The written bytes, not the stride: a wider stride leaves the bytes past them alone.)
    const uint32_t written = GetBatchVertexSize(transform);
    const bool widePosition = written >= kBatchTransformPositionBytes + 4;
    const bool wideNormal = written >= kBatchTransformPositionBytes + kBatchTransformNormalBytes + 4;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint8_t* write = out;
        const __m128 position = _mm_add_ps(TransformFloat3(positionMatrix, LoadFloat3(source)), positionMatrix.c3);
        if (widePosition)
            _mm_storeu_ps(reinterpret_cast<float*>(write), position);
        else
            StoreFloat3(write, position);
        write += kBatchTransformPositionBytes;
        if constexpr (Normal == kBatchTransformFromSource)
        {
            const __m128 normal = TransformFloat3(normalMatrix, LoadFloat3(source + normalOffset));
            if (wideNormal)
                _mm_storeu_ps(reinterpret_cast<float*>(write), normal);
            else
                StoreFloat3(write, normal);
            write += kBatchTransformNormalBytes;
        }
        else if constexpr (Normal == kBatchTransformDefault)
        {
            std::memcpy(write, setup.defaultNormal, kBatchTransformNormalBytes);
            write += kBatchTransformNormalBytes;
        }
        if constexpr (Color)
        {
            std::memcpy(write, &color, kBatchTransformColorBytes);
            write += kBatchTransformColorBytes;
        }
        if constexpr (ZeroPair)
        {
            if (copied != nullptr)
            {
                BatchTransformCopyBytes(write, copied, setup.colorBytes);
                write += setup.colorBytes;
            }
            std::memset(write, 0, kBatchTransformZeroPairBytes);
            write += kBatchTransformZeroPairBytes;
            if (copied != nullptr)
            {
                BatchTransformCopyBytes(write, copied + setup.colorBytes, setup.restBytes);
                write += setup.restBytes;
                copied += copiedStride;
            }
        }
        else if (copied != nullptr)
        {
            // Colour and rest side by side in both blocks: one piece.
            BatchTransformCopyBytes(write, copied, setup.colorBytes + setup.restBytes);
            write += setup.colorBytes + setup.restBytes;
            copied += copiedStride;
        }
        if constexpr (Tangent == kBatchTransformFromSource)
        {
            // x, y and z transformed and w as stored, in one store; the transform reads only the
            // first three lanes.
            const __m128 stored = _mm_loadu_ps(reinterpret_cast<const float*>(source + tangentOffset));
            const __m128 tangent = TransformFloat3(tangentMatrix, stored);
            const __m128 zw = _mm_unpackhi_ps(tangent, stored);  // t.z, s.z, t.w, s.w
            _mm_storeu_ps(reinterpret_cast<float*>(write), _mm_shuffle_ps(tangent, zw, _MM_SHUFFLE(3, 0, 1, 0)));
        }
        else if constexpr (Tangent == kBatchTransformDefault)
            std::memcpy(write, setup.defaultTangent, kBatchTransformTangentBytes);
        source += sourceStride;
        out += setup.stride;
    }
}

template<BatchTransformSource Normal, BatchTransformSource Tangent>
void BatchTransformDispatchFlags(const BatchVertexTransform& transform, const BatchTransformSetup& setup)
{
    const bool color = (transform.m_Flags & kBatchSynthesizeColor) != 0;
    const bool zeroPair = (transform.m_Flags & kBatchSynthesizeTexCoord0) != 0;
    if (color && zeroPair)
        BatchTransformLoop<Normal, Tangent, true, true>(transform, setup);
    else if (color)
        BatchTransformLoop<Normal, Tangent, true, false>(transform, setup);
    else if (zeroPair)
        BatchTransformLoop<Normal, Tangent, false, true>(transform, setup);
    else
        BatchTransformLoop<Normal, Tangent, false, false>(transform, setup);
}

template<BatchTransformSource Normal>
void BatchTransformDispatchTangent(BatchTransformSource tangent, const BatchVertexTransform& transform,
    const BatchTransformSetup& setup)
{
    if (tangent == kBatchTransformFromSource)
        BatchTransformDispatchFlags<Normal, kBatchTransformFromSource>(transform, setup);
    else if (tangent == kBatchTransformDefault)
        BatchTransformDispatchFlags<Normal, kBatchTransformDefault>(transform, setup);
    else
        BatchTransformDispatchFlags<Normal, kBatchTransformAbsent>(transform, setup);
}

BatchTransformSource GetBatchNormalSource(const BatchVertexTransform& transform)
{
    if (transform.m_NormalOffset >= 0)
        return kBatchTransformFromSource;
    return (transform.m_Flags & kBatchSynthesizeNormals) != 0 ? kBatchTransformDefault : kBatchTransformAbsent;
}

BatchTransformSource GetBatchTangentSource(const BatchVertexTransform& transform)
{
    if (transform.m_TangentOffset >= 0)
        return kBatchTransformFromSource;
    return (transform.m_Flags & kBatchSynthesizeTangents) != 0 ? kBatchTransformDefault : kBatchTransformAbsent;
}

// The copied block's colour and the rest of it that the transform writes: only whole words of
// the block go out.
void GetBatchCopiedBytes(const BatchVertexTransform& transform, uint32_t& colorBytes, uint32_t& restBytes)
{
    colorBytes = 0;
    restBytes = 0;
    if (transform.m_CopiedBlock == nullptr)
        return;
    const uint32_t wholeBytes = transform.m_CopiedBlockSize / 4 * 4;
    colorBytes = std::min(transform.m_CopiedColorSize, transform.m_CopiedBlockSize);
    restBytes = wholeBytes > colorBytes ? wholeBytes - colorBytes : 0;
}

void FillBatchTransformSetup(const BatchVertexTransform& transform, BatchTransformSetup& setup)
{
    const Matrix4x4f& matrix = *transform.m_WorldMatrix;
    const float xSign = (transform.m_Flags & kBatchMirrorX) != 0 ? -1.0f : 1.0f;
    const float ySign = (transform.m_Flags & kBatchMirrorY) != 0 ? -1.0f : 1.0f;
    for (int row = 0; row < 3; ++row)
    {
        setup.position[row] = matrix.Get(row, 0) * xSign;
        setup.position[3 + row] = matrix.Get(row, 1) * ySign;
        setup.position[6 + row] = matrix.Get(row, 2);
        setup.position[9 + row] = matrix.Get(row, 3);
    }
    Matrix3x3f upper(matrix);
    for (int i = 0; i < 9; ++i)
        setup.tangent[i] = upper[i];
    Matrix3x3f normalMatrix = upper;
    if ((transform.m_Flags & kBatchRenormalizeNormals) != 0)
        normalMatrix.InvertTranspose();
    for (int i = 0; i < 9; ++i)
        setup.normal[i] = normalMatrix[i];

    const bool mirrored = (transform.m_Flags & kBatchDefaultsMirrored) != 0;
    const float sign = mirrored ? -1.0f : 1.0f;
    for (int row = 0; row < 3; ++row)
    {
        setup.defaultNormal[row] = setup.normal[6 + row] * sign;
        setup.defaultTangent[row] = setup.tangent[row];
    }
    setup.defaultTangent[3] = sign;
    GetBatchCopiedBytes(transform, setup.colorBytes, setup.restBytes);
}

uint32_t GetBatchVertexFormatBytes(uint8_t format, uint8_t dimension)
{
    return GetVertexFormatSize(format) * dimension;
}
} // namespace

uint32_t GetBatchVertexSize(const BatchVertexTransform& transform)
{
    uint32_t colorBytes = 0;
    uint32_t restBytes = 0;
    GetBatchCopiedBytes(transform, colorBytes, restBytes);
    uint32_t size = kBatchTransformPositionBytes + colorBytes + restBytes;
    size += GetBatchNormalSource(transform) != kBatchTransformAbsent ? kBatchTransformNormalBytes : 0;
    size += (transform.m_Flags & kBatchSynthesizeColor) != 0 ? kBatchTransformColorBytes : 0;
    size += (transform.m_Flags & kBatchSynthesizeTexCoord0) != 0 ? kBatchTransformZeroPairBytes : 0;
    size += GetBatchTangentSource(transform) != kBatchTransformAbsent ? kBatchTransformTangentBytes : 0;
    return size;
}

uint32_t TransformVerticesForBatch(const BatchVertexTransform& transform)
{
    if (transform.m_VertexCount == 0 || transform.m_Destination == nullptr || transform.m_Positions == nullptr ||
        transform.m_WorldMatrix == nullptr)
        return 0;
    const uint32_t size = GetBatchVertexSize(transform);
    if (transform.m_OutputStride != 0 && transform.m_OutputStride < size)
        return 0;
    BatchTransformSetup setup;
    FillBatchTransformSetup(transform, setup);
    setup.stride = transform.m_OutputStride != 0 ? transform.m_OutputStride : size;
    switch (GetBatchNormalSource(transform))
    {
    case kBatchTransformFromSource:
        BatchTransformDispatchTangent<kBatchTransformFromSource>(GetBatchTangentSource(transform), transform, setup);
        break;
    case kBatchTransformDefault:
        BatchTransformDispatchTangent<kBatchTransformDefault>(GetBatchTangentSource(transform), transform, setup);
        break;
    case kBatchTransformAbsent:
        BatchTransformDispatchTangent<kBatchTransformAbsent>(GetBatchTangentSource(transform), transform, setup);
        break;
    }
    return transform.m_VertexCount;
}

uint32_t GetBatchOutputLayout(uint32_t intersectionMask, const BatchChannelFormats& formats, uint32_t synthesisMask,
    VertexChannelLayout& out)
{
    out = VertexChannelLayout();
    // Synthesised channels take the transform's defaults: a Float3 normal, one byte colour word,
    // a Float2 texture coordinate 0 and a Float4 tangent.
    static constexpr VertexChannelFormat kSynthesized[kVertexChannelCount] = {{kVertexFormatFloat, 3},
        {kVertexFormatFloat, 3}, {kVertexFormatColor, 4}, {kVertexFormatFloat, 2}, {}, {}, {}, {kVertexFormatFloat, 4}};
    const uint32_t channels = intersectionMask | synthesisMask | VertexChannelBit(kVertexChannelVertex);
    uint32_t offset = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if ((channels & VertexChannelBit(channel)) == 0)
            continue;
        VertexChannelFormat shape = kSynthesized[channel];
        const bool copied = channel >= kVertexChannelColor && channel <= kVertexChannelTexCoord3 &&
            (intersectionMask & VertexChannelBit(channel)) != 0;
        if (copied)
            shape = {formats.m_Formats[channel - kVertexChannelColor].m_Format,
                formats.m_Formats[channel - kVertexChannelColor].m_Dimension};
        if (shape.dimension == 0)
            continue;
        out.channels[channel] = {0, static_cast<uint8_t>(offset), shape.format, shape.dimension};
        offset += GetBatchVertexFormatBytes(shape.format, shape.dimension);
    }
    return offset;
}

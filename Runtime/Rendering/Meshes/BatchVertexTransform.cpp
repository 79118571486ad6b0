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

// The normal and tangent matrices and the defaults of one call, derived once before the loop;
// matrices as columns (the position's come straight from the world matrix).
struct BatchTransformSetup
{
    float normal[9];      // N
    float tangent[9];     // upper 3x3 of M
    float defaultNormal[3];
    float defaultTangent[4];
    uint32_t colorBytes;  // copied colour bytes
    uint32_t restBytes;   // copied bytes after the colour, whole words of the block
    uint32_t written;     // bytes per vertex written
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

// M' straight from the world matrix's columns (column-major storage), x and y mirrored as the
// flags ask: the same products as the scalar form, and no trip through memory per transform.
inline Float3Columns LoadBatchPositionColumns(const BatchVertexTransform& transform)
{
    const float* columns = transform.m_WorldMatrix->m_Data;
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 xSign = _mm_set1_ps((transform.m_Flags & kBatchMirrorX) != 0 ? -1.0f : 1.0f);
    const __m128 ySign = _mm_set1_ps((transform.m_Flags & kBatchMirrorY) != 0 ? -1.0f : 1.0f);
    return {_mm_mul_ps(_mm_and_ps(_mm_loadu_ps(columns), xyz), xSign), _mm_mul_ps(_mm_and_ps(_mm_loadu_ps(columns + 4), xyz), ySign),
        _mm_and_ps(_mm_loadu_ps(columns + 8), xyz), _mm_and_ps(_mm_loadu_ps(columns + 12), xyz)};
}

// Inlined into each run: a sprite's four vertices are too few to pay for a call and for loading
// the shared set-up again.
template<BatchTransformSource Normal, BatchTransformSource Tangent, bool Color, bool ZeroPair>
[[gnu::always_inline]] inline void BatchTransformLoop(const BatchVertexTransform& transform, const BatchTransformSetup& shared)
{
    // Everything the loop reads is copied into locals first: the byte stores below may alias any
    // memory the compiler cannot see is private, which would reload it for every vertex. Only what
    // this specialisation reads is copied: a run pays for it once per transform.
    const uint32_t colorBytes = shared.colorBytes;
    const uint32_t restBytes = shared.restBytes;
    const uint32_t outputStride = shared.stride;
    float defaultNormal[3];
    float defaultTangent[4];
    if constexpr (Normal == kBatchTransformDefault)
        std::memcpy(defaultNormal, shared.defaultNormal, sizeof(defaultNormal));
    if constexpr (Tangent == kBatchTransformDefault)
        std::memcpy(defaultTangent, shared.defaultTangent, sizeof(defaultTangent));
    const uint32_t vertexCount = transform.m_VertexCount;
    const uint32_t sourceStride = transform.m_PositionStride;
    const uint32_t copiedStride = transform.m_CopiedBlockStride;
    const int32_t normalOffset = transform.m_NormalOffset;
    const int32_t tangentOffset = transform.m_TangentOffset;
    const uint32_t color = transform.m_Color;
    uint8_t* out = static_cast<uint8_t*>(transform.m_Destination);
    const uint8_t* source = transform.m_Positions;
    const uint8_t* copied = transform.m_CopiedBlock;
    const Float3Columns positionMatrix = LoadBatchPositionColumns(transform);
    Float3Columns normalMatrix {};
    Float3Columns tangentMatrix {};
    if constexpr (Normal == kBatchTransformFromSource)
        normalMatrix = LoadFloat3Columns(shared.normal, false);
    if constexpr (Tangent == kBatchTransformFromSource)
        tangentMatrix = LoadFloat3Columns(shared.tangent, false);
    // The loop is bound by its stores. A position or normal with at least a word of the vertex
    // after it goes out in one 16-byte store: the lane past its three floats lands on bytes the
    // fields after it write over, in the same vertex.
    // (The written bytes, not the stride: a wider stride leaves the bytes past them alone.)
    const uint32_t written = shared.written;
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
            std::memcpy(write, defaultNormal, kBatchTransformNormalBytes);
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
                BatchTransformCopyBytes(write, copied, colorBytes);
                write += colorBytes;
            }
            std::memset(write, 0, kBatchTransformZeroPairBytes);
            write += kBatchTransformZeroPairBytes;
            if (copied != nullptr)
            {
                BatchTransformCopyBytes(write, copied + colorBytes, restBytes);
                write += restBytes;
                copied += copiedStride;
            }
        }
        else if (copied != nullptr)
        {
            // Colour and rest side by side in both blocks: one piece.
            BatchTransformCopyBytes(write, copied, colorBytes + restBytes);
            write += colorBytes + restBytes;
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
            std::memcpy(write, defaultTangent, kBatchTransformTangentBytes);
        source += sourceStride;
        out += outputStride;
    }
}

// The normal and tangent matrices and defaults of one transform, only those the loop's
// specialisation reads: a sprite's four vertices are not worth a normal matrix they never use.
template<BatchTransformSource Normal, BatchTransformSource Tangent>
[[gnu::always_inline]] inline void FillBatchTransformMatrices(const BatchVertexTransform& transform, BatchTransformSetup& setup)
{
    const Matrix4x4f& matrix = *transform.m_WorldMatrix;
    if constexpr (Normal == kBatchTransformAbsent && Tangent == kBatchTransformAbsent)
    {
        (void)matrix;
        (void)setup;
    }
    else
    {
        Matrix3x3f upper(matrix);
        for (int i = 0; i < 9; ++i)
            setup.tangent[i] = upper[i];
        const float sign = (transform.m_Flags & kBatchDefaultsMirrored) != 0 ? -1.0f : 1.0f;
        if constexpr (Normal != kBatchTransformAbsent)
        {
            Matrix3x3f normalMatrix = upper;
            if ((transform.m_Flags & kBatchRenormalizeNormals) != 0)
                normalMatrix.InvertTranspose();
            for (int i = 0; i < 9; ++i)
                setup.normal[i] = normalMatrix[i];
            for (int row = 0; row < 3; ++row)
                setup.defaultNormal[row] = setup.normal[6 + row] * sign;
        }
        for (int row = 0; row < 3; ++row)
            setup.defaultTangent[row] = setup.tangent[row];
        setup.defaultTangent[3] = sign;
    }
}

// A run of transforms of one shape (see BatchTransformShape): each gets its own matrices, and
// the loop's specialisation is chosen once for all of them.
struct BatchTransformRun
{
    const BatchVertexTransform* transforms;
    uint32_t count;
    BatchTransformSetup& setup;

    template<BatchTransformSource Normal, BatchTransformSource Tangent, bool Color, bool ZeroPair>
    void Run() const
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            FillBatchTransformMatrices<Normal, Tangent>(transforms[i], setup);
            BatchTransformLoop<Normal, Tangent, Color, ZeroPair>(transforms[i], setup);
        }
    }
};

// The common sprite vertex: the position, the sprite's colour and eight copied bytes (one
// texture coordinate), packed in 24 bytes. The position comes from the same products as the general
// loop's, and the colour goes into its fourth lane so that a vertex takes two stores, not three.
// Worth its own loop: sprites have four vertices, and the general loop's runtime-sized copy and
// store choices cost as much as the arithmetic.
inline void TransformPackedSpriteVertices(const BatchVertexTransform& transform)
{
    constexpr uint32_t kStride = kBatchTransformPositionBytes + kBatchTransformColorBytes + 8;
    const uint32_t vertexCount = transform.m_VertexCount;
    const uint32_t sourceStride = transform.m_PositionStride;
    const uint32_t copiedStride = transform.m_CopiedBlockStride;
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 color = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, static_cast<int32_t>(transform.m_Color)));
    uint8_t* out = static_cast<uint8_t*>(transform.m_Destination);
    const uint8_t* source = transform.m_Positions;
    const uint8_t* copied = transform.m_CopiedBlock;
    const Float3Columns positionMatrix = LoadBatchPositionColumns(transform);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const __m128 position = _mm_add_ps(TransformFloat3(positionMatrix, LoadFloat3(source)), positionMatrix.c3);
        _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_or_ps(_mm_and_ps(position, xyz), color));
        uint64_t texCoord;
        std::memcpy(&texCoord, copied, sizeof(texCoord));
        std::memcpy(out + kBatchTransformPositionBytes + kBatchTransformColorBytes, &texCoord, sizeof(texCoord));
        source += sourceStride;
        copied += copiedStride;
        out += kStride;
    }
}

// A dynamic batch's run of sprites of one shape, written one after the other: each sprite's
// transform is made in registers from the shared shape, so the loop is the one every mesh goes
// through and the bytes are the same.
struct BatchSpriteTransformRun
{
    const BatchSpriteShape& shape;
    const DynamicBatchSprite* sprites;
    uint32_t count;
    uint8_t* destination;
    BatchTransformSetup& setup;

    template<BatchTransformSource Normal, BatchTransformSource Tangent, bool Color, bool ZeroPair>
    void Run() const
    {
        uint8_t* out = destination;
        const size_t stride = setup.stride;
        if constexpr (Normal == kBatchTransformAbsent && Tangent == kBatchTransformAbsent && Color && !ZeroPair)
        {
            if (setup.written == stride && stride == kBatchTransformPositionBytes + kBatchTransformColorBytes + 8 &&
                setup.colorBytes + setup.restBytes == 8)
            {
                RunPacked(out, stride);
                return;
            }
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            const DynamicBatchSprite& sprite = sprites[i];
            if (sprite.m_VertexCount == 0 || sprite.m_Positions == nullptr || sprite.m_WorldMatrix == nullptr)
            {
                out += sprite.m_VertexCount * stride;
                continue;
            }
            const BatchVertexTransform transform = GetSpriteBatchVertexTransform(shape, sprite, out);
            FillBatchTransformMatrices<Normal, Tangent>(transform, setup);
            BatchTransformLoop<Normal, Tangent, Color, ZeroPair>(transform, setup);
            out += sprite.m_VertexCount * stride;
        }
    }

    void RunPacked(uint8_t* out, size_t stride) const
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const DynamicBatchSprite& sprite = sprites[i];
            if (sprite.m_VertexCount != 0 && sprite.m_Positions != nullptr && sprite.m_WorldMatrix != nullptr)
            {
                const BatchVertexTransform transform = GetSpriteBatchVertexTransform(shape, sprite, out);
                // A sprite without the copied block leaves those bytes alone, as the general loop does.
                if (sprite.m_CopiedBlock != nullptr)
                    TransformPackedSpriteVertices(transform);
                else
                    BatchTransformLoop<kBatchTransformAbsent, kBatchTransformAbsent, true, false>(transform, setup);
            }
            out += sprite.m_VertexCount * stride;
        }
    }
};

template<BatchTransformSource Normal, BatchTransformSource Tangent, class Run>
void BatchTransformDispatchFlags(uint32_t synthesis, const Run& run)
{
    const bool color = (synthesis & kBatchSynthesizeColor) != 0;
    const bool zeroPair = (synthesis & kBatchSynthesizeTexCoord0) != 0;
    if (color && zeroPair)
        run.template Run<Normal, Tangent, true, true>();
    else if (color)
        run.template Run<Normal, Tangent, true, false>();
    else if (zeroPair)
        run.template Run<Normal, Tangent, false, true>();
    else
        run.template Run<Normal, Tangent, false, false>();
}

template<BatchTransformSource Normal, class Run>
void BatchTransformDispatchTangent(BatchTransformSource tangent, uint32_t synthesis, const Run& run)
{
    if (tangent == kBatchTransformFromSource)
        BatchTransformDispatchFlags<Normal, kBatchTransformFromSource>(synthesis, run);
    else if (tangent == kBatchTransformDefault)
        BatchTransformDispatchFlags<Normal, kBatchTransformDefault>(synthesis, run);
    else
        BatchTransformDispatchFlags<Normal, kBatchTransformAbsent>(synthesis, run);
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

namespace
{
// What picks the loop and the vertex written: the transforms of a run share it, while matrices,
// sources, colours, mirror and default signs are each transform's own.
struct BatchTransformShape
{
    BatchTransformSource normal;
    BatchTransformSource tangent;
    uint32_t synthesis;
    uint32_t colorBytes;
    uint32_t restBytes;
    bool copied;
    uint32_t written;
    uint32_t stride;

    bool operator==(const BatchTransformShape&) const = default;
};

// False when the transform writes nothing: no vertices or sources, or an output stride smaller
// than its vertex.
bool GetBatchTransformShape(const BatchVertexTransform& transform, BatchTransformShape& shape)
{
    if (transform.m_VertexCount == 0 || transform.m_Destination == nullptr || transform.m_Positions == nullptr ||
        transform.m_WorldMatrix == nullptr)
        return false;
    shape.written = GetBatchVertexSize(transform);
    if (transform.m_OutputStride != 0 && transform.m_OutputStride < shape.written)
        return false;
    shape.normal = GetBatchNormalSource(transform);
    shape.tangent = GetBatchTangentSource(transform);
    shape.synthesis = transform.m_Flags & (kBatchSynthesizeColor | kBatchSynthesizeTexCoord0);
    GetBatchCopiedBytes(transform, shape.colorBytes, shape.restBytes);
    shape.copied = transform.m_CopiedBlock != nullptr;
    shape.stride = transform.m_OutputStride != 0 ? transform.m_OutputStride : shape.written;
    return true;
}

// The fields the shape is made of are equal, and `next` writes something: the shape of a
// transform whose shape was taken, without taking it again.
bool HasSameBatchTransformShape(const BatchVertexTransform& first, const BatchVertexTransform& next)
{
    constexpr uint32_t kShapeFlags = kBatchSynthesizeNormals | kBatchSynthesizeTangents | kBatchSynthesizeColor |
        kBatchSynthesizeTexCoord0;
    return next.m_VertexCount != 0 && next.m_Destination != nullptr && next.m_Positions != nullptr &&
        next.m_WorldMatrix != nullptr && (next.m_NormalOffset >= 0) == (first.m_NormalOffset >= 0) &&
        (next.m_TangentOffset >= 0) == (first.m_TangentOffset >= 0) &&
        (next.m_Flags & kShapeFlags) == (first.m_Flags & kShapeFlags) &&
        (next.m_CopiedBlock != nullptr) == (first.m_CopiedBlock != nullptr) &&
        next.m_CopiedBlockSize == first.m_CopiedBlockSize && next.m_CopiedColorSize == first.m_CopiedColorSize &&
        next.m_OutputStride == first.m_OutputStride;
}

BatchTransformSetup MakeBatchTransformSetup(const BatchTransformShape& shape)
{
    BatchTransformSetup setup {};
    setup.colorBytes = shape.colorBytes;
    setup.restBytes = shape.restBytes;
    setup.written = shape.written;
    setup.stride = shape.stride;
    return setup;
}

template<class Run>
void DispatchBatchTransformShape(const BatchTransformShape& shape, const Run& run)
{
    switch (shape.normal)
    {
    case kBatchTransformFromSource:
        BatchTransformDispatchTangent<kBatchTransformFromSource>(shape.tangent, shape.synthesis, run);
        break;
    case kBatchTransformDefault:
        BatchTransformDispatchTangent<kBatchTransformDefault>(shape.tangent, shape.synthesis, run);
        break;
    case kBatchTransformAbsent:
        BatchTransformDispatchTangent<kBatchTransformAbsent>(shape.tangent, shape.synthesis, run);
        break;
    }
}

void TransformBatchRunOfShape(const BatchVertexTransform* transforms, uint32_t count, const BatchTransformShape& shape)
{
    BatchTransformSetup setup = MakeBatchTransformSetup(shape);
    DispatchBatchTransformShape(shape, BatchTransformRun {transforms, count, setup});
}
} // namespace

uint32_t TransformVerticesForBatch(const BatchVertexTransform& transform)
{
    BatchTransformShape shape;
    if (!GetBatchTransformShape(transform, shape))
        return 0;
    TransformBatchRunOfShape(&transform, 1, shape);
    return transform.m_VertexCount;
}

uint32_t TransformVertexRunForBatch(const BatchVertexTransform* transforms, uint32_t count)
{
    uint32_t written = 0;
    uint32_t start = 0;
    while (start < count)
    {
        BatchTransformShape shape;
        if (!GetBatchTransformShape(transforms[start], shape))
        {
            ++start;
            continue;
        }
        uint32_t end = start + 1;
        written += transforms[start].m_VertexCount;
        for (; end < count && HasSameBatchTransformShape(transforms[start], transforms[end]); ++end)
            written += transforms[end].m_VertexCount;
        TransformBatchRunOfShape(transforms + start, end - start, shape);
        start = end;
    }
    return written;
}

uint32_t TransformSpriteRunForBatch(const BatchSpriteShape& spriteShape, const DynamicBatchSprite* sprites, uint32_t count,
    void* destination)
{
    // The shape is the run's; the first sprite that writes anything gives the transform it is
    // checked on (the stride against the vertex written).
    uint32_t first = 0;
    while (first < count && (sprites[first].m_VertexCount == 0 || sprites[first].m_Positions == nullptr ||
                                sprites[first].m_WorldMatrix == nullptr))
        ++first;
    if (first == count || destination == nullptr)
        return 0;
    BatchVertexTransform probe = GetSpriteBatchVertexTransform(spriteShape, sprites[first], destination);
    probe.m_Flags = spriteShape.m_Flags;
    BatchTransformShape shape;
    if (!GetBatchTransformShape(probe, shape))
        return 0;
    uint32_t written = 0;
    for (uint32_t i = first; i < count; ++i)
        written += sprites[i].m_Positions != nullptr && sprites[i].m_WorldMatrix != nullptr ? sprites[i].m_VertexCount : 0;
    BatchTransformSetup setup = MakeBatchTransformSetup(shape);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < first; ++i)
        out += size_t(sprites[i].m_VertexCount) * shape.stride;
    DispatchBatchTransformShape(shape, BatchSpriteTransformRun {spriteShape, sprites + first, count - first, out, setup});
    return written;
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

// Linear-blend skinning, four floats at a time: one matrix column per SSE register.
#include "Runtime/Rendering/Skinning/SkinKernels.h"

#include <cstring>
#include <immintrin.h>
#include <type_traits>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
// Moves mesh vertices by blended bone matrices, as nine exported kernels that all run one
// templated loop. SelectSkinKernel turns a bone count and channel flags into a function pointer;
// calling it enters SkinKernelRun, which takes the AVX loop or the SSE loop according to
// g_SkinKernelsWideRegisters. For each vertex either loop first blends the bones into one
// SkinKernelMatrix, then passes position, normal and tangent through it in that order. The last
// vertex is handled after the loop, through stack buffers. The two paths must keep the same order
// of operations, since a change in one alone could make their floats differ.
constexpr int32_t kSkinKernelPrefetchBytes = 256;
// The per-vertex helpers must inline into the loops: called, they return their matrix through memory.
#define QUELT_SKIN_KERNEL_INLINE __attribute__((always_inline)) inline
// Room for the widest vertex plus the 4-byte overhang of a window whose data ends at the stride.
constexpr int32_t kSkinKernelScratchBytes = 64;

// The order matters twice: the vertex helpers test `Channels >=`, so each value includes the ones
// before it, and SelectSkinKernel uses the values as table columns.
enum SkinKernelChannels
{
    kSkinKernelPositions = 0,
    kSkinKernelNormals = 1,
    kSkinKernelTangents = 2,
};

struct SkinKernelMatrix
{
    // One column of the blended matrix per register: c0 to c2 multiply x, y and z, and c3 is the
    // translation, added to positions only.
    __m128 c0, c1, c2, c3;
};

QUELT_SKIN_KERNEL_INLINE uint32_t SkinKernelBone(int32_t index, int32_t boneCount)
{
    // The cast folds both range checks into one compare: index -1 becomes 4294967295, which is not
    // below the bone count, so it falls back to bone 0. Matrix 0 must therefore exist whenever a
    // vertex is processed.
    const uint32_t bone = uint32_t(index);
    return bone < uint32_t(boneCount) ? bone : 0u;
}

// Adds one more bone to a matrix that SkinKernelWeighted started. Weights are used as stored,
// without normalising: translations of 10 and 20 with weights 0.25 and 0.75 give 2.5 + 15 = 17.5.
QUELT_SKIN_KERNEL_INLINE void SkinKernelAccumulate(SkinKernelMatrix& m, const Matrix4x4f& bone, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    const float* b = bone.m_Data;
    m.c0 = _mm_add_ps(m.c0, _mm_mul_ps(_mm_loadu_ps(b + 0), w));
    m.c1 = _mm_add_ps(m.c1, _mm_mul_ps(_mm_loadu_ps(b + 4), w));
    m.c2 = _mm_add_ps(m.c2, _mm_mul_ps(_mm_loadu_ps(b + 8), w));
    m.c3 = _mm_add_ps(m.c3, _mm_mul_ps(_mm_loadu_ps(b + 12), w));
}

QUELT_SKIN_KERNEL_INLINE SkinKernelMatrix SkinKernelWeighted(const Matrix4x4f& bone, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    const float* b = bone.m_Data;
    return {_mm_mul_ps(_mm_loadu_ps(b + 0), w), _mm_mul_ps(_mm_loadu_ps(b + 4), w), _mm_mul_ps(_mm_loadu_ps(b + 8), w),
        _mm_mul_ps(_mm_loadu_ps(b + 12), w)};
}

template<int Bones>
QUELT_SKIN_KERNEL_INLINE SkinKernelMatrix SkinKernelBlend(const SkinKernelArgs& args, int32_t vertex)
{
    SkinKernelMatrix m;
    if constexpr (Bones == 1)
    {
        // A single bone counts in full: the record is a bare index with no weight, so the columns
        // are copied unscaled.
        const int32_t index = static_cast<const int32_t*>(args.boneWeights)[vertex];
        const float* b = args.matrices[SkinKernelBone(index, args.boneCount)].m_Data;
        m.c0 = _mm_loadu_ps(b + 0);
        m.c1 = _mm_loadu_ps(b + 4);
        m.c2 = _mm_loadu_ps(b + 8);
        m.c3 = _mm_loadu_ps(b + 12);
    }
    else
    {
        using Record = std::conditional_t<Bones == 2, BoneWeights2, BoneWeights4>;
        const Record& record = static_cast<const Record*>(args.boneWeights)[vertex];
        m = SkinKernelWeighted(args.matrices[SkinKernelBone(record.boneIndex[0], args.boneCount)], record.weight[0]);
        SkinKernelAccumulate(m, args.matrices[SkinKernelBone(record.boneIndex[1], args.boneCount)], record.weight[1]);
        if constexpr (Bones == 4)
        {
            // (w0 B0 + w1 B1) + (w2 B2 + w3 B3), as the wide path sums.
            SkinKernelMatrix second =
                SkinKernelWeighted(args.matrices[SkinKernelBone(record.boneIndex[2], args.boneCount)], record.weight[2]);
            SkinKernelAccumulate(second, args.matrices[SkinKernelBone(record.boneIndex[3], args.boneCount)],
                record.weight[3]);
            // Float addition is not associative, so adding the four bones one after another here
            // could change the low bits and break the match with SkinKernelBlendAvx.
            m.c0 = _mm_add_ps(m.c0, second.c0);
            m.c1 = _mm_add_ps(m.c1, second.c1);
            m.c2 = _mm_add_ps(m.c2, second.c2);
            m.c3 = _mm_add_ps(m.c3, second.c3);
        }
    }
    return m;
}

// The three computed floats with the source's fourth float after them.
QUELT_SKIN_KERNEL_INLINE __m128 SkinKernelKeepW(__m128 computed, __m128 source)
{
    // zzww becomes (computed z, computed z, source w, source w); the next shuffle takes x and y
    // from computed, then lanes 0 and 2 of this. With computed (1, 2, 3, 9) and source (5, 6, 7,
    // 8) the result is (1, 2, 3, 8).
    const __m128 zzww = _mm_shuffle_ps(computed, source, _MM_SHUFFLE(3, 3, 2, 2));
    return _mm_shuffle_ps(computed, zzww, _MM_SHUFFLE(2, 0, 1, 0));
}

// Applies the upper 3x3 part as c0*x + c1*y + c2*z. The fourth lane of the result is of no use
// until SkinKernelKeepW replaces it.
QUELT_SKIN_KERNEL_INLINE __m128 SkinKernelDirection(const SkinKernelMatrix& m, __m128 v)
{
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y)), _mm_mul_ps(m.c2, z));
}

// Windows are written in the order position, normal, tangent because each spills four bytes past
// its three floats. With a normal at offset 12, the position window puts the source's normal x
// into bytes 12 to 15, and the normal window then overwrites it with the skinned value; the
// opposite order would leave the unskinned x there.
template<int Channels>
QUELT_SKIN_KERNEL_INLINE void SkinKernelVertex(const SkinKernelMatrix& m, const uint8_t* src, uint8_t* dst, int32_t normalOffset,
    int32_t tangentOffset)
{
    const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(src));
    _mm_storeu_ps(reinterpret_cast<float*>(dst), SkinKernelKeepW(_mm_add_ps(SkinKernelDirection(m, p), m.c3), p));
    // Normals and tangents use the same blended matrix without c3 and are stored without
    // normalising, so scale in a bone reaches their length.
    if constexpr (Channels >= kSkinKernelNormals)
    {
        const __m128 n = _mm_loadu_ps(reinterpret_cast<const float*>(src + normalOffset));
        _mm_storeu_ps(reinterpret_cast<float*>(dst + normalOffset), SkinKernelKeepW(SkinKernelDirection(m, n), n));
    }
    if constexpr (Channels >= kSkinKernelTangents)
    {
        const __m128 t = _mm_loadu_ps(reinterpret_cast<const float*>(src + tangentOffset));
        _mm_storeu_ps(reinterpret_cast<float*>(dst + tangentOffset), SkinKernelKeepW(SkinKernelDirection(m, t), t));
    }
}

// The same arithmetic in the same order with 256-bit registers where the processor has them: two
// matrix columns per register for the blend, broadcasts straight from memory, a one-instruction
// merge of the fourth float. Both paths give identical floats.
#define QUELT_SKIN_KERNEL_AVX __attribute__((target("avx")))
// This target adds AVX but not FMA, so it gives the compiler no fused multiply-add, whose single
// rounding could differ from the SSE path.
#define QUELT_SKIN_KERNEL_AVX_INLINE __attribute__((target("avx"), always_inline)) inline

template<int Bones>
QUELT_SKIN_KERNEL_AVX_INLINE SkinKernelMatrix SkinKernelBlendAvx(const SkinKernelArgs& args, int32_t vertex)
{
    SkinKernelMatrix m;
    if constexpr (Bones == 1)
    {
        const int32_t index = static_cast<const int32_t*>(args.boneWeights)[vertex];
        const float* b = args.matrices[SkinKernelBone(index, args.boneCount)].m_Data;
        m.c0 = _mm_loadu_ps(b + 0);
        m.c1 = _mm_loadu_ps(b + 4);
        m.c2 = _mm_loadu_ps(b + 8);
        m.c3 = _mm_loadu_ps(b + 12);
    }
    else
    {
        using Record = std::conditional_t<Bones == 2, BoneWeights2, BoneWeights4>;
        const Record& record = static_cast<const Record*>(args.boneWeights)[vertex];
        const float* b = args.matrices[SkinKernelBone(record.boneIndex[0], args.boneCount)].m_Data;
        __m256 w = _mm256_broadcast_ss(&record.weight[0]);
        // low holds columns 0 and 1 (floats 0 to 7), high holds columns 2 and 3 (floats 8 to 15).
        __m256 low = _mm256_mul_ps(_mm256_loadu_ps(b), w);
        __m256 high = _mm256_mul_ps(_mm256_loadu_ps(b + 8), w);
        b = args.matrices[SkinKernelBone(record.boneIndex[1], args.boneCount)].m_Data;
        w = _mm256_broadcast_ss(&record.weight[1]);
        low = _mm256_add_ps(low, _mm256_mul_ps(_mm256_loadu_ps(b), w));
        high = _mm256_add_ps(high, _mm256_mul_ps(_mm256_loadu_ps(b + 8), w));
        if constexpr (Bones == 4)
        {
            // (w0 B0 + w1 B1) + (w2 B2 + w3 B3): two independent chains.
            b = args.matrices[SkinKernelBone(record.boneIndex[2], args.boneCount)].m_Data;
            w = _mm256_broadcast_ss(&record.weight[2]);
            __m256 low2 = _mm256_mul_ps(_mm256_loadu_ps(b), w);
            __m256 high2 = _mm256_mul_ps(_mm256_loadu_ps(b + 8), w);
            b = args.matrices[SkinKernelBone(record.boneIndex[3], args.boneCount)].m_Data;
            w = _mm256_broadcast_ss(&record.weight[3]);
            low2 = _mm256_add_ps(low2, _mm256_mul_ps(_mm256_loadu_ps(b), w));
            high2 = _mm256_add_ps(high2, _mm256_mul_ps(_mm256_loadu_ps(b + 8), w));
            low = _mm256_add_ps(low, low2);
            high = _mm256_add_ps(high, high2);
        }
        // The cast takes the lower half and the extract the upper: low splits into c0 and c1, high
        // into c2 and c3.
        m.c0 = _mm256_castps256_ps128(low);
        m.c1 = _mm256_extractf128_ps(low, 1);
        m.c2 = _mm256_castps256_ps128(high);
        m.c3 = _mm256_extractf128_ps(high, 1);
    }
    return m;
}

QUELT_SKIN_KERNEL_AVX_INLINE __m128 SkinKernelDirectionAvx(const SkinKernelMatrix& m, const float* v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, _mm_broadcast_ss(v + 0)), _mm_mul_ps(m.c1, _mm_broadcast_ss(v + 1))),
        _mm_mul_ps(m.c2, _mm_broadcast_ss(v + 2)));
}

QUELT_SKIN_KERNEL_AVX_INLINE void SkinKernelWindowAvx(__m128 computed, const uint8_t* src, uint8_t* dst)
{
    const __m128 source = _mm_loadu_ps(reinterpret_cast<const float*>(src));
    // Mask 0x8 sets only bit 3, so lane 3 comes from the source and lanes 0 to 2 from the result,
    // as SkinKernelKeepW does with two shuffles.
    _mm_storeu_ps(reinterpret_cast<float*>(dst), _mm_blend_ps(computed, source, 0x8));
}

template<int Channels>
QUELT_SKIN_KERNEL_AVX_INLINE void SkinKernelVertexAvx(const SkinKernelMatrix& m, const uint8_t* src, uint8_t* dst,
    int32_t normalOffset, int32_t tangentOffset)
{
    const float* p = reinterpret_cast<const float*>(src);
    // Keeps SkinKernelVertex's order of windows, for the same four-byte overlap.
    SkinKernelWindowAvx(_mm_add_ps(SkinKernelDirectionAvx(m, p), m.c3), src, dst);
    if constexpr (Channels >= kSkinKernelNormals)
        SkinKernelWindowAvx(SkinKernelDirectionAvx(m, reinterpret_cast<const float*>(src + normalOffset)),
            src + normalOffset, dst + normalOffset);
    if constexpr (Channels >= kSkinKernelTangents)
        SkinKernelWindowAvx(SkinKernelDirectionAvx(m, reinterpret_cast<const float*>(src + tangentOffset)),
            src + tangentOffset, dst + tangentOffset);
}

// Needs at least one vertex and a processor with AVX; SkinKernelRun sees to both. With a count of
// 0 the code after the loop would address vertex -1.
template<int Bones, int Channels>
QUELT_SKIN_KERNEL_AVX void SkinKernelRunAvx(const SkinKernelArgs& argsIn)
{
    // A local copy: the stores through the destination could alias the caller's record, and would
    // make every field reload per vertex.
    const SkinKernelArgs args = argsIn;
    const int32_t count = args.vertexCount;
    const uint8_t* src = args.source;
    uint8_t* dst = args.destination;
    // Has to go upwards: a window whose data ends at the stride spills into the next vertex. At a
    // stride of 24 with the normal at 12, bytes 24 to 27 land on the next position's x, which the
    // next pass then overwrites with its own result.
    for (int32_t i = 0; i < count - 1; ++i)
    {
        // A prefetch is a hint and does not fault, so addresses beyond the source near the end of
        // the loop raise no error. At a stride of 40, 256 bytes is a little over six vertices
        // ahead.
        _mm_prefetch(reinterpret_cast<const char*>(src + kSkinKernelPrefetchBytes), _MM_HINT_T0);
        SkinKernelVertexAvx<Channels>(SkinKernelBlendAvx<Bones>(args, i), src, dst, args.normalOffset,
            args.tangentOffset);
        src += args.inputStride;
        dst += args.outputStride;
    }
    alignas(16) uint8_t sourceScratch[kSkinKernelScratchBytes] = {};
    alignas(16) uint8_t outputScratch[kSkinKernelScratchBytes] = {};
    // Both strides must fit the 64-byte scratch, and so must the last window: at a stride of 48, a
    // window starting at 36 ends at 52.
    std::memcpy(sourceScratch, src, size_t(args.inputStride));
    std::memcpy(outputScratch, dst, size_t(args.outputStride));
    SkinKernelVertexAvx<Channels>(SkinKernelBlendAvx<Bones>(args, count - 1), sourceScratch, outputScratch,
        args.normalOffset, args.tangentOffset);
    // Copies back one stride only, dropping the overhang that would otherwise land beyond the
    // destination.
    std::memcpy(dst, outputScratch, size_t(args.outputStride));
}

// Set at start-up from the processor and changed by SetSkinKernelsWideRegisters. SkinKernelRun
// reads it once per call, so one call never mixes the paths.
bool g_SkinKernelsWideRegisters = __builtin_cpu_supports("avx");

template<int Bones, int Channels>
void SkinKernelRun(const SkinKernelArgs& argsIn)
{
    // Zero or negative counts end here, before either path uses count - 1 as the index of the last
    // vertex.
    const int32_t count = argsIn.vertexCount;
    if (count <= 0)
        return;
    if (g_SkinKernelsWideRegisters)
    {
        SkinKernelRunAvx<Bones, Channels>(argsIn);
        return;
    }
    const SkinKernelArgs args = argsIn;
    const uint8_t* src = args.source;
    uint8_t* dst = args.destination;
    // Covers all but the last vertex: a count of 3 runs vertices 0 and 1 here and 2 below, and a
    // count of 1 skips the loop.
    for (int32_t i = 0; i < count - 1; ++i)
    {
        _mm_prefetch(reinterpret_cast<const char*>(src + kSkinKernelPrefetchBytes), _MM_HINT_T0);
        SkinKernelVertex<Channels>(SkinKernelBlend<Bones>(args, i), src, dst, args.normalOffset, args.tangentOffset);
        src += args.inputStride;
        dst += args.outputStride;
    }
    // The last vertex's windows may reach up to 4 bytes past its stride: process it between two
    // scratches. The output scratch starts from the destination's bytes, so bytes outside the windows
    // keep what the destination held.
    alignas(16) uint8_t sourceScratch[kSkinKernelScratchBytes] = {};
    alignas(16) uint8_t outputScratch[kSkinKernelScratchBytes] = {};
    std::memcpy(sourceScratch, src, size_t(args.inputStride));
    std::memcpy(outputScratch, dst, size_t(args.outputStride));
    SkinKernelVertex<Channels>(SkinKernelBlend<Bones>(args, count - 1), sourceScratch, outputScratch,
        args.normalOffset, args.tangentOffset);
    std::memcpy(dst, outputScratch, size_t(args.outputStride));
}
} // namespace

// Each wrapper fixes one bone count and channel set, giving the file-local template an ordinary
// function whose address fits SkinKernelFunction.
void SkinPositions1(const SkinKernelArgs& args) { SkinKernelRun<1, kSkinKernelPositions>(args); }
void SkinPositionsNormals1(const SkinKernelArgs& args) { SkinKernelRun<1, kSkinKernelNormals>(args); }
void SkinPositionsNormalsTangents1(const SkinKernelArgs& args) { SkinKernelRun<1, kSkinKernelTangents>(args); }
void SkinPositions2(const SkinKernelArgs& args) { SkinKernelRun<2, kSkinKernelPositions>(args); }
void SkinPositionsNormals2(const SkinKernelArgs& args) { SkinKernelRun<2, kSkinKernelNormals>(args); }
void SkinPositionsNormalsTangents2(const SkinKernelArgs& args) { SkinKernelRun<2, kSkinKernelTangents>(args); }
void SkinPositions4(const SkinKernelArgs& args) { SkinKernelRun<4, kSkinKernelPositions>(args); }
void SkinPositionsNormals4(const SkinKernelArgs& args) { SkinKernelRun<4, kSkinKernelNormals>(args); }
void SkinPositionsNormalsTangents4(const SkinKernelArgs& args) { SkinKernelRun<4, kSkinKernelTangents>(args); }

bool SetSkinKernelsWideRegisters(bool allowed)
{
    const bool previous = g_SkinKernelsWideRegisters;
    // Asking for wide registers on a processor without AVX leaves the SSE path on, so
    // SkinKernelRunAvx is not reached there.
    g_SkinKernelsWideRegisters = allowed && __builtin_cpu_supports("avx");
    return previous;
}

SkinKernelFunction SelectSkinKernel(int32_t bonesPerVertex, bool normals, bool tangents)
{
    // Rows follow bone counts 1, 2 and 4, columns the SkinKernelChannels values: (4, true, false)
    // gives row 2, column 1, SkinPositionsNormals4.
    static constexpr SkinKernelFunction kSkinKernelTable[3][3] = {
        {SkinPositions1, SkinPositionsNormals1, SkinPositionsNormalsTangents1},
        {SkinPositions2, SkinPositionsNormals2, SkinPositionsNormalsTangents2},
        {SkinPositions4, SkinPositionsNormals4, SkinPositionsNormalsTangents4},
    };
    int row;
    switch (bonesPerVertex)
    {
    case 1: row = 0; break;
    case 2: row = 1; break;
    case 4: row = 2; break;
    default: return nullptr;
    }
    // Normals are tested first, so a request for tangents without normals gets the position-only
    // column.
    const int column = !normals ? kSkinKernelPositions : (tangents ? kSkinKernelTangents : kSkinKernelNormals);
    return kSkinKernelTable[row][column];
}

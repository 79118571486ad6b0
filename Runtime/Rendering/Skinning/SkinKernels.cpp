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
constexpr int32_t kSkinKernelPrefetchBytes = 256;
// Room for the widest vertex plus the 4-byte overhang of a window whose data ends at the stride.
constexpr int32_t kSkinKernelScratchBytes = 64;

enum SkinKernelChannels
{
    kSkinKernelPositions = 0,
    kSkinKernelNormals = 1,
    kSkinKernelTangents = 2,
};

struct SkinKernelMatrix
{
    __m128 c0, c1, c2, c3;
};

inline uint32_t SkinKernelBone(int32_t index, int32_t boneCount)
{
    const uint32_t bone = uint32_t(index);
    return bone < uint32_t(boneCount) ? bone : 0u;
}

inline void SkinKernelAccumulate(SkinKernelMatrix& m, const Matrix4x4f& bone, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    const float* b = bone.m_Data;
    m.c0 = _mm_add_ps(m.c0, _mm_mul_ps(_mm_loadu_ps(b + 0), w));
    m.c1 = _mm_add_ps(m.c1, _mm_mul_ps(_mm_loadu_ps(b + 4), w));
    m.c2 = _mm_add_ps(m.c2, _mm_mul_ps(_mm_loadu_ps(b + 8), w));
    m.c3 = _mm_add_ps(m.c3, _mm_mul_ps(_mm_loadu_ps(b + 12), w));
}

template<int Bones>
inline SkinKernelMatrix SkinKernelBlend(const SkinKernelArgs& args, int32_t vertex)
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
        m.c0 = m.c1 = m.c2 = m.c3 = _mm_setzero_ps();
        for (int k = 0; k < Bones; ++k)
            SkinKernelAccumulate(m, args.matrices[SkinKernelBone(record.boneIndex[k], args.boneCount)],
                record.weight[k]);
    }
    return m;
}

// The three computed floats with the source's fourth float after them.
inline __m128 SkinKernelKeepW(__m128 computed, __m128 source)
{
    const __m128 xyzMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_or_ps(_mm_and_ps(xyzMask, computed), _mm_andnot_ps(xyzMask, source));
}

inline __m128 SkinKernelDirection(const SkinKernelMatrix& m, __m128 v)
{
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y)), _mm_mul_ps(m.c2, z));
}

template<int Channels>
inline void SkinKernelVertex(const SkinKernelMatrix& m, const uint8_t* src, uint8_t* dst, int32_t normalOffset,
    int32_t tangentOffset)
{
    const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(src));
    _mm_storeu_ps(reinterpret_cast<float*>(dst), SkinKernelKeepW(_mm_add_ps(SkinKernelDirection(m, p), m.c3), p));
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

template<int Bones, int Channels>
void SkinKernelRun(const SkinKernelArgs& args)
{
    const int32_t count = args.vertexCount;
    if (count <= 0)
        return;
    const uint8_t* src = args.source;
    uint8_t* dst = args.destination;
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

void SkinPositions1(const SkinKernelArgs& args) { SkinKernelRun<1, kSkinKernelPositions>(args); }
void SkinPositionsNormals1(const SkinKernelArgs& args) { SkinKernelRun<1, kSkinKernelNormals>(args); }
void SkinPositionsNormalsTangents1(const SkinKernelArgs& args) { SkinKernelRun<1, kSkinKernelTangents>(args); }
void SkinPositions2(const SkinKernelArgs& args) { SkinKernelRun<2, kSkinKernelPositions>(args); }
void SkinPositionsNormals2(const SkinKernelArgs& args) { SkinKernelRun<2, kSkinKernelNormals>(args); }
void SkinPositionsNormalsTangents2(const SkinKernelArgs& args) { SkinKernelRun<2, kSkinKernelTangents>(args); }
void SkinPositions4(const SkinKernelArgs& args) { SkinKernelRun<4, kSkinKernelPositions>(args); }
void SkinPositionsNormals4(const SkinKernelArgs& args) { SkinKernelRun<4, kSkinKernelNormals>(args); }
void SkinPositionsNormalsTangents4(const SkinKernelArgs& args) { SkinKernelRun<4, kSkinKernelTangents>(args); }

SkinKernelFunction SelectSkinKernel(int32_t bonesPerVertex, bool normals, bool tangents)
{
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
    const int column = !normals ? kSkinKernelPositions : (tangents ? kSkinKernelTangents : kSkinKernelNormals);
    return kSkinKernelTable[row][column];
}

#pragma once
// The clip blob the evaluation core samples: its curves numbered across three parts, first the
// streamed curves (cubic keys in frames of rising time), then the dense curves (rows at a fixed
// rate), then the constant curves; and the layout of the values it produces.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"

/// One value the clip produces: its identifier, its kind and its slot among values of that kind.
struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;
};

struct ValueArrayConstant
{
    BlobArray<ValueConstant> m_ValueArray;
};

/// Frames of 32-bit words: time (float), key count k (int, at least 1), then k keys of curve index
/// (int) and the coefficients a, b, c, d (float). The run ends with a frame later than every time
/// the clip is sampled at.
struct StreamedClip
{
    BlobArray<uint32_t> data;
    uint32_t curveCount = 0;
};

/// m_FrameCount rows of m_CurveCount values; row f holds the values at m_BeginTime + f / m_SampleRate.
struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    BlobArray<float> m_SampleArray;
};

/// One value per constant curve.
struct ConstantClip
{
    BlobArray<float> data;
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    /// Streamed, dense and constant curves together, in 64 bits so that stored counts cannot wrap.
    uint64_t GetCurveCount() const
    {
        return uint64_t(m_StreamedClip.curveCount) + m_DenseClip.m_CurveCount + m_ConstantClip.data.size();
    }
};

/// Null when the sampler can read `clip` as its curves say, else why not: every streamed frame
/// within the data, keys only on streamed curves, frames of at least one key closed by one frame at
/// +infinity, dense frames for dense curves with samples for every frame.
const char* FindClipCurveFault(const Clip& clip);
inline bool IsClipConsistent(const Clip& clip)
{
    return FindClipCurveFault(clip) == nullptr;
}
/// FindClipCurveFault, reported as "Animation clip 'NAME' has invalid curve data: REASON".
bool ValidateClipCurves(const Clip& clip, const char* name);

static_assert(sizeof(StreamedClip) == 24 && sizeof(DenseClip) == 32 && sizeof(ConstantClip) == 16, "clip parts");
static_assert(sizeof(Clip) == 80 && offsetof(Clip, m_DenseClip) == 24 && offsetof(Clip, m_ConstantClip) == 56 &&
                  offsetof(Clip, m_Binding) == 72,
    "the clip record's layout");

#pragma once
// Test support of the clip playable tests: a streamed clip of four Hermite curves built by the
// project's stream builder, its muscle constant (one second, not looping) and its bindings into
// the three-bone layout of AnimationPlayableFixture.h, with the test's own Hermite evaluation of
// the keys as reference.
#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Math/Curves/Tests/CurveTestHelpers.h"

inline float ClipTestHermite(const CurveTestKey& a, const CurveTestKey& b, float t)
{
    const float dt = b.time - a.time;
    const float u = (t - a.time) / dt;
    const float u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * a.outSlope * dt + (-2 * u3 + 3 * u2) * b.value +
        (u3 - u2) * b.inSlope * dt;
}

// Curve 0 bone 1's x, curve 1 bone 1's y (constant 7), curve 2 bone 1's z, curve 3 float 0.
inline constexpr CurveTestKey kClipX[] = {{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 2.0f, 0.0f, 0.0f}};
inline constexpr CurveTestKey kClipZ[] = {{0.0f, 4.0f, 0.0f, -2.0f}, {1.0f, 1.0f, 3.0f, 3.0f}};
inline constexpr CurveTestKey kClipF[] = {{0.0f, 10.0f, 0.0f, 0.0f}, {1.0f, 20.0f, 0.0f, 0.0f}};

struct StreamedTestClip
{
    StreamedTestClip()
    {
        clip = CreateClip(blobs);
        StreamedClipBuilder* builder = CreateStreamedClipBuilder(4, 0);
        AddStreamedFloatCurve(*builder, 0, MakeCurveTestFloatCurve({kClipX[0], kClipX[1]}));
        AddStreamedFloatCurve(*builder, 1, MakeCurveTestFloatCurve({{0.0f, 7.0f, 0.0f, 0.0f}, {1.0f, 7.0f, 0.0f, 0.0f}}));
        AddStreamedFloatCurve(*builder, 2, MakeCurveTestFloatCurve({kClipZ[0], kClipZ[1]}));
        AddStreamedFloatCurve(*builder, 3, MakeCurveTestFloatCurve({kClipF[0], kClipF[1]}));
        const bool written = WriteStreamedClip(*builder, clip->m_StreamedClip, blobs);
        DestroyStreamedClipBuilder(builder);
        if (!written)
        {
            ADD_FAILURE() << "the test clip's stream was not written";
            clip = nullptr;
            return;
        }
        muscle = CreateClipMuscleConstant(blobs);
        muscle->m_Clip.Set(clip);
        muscle->m_StartTime = 0.0f;
        muscle->m_StopTime = 1.0f;
        ClipValueBindings& b = setClip.m_Bindings;
        b.m_QuaternionBindings = unbound;
        b.m_EulerBindings = unbound;
        b.m_RotationOrders = unbound;
        b.m_ScaleBindings = unbound;
        b.m_PositionBindings = positions;
        b.m_FloatBindings = floats;
        b.m_IntBindings = ints;
        setClip.m_Clip = muscle;
        setClip.m_CurveCount = 4;
    }
    StreamedTestClip(const StreamedTestClip&) = delete;
    StreamedTestClip& operator=(const StreamedTestClip&) = delete;

    ChainedBlobAllocator blobs{kMemAnimation};
    Clip* clip = nullptr;
    ClipMuscleConstant* muscle = nullptr;
    AnimationSetClip setClip;
    int16_t unbound[3] = {-1, -1, -1};
    int16_t positions[3] = {-1, 0, -1};
    int16_t floats[2] = {3, -1};
    int16_t ints[1] = {-1};
};

#pragma once
// The general closed form of a particle curve: up to eight cubic segments over normalised age,
// with a constant segment before the first key and after the last, the last segment ending at
// 1.01. Built on demand (bounds, particle-count estimates) from curves that PolyCurve::CheckCurve
// accepts, then integrated or double-integrated in place. Plain value; any thread.
#include <cstdint>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Particles/Curves/ParticleCubic.h"

struct PolyCurve
{
    static constexpr uint32_t kMaxSegments = 8;

    /// CheckCurve's answers.
    enum Check : int32_t
    {
        kUsable = 0,
        kRefusedByPreWrap = 1,
        kRefusedByPostWrap = 2,
        kTooManySegments = 3,
    };

    ParticleCubic segments[kMaxSegments];
    float integrationOffsets[kMaxSegments] = {};
    float doubleIntegrationOffsets[kMaxSegments] = {};
    float segmentEnds[kMaxSegments] = {};
    uint32_t segmentCount = 1;

    /// Whether a curve has a general form. A key time or value that is not finite answers
    /// kTooManySegments: no form can hold it.
    static int32_t CheckCurve(const AnimationCurveFloat& curve);
    /// Fills the form times `scale`. A curve CheckCurve refuses for its segment count gets the
    /// constant form of its first value and false, so nothing is written past the eighth segment.
    bool BuildFromCurveScaled(const AnimationCurveFloat& curve, float scale);

    /// The first segment whose end is at or after t (the last one past every end).
    uint32_t FindSegment(float t) const;
    float GetSegmentStart(uint32_t segment) const { return segment == 0 ? 0.0f : segmentEnds[segment - 1]; }
    float Evaluate(float t) const;
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;

    void Integrate();
    void DoubleIntegrate();
    /// Exact range of an integrated form over its segments, from (0, 0).
    ParticleValueRange GetIntegratedRange() const;
    /// Range of a double-integrated form over 20 samples, from (0, 0).
    ParticleValueRange GetDoubleIntegratedRange() const;

private:
    void ComputeIntegrationOffsets();
};

#pragma once
// The closed form of a short particle curve: two cubic segments over normalised age 0..1, split at
// one time. Only curves of at most three keys from time 0 to time 1 qualify; the form is built
// once per curve change, kept beside the curve, copied into module jobs by value, and turned into
// its integral or double integral in place for velocities and forces over a particle's life.
// Plain value; any thread.
#include <xmmintrin.h>  // the four-lane evaluation

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Particles/Curves/ParticleCubic.h"

struct OptimizedPolyCurve
{
    /// The curve for t up to the split (local time t) and after it (local time t - split).
    ParticleCubic segments[2];
    float split = 1.0f;
    /// The once-integrated first segment at the split; set by DoubleIntegrate.
    float splitVelocity = 0.0f;

    /// At most one key, or two or three from time 0 to time 1 (±0.0001) with finite times and values.
    static bool IsCompatible(const AnimationCurveFloat& curve);
    /// Fills the form from a qualifying curve.
    bool BuildFromCurve(const AnimationCurveFloat& curve) { return BuildFromCurveScaled(curve, 1.0f); }
    /// False, form untouched, for a curve that does not qualify; else the form times `scale`.
    bool BuildFromCurveScaled(const AnimationCurveFloat& curve, float scale);

    float Evaluate(float t) const;
    /// Four times at once (normalised ages), as the module passes run; in line, since the passes
    /// call it once per block and curve.
    void Evaluate4(const float t[4], float out[4]) const;
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;

    void Integrate();
    /// From the plain form: the split velocity, then both segments' double-integral factors.
    void DoubleIntegrate();
    /// Exact range of an integrated form over [0, 1], from (0, 0).
    ParticleValueRange GetIntegratedRange() const;
    /// Range of a double-integrated form over 20 samples, from (0, 0).
    ParticleValueRange GetDoubleIntegratedRange() const;

    /// Cuts a curve to its first three keys and, with two or more, moves the first to time 0 and the last to 1.
    static void FitCurve(AnimationCurveFloat& curve);
    /// The curve becomes (0, value) to (1, value), flat, and the form its unscaled form.
    static void SetConstantCurve(AnimationCurveFloat& curve, OptimizedPolyCurve& form, float value);
    /// The curve becomes the 0-to-1 ramp, and the form its unscaled form.
    static void SetLinearCurve(AnimationCurveFloat& curve, OptimizedPolyCurve& form);
};

/// The cubic of keys i and i + 1 in the local time u = t - time of key i.
ParticleCubic GetKeySegmentCubic(const AnimationCurveFloat& curve, int left);
/// The range widened by four values.
void AccumulateMinMax(ParticleValueRange& range, const float values[4]);
/// The range widened by the curve's values between its first and last key (wrap modes ignored).
void GetCurveValueRange(ParticleValueRange& range, const AnimationCurveFloat& curve);

inline void OptimizedPolyCurve::Evaluate4(const float t[4], float out[4]) const
{
    // Both segments for all four lanes, each coefficient broadcast, then a per-lane select.
    const __m128 time = _mm_loadu_ps(t);
    const __m128 local = _mm_sub_ps(time, _mm_set1_ps(split));
    auto cubic = [](const ParticleCubic& c, __m128 u) {
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(c.a), u), _mm_set1_ps(c.b));
        v = _mm_add_ps(_mm_mul_ps(v, u), _mm_set1_ps(c.c));
        return _mm_add_ps(_mm_mul_ps(v, u), _mm_set1_ps(c.d));
    };
    const __m128 first = cubic(segments[0], time);
    const __m128 second = cubic(segments[1], local);
    const __m128 after = _mm_cmpgt_ps(time, _mm_set1_ps(split));
    _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(after, second), _mm_andnot_ps(after, first)));
}

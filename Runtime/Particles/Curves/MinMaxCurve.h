#pragma once
// An animatable particle property: a constant, a curve, a random value between two curves or
// between two constants. The curves are allocated on demand, each in one block under "Particles"
// with its closed form beside it; the optimized flag says both forms in use are trusted, and the
// owner stores UpdateOptimizedFlag's answer after every change of mode, scalar or curve.
//
// Main thread changes a MinMaxCurve (after waiting for its system's jobs); jobs read the stored
// forms and the flag.
#include <cstdint>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Particles/Curves/OptimizedPolyCurve.h"

/// The minMaxState values.
enum MinMaxCurveMode : int16_t
{
    kMinMaxCurveScalar = 0,
    kMinMaxCurveCurve = 1,
    kMinMaxCurveTwoCurves = 2,
    kMinMaxCurveTwoScalars = 3,
};

/// A keyed curve and its closed form, allocated together.
struct alignas(16) MinMaxCurveObject
{
    AnimationCurveFloat curve;
    OptimizedPolyCurve optimized;
};

class MinMaxCurve
{
public:
    static constexpr uint8_t kFlagOptimized = 1;

    /// Constant 1 without curves (the modules reset each property to its own default).
    MinMaxCurve() = default;
    ~MinMaxCurve() { ReleaseCurves(); }
    MinMaxCurve(const MinMaxCurve& other);
    MinMaxCurve& operator=(const MinMaxCurve& other);

    /// Mode and value with the default curves of the mode; answers the new optimized flag (also stored).
    bool Reset(int16_t mode, float value);
    /// Makes the existing min (max) curve flat at 1 when minScalar (scalar) is not about 0, else at 0.
    void SetMinCurveFlat();
    void SetMaxCurveFlat();
    /// Builds the forms of the curves in use (scaled by scalar), creating flat curves that are
    /// missing; true when every form in use was built.
    bool BuildOptimizedCurves();
    /// False in the constant modes, else BuildOptimizedCurves's answer. The caller stores it.
    bool UpdateOptimizedFlag();
    /// Stores UpdateOptimizedFlag's answer in the flags.
    void RefreshOptimizedFlag();
    /// True in the constant modes, else when every curve in use has a general form.
    bool SupportsPolyCurves() const;
    /// Frees the min curve, then the max curve.
    void ReleaseCurves();

    ParticleValueRange GetValueRange() const;
    ParticleValueRange GetIntegratedRange() const;
    ParticleValueRange GetDoubleIntegratedRange() const;

    /// The value at normalised age t; `random` picks between the two curves or constants.
    float Evaluate(float t, float random) const;
    /// Four particles at once; in line, since every module pass calls it once per block.
    void Evaluate4(const float t[4], const float random[4], float out[4]) const;

    bool IsOptimized() const { return (m_Flags & kFlagOptimized) != 0; }
    int16_t GetMode() const { return m_MinMaxState; }
    void SetMode(int16_t mode) { m_MinMaxState = mode; }
    float GetScalar() const { return m_Scalar; }
    void SetScalar(float value) { m_Scalar = value; }
    float GetMinScalar() const { return m_MinScalar; }
    void SetMinScalar(float value) { m_MinScalar = value; }
    /// The curve objects, null while absent.
    MinMaxCurveObject* GetMinCurve() const { return m_MinCurve; }
    MinMaxCurveObject* GetMaxCurve() const { return m_MaxCurve; }
    /// The curve, created (empty) when absent.
    AnimationCurveFloat& EditMinCurve();
    AnimationCurveFloat& EditMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    /// "minMaxState" (UInt16, aligned), "scalar", "minScalar", "maxCurve", "minCurve". Only the
    /// curves the mode uses are stored and read (records made first, flat); the others are written
    /// empty and read into scratch. A stored mode outside 0..3 reads as the constant; the first
    /// form's two constants are read from the curves' first keys. Reading refreshes the optimized flag.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    /// The record, created flat when absent.
    MinMaxCurveObject& EnsureMaxCurve();
    MinMaxCurveObject& EnsureMinCurve();
    /// The records the mode evaluates.
    void EnsureCurvesOfMode();

    int16_t m_MinMaxState = kMinMaxCurveScalar;
    uint8_t m_Flags = 0;
    float m_MinScalar = 1.0f;
    float m_Scalar = 1.0f;
    MinMaxCurveObject* m_MinCurve = nullptr;
    MinMaxCurveObject* m_MaxCurve = nullptr;
};

inline void MinMaxCurve::Evaluate4(const float t[4], const float random[4], float out[4]) const
{
    // The constant modes in the same form as Evaluate, without its switch per lane.
    // One 16-byte store: callers read the four lanes back as one vector, which four separate
    // stores would stall. Without contraction the lanes round as Evaluate's scalar steps do.
    if (m_MinMaxState == kMinMaxCurveScalar)
    {
        _mm_storeu_ps(out, _mm_set1_ps(m_Scalar));
        return;
    }
    if (m_MinMaxState == kMinMaxCurveTwoScalars)
    {
        const __m128 low = _mm_set1_ps(m_MinScalar);
        _mm_storeu_ps(out, _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(m_Scalar), low), _mm_loadu_ps(random))));
        return;
    }
    if (IsOptimized() && m_MinMaxState == kMinMaxCurveCurve)
    {
        m_MaxCurve->optimized.Evaluate4(t, out);
        return;
    }
    if (IsOptimized() && m_MinMaxState == kMinMaxCurveTwoCurves)
    {
        float low[4];
        m_MaxCurve->optimized.Evaluate4(t, out);
        m_MinCurve->optimized.Evaluate4(t, low);
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = low[lane] + (out[lane] - low[lane]) * random[lane];
        return;
    }
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = Evaluate(t[lane], random[lane]);
}

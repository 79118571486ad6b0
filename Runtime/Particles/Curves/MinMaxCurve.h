#pragma once
// An animatable particle property: a constant, a curve, a random value between two curves or
// between two constants. The curves are allocated on demand, each in one block under "Particles"
// with its closed form beside it; the optimized flag says both forms in use are trusted, and the
// owner stores UpdateOptimizedFlag's answer after every change of mode, scalar or curve.
//
// Main thread changes a MinMaxCurve (after waiting for its system's jobs); jobs read the stored
// forms and the flag.
#include <cstddef>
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
    /// Evaluate4 over `blocks` consecutive blocks of four lanes that share the times t (a batch of
    /// births): the same bits, the constant modes chosen once for the whole run.
    void EvaluateBlocks(const float t[4], const float* random, float* out, size_t blocks) const;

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

/// A curve's Evaluate4 for a pass over many blocks, with the mode and the closed forms'
/// coefficients taken into registers once (the tree builds without strict aliasing, so a pass's
/// stores would otherwise reload them every block): the same bits as Evaluate4. The curve must
/// outlive it and stay unchanged while it is used.
class MinMaxCurveLanes
{
public:
    explicit MinMaxCurveLanes(const MinMaxCurve& curve) : m_Curve(curve)
    {
        const int16_t mode = curve.GetMode();
        if (mode == kMinMaxCurveScalar)
        {
            m_Kind = kConstant;
            m_Low = _mm_set1_ps(curve.GetScalar());
        }
        else if (mode == kMinMaxCurveTwoScalars)
        {
            m_Kind = kTwoConstants;
            m_Low = _mm_set1_ps(curve.GetMinScalar());
            m_Span = _mm_sub_ps(_mm_set1_ps(curve.GetScalar()), m_Low);
        }
        else if (curve.IsOptimized() && mode == kMinMaxCurveCurve)
        {
            m_Kind = kForm;
            m_High = Form(curve.GetMaxCurve()->optimized);
        }
        else if (curve.IsOptimized() && mode == kMinMaxCurveTwoCurves)
        {
            m_Kind = kTwoForms;
            m_High = Form(curve.GetMaxCurve()->optimized);
            m_LowForm = Form(curve.GetMinCurve()->optimized);
        }
    }

    __m128 Evaluate(__m128 t, __m128 random) const
    {
        __m128 out;
        Visit([&](const auto& evaluate) { out = evaluate(t, random); });
        return out;
    }

    /// Calls pass(evaluate) once with an evaluator of this curve's mode, `evaluate(t, random)`
    /// giving Evaluate's lanes: a pass written inside runs with the mode chosen outside its loop.
    template<class Pass>
    void Visit(Pass&& pass) const
    {
        switch (m_Kind)
        {
        case kConstant: pass(ConstantLanes{m_Low}); return;
        case kTwoConstants: pass(TwoConstantLanes{m_Low, m_Span}); return;
        case kForm: pass(m_High); return;
        case kTwoForms: pass(TwoFormLanes{m_High, m_LowForm}); return;
        default: pass(GeneralLanes{m_Curve}); return;
        }
    }

private:
    struct ConstantLanes
    {
        __m128 value;
        __m128 operator()(__m128, __m128) const { return value; }
    };
    struct TwoConstantLanes
    {
        __m128 low;
        __m128 span;
        __m128 operator()(__m128, __m128 random) const { return _mm_add_ps(low, _mm_mul_ps(span, random)); }
    };
    struct GeneralLanes
    {
        const MinMaxCurve& curve;
        __m128 operator()(__m128 t, __m128 random) const
        {
            alignas(16) float times[4];
            alignas(16) float randoms[4];
            alignas(16) float out[4];
            _mm_store_ps(times, t);
            _mm_store_ps(randoms, random);
            curve.Evaluate4(times, randoms, out);
            return _mm_load_ps(out);
        }
    };
    enum Kind
    {
        kGeneral,
        kConstant,
        kTwoConstants,
        kForm,
        kTwoForms,
    };
    // OptimizedPolyCurve::Evaluate4 with its coefficients broadcast once.
    struct Form
    {
        Form() = default;
        explicit Form(const OptimizedPolyCurve& form) : split(_mm_set1_ps(form.split))
        {
            for (int s = 0; s < 2; ++s)
            {
                a[s] = _mm_set1_ps(form.segments[s].a);
                b[s] = _mm_set1_ps(form.segments[s].b);
                c[s] = _mm_set1_ps(form.segments[s].c);
                d[s] = _mm_set1_ps(form.segments[s].d);
            }
        }
        __m128 Cubic(int s, __m128 u) const
        {
            __m128 v = _mm_add_ps(_mm_mul_ps(a[s], u), b[s]);
            v = _mm_add_ps(_mm_mul_ps(v, u), c[s]);
            return _mm_add_ps(_mm_mul_ps(v, u), d[s]);
        }
        __m128 operator()(__m128 time, __m128 = _mm_setzero_ps()) const
        {
            const __m128 first = Cubic(0, time);
            const __m128 second = Cubic(1, _mm_sub_ps(time, split));
            const __m128 after = _mm_cmpgt_ps(time, split);
            return _mm_or_ps(_mm_and_ps(after, second), _mm_andnot_ps(after, first));
        }
        __m128 a[2] = {}, b[2] = {}, c[2] = {}, d[2] = {};
        __m128 split = _mm_setzero_ps();
    };
    struct TwoFormLanes
    {
        Form high;
        Form low;
        __m128 operator()(__m128 t, __m128 random) const
        {
            const __m128 h = high(t);
            const __m128 l = low(t);
            return _mm_add_ps(l, _mm_mul_ps(_mm_sub_ps(h, l), random));
        }
    };

    const MinMaxCurve& m_Curve;
    Kind m_Kind = kGeneral;
    __m128 m_Low = _mm_setzero_ps();
    __m128 m_Span = _mm_setzero_ps();
    Form m_High;
    Form m_LowForm;
};

inline void MinMaxCurve::EvaluateBlocks(const float t[4], const float* random, float* out, size_t blocks) const
{
    if (m_MinMaxState == kMinMaxCurveScalar)
    {
        const __m128 value = _mm_set1_ps(m_Scalar);
        for (size_t block = 0; block < blocks; ++block)
            _mm_storeu_ps(out + 4 * block, value);
        return;
    }
    if (m_MinMaxState == kMinMaxCurveTwoScalars)
    {
        const __m128 low = _mm_set1_ps(m_MinScalar);
        const __m128 span = _mm_sub_ps(_mm_set1_ps(m_Scalar), low);
        for (size_t block = 0; block < blocks; ++block)
            _mm_storeu_ps(out + 4 * block, _mm_add_ps(low, _mm_mul_ps(span, _mm_loadu_ps(random + 4 * block))));
        return;
    }
    for (size_t block = 0; block < blocks; ++block)
        Evaluate4(t, random + 4 * block, out + 4 * block);
}

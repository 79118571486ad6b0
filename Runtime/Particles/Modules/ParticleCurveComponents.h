#pragma once
// What the per-axis modules (force, velocity over lifetime) share: the three picks of a particle,
// one axis evaluated for four particles in the mode of x, and one axis's integral over the life
// so far. Plain functions of the curves; any thread (the owner's writers wait for its jobs).
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxPolyCurves.h"

inline bool IsRandomCurveMode(int16_t mode)
{
    return mode == kMinMaxCurveTwoScalars || mode == kMinMaxCurveTwoCurves;
}

inline bool IsCurveMode(int16_t mode)
{
    return mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves;
}

/// The particles' own picks from their seeds plus `property`: x takes the stream's third value,
/// y its second, z its first.
void DrawParticleAxisRandoms4(const uint32_t seeds[4], uint32_t property, float r[3][4]);

/// What an axis reads in a curve mode of x when it has no curve record (it never was in a curve
/// mode): its own mode, or its constant `scalar`.
enum class MissingCurveAxis
{
    kOwnMode,
    kScalar,
};

/// One axis in a curve mode of x, four particles at normalised ages `t`: the closed forms when all
/// three axes carry them, else the keyed curves without a cache, times `scalar`; an axis whose own
/// mode picks between two curves blends them by `r`.
void EvaluateCurveAxis4(const MinMaxCurve& curve, bool optimized, MissingCurveAxis missing, const float t[4], const float r[4],
    float out[4]);

/// One axis's integral from normalised age 0 to t (and, when asked, its double integral), as chosen
/// by x's mode: its constants, the integrated closed forms or the integrated general forms. Built
/// once per pass; a few kilobytes, kept on the stack.
struct ParticleAxisIntegral
{
    enum Kind
    {
        kConstant,
        kOptimized,
        kGeneral,
    };
    Kind kind = kConstant;
    bool random = false;
    float high = 0.0f;
    float low = 0.0f;
    MinMaxOptimizedPolyCurves optimizedSingle;
    MinMaxOptimizedPolyCurves optimizedDouble;
    MinMaxPolyCurves generalSingle;
    MinMaxPolyCurves generalDouble;

    /// `governing` is x's mode; an axis without curve records in a curve mode is read as `missing` says.
    void Build(const MinMaxCurve& curve, int16_t governing, bool allOptimized, bool withDouble, MissingCurveAxis missing);
    /// The once-integrated value (without the lifetime) and, when built, the twice-integrated one.
    void Evaluate(float t, float r, float& single, float& twice) const;

private:
    void SetConstants(const MinMaxCurve& curve, int16_t mode);
    bool m_WithDouble = false;
};

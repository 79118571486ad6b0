/*
 * Turns a keyed curve into a chain of cubics, each in time measured from its own segment's start,
 * and evaluates that chain or its first or second integral. BuildFromCurveScaled comes first;
 * Integrate or DoubleIntegrate may then rewrite the coefficients in place, once, and only the
 * evaluation that matches the state they leave gives a meaningful value. The offset arrays carry
 * the integrals across segment borders, so a lookup evaluates just one segment.
 */
#include "Runtime/Particles/Curves/PolyCurve.h"

#include <cmath>

#include "Runtime/Particles/Curves/CubicRoots.h"
#include "Runtime/Particles/Curves/OptimizedPolyCurve.h"

namespace
{
constexpr float kPolyCurveLastEnd = 1.01f;
// Script wrap codes that repeat the curve: a constant segment cannot stand in for them.
constexpr int32_t kWrapCodeLoop = 2;
constexpr int32_t kWrapCodePingPong = 4;

bool IsRepeatingWrapCode(int32_t code)
{
    return code == kWrapCodeLoop || code == kWrapCodePingPong;
}
} // namespace

// Counts the segments the build would need and compares them with the eight there is room for.
// Eight keys from 0 to 1 need 7 segments and pass; with both ends off 0 and 1 the same eight keys
// need 9 and are refused.
int32_t PolyCurve::CheckCurve(const AnimationCurveFloat& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return kUsable;
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(curve.GetKey(i).time) || !std::isfinite(curve.GetKey(i).value))
            return kTooManySegments;
    }
    int segments = count - 1;
    if (curve.GetKey(0).time != 0.0f)
    {
        if (IsRepeatingWrapCode(curve.GetPreInfinity()))
            return kRefusedByPreWrap;
        ++segments;
    }
    if (curve.GetKey(count - 1).time != 1.0f)
    {
        if (IsRepeatingWrapCode(curve.GetPostInfinity()))
            return kRefusedByPostWrap;
        ++segments;
    }
    return segments > static_cast<int>(kMaxSegments) ? kTooManySegments : kUsable;
}

bool PolyCurve::BuildFromCurveScaled(const AnimationCurveFloat& curve, float scale)
{
    *this = PolyCurve{};
    segmentEnds[0] = kPolyCurveLastEnd;
    const int count = curve.GetKeyCount();
    if (count == 0)
    {
        segments[0].d = scale;
        return true;
    }
    const bool leading = curve.GetKey(0).time != 0.0f;
    const bool trailing = curve.GetKey(count - 1).time != 1.0f;
    const int needed = count - 1 + (leading ? 1 : 0) + (trailing ? 1 : 0);
    if (count == 1 || needed > static_cast<int>(kMaxSegments))
    {
        segments[0].d = curve.GetKey(0).value * scale;
        return count == 1;
    }
    uint32_t next = 0;
    if (leading)
    {
        segments[next].d = curve.GetKey(0).value;
        segmentEnds[next] = curve.GetKey(0).time;
        ++next;
    }
    for (int i = 0; i + 1 < count; ++i)
    {
        segments[next] = GetKeySegmentCubic(curve, i);
        segmentEnds[next] = curve.GetKey(i + 1).time;
        ++next;
    }
    if (trailing)
    {
        segments[next].d = curve.GetKey(count - 1).value;
        ++next;
    }
    segmentCount = next;
    // The last segment is stretched past 1, whether it is the last key pair or the constant tail,
    // whose end the code above leaves unset.
    segmentEnds[segmentCount - 1] = kPolyCurveLastEnd;
    for (uint32_t s = 0; s < segmentCount; ++s)
        segments[s] = segments[s].Scaled(scale);
    return true;
}

uint32_t PolyCurve::FindSegment(float t) const
{
    for (uint32_t s = 0; s + 1 < segmentCount; ++s)
    {
        if (t <= segmentEnds[s])
            return s;
    }
    return segmentCount - 1;
}

float PolyCurve::Evaluate(float t) const
{
    const uint32_t s = FindSegment(t);
    return segments[s].Evaluate(t - GetSegmentStart(s));
}

float PolyCurve::EvaluateIntegrated(float t) const
{
    const uint32_t s = FindSegment(t);
    const float u = t - GetSegmentStart(s);
    // Integrated coefficients give the segment's integral divided by u, hence the product with u.
    return integrationOffsets[s] + segments[s].Evaluate(u) * u;
}

float PolyCurve::EvaluateDoubleIntegrated(float t) const
{
    const uint32_t s = FindSegment(t);
    const float u = t - GetSegmentStart(s);
    // A constant 2 leaves d = 1 after DoubleIntegrate, so t = 0.5 in the first segment gives 1 ×
    // 0.5 × 0.5 = 0.25, the double integral of 2.
    return doubleIntegrationOffsets[s] + integrationOffsets[s] * u + segments[s].Evaluate(u) * u * u;
}

void PolyCurve::ComputeIntegrationOffsets()
{
    integrationOffsets[0] = 0.0f;
    for (uint32_t s = 0; s + 1 < segmentCount; ++s)
    {
        const float duration = segmentEnds[s] - GetSegmentStart(s);
        integrationOffsets[s + 1] = integrationOffsets[s] + segments[s].Integrated().Evaluate(duration) * duration;
    }
}

void PolyCurve::Integrate()
{
    // Must run before the loop below: it integrates the plain coefficients itself to find each
    // segment's area.
    ComputeIntegrationOffsets();
    for (uint32_t s = 0; s < segmentCount; ++s)
        segments[s] = segments[s].Integrated();
}

void PolyCurve::DoubleIntegrate()
{
    ComputeIntegrationOffsets();
    for (uint32_t s = 0; s < segmentCount; ++s)
        segments[s] = segments[s].DoubleIntegrated();
    float sum = 0.0f;
    for (uint32_t s = 0; s < segmentCount; ++s)
    {
        doubleIntegrationOffsets[s] = sum;
        const float span = segmentEnds[s] - GetSegmentStart(s);
        const float duration = span > 0.0f ? span : 0.0f;
        // A segment adds its own double integral plus the first integral reached at its start
        // times its duration.
        sum += segments[s].Evaluate(duration) * duration * duration + integrationOffsets[s] * duration;
    }
}

ParticleValueRange PolyCurve::GetIntegratedRange() const
{
    float starts[kMaxSegments];
    for (uint32_t s = 0; s < segmentCount; ++s)
        starts[s] = GetSegmentStart(s);
    return ExactIntegratedRange(*this, segments, starts, segmentEnds, segmentCount);
}

ParticleValueRange PolyCurve::GetDoubleIntegratedRange() const
{
    return SampleDoubleIntegratedRange(*this);
}

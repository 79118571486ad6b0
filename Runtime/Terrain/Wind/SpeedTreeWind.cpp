/*
 * Turns a wind direction and strength, together with stored curves, into a table of shader
 * vectors. SetDirectionAndStrength just notes a target and the time span of the change; Advance
 * then eases the current values towards it, moves the clocks on and writes the table, or writes
 * neutral values when wind is off. Changes start at the time of the last Advance, so the order of
 * these calls matters. AccumulateClocks carries the clock steps over to a tree's own state and
 * belongs after Advance, once per step.
 */
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

#include <algorithm>
#include <cmath>
#include <iterator>

void ClearTreeWindState(TreeWindState& state)
{
    state = TreeWindState();
}

namespace
{
/// The unit vector along `v`, or zero for a zero vector.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f::zero;
}

/// How far a change from `start` to `end` has come at `time`, 0 to 1.
float ChangeProgress(double time, double start, double end)
{
    // Both callers first check that start and end differ, which keeps the division valid. From 10
    // to 14, a time of 11 gives 0.25.
    return float(std::clamp((time - start) / (end - start), 0.0, 1.0));
}

/// Below this an oscillation speed gives no twitch instead of a division blowing up.
constexpr float kSmallestTwitchSpeed = 1.1920929e-07f;
} // namespace

// Copies the stored parameters alone. Clocks, directions, strengths and shader values stay as they
// are, so a running wind goes on from where it was.
void SpeedTreeWind::CopySerializedData(const SpeedTreeWind& other)
{
    m_sParams = other.m_sParams;
    std::copy(std::begin(other.m_afBranchWindAnchor), std::end(other.m_afBranchWindAnchor), m_afBranchWindAnchor);
    m_fMaxBranchLevel1Length = other.m_fMaxBranchLevel1Length;
    std::copy(std::begin(other.m_abOptions), std::end(other.m_abOptions), m_abOptions);
}

void SpeedTreeWind::SetDirectionAndStrength(float x, float y, float z, float strength)
{
    const Vector3f direction(x, y, z);
    // Written as a negated equality so that a NaN component counts as a change.
    if (!(direction.x == m_vTargetDirection.x && direction.y == m_vTargetDirection.y &&
            direction.z == m_vTargetDirection.z))
    {
        m_vTargetDirection = direction;
        // A change that comes in the middle of a turn starts from the direction reached so far, so
        // the wind does not jump back.
        m_vPreviousDirection = m_vCurrentDirection;
        // Exactly opposite directions cancel out, and the middle direction is then zero.
        m_vMiddleDirection = NormalizedOrZero((m_vCurrentDirection + direction) * 0.5f);
        // For unit vectors k is 0 for the same direction, 0.5 at a right angle and 1 for the
        // opposite one. The turn takes between half and the whole response time: at a right angle
        // with a response of 2, it takes 2 * (0.25 + 0.5) = 1.5.
        const float k = 1.0f - (Dot(direction, m_vCurrentDirection) + 1.0f) * 0.5f;
        m_dDirectionChangeStart = m_dLastTime;
        m_dDirectionChangeEnd = m_dLastTime + double(m_sParams.m_fDirectionResponse * (0.5f * (1.0f - k) + k));
    }
    if (strength != m_fTargetStrength)
    {
        m_dStrengthChangeStart = m_dLastTime;
        m_fPreviousStrength = m_fCurrentStrength;
        // Strength uses the same rule with the size of the change. Going from 0.2 to 0.8 gives a =
        // 0.6 and a factor of 0.2 + 0.6 = 0.8, so a response of 5 takes 4.
        const float a = std::fabs(strength - m_fCurrentStrength);
        m_dStrengthChangeEnd = m_dLastTime + double(m_sParams.m_fStrengthResponse * (0.5f * (1.0f - a) + a));
        m_fTargetStrength = strength;
    }
}

// Reads a curve at e, where 0 to 1 spans samples 0 to 9, blending linearly between neighbours. For
// e = 0.5, x is 4.5 and the result is the mean of samples 4 and 5.
float SpeedTreeWind::SampleCurve(const float (&curve)[kCurveSamples], float e)
{
    const float x = 9.0f * e;
    // Past the curve's ends (and NaN, from stored parameters) before the conversion, which has no
    // answer there.
    if (!(x > -1.0f && x < float(kCurveSamples)))
        return x >= float(kCurveSamples) ? curve[kCurveSamples - 1] : curve[0];
    int i = int(x);
    int j = i + 1;
    float f = 0.0f;
    // At the last sample there is no right-hand neighbour, so both indices are set to it and f
    // stays 0.
    if (j > kCurveSamples - 1)
        i = j = kCurveSamples - 1;
    else if (i < 0)
        i = j = 0;
    else
        f = x - float(i);
    return curve[i] * (1.0f - f) + curve[j] * f;
}

void SpeedTreeWind::Advance(bool enabled, double time)
{
    // A last time of -1 means no step has been made yet; the first step then has no length, and
    // the clocks do not leap by the whole start time.
    const double dt = m_dLastTime == -1.0 ? 0.0 : time - m_dLastTime;
    // Stored even while wind is off, so the time spent disabled is not added to the clocks later.
    // A change whose end passes meanwhile is complete at the next enabled step.
    m_dLastTime = time;
    if (!enabled)
    {
        WriteNoWindValues();
        return;
    }

    float m = 1.0f;
    if (m_dDirectionChangeStart != m_dDirectionChangeEnd)
    {
        const float u = ChangeProgress(time, m_dDirectionChangeStart, m_dDirectionChangeEnd);
        // Half smoothstep and half linear, so the turn never quite stands still at its ends. For u
        // = 0.25 this is 0.078 + 0.125 = 0.203, and u = 0.5 gives 0.5.
        m = 0.5f * u * u * (3.0f - 2.0f * u) + 0.5f * u;
    }
    // The turn passes through the middle direction half-way.
    Vector3f direction;
    if (m < 0.5f)
    {
        const float w = 2.0f * m;
        direction = m_vPreviousDirection * (1.0f - w) + m_vMiddleDirection * w;
    }
    else
    {
        const float w = (m - 0.5f) * 2.0f;
        direction = m_vMiddleDirection * (1.0f - w) + m_vTargetDirection * w;
    }
    // Blending two unit vectors shortens them, so the length is restored here.
    m_vCurrentDirection = NormalizedOrZero(direction);

    // Equal start and end (a zero strength response) keep the previous strength.
    if (m_dStrengthChangeStart != m_dStrengthChangeEnd)
    {
        const float u = ChangeProgress(time, m_dStrengthChangeStart, m_dStrengthChangeEnd);
        const float s = u * u * (3.0f - 2.0f * u);
        m_fCurrentStrength = m_fPreviousStrength * (1.0f - s) + m_fTargetStrength * s;
    }

    const float e = std::clamp(m_fCurrentStrength, 0.0f, 1.0f);
    for (int r = 0; r < kClocks; ++r)
    {
        // The clocks add up speed times step, so a change of strength alters their pace but not
        // their position. Speed 2 for 3 units and then 4 for 1 unit gives 6 + 4 = 10, where total
        // time times the current speed would leap to 16.
        m_afClockIncrements[r] = float(double(SampleCurve(m_sParams.m_afOscillation[r], e)) * dt);
        m_afClockTotals[r] += m_afClockIncrements[r];
    }
    WriteShaderValues(e);
}

void SpeedTreeWind::WriteNoWindValues()
{
    Vector4f* v = m_avShaderValues;
    v[kWindVector] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    v[kWindGlobal] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    v[kWindBranch] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    v[kWindBranchTwitch] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // From here on some vectors are written just in part, and their other components keep what
    // they held.
    v[kWindBranchWhip].x = v[kWindBranchWhip].y = 0.0f;
    v[kWindBranchAnchor].x = v[kWindBranchAnchor].y = v[kWindBranchAnchor].z = 0.0f;
    v[kWindBranchAdherences].x = v[kWindBranchAdherences].y = v[kWindBranchAdherences].z = 0.0f;
    v[kWindTurbulences].x = v[kWindTurbulences].y = 0.0f;
    for (ShaderValue ripple : {kWindLeaf1Ripple, kWindLeaf2Ripple})
    {
        v[ripple].x = 0.0f;
        v[ripple].y = 0.0f;
        v[ripple].z = 1.0f;
    }
    v[kWindLeaf1Tumble] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    v[kWindLeaf2Tumble] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    for (ShaderValue twitch : {kWindLeaf1Twitch, kWindLeaf2Twitch})
        v[twitch].x = v[twitch].y = v[twitch].z = 0.0f;
    v[kWindFrondRipple] = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
}

void SpeedTreeWind::WriteShaderValues(float e)
{
    const SParams& p = m_sParams;
    const SBranchWindLevel& b1 = p.m_sBranches[0];
    const SBranchWindLevel& b2 = p.m_sBranches[1];
    const float* clocks = m_afClockTotals;
    Vector4f* v = m_avShaderValues;
    const Vector3f& d = m_vCurrentDirection;

    v[kWindVector] = Vector4f(d.x, d.y, d.z, e);
    // The third component is the reciprocal of the height, 0.25 for a height of 4; a height of 0
    // gives 1 instead of a division by zero.
    v[kWindGlobal] = Vector4f(clocks[0], SampleCurve(p.m_afGlobalDistance, e),
        p.m_fGlobalHeight != 0.0f ? 1.0f / p.m_fGlobalHeight : 1.0f, p.m_fGlobalHeightExponent);
    v[kWindBranch] = Vector4f(clocks[1], SampleCurve(b1.m_afDistance, e), clocks[2], SampleCurve(b2.m_afDistance, e));
    v[kWindBranchTwitch] = Vector4f(b1.m_fTwitch, b1.m_fTwitchFreqScale, b2.m_fTwitch, b2.m_fTwitchFreqScale);
    v[kWindBranchWhip].x = SampleCurve(b1.m_afWhip, e);
    v[kWindBranchWhip].y = SampleCurve(b2.m_afWhip, e);

    const Vector3f anchorDirection = NormalizedOrZero(Vector3f(d.x, d.y + p.m_fAnchorOffset, d.z));
    const Vector3f anchor = anchorDirection * m_fMaxBranchLevel1Length * p.m_fAnchorDistanceScale +
        Vector3f(m_afBranchWindAnchor[0], m_afBranchWindAnchor[1], m_afBranchWindAnchor[2]);
    const float anchorLength = Magnitude(anchor);
    // The anchor is stored as a unit direction in xyz with its length in w; an anchor of length
    // zero is written as zeros to avoid dividing by it.
    v[kWindBranchAnchor] = anchorLength > 0.0f
        ? Vector4f(anchor.x / anchorLength, anchor.y / anchorLength, anchor.z / anchorLength, anchorLength)
        : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);

    float adherence1 = SampleCurve(b1.m_afDirectionAdherence, e);
    if (m_abOptions[BRANCH_DIRECTIONAL_1])
        adherence1 *= m_fMaxBranchLevel1Length;
    float adherence2 = SampleCurve(b2.m_afDirectionAdherence, e);
    if (m_abOptions[BRANCH_DIRECTIONAL_2])
        adherence2 *= m_fMaxBranchLevel1Length;
    v[kWindBranchAdherences].x = SampleCurve(p.m_afGlobalDirectionAdherence, e);
    v[kWindBranchAdherences].y = adherence1;
    v[kWindBranchAdherences].z = adherence2;
    v[kWindTurbulences].x = b1.m_fTurbulence;
    v[kWindTurbulences].y = b2.m_fTurbulence;

    // Leaf group g uses clocks 3 + 3g (ripple), 4 + 3g (tumble) and 5 + 3g (twitch).
    const ShaderValue rows[2][3] = {
        {kWindLeaf1Ripple, kWindLeaf1Tumble, kWindLeaf1Twitch}, {kWindLeaf2Ripple, kWindLeaf2Tumble, kWindLeaf2Twitch}};
    for (int g = 0; g < 2; ++g)
    {
        const SWindGroup& leaf = p.m_sLeaves[g];
        // Group 1 thus takes clocks 6, 7 and 8. Clocks 0 to 2 are used above and 9 by the frond
        // ripple below, so no two uses overlap.
        const int clock = 3 + 3 * g;
        Vector4f& ripple = v[rows[g][0]];
        ripple.x = clocks[clock];
        ripple.y = SampleCurve(leaf.m_afRippleDistance, e);
        ripple.z = leaf.m_fLeewardScalar;
        v[rows[g][1]] = Vector4f(clocks[clock + 1], SampleCurve(leaf.m_afTumbleFlip, e),
            SampleCurve(leaf.m_afTumbleTwist, e), SampleCurve(leaf.m_afTumbleDirectionAdherence, e));
        const float twitchSpeed = SampleCurve(p.m_afOscillation[clock + 2], e);
        Vector4f& twitch = v[rows[g][2]];
        twitch.x = SampleCurve(leaf.m_afTwitchThrow, e);
        // A faster oscillation gives a smaller value: with sharpness 3 and speed 2 it is 15, with
        // speed 4 it is 7.5.
        twitch.y = twitchSpeed >= kSmallestTwitchSpeed ? 10.0f * leaf.m_fTwitchSharpness / twitchSpeed : 0.0f;
        twitch.z = clocks[clock + 2];
    }
    v[kWindFrondRipple] = Vector4f(clocks[9], SampleCurve(p.m_afFrondRippleDistance, e), p.m_fFrondRippleTile,
        p.m_fFrondRippleLightingScalar);
}

// The current direction is kept at unit length or zero, so a target of another length never counts
// as reached.
bool SpeedTreeWind::IsChanging() const
{
    constexpr float kSettled = 1e-6f;
    return std::fabs(m_vCurrentDirection.x - m_vTargetDirection.x) > kSettled ||
        std::fabs(m_vCurrentDirection.y - m_vTargetDirection.y) > kSettled ||
        std::fabs(m_vCurrentDirection.z - m_vTargetDirection.z) > kSettled ||
        std::fabs(m_fCurrentStrength - m_fTargetStrength) > kSettled;
}

void SpeedTreeWind::AccumulateClocks(TreeWindState& state) const
{
    if (state.resync)
    {
        // The totals already contain the latest step, so the method returns without adding it a
        // second time.
        std::copy(std::begin(m_afClockTotals), std::end(m_afClockTotals), state.clocks);
        state.resync = false;
        return;
    }
    // Adding steps instead of copying totals lets a tree that moves to another wind carry on from
    // its own clocks without a jump.
    for (int r = 0; r < kClocks; ++r)
        state.clocks[r] += m_afClockIncrements[r];
}

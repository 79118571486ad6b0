#pragma once
// The wind description of one tree species: response times, ten oscillation curves, the global,
// branch, leaf and frond curves, the branch anchor and 28 option flags. A curve holds ten samples,
// sample k standing for an effective wind strength of k / 9. Stored as plain floats and bools
// with no arrays and no alignment: 1,376 bytes. The run-time state that follows the stored block
// is moved by Advance towards the targets SetDirectionAndStrength sets, and turned into a table of
// fifteen shader vectors. Main thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

/// A tree's own view of the wind clocks: brought up to date once per wind manager time.
struct TreeWindState
{
    float time = 0.0f;
    /// The next update takes the wind's clock totals instead of adding the increments.
    bool resync = false;
    float clocks[10] = {};
};

void ClearTreeWindState(TreeWindState& state);

class SpeedTreeWind
{
public:
    static constexpr int kCurveSamples = 10;
    static constexpr int kOscillationCurves = 10;
    static constexpr int kClocks = 10;
    static constexpr int kShaderValueCount = 15;

    /// The rows of the shader-value table, in the order of their property names.
    enum ShaderValue
    {
        kWindVector,
        kWindGlobal,
        kWindBranch,
        kWindBranchTwitch,
        kWindBranchWhip,
        kWindBranchAnchor,
        kWindBranchAdherences,
        kWindTurbulences,
        kWindLeaf1Ripple,
        kWindLeaf1Tumble,
        kWindLeaf1Twitch,
        kWindLeaf2Ripple,
        kWindLeaf2Tumble,
        kWindLeaf2Twitch,
        kWindFrondRipple,
    };

    /// The option flags in stored order; the wind runtime reads only the two directional ones.
    enum Option
    {
        GLOBAL_WIND,
        GLOBAL_PRESERVE_SHAPE,
        BRANCH_SIMPLE_1,
        BRANCH_DIRECTIONAL_1,
        BRANCH_DIRECTIONAL_FROND_1,
        BRANCH_TURBULENCE_1,
        BRANCH_WHIP_1,
        BRANCH_OSC_COMPLEX_1,
        BRANCH_SIMPLE_2,
        BRANCH_DIRECTIONAL_2,
        BRANCH_DIRECTIONAL_FROND_2,
        BRANCH_TURBULENCE_2,
        BRANCH_WHIP_2,
        BRANCH_OSC_COMPLEX_2,
        LEAF_RIPPLE_VERTEX_NORMAL_1,
        LEAF_RIPPLE_COMPUTED_1,
        LEAF_TUMBLE_1,
        LEAF_TWITCH_1,
        LEAF_OCCLUSION_1,
        LEAF_RIPPLE_VERTEX_NORMAL_2,
        LEAF_RIPPLE_COMPUTED_2,
        LEAF_TUMBLE_2,
        LEAF_TWITCH_2,
        LEAF_OCCLUSION_2,
        FROND_RIPPLE_ONE_SIDED,
        FROND_RIPPLE_TWO_SIDED,
        FROND_RIPPLE_ADJUST_LIGHTING,
        ROLLING,
        NUM_WIND_OPTIONS
    };

    /// One branch level ("SBranchWindLevel", 132 bytes).
    struct SBranchWindLevel
    {
        float m_afDistance[kCurveSamples] = {};
        float m_afDirectionAdherence[kCurveSamples] = {};
        float m_afWhip[kCurveSamples] = {};
        float m_fTurbulence = 0.3f;
        float m_fTwitch = 0.75f;
        float m_fTwitchFreqScale = 0.3f;

        static const char* GetTypeString() { return "SBranchWindLevel"; }
        static constexpr bool kTransferHoldsNoReferences = true;
        static constexpr size_t kTransferMinimumBytes = 132;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    /// One leaf group ("SWindGroup", 224 bytes). The roll values are carried only.
    struct SWindGroup
    {
        float m_afRippleDistance[kCurveSamples] = {};
        float m_afTumbleFlip[kCurveSamples] = {};
        float m_afTumbleTwist[kCurveSamples] = {};
        float m_afTumbleDirectionAdherence[kCurveSamples] = {};
        float m_afTwitchThrow[kCurveSamples] = {};
        float m_fTwitchSharpness = 20.0f;
        float m_fRollMaxScale = 1.0f;
        float m_fRollMinScale = 1.0f;
        float m_fRollSpeed = 0.3f;
        float m_fRollSeparation = 0.005f;
        float m_fLeewardScalar = 1.0f;

        static const char* GetTypeString() { return "SWindGroup"; }
        static constexpr bool kTransferHoldsNoReferences = true;
        static constexpr size_t kTransferMinimumBytes = 224;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    /// The parameters ("SParams", 1,332 bytes). Rolling and gust values are carried only.
    struct SParams
    {
        float m_fStrengthResponse = 5.0f;
        float m_fDirectionResponse = 2.5f;
        float m_fAnchorOffset = 0.0f;
        float m_fAnchorDistanceScale = 1.0f;
        /// Row r: the speed of animation clock r against the effective strength.
        float m_afOscillation[kOscillationCurves][kCurveSamples] = {};
        float m_fGlobalHeight = 50.0f;
        float m_fGlobalHeightExponent = 2.0f;
        float m_afGlobalDistance[kCurveSamples] = {};
        float m_afGlobalDirectionAdherence[kCurveSamples] = {};
        SBranchWindLevel m_sBranches[2];
        SWindGroup m_sLeaves[2];
        float m_afFrondRippleDistance[kCurveSamples] = {};
        float m_fFrondRippleTile = 10.0f;
        float m_fFrondRippleLightingScalar = 1.0f;
        float m_fRollingNoiseSize = 0.005f;
        float m_fRollingNoiseTwist = 9.0f;
        float m_fRollingNoiseTurbulence = 32.0f;
        float m_fRollingNoisePeriod = 0.4f;
        float m_fRollingNoiseSpeed = 0.05f;
        float m_fRollingBranchFieldMin = 0.5f;
        float m_fRollingBranchLightingAdjust = 0.5f;
        float m_fRollingBranchVerticalOffset = -0.5f;
        float m_fRollingLeafRippleMin = 0.5f;
        float m_fRollingLeafTumbleMin = 0.5f;
        float m_fGustFrequency = 0.0f;
        float m_fGustStrengthMin = 0.5f;
        float m_fGustStrengthMax = 1.0f;
        float m_fGustDurationMin = 1.0f;
        float m_fGustDurationMax = 4.0f;
        float m_fGustRiseScalar = 1.0f;
        float m_fGustFallScalar = 1.0f;

        static const char* GetTypeString() { return "SParams"; }
        static constexpr bool kTransferHoldsNoReferences = true;
        static constexpr size_t kTransferMinimumBytes = 1332;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    SParams m_sParams;
    float m_afBranchWindAnchor[3] = {};
    float m_fMaxBranchLevel1Length = 0.0f;
    bool m_abOptions[NUM_WIND_OPTIONS] = {};

    /// Copies the parameters, anchors and options of `other`; run-time state is kept.
    void CopySerializedData(const SpeedTreeWind& other);

    /// New targets, reached over part of the response times from the last advance on: a reversal
    /// of direction takes all of m_fDirectionResponse, a strength jump of 1 all of
    /// m_fStrengthResponse.
    void SetDirectionAndStrength(float x, float y, float z, float strength);
    /// Moves to `time`. Disabled, only the no-wind shader values are written.
    void Advance(bool enabled, double time);
    /// True while the direction or strength has not reached its target.
    bool IsChanging() const;
    void SetLastTime(double time) { m_dLastTime = time; }
    double GetLastTime() const { return m_dLastTime; }
    /// Brings the tree's clocks up by the last increments, or to the totals when it resyncs.
    void AccumulateClocks(TreeWindState& state) const;

    const Vector4f* GetShaderValues() const { return m_avShaderValues; }
    const Vector3f& GetCurrentDirection() const { return m_vCurrentDirection; }
    float GetCurrentStrength() const { return m_fCurrentStrength; }
    const Vector3f& GetTargetDirection() const { return m_vTargetDirection; }
    float GetTargetStrength() const { return m_fTargetStrength; }
    const float* GetClockIncrements() const { return m_afClockIncrements; }
    const float* GetClockTotals() const { return m_afClockTotals; }
    /// `curve` at the effective strength `e`: linear between the samples k / 9 around it.
    static float SampleCurve(const float (&curve)[kCurveSamples], float e);

    static const char* GetTypeString() { return "SpeedTreeWind"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 1376;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void WriteNoWindValues();
    void WriteShaderValues(float effectiveStrength);

    float m_fCurrentStrength = 0.0f;
    Vector3f m_vCurrentDirection{1.0f, 0.0f, 0.0f};
    /// -1 until the first advance.
    double m_dLastTime = -1.0;
    float m_fTargetStrength = 0.0f;
    double m_dStrengthChangeStart = 0.0;
    double m_dStrengthChangeEnd = 0.0;
    float m_fPreviousStrength = 0.0f;
    Vector3f m_vTargetDirection{1.0f, 0.0f, 0.0f};
    Vector3f m_vMiddleDirection{1.0f, 0.0f, 0.0f};
    double m_dDirectionChangeStart = 0.0;
    double m_dDirectionChangeEnd = 0.0;
    Vector3f m_vPreviousDirection{1.0f, 0.0f, 0.0f};
    float m_afClockIncrements[kClocks] = {};
    float m_afClockTotals[kClocks] = {};
    Vector4f m_avShaderValues[kShaderValueCount] = {};
};

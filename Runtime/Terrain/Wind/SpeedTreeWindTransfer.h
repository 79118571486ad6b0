/*
 * Lists the stored fields of a wind description once, as templates that work for whichever
 * transfer function is passed in. SpeedTreeWind::Transfer hands over the parameters, which in turn
 * hand over the curves, two branch levels and two leaf groups; the anchor, a length and the option
 * flags follow. The order of the calls is the stored order, and the name tables have to stay in
 * step with the arrays they are indexed alongside. Adding, removing or moving a field changes the
 * offsets after it and the kTransferMinimumBytes constants in the class.
 */
#pragma once
// The stored form of a wind description. A curve is stored as ten fields named after it with the
// endings _0 to _9, never as an array, so that every float and bool sits at a fixed offset.
// Included only by the asset's transfer unit.
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

namespace SpeedTreeWindStoredNames
{
// Joins adjacent string literals at compile time, so "m_afWhip" gives "m_afWhip_0" to
// "m_afWhip_9". The stem has to be a literal; a variable would not compile.
#define QUELT_WIND_CURVE_NAMES(stem) \
    { \
        stem "_0", stem "_1", stem "_2", stem "_3", stem "_4", stem "_5", stem "_6", stem "_7", stem "_8", stem "_9" \
    }
// Row r names the curve of clock r. These stems carry no m_af prefix, unlike the other curves, and
// the stored names depend on that spelling.
inline constexpr const char* kOscillation[SpeedTreeWind::kOscillationCurves][SpeedTreeWind::kCurveSamples] = {
    QUELT_WIND_CURVE_NAMES("Oscillation0"), QUELT_WIND_CURVE_NAMES("Oscillation1"),
    QUELT_WIND_CURVE_NAMES("Oscillation2"), QUELT_WIND_CURVE_NAMES("Oscillation3"),
    QUELT_WIND_CURVE_NAMES("Oscillation4"), QUELT_WIND_CURVE_NAMES("Oscillation5"),
    QUELT_WIND_CURVE_NAMES("Oscillation6"), QUELT_WIND_CURVE_NAMES("Oscillation7"),
    QUELT_WIND_CURVE_NAMES("Oscillation8"), QUELT_WIND_CURVE_NAMES("Oscillation9")};
// The array size comes from the macro's ten names. TransferCurve accepts exactly kCurveSamples
// names, so a table of another length fails to compile.
inline constexpr const char* kGlobalDistance[] = QUELT_WIND_CURVE_NAMES("m_afGlobalDistance");
inline constexpr const char* kGlobalDirectionAdherence[] = QUELT_WIND_CURVE_NAMES("m_afGlobalDirectionAdherence");
// This table and the next two serve both branch levels: the same field names occur in each, told
// apart by the enclosing "BranchLevel1" or "BranchLevel2".
inline constexpr const char* kDistance[] = QUELT_WIND_CURVE_NAMES("m_afDistance");
inline constexpr const char* kDirectionAdherence[] = QUELT_WIND_CURVE_NAMES("m_afDirectionAdherence");
inline constexpr const char* kWhip[] = QUELT_WIND_CURVE_NAMES("m_afWhip");
// From here to kTwitchThrow the tables are shared by the two leaf groups in the same way.
inline constexpr const char* kRippleDistance[] = QUELT_WIND_CURVE_NAMES("m_afRippleDistance");
inline constexpr const char* kTumbleFlip[] = QUELT_WIND_CURVE_NAMES("m_afTumbleFlip");
inline constexpr const char* kTumbleTwist[] = QUELT_WIND_CURVE_NAMES("m_afTumbleTwist");
inline constexpr const char* kTumbleDirectionAdherence[] = QUELT_WIND_CURVE_NAMES("m_afTumbleDirectionAdherence");
inline constexpr const char* kTwitchThrow[] = QUELT_WIND_CURVE_NAMES("m_afTwitchThrow");
inline constexpr const char* kFrondRippleDistance[] = QUELT_WIND_CURVE_NAMES("m_afFrondRippleDistance");
#undef QUELT_WIND_CURVE_NAMES

// Entry i names option i of the Option enum, so both lists need the same order: swapping two names
// here would store each flag under the other's name. One name too many does not compile, but one
// too few leaves a null pointer at the end.
inline constexpr const char* kOptions[SpeedTreeWind::NUM_WIND_OPTIONS] = {"GLOBAL_WIND", "GLOBAL_PRESERVE_SHAPE",
    "BRANCH_SIMPLE_1", "BRANCH_DIRECTIONAL_1", "BRANCH_DIRECTIONAL_FROND_1", "BRANCH_TURBULENCE_1", "BRANCH_WHIP_1",
    "BRANCH_OSC_COMPLEX_1", "BRANCH_SIMPLE_2", "BRANCH_DIRECTIONAL_2", "BRANCH_DIRECTIONAL_FROND_2",
    "BRANCH_TURBULENCE_2", "BRANCH_WHIP_2", "BRANCH_OSC_COMPLEX_2", "LEAF_RIPPLE_VERTEX_NORMAL_1",
    "LEAF_RIPPLE_COMPUTED_1", "LEAF_TUMBLE_1", "LEAF_TWITCH_1", "LEAF_OCCLUSION_1", "LEAF_RIPPLE_VERTEX_NORMAL_2",
    "LEAF_RIPPLE_COMPUTED_2", "LEAF_TUMBLE_2", "LEAF_TWITCH_2", "LEAF_OCCLUSION_2", "FROND_RIPPLE_ONE_SIDED",
    "FROND_RIPPLE_TWO_SIDED", "FROND_RIPPLE_ADJUST_LIGHTING", "ROLLING"};

// Both parameters are references to arrays of ten, so the compiler checks the lengths. The samples
// are passed as the curve's own elements, which lets a reading transfer fill them in place.
template<class TransferFunction>
void TransferCurve(TransferFunction& transfer, float (&curve)[SpeedTreeWind::kCurveSamples],
    const char* const (&names)[SpeedTreeWind::kCurveSamples])
{
    for (int i = 0; i < SpeedTreeWind::kCurveSamples; ++i)
        transfer.Transfer(curve[i], names[i]);
}
} // namespace SpeedTreeWindStoredNames

// Three curves of 40 bytes put the scalars at byte 120 of the level; three floats more make the
// 132 bytes of kTransferMinimumBytes.
template<class TransferFunction>
void SpeedTreeWind::SBranchWindLevel::Transfer(TransferFunction& transfer)
{
    using namespace SpeedTreeWindStoredNames;
    TransferCurve(transfer, m_afDistance, kDistance);
    TransferCurve(transfer, m_afDirectionAdherence, kDirectionAdherence);
    TransferCurve(transfer, m_afWhip, kWhip);
    transfer.Transfer(m_fTurbulence, "m_fTurbulence");
    transfer.Transfer(m_fTwitch, "m_fTwitch");
    transfer.Transfer(m_fTwitchFreqScale, "m_fTwitchFreqScale");
}

// Five curves take 200 bytes and the six scalars 24, which gives the 224 bytes of a group.
template<class TransferFunction>
void SpeedTreeWind::SWindGroup::Transfer(TransferFunction& transfer)
{
    using namespace SpeedTreeWindStoredNames;
    TransferCurve(transfer, m_afRippleDistance, kRippleDistance);
    TransferCurve(transfer, m_afTumbleFlip, kTumbleFlip);
    TransferCurve(transfer, m_afTumbleTwist, kTumbleTwist);
    TransferCurve(transfer, m_afTumbleDirectionAdherence, kTumbleDirectionAdherence);
    TransferCurve(transfer, m_afTwitchThrow, kTwitchThrow);
    transfer.Transfer(m_fTwitchSharpness, "m_fTwitchSharpness");
    transfer.Transfer(m_fRollMaxScale, "m_fRollMaxScale");
    transfer.Transfer(m_fRollMinScale, "m_fRollMinScale");
    transfer.Transfer(m_fRollSpeed, "m_fRollSpeed");
    transfer.Transfer(m_fRollSeparation, "m_fRollSeparation");
    transfer.Transfer(m_fLeewardScalar, "m_fLeewardScalar");
}

// Holds 333 floats, or 1,332 bytes: 104 up to the end of the oscillation curves, 22 for the global
// values, 66 for the branch levels, 112 for the leaf groups, 12 for the frond values and 17 for
// rolling and gusts.
template<class TransferFunction>
void SpeedTreeWind::SParams::Transfer(TransferFunction& transfer)
{
    using namespace SpeedTreeWindStoredNames;
    transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
    transfer.Transfer(m_fDirectionResponse, "m_fDirectionResponse");
    transfer.Transfer(m_fAnchorOffset, "m_fAnchorOffset");
    transfer.Transfer(m_fAnchorDistanceScale, "m_fAnchorDistanceScale");
    // Four floats come before the rows, so sample k of row r lies at byte 16 + 40r + 4k; row 2,
    // sample 3 is at byte 108.
    for (int r = 0; r < kOscillationCurves; ++r)
        TransferCurve(transfer, m_afOscillation[r], kOscillation[r]);
    transfer.Transfer(m_fGlobalHeight, "m_fGlobalHeight");
    transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
    TransferCurve(transfer, m_afGlobalDistance, kGlobalDistance);
    TransferCurve(transfer, m_afGlobalDirectionAdherence, kGlobalDirectionAdherence);
    // Stored names count from 1 while the arrays count from 0. Level 1 starts at byte 504, level 2
    // at 636, and the leaf groups at 768 and 992.
    transfer.Transfer(m_sBranches[0], "BranchLevel1");
    transfer.Transfer(m_sBranches[1], "BranchLevel2");
    transfer.Transfer(m_sLeaves[0], "LeafGroup1");
    transfer.Transfer(m_sLeaves[1], "LeafGroup2");
    TransferCurve(transfer, m_afFrondRippleDistance, kFrondRippleDistance);
    transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
    transfer.Transfer(m_fFrondRippleLightingScalar, "m_fFrondRippleLightingScalar");
    transfer.Transfer(m_fRollingNoiseSize, "m_fRollingNoiseSize");
    transfer.Transfer(m_fRollingNoiseTwist, "m_fRollingNoiseTwist");
    transfer.Transfer(m_fRollingNoiseTurbulence, "m_fRollingNoiseTurbulence");
    transfer.Transfer(m_fRollingNoisePeriod, "m_fRollingNoisePeriod");
    transfer.Transfer(m_fRollingNoiseSpeed, "m_fRollingNoiseSpeed");
    transfer.Transfer(m_fRollingBranchFieldMin, "m_fRollingBranchFieldMin");
    transfer.Transfer(m_fRollingBranchLightingAdjust, "m_fRollingBranchLightingAdjust");
    transfer.Transfer(m_fRollingBranchVerticalOffset, "m_fRollingBranchVerticalOffset");
    transfer.Transfer(m_fRollingLeafRippleMin, "m_fRollingLeafRippleMin");
    transfer.Transfer(m_fRollingLeafTumbleMin, "m_fRollingLeafTumbleMin");
    transfer.Transfer(m_fGustFrequency, "m_fGustFrequency");
    transfer.Transfer(m_fGustStrengthMin, "m_fGustStrengthMin");
    transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
    transfer.Transfer(m_fGustDurationMin, "m_fGustDurationMin");
    transfer.Transfer(m_fGustDurationMax, "m_fGustDurationMax");
    transfer.Transfer(m_fGustRiseScalar, "m_fGustRiseScalar");
    transfer.Transfer(m_fGustFallScalar, "m_fGustFallScalar");
}

template<class TransferFunction>
void SpeedTreeWind::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_sParams, "m_sParams");
    // Stored as three separate floats under names of their own, without the member's m_af prefix.
    transfer.Transfer(m_afBranchWindAnchor[0], "BranchWindAnchor0");
    transfer.Transfer(m_afBranchWindAnchor[1], "BranchWindAnchor1");
    transfer.Transfer(m_afBranchWindAnchor[2], "BranchWindAnchor2");
    transfer.Transfer(m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
    // The flags start at byte 1,348, after 1,332 bytes of parameters, 12 of anchor and 4 of
    // length. With one byte per flag, option i lies at 1,348 + i, and ROLLING, number 27, ends the
    // block at 1,376.
    for (int i = 0; i < NUM_WIND_OPTIONS; ++i)
        transfer.Transfer(m_abOptions[i], SpeedTreeWindStoredNames::kOptions[i]);
}

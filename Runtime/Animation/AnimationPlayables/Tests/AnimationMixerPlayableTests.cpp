// The mixer's blend over a three-bone layout: a full-weight input passed through, defaults
// completing a weight sum below 1, sums without normalisation, sign-aligned rotations, integers
// from the largest weight, skipped inputs, and the root-motion pass. A mixer whose memory is
// allocated keeps its blend temporaries from frame to frame and still blends as a fresh one does.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/Tests/AnimationPlayableFixture.h"

namespace
{
using AnimationMixerPlayableTest = AnimationPlayableTest;

// Expected values are worked out in the test in an order of operations that may differ from the
// mixer's, so the last bits can differ.
constexpr float kMixTolerance = 1e-6f;

// Compares x, y and z by default, since w means nothing for a position. Rotations pass 4, because
// w carries part of the rotation.
void ExpectMixedFloat4(const BlobFloat4& actual, const BlobFloat4& expected, int lanes = 3)
{
    EXPECT_NEAR(actual.x, expected.x, kMixTolerance);
    EXPECT_NEAR(actual.y, expected.y, kMixTolerance);
    EXPECT_NEAR(actual.z, expected.z, kMixTolerance);
    if (lanes == 4)
    {
        EXPECT_NEAR(actual.w, expected.w, kMixTolerance);
    }
}

// Divides by the length, so the argument must not be the zero quaternion. The expected rotations
// below are weighted sums, which are shorter or longer than 1 before this step.
BlobFloat4 MixedNormalized(BlobFloat4 q)
{
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return BlobFloat4{q.x / n, q.y / n, q.z / n, q.w / n};
}

TEST_F(AnimationMixerPlayableTest, WeightedInputsBlendAgainstTheDefaults)
{
    const BlobFloat4 pa{1.0f, 2.0f, 3.0f, 0.0f};
    const BlobFloat4 pb{5.0f, -1.0f, 0.5f, 0.0f};
    // With h squared equal to 0.5, both quaternions have length 1: a quarter turn about y and one
    // about x. Their dot product is 0.5, so they already lie on the same side and no sign is
    // flipped in this test.
    const float h = std::sqrt(0.5f);
    const BlobFloat4 qa{0.0f, h, 0.0f, h};
    const BlobFloat4 qb{h, 0.0f, 0.0f, h};
    const BlobFloat4 d0 = BlobFloat4{10.0f, 1.0f, 0.0f, 0.0f};
    struct Case
    {
        const char* name;
        float wa, wb;
        BlobFloat4 position;
        BlobFloat4 rotation;
        float floatValue;
    };
    // At 0.5 and 0 the position is 0.5 * (1, 2, 3) + 0.5 * (10, 1, 0) = (5.5, 1.5, 1.5) and the
    // float is 3 + 2 = 5. At 1 and 1 nothing is left for the defaults and nothing is divided by
    // the sum of 2: the position is (6, 1, 3.5) and the float 8. At 0.25 each, half comes from the
    // defaults: x is 1.5 + 5 = 6.5 and the float 2 + 2 = 4.
    const Case cases[] = {
        // 0.5 of a value, 0.5 of the default (position default (10,1,0), float default 4).
        {"one input at 0.5", 0.5f, 0.0f, BlobFloat4{0.5f * pa.x + 0.5f * d0.x, 0.5f * pa.y + 0.5f * d0.y, 0.5f * pa.z, 0.0f},
            MixedNormalized(BlobFloat4{0.5f * qa.x, 0.5f * qa.y, 0.0f, 0.5f * qa.w + 0.5f}), 0.5f * 6.0f + 0.5f * 4.0f},
        // Two full weights: positions and floats sum, the rotation sum is normalised.
        {"two inputs at 1.0", 1.0f, 1.0f, BlobFloat4{pa.x + pb.x, pa.y + pb.y, pa.z + pb.z, 0.0f},
            MixedNormalized(BlobFloat4{qa.x + qb.x, qa.y + qb.y, qa.z + qb.z, qa.w + qb.w}), 6.0f + 2.0f},
        {"0.25 and 0.25 complete half from the defaults", 0.25f, 0.25f,
            BlobFloat4{0.25f * (pa.x + pb.x) + 0.5f * d0.x, 0.25f * (pa.y + pb.y) + 0.5f * d0.y, 0.25f * (pa.z + pb.z), 0.0f},
            MixedNormalized(BlobFloat4{0.25f * (qa.x + qb.x), 0.25f * (qa.y + qb.y), 0.0f, 0.25f * (qa.w + qb.w) + 0.5f}),
            0.25f * 8.0f + 0.5f * 4.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The mixer is new in each case and gets no evaluation memory, so this test covers a blend
        // whose temporaries are made on the spot.
        AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
        FixedPosePlayable& a = New<FixedPosePlayable>();
        FixedPosePlayable& b = New<FixedPosePlayable>();
        a.positions = {{0, pa}};
        a.quaternions = {{0, qa}};
        a.floats = {{0, 6.0f}};
        b.positions = {{0, pb}};
        b.quaternions = {{0, qb}};
        b.floats = {{0, 2.0f}};
        Connect(a, mixer, 0);
        Connect(b, mixer, 1);
        mixer.SetInputWeight(0, c.wa);
        mixer.SetInputWeight(1, c.wb);
        // Every mark is set beforehand, so the zeros checked below can only come from the blend
        // clearing values that no input wrote.
        ValueArrayMaskFill(*m_Output->valueMask, 1);
        EvaluatePose(mixer);
        ExpectMixedFloat4(m_Output->values->m_Positions[0], c.position);
        ExpectMixedFloat4(m_Output->values->m_Quaternions[0], c.rotation, 4);
        EXPECT_NEAR(m_Output->values->m_Floats[0], c.floatValue, kMixTolerance);
        EXPECT_EQ(m_Output->valueMask->m_Positions[0], 1);
        EXPECT_EQ(m_Output->valueMask->m_Positions[1], 0) << "a value no input writes stays unmarked";
        EXPECT_EQ(m_Output->valueMask->m_Floats[1], 0);
        EXPECT_EQ(b.poseEvaluations, c.wb > 0.0f ? 1 : 0) << "an input at weight 0 is not evaluated";
    }
}

TEST_F(AnimationMixerPlayableTest, OneInputAtFullWeightPassesThroughWithUnwrittenValuesUnmarked)
{
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    FixedPosePlayable& a = New<FixedPosePlayable>();
    FixedPosePlayable& silent = New<FixedPosePlayable>();
    a.positions = {{2, BlobFloat4{1.0f, 2.0f, 3.0f, 0.0f}}};
    // Not normalised: a pass-through does not touch it.
    a.quaternions = {{1, BlobFloat4{0.0f, 0.0f, 0.0f, 2.0f}}};
    Connect(a, mixer, 0);
    Connect(silent, mixer, 1);
    // Two inputs are connected but one has weight, and that is enough for the pass-through:
    // weights decide it, not the number of connections.
    mixer.SetInputWeight(1, 0.0f);
    // The same fill as in the blend test, with the opposite outcome: a blend rewrites the whole
    // mask, while a pass-through leaves the marks it was given.
    ValueArrayMaskFill(*m_Output->valueMask, 1);
    EvaluatePose(mixer);
    ExpectMixedFloat4(m_Output->values->m_Positions[2], BlobFloat4{1.0f, 2.0f, 3.0f, 0.0f});
    // Exact equality, since a blend would have normalised w from 2 to 1.
    EXPECT_EQ(m_Output->values->m_Quaternions[1].w, 2.0f) << "no blending, no normalisation";
    EXPECT_EQ(m_Output->valueMask->m_Positions[2], 1);
    // The input writes into the mixer's own output: what it leaves alone is as the caller had it.
    EXPECT_EQ(m_Output->valueMask->m_Positions[0], 1);
    EXPECT_EQ(silent.poseEvaluations, 0);
}

TEST_F(AnimationMixerPlayableTest, IntegersTakeTheLargestWeightAndTheFirstInputOnTies)
{
    // Integers cannot be mixed, so one input's value is taken whole. Weights 0.3 and 0.6 give the
    // second input's 2, and the swapped weights give 1, which rules out simply taking the last
    // input. At 0.5 each the first input keeps its place, so a later input must be strictly
    // heavier to win.
    struct Case
    {
        float wa, wb;
        int32_t expected;
    };
    for (const Case& c : {Case{0.3f, 0.6f, 2}, Case{0.6f, 0.3f, 1}, Case{0.5f, 0.5f, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.wa << " and " << c.wb);
        AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
        FixedPosePlayable& a = New<FixedPosePlayable>();
        FixedPosePlayable& b = New<FixedPosePlayable>();
        a.ints = {{0, 1}};
        b.ints = {{0, 2}};
        Connect(a, mixer, 0);
        Connect(b, mixer, 1);
        mixer.SetInputWeight(0, c.wa);
        mixer.SetInputWeight(1, c.wb);
        EvaluatePose(mixer);
        EXPECT_EQ(m_Output->values->m_Ints[0], c.expected);
    }
}

TEST_F(AnimationMixerPlayableTest, RotationsOfOppositeSignsAreAlignedBeforeTheyAreSummed)
{
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    FixedPosePlayable& a = New<FixedPosePlayable>();
    FixedPosePlayable& b = New<FixedPosePlayable>();
    const float h = std::sqrt(0.5f);
    a.quaternions = {{0, BlobFloat4{0.0f, h, 0.0f, h}}};
    // The same rotation with every sign flipped: a plain sum would cancel.
    b.quaternions = {{0, BlobFloat4{0.0f, -h, 0.0f, -h}}};
    Connect(a, mixer, 0);
    Connect(b, mixer, 1);
    mixer.SetInputWeight(0, 0.5f);
    mixer.SetInputWeight(1, 0.5f);
    EvaluatePose(mixer);
    // Unaligned, 0.5 * h + 0.5 * -h is 0 in every lane and leaves nothing to normalise. With the
    // second input flipped, the sum is the first input again. The lanes are compared one by one,
    // so the result must also have the first input's sign, although the negated quaternion is the
    // same rotation.
    ExpectMixedFloat4(m_Output->values->m_Quaternions[0], BlobFloat4{0.0f, h, 0.0f, h}, 4);
}

TEST_F(AnimationMixerPlayableTest, AMixerWithoutActiveInputsClearsItsOutput)
{
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    FixedPosePlayable& a = New<FixedPosePlayable>();
    // A plain Playable that produces no animation. It is connected without its weight being set to
    // 0, so it shows that such an input does not count as active either.
    Playable& empty = New<Playable>(kPlayableKindScript);
    a.floats = {{0, 1.0f}};
    Connect(a, mixer, 0);
    Connect(empty, mixer, 1);
    mixer.SetInputWeight(0, 0.0f);
    // Marks everything first, so that a mixer that merely returned early would leave ones behind
    // and fail. With no active input the mask has to be cleared, or the caller would take old
    // values for new ones.
    ValueArrayMaskFill(*m_Output->valueMask, 1);
    EvaluatePose(mixer);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_Output->valueMask->m_Positions[i], 0);
    }
    EXPECT_EQ(m_Output->valueMask->m_Floats[0], 0);
    EXPECT_EQ(a.poseEvaluations, 0);
}

TEST_F(AnimationMixerPlayableTest, AnAdditiveEvaluationTakesNoDefaults)
{
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    FixedPosePlayable& a = New<FixedPosePlayable>();
    FixedPosePlayable& b = New<FixedPosePlayable>();
    // Each bone is written by one input only, so each value gathers a weight of 0.5 although the
    // input weights add up to 1.
    a.positions = {{0, BlobFloat4{2.0f, 0.0f, 0.0f, 0.0f}}};
    b.positions = {{1, BlobFloat4{4.0f, 0.0f, 0.0f, 0.0f}}};
    Connect(a, mixer, 0);
    Connect(b, mixer, 1);
    mixer.SetInputWeight(0, 0.5f);
    mixer.SetInputWeight(1, 0.5f);
    // The flag belongs to the evaluation context, not to the mixer. It must be set before the
    // call.
    m_Context.additive = true;
    EvaluatePose(mixer);
    // Half of 2 is 1. If the missing half came from the default (10, 1, 0), x would be 6 and y
    // 0.5, and a layer adding this result would add the default pose as well.
    ExpectMixedFloat4(m_Output->values->m_Positions[0], BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f});
    ExpectMixedFloat4(m_Output->values->m_Positions[1], BlobFloat4{2.0f, 0.0f, 0.0f, 0.0f});
}

TEST_F(AnimationMixerPlayableTest, TheRootMotionPassBlendsTheRootValuesAndTheMotion)
{
    // The settings name entry 0 as the root's position, rotation and scale, and the two flags ask
    // for both the root transform and the motion. The pass below then has both kinds of value to
    // blend.
    m_Settings.rootPositionIndex = 0;
    m_Settings.rootRotationIndex = 0;
    m_Settings.rootScaleIndex = 0;
    m_Settings.rootTransform = true;
    m_Settings.hasRootMotion = true;
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    FixedPosePlayable& a = New<FixedPosePlayable>();
    FixedPosePlayable& b = New<FixedPosePlayable>();
    a.positions = {{0, BlobFloat4{2.0f, 0.0f, 0.0f, 0.0f}}};
    b.positions = {{0, BlobFloat4{6.0f, 0.0f, 0.0f, 0.0f}}};
    a.writesMotion = b.writesMotion = true;
    a.velocity = BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f};
    b.velocity = BlobFloat4{3.0f, 0.0f, 0.0f, 0.0f};
    Connect(a, mixer, 0);
    Connect(b, mixer, 1);
    mixer.SetInputWeight(0, 0.5f);
    mixer.SetInputWeight(1, 0.5f);
    EvaluateRootMotion(mixer);
    EXPECT_EQ(m_Output->hasRootMotion, 1);
    // 0.5 * 2 + 0.5 * 6 = 4 for the root position, and in the same way 0.5 * 1 + 0.5 * 3 = 2 for
    // the velocity below.
    ExpectMixedFloat4(m_Output->values->m_Positions[0], BlobFloat4{4.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(m_Output->rootMotion->velocity.x, 2.0f, kMixTolerance);
    EXPECT_EQ(m_Output->valueMask->m_Positions[1], 0) << "the root-motion pass leaves other bones alone";
}

// With no motion, root transform or gravity weight to cover, a blend may skip its inputs' pass only
// when each is known to leave it alone; a playable of unknown effect is still asked, and one that
// writes root motion still flags the result.
TEST_F(AnimationMixerPlayableTest, ARootMotionPassWithNothingToCoverStillAsksInputsOfUnknownEffect)
{
    struct Case
    {
        const char* name;
        bool hasRootMotion;
        float weightA;
        int expectedFlag;
    };
    const Case cases[] = {
        {"a blend, nothing covered", false, 0.5f, 0},
        {"a blend with motion covered", true, 0.5f, 1},
        {"one input passed through", false, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The settings are shared by all cases, so each case has to write its own value.
        m_Settings.hasRootMotion = c.hasRootMotion;
        AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
        FixedPosePlayable& a = New<FixedPosePlayable>();
        FixedPosePlayable& b = New<FixedPosePlayable>();
        a.writesMotion = b.writesMotion = true;
        Connect(a, mixer, 0);
        Connect(b, mixer, 1);
        mixer.SetInputWeight(0, c.weightA);
        // The weights add up to 1. At 0.5 both inputs take part and the mixer blends; at 1 the
        // second input gets 0 and the first is passed through.
        mixer.SetInputWeight(1, 1.0f - c.weightA);
        EvaluateRootMotion(mixer);
        // The first input is asked once in every case, even where there is no motion to blend.
        EXPECT_EQ(a.rootMotionEvaluations, 1);
        EXPECT_EQ(b.rootMotionEvaluations, c.weightA < 1.0f ? 1 : 0);
        // Passed straight through, the input writes into the result itself.
        EXPECT_EQ(m_Output->hasRootMotion, c.weightA < 1.0f ? c.expectedFlag : 1);
    }
}
} // namespace

TEST_F(AnimationMixerPlayableTest, KeptTemporariesBlendTheNextFrameAsFreshOnesDo)
{
    // The kept mixer blends a first frame whose inputs write much, then a second whose inputs write
    // little; a fresh mixer (temporaries made for the blend) sees only the second frame's inputs.
    struct Frame
    {
        // Pairs of a value's index and the value an input writes there. An index missing from a
        // list is one the input leaves unwritten.
        std::vector<std::pair<uint32_t, BlobFloat4>> positions, quaternions;
        std::vector<std::pair<uint32_t, float>> floats;
        std::vector<std::pair<uint32_t, int32_t>> ints;
    };
    const float h = std::sqrt(0.5f);
    // Together the two inputs write positions 0, 1 and 2, rotations 0 and 1, both floats and
    // integer 0, which fills much of the temporaries.
    const Frame first[2] = {
        {{{0, {1.0f, 2.0f, 3.0f, 0.0f}}, {2, {4.0f, 0.0f, -1.0f, 0.0f}}}, {{0, {0.0f, h, 0.0f, h}}}, {{0, 6.0f}, {1, -2.0f}}, {{0, 7}}},
        {{{1, {5.0f, -1.0f, 0.5f, 0.0f}}}, {{1, {h, 0.0f, 0.0f, h}}}, {{1, 3.0f}}, {{0, 8}}},
    };
    // Only rotation 2, position 2 and float 0 are written now. Anything else that turns up marked
    // in the kept mixer's output is left over from the first frame.
    const Frame second[2] = {
        {{}, {{2, {0.0f, 0.0f, h, h}}}, {}, {}},
        {{{2, {-3.0f, 1.0f, 2.0f, 0.0f}}}, {}, {{0, 1.5f}}, {}},
    };
    const auto build = [&](const Frame (&frame)[2], std::vector<FixedPosePlayable*>& inputs, AnimationMixerPlayable& mixer) {
        for (int32_t i = 0; i < 2; ++i)
        {
            // Assigning whole lists drops the earlier frame's entries, so the same inputs can play
            // both frames.
            inputs[size_t(i)]->positions = frame[i].positions;
            inputs[size_t(i)]->quaternions = frame[i].quaternions;
            inputs[size_t(i)]->floats = frame[i].floats;
            inputs[size_t(i)]->ints = frame[i].ints;
        }
        // Neither weight is 1 and neither is 0, so both frames go through the blend and its
        // temporaries. A pass-through would prove nothing about them.
        mixer.SetInputWeight(0, 0.5f);
        mixer.SetInputWeight(1, 0.25f);
    };
    // The return type is written out because a lambda would otherwise deduce a value and try to
    // copy the playable.
    const auto mixer = [&](std::vector<FixedPosePlayable*>& inputs) -> AnimationMixerPlayable& {
        AnimationMixerPlayable& made = New<AnimationMixerPlayable>();
        for (int32_t i = 0; i < 2; ++i)
        {
            inputs.push_back(&New<FixedPosePlayable>());
            Connect(*inputs.back(), made, i);
        }
        return made;
    };
    std::vector<FixedPosePlayable*> keptInputs, freshInputs;
    AnimationMixerPlayable& kept = mixer(keptInputs);
    AnimationMixerPlayable& fresh = mixer(freshInputs);
    // The one difference between the two mixers: only this one holds memory from frame to frame.
    // The check below makes sure of it, or two mixers of the same sort would be compared.
    kept.AllocateEvaluationMemory(m_Settings);
    ASSERT_TRUE(kept.IsMemoryAllocated());

    // EvaluatePose writes to whatever m_Output points at, so the kept mixer's output is remembered
    // before the pointer moves to the fresh mixer's.
    AnimationNodeOutput* keptOutput = m_Output;
    build(first, keptInputs, kept);
    EvaluatePose(kept);
    build(second, keptInputs, kept);
    EvaluatePose(kept);
    AnimationNodeOutput* freshOutput = NewOutput();
    m_Output = freshOutput;
    build(second, freshInputs, fresh);
    EvaluatePose(fresh);

    const auto same = [](const auto& a, const auto& b, const char* what) {
        ASSERT_EQ(a.m_Count, b.m_Count) << what;
        // Compared byte for byte with no tolerance: kept and fresh temporaries must go through the
        // same arithmetic, not just come close.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(*a.data()) * a.m_Count), 0) << what;
    };
    // Values count where they are marked: the outputs' other entries are what each held before.
    const auto sameMarked = [](const auto& a, const auto& b, const BlobArray<uint8_t>& marked, const char* what) {
        // Ends the helper before the loop can read past the shorter array. An ASSERT leaves only
        // the lambda, so the comparisons after it still run.
        ASSERT_EQ(a.m_Count, b.m_Count) << what;
        for (uint32_t i = 0; i < a.m_Count; ++i)
            EXPECT_TRUE(marked[i] == 0 || std::memcmp(&a[i], &b[i], sizeof(a[i])) == 0) << what << " " << i;
    };
    // The fresh mixer's marks choose which values count. The masks are compared whole further
    // down, so a value marked only by the kept mixer is caught there.
    const ValueArrayMask& marked = *freshOutput->valueMask;
    sameMarked(keptOutput->values->m_Positions, freshOutput->values->m_Positions, marked.m_Positions, "position");
    sameMarked(keptOutput->values->m_Quaternions, freshOutput->values->m_Quaternions, marked.m_Quaternions, "rotation");
    sameMarked(keptOutput->values->m_Floats, freshOutput->values->m_Floats, marked.m_Floats, "float");
    sameMarked(keptOutput->values->m_Ints, freshOutput->values->m_Ints, marked.m_Ints, "integer");
    same(keptOutput->valueMask->m_Positions, freshOutput->valueMask->m_Positions, "marked positions");
    same(keptOutput->valueMask->m_Quaternions, freshOutput->valueMask->m_Quaternions, "marked rotations");
    same(keptOutput->valueMask->m_Floats, freshOutput->valueMask->m_Floats, "marked floats");
    same(keptOutput->valueMask->m_Ints, freshOutput->valueMask->m_Ints, "marked integers");
    // Position 0 was written in the first frame and by no input in the second. This check holds
    // without the fresh mixer, so it would fail even if both outputs were wrong in the same way.
    EXPECT_EQ(keptOutput->valueMask->m_Positions[0], 0) << "the first frame's values are not carried over";
}

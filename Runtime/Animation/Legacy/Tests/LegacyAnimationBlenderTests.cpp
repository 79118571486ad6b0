// Blending legacy states onto a hierarchy: every written value is compared with the test's own
// Hermite evaluation of the keys combined by the layered weight rule worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/Binding/Tests/AnimatedFieldsTestComponent.h"
#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Animation/Legacy/LegacyAnimationBlender.h"
#include "Runtime/Animation/Legacy/LegacyBlendWeights.h"
#include "Runtime/Animation/Legacy/Tests/HermiteReference.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"

namespace
{
// An absolute tolerance for each component. Tests that accumulate more rounding pass a wider one.
constexpr double kTolerance = 1e-6;

// Each component's keys over [0, 1].
struct PositionKeys
{
    // The three lists must have equal lengths and equal key times, because MakeVector3Curve takes
    // both from x alone.
    std::vector<HermiteKey> x, y, z;
};

// The evaluation runs in double and is rounded to float only at the end, so the reference adds
// hardly any error of its own.
Vector3f Expected(const PositionKeys& keys, double t)
{
    return Vector3f(float(EvaluateKeys(keys.x, t)), float(EvaluateKeys(keys.y, t)), float(EvaluateKeys(keys.z, t)));
}

// Two clips with unequal tangents (the components share key times), so that a wrong time or
// weight shows in every component.
const PositionKeys kWalk = {{{0, 0, 0, 2}, {0.4, 1, -1, 0.5}, {1, 3, 1, 0}},
    {{0, 1, 0, -1}, {0.4, 1.5, 0.5, 0.5}, {1, 2, 0.25, 0}}, {{0, -2, 0, 0.5}, {0.4, 0, 2, 2}, {1, 4, 3, 0}}};
// The middle key is at 0.5 where the walk has 0.4, so reading one clip at the other's time lands
// in a different segment.
const PositionKeys kRun = {{{0, 5, 0, -3}, {0.5, 1, -2, -2}, {1, -1, 2, 0}},
    {{0, 0, 0, 4}, {0.5, 2, 1, -1}, {1, 0, 0, 0}}, {{0, 1, 0, 0}, {0.5, 1.2, 1, 1}, {1, 1.5, -2, 0}}};

AnimationCurveVector3 MakeVector3Curve(const PositionKeys& keys)
{
    AnimationCurveVector3 curve;
    for (size_t i = 0; i < keys.x.size(); ++i)
    {
        const HermiteKey& x = keys.x[i];
        const HermiteKey& y = keys.y[i];
        const HermiteKey& z = keys.z[i];
        curve.AddKey(Keyframe<Vector3f>(float(x.time), Vector3f(float(x.value), float(y.value), float(z.value)),
            Vector3f(float(x.inSlope), float(y.inSlope), float(z.inSlope)), Vector3f(float(x.outSlope), float(y.outSlope), float(z.outSlope))));
    }
    return curve;
}

// A quaternion curve's component keys (x, y, z, w).
struct RotationKeys
{
    // All four lists must have the same number of keys at the same times, since
    // MakeQuaternionCurve reads both from c[0].
    std::vector<HermiteKey> c[4];
};

// A turn about y, and one about x whose keys are stored with the opposite sign.
const RotationKeys kTurnY = {{{{0, 0, 0, 0}, {1, 0, 0, 0}},
    {{0, 0, 0, 0.3}, {1, 0.38268343, 0.2, 0}},
    {{0, 0, 0, 0}, {1, 0, 0, 0}},
    {{0, 1, 0, -0.05}, {1, 0.92387953, -0.1, 0}}}};
// Negated, these keys are a turn of 30 degrees at time 0 (sin 15 = 0.2588, cos 15 = 0.9659) and of
// 60 degrees at time 1 (sin 30 = 0.5, cos 30 = 0.8660). As w is negative here and positive in
// kTurnY, the two clips lie on opposite sides of the quaternion sphere.
const RotationKeys kFlippedTurnX = {{{{0, -0.25881905, 0, -0.1}, {1, -0.5, -0.2, 0}},
    {{0, 0, 0, 0}, {1, 0, 0, 0}},
    {{0, 0, 0, 0}, {1, 0, 0, 0}},
    {{0, -0.96592583, 0, 0.05}, {1, -0.8660254, 0.1, 0}}}};

AnimationCurveQuaternion MakeQuaternionCurve(const RotationKeys& keys)
{
    AnimationCurveQuaternion curve;
    for (size_t i = 0; i < keys.c[0].size(); ++i)
    {
        // The pointer to member picks which field is gathered from the four component keys, so one
        // lambda builds the value and both slopes.
        const auto q = [&](double HermiteKey::*field) {
            return Quaternionf(float(keys.c[0][i].*field), float(keys.c[1][i].*field), float(keys.c[2][i].*field), float(keys.c[3][i].*field));
        };
        curve.AddKey(Keyframe<Quaternionf>(float(keys.c[0][i].time), q(&HermiteKey::value), q(&HermiteKey::inSlope), q(&HermiteKey::outSlope)));
    }
    return curve;
}

struct Quat
{
    double x, y, z, w;
};

// The components are interpolated one by one, so between keys the result is not exactly of unit
// length. Callers normalise after they have combined it, as the order of the two matters for a
// blend.
Quat ExpectedRotation(const RotationKeys& keys, double t)
{
    return {EvaluateKeys(keys.c[0], t), EvaluateKeys(keys.c[1], t), EvaluateKeys(keys.c[2], t), EvaluateKeys(keys.c[3], t)};
}

void ExpectPosition(const Vector3f& actual, const Vector3f& expected, double tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The same rotation whatever the sign.
void ExpectRotation(const Quaternionf& actual, const Quat& expected, double tolerance = kTolerance)
{
    // A quaternion and its negation are the same rotation. A negative dot product means that the
    // two were written with opposite signs, and the expectation is then turned over before the
    // components are compared.
    const double sign = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w < 0 ? -1 : 1;
    EXPECT_NEAR(actual.x, sign * expected.x, tolerance);
    EXPECT_NEAR(actual.y, sign * expected.y, tolerance);
    EXPECT_NEAR(actual.z, sign * expected.z, tolerance);
    EXPECT_NEAR(actual.w, sign * expected.w, tolerance);
}

// The length must not be zero. The quaternions passed in here stay well away from it.
Quat Normalized(const Quat& q)
{
    const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}
} // namespace

TEST(LegacyBlendWeights, LayersTakeWhatTheLayersAboveLeaveAndTheResultSumsToOne)
{
    const struct
    {
        // Each input is a layer, a weight and whether the state takes part, listed in blend order
        // with the highest layer first. With weights 0.5, 0.5 and 1 on three layers, the first
        // takes 0.5, the second half of the remaining 0.5, and the last the 0.25 still left. Two
        // states of 0.3 on one layer sum to 0.6 and end at 0.5 each after the final division.
        std::vector<LegacyBlendInput> inputs;
        std::vector<float> expected;
    } rows[] = {
        {{{0, 1.0f, true}, {0, 1.0f, true}}, {0.5f, 0.5f}},
        {{{0, 0.3f, true}, {0, 0.3f, true}}, {0.5f, 0.5f}},
        {{{2, 0.6f, true}, {1, 1.0f, true}}, {0.6f, 0.4f}},
        // The top layer takes all: the lower one is left nothing.
        {{{2, 1.0f, true}, {1, 1.0f, true}}, {1.0f, 0.0f}},
        {{{3, 0.5f, true}, {2, 0.5f, true}, {1, 1.0f, true}}, {0.5f, 0.25f, 0.25f}},
        // The layer change is seen at the state where it happens: a state that takes no part
        // there leaves the next one in the group above.
        {{{2, 0.5f, true}, {1, 1.0f, false}, {1, 1.0f, true}}, {1.0f / 3.0f, 0.0f, 2.0f / 3.0f}},
        {{{2, 0.5f, true}, {2, 1.0f, false}, {1, 1.0f, true}}, {0.5f, 0.0f, 0.5f}},
        {{{0, 1.0f, false}, {0, 1.0f, false}}, {0.0f, 0.0f}},
        // Below the total's floor nothing is written.
        {{{0, 0.00005f, true}, {0, 0.00004f, true}}, {0.0f, 0.0f}},
    };
    // In the row with a non-participating state at the layer change, the third state falls into
    // the first group. That group sums to 0.5 + 1 = 1.5, which gives 0.5 / 1.5 = 1/3 and 1 / 1.5 =
    // 2/3. Had a new group begun, both would be 0.5, as in the row after it.
    for (const auto& row : rows)
    {
        // Starting at -1 makes an entry that was never written differ from the 0 expected of a
        // state left out.
        std::vector<float> weights(row.inputs.size(), -1.0f);
        std::vector<int32_t> groups(row.inputs.size());
        std::vector<float> sums(row.inputs.size() + 1);
        ComputeLayeredWeights(row.inputs.data(), row.inputs.size(), weights.data(), groups.data(), sums.data());
        for (size_t i = 0; i < weights.size(); ++i)
        {
            EXPECT_NEAR(weights[i], row.expected[i], 1e-6) << "row of " << row.inputs.size() << ", state " << i;
        }
    }
}

class LegacyAnimationBlenderTest : public AnimationHierarchyTest
{
protected:
    void SetUp() override
    {
        AnimationHierarchyTest::SetUp();
        // Tests address the Transforms by position: 0 is Root, 1 Hips, 2 Spine below Hips, and 3
        // Arm beside Hips.
        m_Tree = MakeTree({{"Root", -1}, {"Hips", 0}, {"Spine", 1}, {"Arm", 0}});
    }
    void TearDown() override
    {
        // AddState constructs the states in raw memory, so each is destroyed by hand and its block
        // returned under the label it was allocated with. This comes before the base teardown, so
        // the states are gone before the clips they were made with.
        for (AnimationState* state : m_States)
        {
            state->~AnimationState();
            FreeMemory(state, kMemAnimation);
        }
        m_States.clear();
        GetTypeTreeCache().Clear();
        AnimationHierarchyTest::TearDown();
    }

    // The clip is entered in m_Objects, which leaves its destruction to the fixture, and is marked
    // legacy.
    AnimationClip& MakeClip()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        m_Objects.push_back(clip);
        clip->SetLegacy(true);
        return *clip;
    }
    AnimationClip& PositionClip(const char* path, const PositionKeys& keys)
    {
        AnimationClip& clip = MakeClip();
        Vector3Curve curve;
        curve.path = path;
        curve.curve = MakeVector3Curve(keys);
        clip.GetPositionCurves().push_back(curve);
        clip.InvalidateRange();
        return clip;
    }
    AnimationClip& RotationClip(const char* path, const RotationKeys& keys)
    {
        AnimationClip& clip = MakeClip();
        QuaternionCurve curve;
        curve.path = path;
        curve.curve = MakeQuaternionCurve(keys);
        clip.GetRotationCurves().push_back(curve);
        clip.InvalidateRange();
        return clip;
    }
    // The state is owned by m_States and freed in TearDown. It lives in its own block, so the
    // returned reference stays good while the list grows. Clips that share a layer are ordered by
    // name, so the name passed here affects the blend.
    AnimationState& AddState(const char* name, AnimationClip& clip, float weight, int32_t layer = 0, double time = 0.0)
    {
        void* block = AllocateMemory(sizeof(AnimationState), alignof(AnimationState), kMemAnimation);
        AnimationState* state = new (block) AnimationState(name, &clip, 0);
        state->SetEnabled(true);
        state->SetWeight(weight);
        state->SetLayer(layer);
        state->SetTime(time);
        m_States.push_back(state);
        return *state;
    }
    void Sample() { m_Blender.Sample(*m_Tree[0]->GetGameObjectPtr(), m_States, false, 0); }
    Transform& Hips() { return *m_Tree[1]; }

    std::vector<Transform*> m_Tree;
    dynamic_array<AnimationState*> m_States{kMemAnimation};
    LegacyAnimationBlender m_Blender;
};

TEST_F(LegacyAnimationBlenderTest, TwoStatesOnOneTargetBlendByTheLayeredWeights)
{
    const struct
    {
        float walkWeight;
        int32_t walkLayer;
        float runWeight;
        int32_t runLayer;
        double walkShare;
        // The share each clip should have in the written value after layering and normalising.
        double runShare;
    } rows[] = {
        {1.0f, 0, 1.0f, 0, 0.5, 0.5},
        {0.3f, 0, 0.3f, 0, 0.5, 0.5},
        {0.6f, 2, 1.0f, 1, 0.6, 0.4},
        {1.0f, 0, 0.0001f, 0, 1.0, 0.0},
        {1.0f, 0, 0.00011f, 0, 1.0 / 1.00011, 0.00011 / 1.00011},
    };
    // Both clips drive the same channel of the same Transform, so each sample must merge them into
    // a single position.
    AnimationClip& walk = PositionClip("Hips", kWalk);
    AnimationClip& run = PositionClip("Hips", kRun);
    AnimationState& walkState = AddState("Walk", walk, 1.0f);
    AnimationState& runState = AddState("Run", run, 1.0f);
    // The last two rows stand on either side of the participation threshold. A weight of 0.0001 is
    // left out entirely, while 0.00011 counts with 0.00011 / 1.00011. On x that moves the result
    // by several 1e-4 when the clips are a few units apart, far more than the tolerance.
    for (const auto& row : rows)
    {
        walkState.SetWeight(row.walkWeight);
        walkState.SetLayer(row.walkLayer);
        runState.SetWeight(row.runWeight);
        runState.SetLayer(row.runLayer);
        for (double walkTime : {0.0, 0.15, 0.4, 0.73})
        {
            // The run clip goes backwards while the walk goes forwards, from 1.0 at walk time 0 to
            // 0.343 at 0.73, so mixing up the two states' times would show.
            const double runTime = 1.0 - walkTime * 0.9;
            walkState.SetTime(walkTime);
            runState.SetTime(runTime);
            Sample();
            SCOPED_TRACE(testing::Message() << "weights " << row.walkWeight << "/" << row.runWeight << " at " << walkTime);
            const Vector3f a = Expected(kWalk, float(walkTime));
            const Vector3f b = Expected(kRun, float(runTime));
            ExpectPosition(Hips().GetLocalPosition(),
                Vector3f(float(a.x * row.walkShare + b.x * row.runShare), float(a.y * row.walkShare + b.y * row.runShare),
                    float(a.z * row.walkShare + b.z * row.runShare)));
            EXPECT_EQ(m_Blender.GetLastPass(), LegacyAnimationBlender::Pass::kMasked);
        }
    }
}

TEST_F(LegacyAnimationBlenderTest, ThirtyTwoActiveStatesTakeTheMaskedPassAndMoreTheAllStatesPassWithTheSameResult)
{
    // 32 states on four layers over two targets; a 33rd, disabled and last in the blend order
    // (lowest layer, smallest name), sends the sample through the other pass by being there.
    for (int i = 0; i < 32; ++i)
    {
        // Every third state drives Arm, which makes 11 states there and 21 on Hips. The times
        // reach 0.03 * 31 = 0.93 and stay inside the keys.
        AnimationClip& clip = PositionClip(i % 3 == 0 ? "Arm" : "Hips", i % 2 == 0 ? kWalk : kRun);
        AddState(("S" + std::to_string(i)).c_str(), clip, 0.2f + 0.05f * float(i % 7), i % 4, 0.03 * i);
    }
    AnimationState* extra = &AddState("A", PositionClip("Hips", kWalk), 1.0f);
    // Its weight is 1 on Hips, so if the other pass counted it in spite of being disabled, the
    // Hips position would change.
    extra->SetEnabled(false);
    // Taken out for the first sample, so that the list holds exactly 32 states. It is put back for
    // the second one, which also returns it to the list that TearDown frees.
    m_States.pop_back();

    Sample();
    ASSERT_EQ(m_Blender.GetLastPass(), LegacyAnimationBlender::Pass::kMasked);
    const Vector3f maskedHips = Hips().GetLocalPosition();
    const Vector3f maskedArm = m_Tree[3]->GetLocalPosition();

    // Overwriting both positions makes the second pass prove that it writes them; otherwise the
    // values left by the first pass would satisfy the comparison.
    Hips().SetLocalPosition(Vector3f(9, 9, 9));
    m_Tree[3]->SetLocalPosition(Vector3f(9, 9, 9));
    m_States.push_back(extra);
    Sample();
    ASSERT_EQ(m_Blender.GetLastPass(), LegacyAnimationBlender::Pass::kAllStates);
    ExpectPosition(Hips().GetLocalPosition(), maskedHips);
    ExpectPosition(m_Tree[3]->GetLocalPosition(), maskedArm);

    // The reference: the states in blend order (layer, then name, greater first); per target a
    // new group begins where the layer changes from the state just before, whichever target that
    // one animates; a group takes at most what the groups above left.
    std::vector<int> order(32);
    for (int i = 0; i < 32; ++i)
        order[i] = i;
    // Names are compared as text and not by number, so layer 1 runs S9, S5, S29, S25, S21, S17,
    // S13, S1.
    std::sort(order.begin(), order.end(), [](int a, int b) {
        return a % 4 != b % 4 ? a % 4 > b % 4 : "S" + std::to_string(a) > "S" + std::to_string(b);
    });
    for (int target = 0; target < 2; ++target)
    {
        // A group of -1 marks a state that animates the other target.
        std::vector<int> group(32, -1);
        std::vector<double> sums(33, 0.0);
        int current = 0;
        for (size_t k = 0; k < order.size(); ++k)
        {
            const int i = order[k];
            if ((i % 3 == 0) != (target == 1))
                continue;
            // The neighbour is looked up in the full order, not among this target's states. Layer
            // 2 begins with S6, which drives Arm, so for Arm a new group starts there. On Hips the
            // first state of that layer is S26, whose neighbour S30 is on layer 2 as well, so Hips
            // adds its layer 2 states to the group of layer 3.
            if (k > 0 && i % 4 != order[k - 1] % 4)
                ++current;
            group[i] = current;
            sums[current] += double(0.2f + 0.05f * float(i % 7));
        }
        std::vector<double> scale(33, 0.0);
        double remaining = 1.0;
        for (int g = 0; g <= current; ++g)
        {
            // A group whose weights sum to more than 1 is scaled down to what is left, while a
            // smaller sum is not scaled up. A first group summing to 0.6 keeps scale 1 and leaves
            // 0.4; one summing to 2.5 gets scale 0.4 and leaves nothing.
            scale[g] = remaining / std::max(sums[g], 1.0);
            remaining = std::max(remaining - sums[g] * remaining, 0.0);
        }
        double x = 0, y = 0, z = 0, total = 0;
        for (int i = 0; i < 32; ++i)
        {
            if (group[i] < 0)
                continue;
            const double w = double(0.2f + 0.05f * float(i % 7)) * scale[group[i]];
            const Vector3f v = Expected(i % 2 == 0 ? kWalk : kRun, float(0.03 * i));
            x += v.x * w;
            y += v.y * w;
            z += v.z * w;
            total += w;
        }
        SCOPED_TRACE(target == 0 ? "Hips" : "Arm");
        // Dividing by the total makes the shares sum to one even if the groups did not use up
        // everything. The tolerance is wider because up to 21 states are added up on one target.
        ExpectPosition(m_Tree[target == 0 ? 1 : 3]->GetLocalPosition(), Vector3f(float(x / total), float(y / total), float(z / total)), 1e-5);
    }
}

// A state that takes part but ends with a small share after the normalisation (a heavy state
// beside a light one, as a state's last sample at its end pose beside a playing one) counts in
// both passes: which pass runs depends only on how many other states play.
TEST_F(LegacyAnimationBlenderTest, ASmallShareAfterTheNormalisationCountsInBothPasses)
{
    // In the first row the light state passes the threshold with its own weight of 0.00015, but
    // its share is 0.00015 / 2.00015, about 0.000075. Testing the share against the threshold
    // again would drop it, and its contribution to Hips with it.
    const struct
    {
        float walkWeight;
        float runWeight;
    } rows[] = {{2.0f, 0.00015f}, {3.0f, 0.0002f}, {1.0f, kFinalSampleWeight}, {1.0f, 0.00011f}};
    AnimationState& walk = AddState("Walk", PositionClip("Hips", kWalk), 1.0f, 0, 0.3);
    AnimationState& run = AddState("Run", PositionClip("Hips", kRun), 1.0f, 0, 0.7);
    AnimationClip& others = PositionClip("Arm", kWalk);
    std::vector<AnimationState*> fillers;
    // With Walk and Run these make 33 states. They drive only Arm, so they choose the pass without
    // entering the sum on Hips.
    for (int i = 0; i < 31; ++i)
        fillers.push_back(&AddState(("F" + std::to_string(i)).c_str(), others, 1.0f));
    const Vector3f a = Expected(kWalk, 0.3);
    const Vector3f b = Expected(kRun, 0.7);
    for (const auto& row : rows)
    {
        walk.SetWeight(row.walkWeight);
        run.SetWeight(row.runWeight);
        const double total = double(row.walkWeight) + double(row.runWeight);
        const double wa = row.walkWeight / total;
        const double wb = row.runWeight / total;
        const Vector3f expected(float(a.x * wa + b.x * wb), float(a.y * wa + b.y * wb), float(a.z * wa + b.z * wb));
        for (const bool allStates : {false, true})
        {
            SCOPED_TRACE(testing::Message() << row.walkWeight << "/" << row.runWeight << (allStates ? ", 33 states" : ", 32 states"));
            // Switching off F30 leaves 32 states playing, and the masked pass is expected although
            // the list still holds 33. F30 comes before F3 in the blend order, so it is not the
            // last one, unlike the disabled state in the test above.
            fillers.back()->SetEnabled(allStates);
            // A value neither clip produces, so a pass that skipped the write could not succeed on
            // the previous result.
            Hips().SetLocalPosition(Vector3f(9, 9, 9));
            Sample();
            ASSERT_EQ(m_Blender.GetLastPass(), allStates ? LegacyAnimationBlender::Pass::kAllStates : LegacyAnimationBlender::Pass::kMasked);
            ExpectPosition(Hips().GetLocalPosition(), expected);
        }
    }
}

TEST_F(LegacyAnimationBlenderTest, RotationsStoredWithOppositeSignsBlendTheShortWay)
{
    AnimationClip& turnY = RotationClip("Hips", kTurnY);
    AnimationClip& turnX = RotationClip("Hips", kFlippedTurnX);
    AddState("TurnY", turnY, 1.0f);
    AddState("TurnX", turnX, 1.0f);
    for (double t : {0.0, 0.3, 0.8, 1.0})
    {
        m_States[0]->SetTime(t);
        m_States[1]->SetTime(t);
        Sample();
        // Blend order: "TurnY" before "TurnX" (the greater name first); the second joins the sum
        // flipped to its side.
        const Quat a = ExpectedRotation(kTurnY, t);
        const Quat b = ExpectedRotation(kFlippedTurnX, t);
        // At time 0 the dot product is about -0.966, so the second rotation is flipped. The halves
        // then give w = 0.5 * (1 + 0.966) = 0.983 before normalising; without the flip they would
        // give 0.017.
        const double sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1 : 1;
        ExpectRotation(Hips().GetLocalRotation(),
            Normalized({0.5 * a.x + 0.5 * sign * b.x, 0.5 * a.y + 0.5 * sign * b.y, 0.5 * a.z + 0.5 * sign * b.z, 0.5 * a.w + 0.5 * sign * b.w}));
        // The long way would put w near zero; the short way keeps it near 1.
        EXPECT_GT(std::fabs(Hips().GetLocalRotation().w), 0.8f) << t;
    }
}

TEST_F(LegacyAnimationBlenderTest, AnAdditiveStateAddsItsChangeSinceItsFirstKey)
{
    AnimationClip& walk = PositionClip("Hips", kWalk);
    AnimationClip& lean = PositionClip("Hips", kRun);
    AddState("Walk", walk, 1.0f, 0, 0.4);
    AnimationState& additive = AddState("Lean", lean, 0.5f, 0, 0.0);
    // Mode 1 makes the state additive: it stays out of the normalised blend, so Walk keeps its
    // full share, and its change is put on top afterwards.
    additive.SetBlendMode(1);

    Sample();
    // At time 0 the additive clip is at its first key, so its change is zero although its weight
    // is 0.5 and its first value is far from the origin.
    ExpectPosition(Hips().GetLocalPosition(), Expected(kWalk, 0.4));

    additive.SetTime(0.6);
    Sample();
    const Vector3f base = Expected(kWalk, 0.4);
    const Vector3f at = Expected(kRun, float(0.6));
    const Vector3f first = Expected(kRun, 0.0);
    // On x the run clip goes from 5 at its first key to 0.632 at time 0.6, a change of -4.368.
    // Half of that on the walk's 1 gives -1.184.
    ExpectPosition(Hips().GetLocalPosition(), Vector3f(base.x + (at.x - first.x) * 0.5f, base.y + (at.y - first.y) * 0.5f,
                                                 base.z + (at.z - first.z) * 0.5f));

    // A weight above 1 counts as 1.
    additive.SetWeight(3.0f);
    Sample();
    ExpectPosition(Hips().GetLocalPosition(), Vector3f(base.x + at.x - first.x, base.y + at.y - first.y, base.z + at.z - first.z));
}

TEST_F(LegacyAnimationBlenderTest, AnAdditiveRotationAtItsFirstKeyLeavesTheTargetAsTheBlendLeftIt)
{
    AnimationClip& turn = RotationClip("Hips", kTurnY);
    AnimationClip& tilt = RotationClip("Hips", kFlippedTurnX);
    AddState("Turn", turn, 1.0f, 0, 0.7);
    AnimationState& additive = AddState("Tilt", tilt, 1.0f);
    additive.SetBlendMode(1);
    Sample();
    // The first key is stored with a negative w, yet its conjugate times itself is the identity
    // with w near +1, so the stored sign must not leak into the target.
    ExpectRotation(Hips().GetLocalRotation(), Normalized(ExpectedRotation(kTurnY, 0.7)));

    // Past its first key: the delta conj(first) * value, with w below 0 turned over, at full weight.
    additive.SetTime(1.0);
    Sample();
    const Quat base = Normalized(ExpectedRotation(kTurnY, 0.7));
    const Quat r = ExpectedRotation(kFlippedTurnX, 0.0);
    const Quat v = ExpectedRotation(kFlippedTurnX, 1.0);
    // conj(r) * v
    const Quat c{-r.x, -r.y, -r.z, r.w};
    // Going from 30 to 60 degrees about x, the delta is a turn of 30 degrees: x is about 0.2588
    // and w about 0.966. The two negative signs cancel in the product.
    Quat d{c.w * v.x + c.x * v.w + c.y * v.z - c.z * v.y, c.w * v.y - c.x * v.z + c.y * v.w + c.z * v.x,
        c.w * v.z + c.x * v.y - c.y * v.x + c.z * v.w, c.w * v.w - c.x * v.x - c.y * v.y - c.z * v.z};
    if (d.w < 0)
        d = {-d.x, -d.y, -d.z, -d.w};
    d = Normalized(d);
    // The delta is multiplied on the right of the blended rotation, so it turns about the target's
    // own axes. The opposite order would tilt about the parent's axes and give a different result,
    // since the base turns about y.
    const Quat q{base.w * d.x + base.x * d.w + base.y * d.z - base.z * d.y, base.w * d.y - base.x * d.z + base.y * d.w + base.z * d.x,
        base.w * d.z + base.x * d.y - base.y * d.x + base.z * d.w, base.w * d.w - base.x * d.x - base.y * d.y - base.z * d.z};
    ExpectRotation(Hips().GetLocalRotation(), Normalized(q));
}

TEST_F(LegacyAnimationBlenderTest, MixingTransformsLimitAStateToTheirTransforms)
{
    AnimationClip& clip = MakeClip();
    // The same curve drives all three Transforms, so whichever of them stays at zero was kept out
    // by the mixing transform and not by its clip.
    for (const char* path : {"Hips", "Hips/Spine", "Arm"})
    {
        Vector3Curve curve;
        curve.path = path;
        curve.curve = MakeVector3Curve(kWalk);
        clip.GetPositionCurves().push_back(curve);
    }
    clip.InvalidateRange();
    AnimationState& state = AddState("Walk", clip, 1.0f, 0, 0.4);
    const Vector3f pose = Expected(kWalk, 0.4);
    const struct
    {
        bool recursive;
        bool spineAnimated;
    } rows[] = {{false, false}, {true, true}};
    for (const auto& row : rows)
    {
        // Removed before it is added again, so that the second row replaces the recursive setting
        // of the first. In the first row there is nothing to remove yet.
        state.RemoveMixingTransform(Hips().GetInstanceID());
        state.AddMixingTransform(Hips().GetInstanceID(), row.recursive);
        for (Transform* transform : m_Tree)
            transform->SetLocalPosition(Vector3f(0, 0, 0));
        // Which Transforms a state may drive is settled when the curves are bound, so the changed
        // mixing set is announced before sampling.
        m_Blender.MarkDirty(LegacyAnimationBlender::kDirtyBindings);
        Sample();
        SCOPED_TRACE(row.recursive ? "recursive" : "not recursive");
        ExpectPosition(Hips().GetLocalPosition(), pose);
        // Spine is a child of Hips and is reached only when the mixing transform includes
        // descendants. Arm lies outside that branch, so it must stay at zero in both rows.
        ExpectPosition(m_Tree[2]->GetLocalPosition(), row.spineAnimated ? pose : Vector3f(0, 0, 0));
        ExpectPosition(m_Tree[3]->GetLocalPosition(), Vector3f(0, 0, 0));
    }
}

TEST_F(LegacyAnimationBlenderTest, ATargetDestroyedAndMadeAgainIsBoundAfreshAtTheNextSample)
{
    Transform& leg = MakeTransform("Leg");
    GameObject* legObject = leg.GetGameObjectPtr();
    ASSERT_TRUE(leg.SetParent(m_Tree[0], 0));
    // The test destroys these itself.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &leg));
    // Both entries have to leave the list before the object is destroyed, or the fixture would
    // later destroy them a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), legObject));

    AnimationClip& walk = PositionClip("Leg", kWalk);
    AddState("Walk", walk, 1.0f, 0, 0.4);
    Sample();
    ExpectPosition(leg.GetLocalPosition(), Expected(kWalk, 0.4));

    // The Transform goes with its GameObject, so `leg` must not be used from here on. Nothing
    // marks the blender dirty by hand; it has to notice the loss itself.
    DestroyGameObject(*legObject);
    Transform& again = MakeTransform("Leg");
    ASSERT_TRUE(again.SetParent(m_Tree[0], 0));
    Sample();
    ExpectPosition(again.GetLocalPosition(), Expected(kWalk, 0.4));
    // There is one curve, so entry 0 is the Leg position. Comparing the target's address as well
    // shows that the blender bound the new Transform.
    ASSERT_EQ(m_Blender.GetBoundCurveCount(), 1u);
    EXPECT_EQ(m_Blender.GetBoundCurve(0).targetObject, &again) << "the curve no longer points at the destroyed Transform";
}

TEST_F(LegacyAnimationBlenderTest, AClipEditedWhileItPlaysIsBoundAgainBeforeItsCurvesAreRead)
{
    AnimationClip& walk = PositionClip("Hips", kWalk);
    AddState("Walk", walk, 1.0f, 0, 0.4);
    // The first sample builds the tables from the clip's single curve, which gives the edit below
    // something outdated to replace.
    Sample();
    // Enough curves to move the clip's list to a new block: the tables must not keep the old one.
    for (const char* path : {"Arm", "Hips/Spine", "Arm", "Hips/Spine", "Arm", "Hips/Spine", "Arm", "Hips/Spine"})
    {
        Vector3Curve curve;
        curve.path = path;
        curve.curve = MakeVector3Curve(kRun);
        walk.GetPositionCurves().push_back(curve);
    }
    // The existing curve is changed too, so Hips must move from the walk to the run; extra curves
    // alone would not show whether the old keys were still being read. The repeated curves for Arm
    // and Spine have equal keys, so it makes no difference which of them is used.
    walk.GetPositionCurves()[0].curve = MakeVector3Curve(kRun);
    // The only notice of the edit. No call to MarkDirty follows, unlike in the mixing transform
    // test, so the blender must pick up the change through the clip.
    walk.InvalidateRange();
    Sample();
    ExpectPosition(Hips().GetLocalPosition(), Expected(kRun, 0.4));
    ExpectPosition(m_Tree[2]->GetLocalPosition(), Expected(kRun, 0.4));
    ExpectPosition(m_Tree[3]->GetLocalPosition(), Expected(kRun, 0.4));
}

TEST_F(LegacyAnimationBlenderTest, StatesWithoutWeightOrClipCurvesWriteNothing)
{
    AnimationClip& walk = PositionClip("Hips", kWalk);
    AnimationClip& empty = MakeClip();
    Vector3Curve keyless;
    keyless.path = "Arm";
    empty.GetPositionCurves().push_back(keyless);
    // Exactly at the threshold, where a state does not yet take part. The position must stay at 7
    // rather than fall to zero.
    AnimationState& walkState = AddState("Walk", walk, 0.0001f, 0, 0.4);
    AddState("Empty", empty, 1.0f);
    Hips().SetLocalPosition(Vector3f(7, 7, 7));
    m_Tree[3]->SetLocalPosition(Vector3f(7, 7, 7));
    Sample();
    ExpectPosition(Hips().GetLocalPosition(), Vector3f(7, 7, 7));
    SCOPED_TRACE("a curve without keys never enters a table");
    ExpectPosition(m_Tree[3]->GetLocalPosition(), Vector3f(7, 7, 7));

    // Just past the threshold the state is alone on its target, so normalising lifts its tiny
    // weight to a full share and the whole walk pose is written.
    walkState.SetWeight(0.00011f);
    Sample();
    ExpectPosition(Hips().GetLocalPosition(), Expected(kWalk, 0.4));
}

TEST_F(LegacyAnimationBlenderTest, FloatPropertiesBlendByWeightIgnoreMixingTransformsAndTellTheirOwnerOncePerSample)
{
    // The module's binding registry binds component fields.
    struct ModuleScope
    {
        // Tying the module to a scope has it cleaned up when the test body ends, before the
        // fixture's TearDown runs.
        ModuleScope() { InitializeAnimationModule(); }
        ~ModuleScope() { CleanupAnimationModule(); }
    } module;
    AnimatedFieldsTestComponent* fields =
        static_cast<AnimatedFieldsTestComponent*>(CreateObjectOfType(AnimatedFieldsTestComponent::GetClassTypeRecord()));
    m_Objects.push_back(fields);
    fields->Reset();
    Hips().GetGameObjectPtr()->AppendComponent(*fields);
    const std::vector<HermiteKey> slow = {{0, 1, 0, 2}, {1, 3, -1, 0}};
    const std::vector<HermiteKey> fast = {{0, 4, 0, -3}, {1, 0, 1, 0}};
    const auto floatClip = [&](const std::vector<HermiteKey>& speed, float visible) -> AnimationClip& {
        AnimationClip& clip = MakeClip();
        FloatCurve curve;
        curve.path = "Hips";
        curve.classID = AnimatedFieldsTestComponent::GetClassTypeRecord();
        curve.attribute = "m_Speed";
        for (const HermiteKey& key : speed)
            curve.curve.AddKey(Keyframe<float>(float(key.time), float(key.value), float(key.inSlope), float(key.outSlope)));
        clip.GetFloatCurves().push_back(curve);
        curve.attribute = "m_Visible";
        // The curve object is used again for the second field. Replacing the keys keeps the speed
        // keys out of it, while path and class carry over.
        curve.curve = AnimationCurveFloat();
        curve.curve.AddKey(Keyframe<float>(0.0f, visible));
        curve.curve.AddKey(Keyframe<float>(1.0f, visible));
        clip.GetFloatCurves().push_back(curve);
        clip.InvalidateRange();
        return clip;
    };
    AnimationState& a = AddState("Slow", floatClip(slow, 0.0f), 1.0f, 0, 0.3);
    AddState("Fast", floatClip(fast, 0.003f), 1.0f, 0, 0.6);
    // A mixing transform elsewhere limits the Transform channels only.
    a.AddMixingTransform(m_Tree[3]->GetInstanceID(), true);
    int notifications = 0;
    // The hook may be called in other modes as well, so only the one that reports written fields
    // is counted.
    AnimatedFieldsTestComponent::Hook() = [&](AnimatedFieldsTestComponent&, int32_t mode) {
        if (mode == kAnimationWroteFieldsMode)
            ++notifications;
    };
    Sample();
    // The hook holds a reference to the local counter and is reached through a static accessor, so
    // it is cleared before that counter goes out of scope.
    AnimatedFieldsTestComponent::Hook() = nullptr;
    EXPECT_NEAR(fields->m_Speed, 0.5 * EvaluateKeys(slow, 0.3) + 0.5 * EvaluateKeys(fast, 0.6), kTolerance);
    // 0 and 0.003 blend to 0.0015, above the bool threshold.
    EXPECT_TRUE(fields->m_Visible);
    EXPECT_EQ(notifications, 1) << "both fields belong to one component";
}

TEST_F(LegacyAnimationBlenderTest, EulerCurvesTurnInDegreesAboutZThenXThenY)
{
    AnimationClip& clip = MakeClip();
    // The keys hold degrees. All three axes have keys at 0 and 1, because the combined curve takes
    // its times from x.
    const std::vector<HermiteKey> xKeys = {{0, 10, 0, 30}, {1, 60, -20, 0}};
    const std::vector<HermiteKey> yKeys = {{0, -40, 0, 10}, {1, 20, 50, 0}};
    const std::vector<HermiteKey> zKeys = {{0, 5, 0, 0}, {1, 90, 0, 0}};
    Vector3Curve euler;
    euler.path = "Hips";
    euler.curve = MakeVector3Curve({xKeys, yKeys, zKeys});
    clip.GetEulerCurves().push_back(euler);
    clip.InvalidateRange();
    AnimationState& state = AddState("Turn", clip, 1.0f);
    for (double t : {0.0, 0.35, 1.0})
    {
        state.SetTime(t);
        Sample();
        const double toRadians = 3.14159265358979323846 / 180.0;
        // The angles are interpolated first and only then turned into a quaternion, which needs
        // the sine and cosine of half the angle in radians. At time 0, x is 10 degrees, so hx is 5
        // degrees or about 0.0873.
        const double hx = 0.5 * EvaluateKeys(xKeys, t) * toRadians;
        const double hy = 0.5 * EvaluateKeys(yKeys, t) * toRadians;
        const double hz = 0.5 * EvaluateKeys(zKeys, t) * toRadians;
        const Quat qx{std::sin(hx), 0, 0, std::cos(hx)};
        const Quat qy{0, std::sin(hy), 0, std::cos(hy)};
        const Quat qz{0, 0, std::sin(hz), std::cos(hz)};
        // The Hamilton product a * b, which applies b first and then a.
        const auto multiply = [](const Quat& a, const Quat& b) {
            return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
        };
        SCOPED_TRACE(testing::Message() << "at " << t);
        // Applied to a vector: about z first, then x, then y.
        ExpectRotation(Hips().GetLocalRotation(), multiply(qy, multiply(qx, qz)), 1e-5);
    }
}

TEST(LegacyStateBlendOrder, HigherLayersThenGreaterNamesAsUnsignedBytesThenLongerNamesComeFirst)
{
    const struct
    {
        const char* first;
        int32_t firstLayer;
        const char* second;
        int32_t secondLayer;
    } rows[] = {
        {"a", 2, "z", 1},
        {"b", 0, "a", 0},
        {"\xC3\xA9t\xC3\xA9", 0, "zoo", 0},
        {"walk_fast", 0, "walk", 0},
    };
    for (const auto& row : rows)
    {
        // Null clips are enough here, since the order is determined by layer and name.
        AnimationState first(row.first, nullptr, 0);
        AnimationState second(row.second, nullptr, 0);
        first.SetLayer(row.firstLayer);
        second.SetLayer(row.secondLayer);
        EXPECT_TRUE(IsLegacyStateBlendedBefore(first, second)) << row.first << " before " << row.second;
        // Checking the reverse too rules out a comparison that answers true both ways, which
        // sorting could not work with.
        EXPECT_FALSE(IsLegacyStateBlendedBefore(second, first)) << row.second << " after " << row.first;
    }
    AnimationState same("walk", nullptr, 0);
    AnimationState twin("walk", nullptr, 0);
    // Equal layer and name must give false, as a strict ordering requires; std::sort has undefined
    // behaviour with a predicate that puts an element before its equal.
    EXPECT_FALSE(IsLegacyStateBlendedBefore(same, twin));
}

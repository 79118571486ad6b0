#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Math/XformMath.h"

namespace
{
// A walk: one curve, MotionT.z = 1.5 × clip time over a clip of one second.
struct WalkClip
{
    ChainedBlobAllocator blobs{kMemAnimation};
    ClipMuscleConstant constant;

    explicit WalkClip(bool loop)
    {
        constant.m_IndexArray[2] = 0;
        AllocateBlobArray(constant.m_ValueArrayDelta, 1, blobs);
        constant.m_ValueArrayDelta[0] = ValueDelta{0.0f, 1.5f};
        constant.m_LoopTime = loop;
    }

    // The curve's value at the clip time of a normalized time, as a sampler would give it.
    float Sample(float time, const ClipEvaluationInput& input) const
    {
        float position = 0.0f, cycles = 0.0f;
        const float clipTime = ComputeClipTime(constant.m_LoopTime, position, cycles, input.time < 0.0f, time,
            constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset + input.cycleOffset, input.speed);
        return 1.5f * clipTime;
    }

    RootMotionOutput Evaluate(const ClipEvaluationInput& input) const
    {
        const float previous[1] = {Sample(input.previousTime, input)};
        const float current[1] = {Sample(input.time, input)};
        RootMotionOutput output;
        EvaluateRootMotion(constant, input, previous, current, output, false);
        return output;
    }
};

// Every value's bytes, the padding between the weights and the spare transform left out: a record
// returned by value carries whatever its padding held where it was built, which differs between
// compilers.
bool SameBytes(const RootMotionOutput& a, const RootMotionOutput& b)
{
    constexpr size_t kValuesEnd = offsetof(RootMotionOutput, horizontalWeight) + sizeof(float);
    constexpr size_t kSpare = offsetof(RootMotionOutput, spareX);
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    return std::memcmp(x, y, kValuesEnd) == 0 && std::memcmp(x + kSpare, y + kSpare, sizeof(RootMotionOutput) - kSpare) == 0;
}
} // namespace

TEST(RootMotion, ClipTimeFollowsLoopingSignAndCycleOffset)
{
    struct Case
    {
        const char* name;
        bool loop;
        bool negative;
        float time;
        float cycleOffset;
        float speed;
        float seconds;  // start 2, stop 4
        float cycles;
    };
    const Case cases[] = {
        {"past the end without loop", false, false, 1.3f, 0.5f, 1.0f, 4.0f, 0.0f},
        {"before the start without loop", false, true, -0.2f, 0.5f, 1.0f, 2.0f, 0.0f},
        {"a negative looping time", true, true, -0.25f, 0.0f, 1.0f, 3.5f, -0.0f},
        {"the second loop", true, false, 1.25f, 0.0f, 1.0f, 2.5f, 1.0f},
        {"a cycle offset", true, false, 0.5f, 0.25f, 1.0f, 3.5f, 0.0f},
        {"a previous time of a negative current one", true, true, 0.25f, 0.0f, 1.0f, 4.5f, 0.0f},
        {"reversed", true, false, 0.25f, 0.0f, -2.0f, 3.5f, 0.0f},
        {"speed -0", false, false, 0.25f, 0.0f, -0.0f, 3.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float position = -1.0f, cycles = -1.0f;
        EXPECT_FLOAT_EQ(ComputeClipTime(c.loop, position, cycles, c.negative, c.time, 2.0f, 4.0f, c.cycleOffset, c.speed),
            c.seconds);
        EXPECT_EQ(cycles, c.cycles);
    }
}

TEST(RootMotion, AWalkMovesByItsSpeedAcrossEveryLoopEnd)
{
    for (bool accumulate : {false, true})
    {
        SCOPED_TRACE(accumulate);
        WalkClip walk(true);
        ClipEvaluationInput input;
        input.accumulateLoops = accumulate;
        // Forward by 1/30 s through two loop ends.
        for (int step = 0; step < 70; ++step)
        {
            input.previousTime = float(step) / 30.0f;
            input.time = float(step + 1) / 30.0f;
            const RootMotionOutput out = walk.Evaluate(input);
            ASSERT_NEAR(out.velocity.z * out.deltaTime.x, 0.05f, 1e-6f) << "step " << step;
            EXPECT_NEAR(out.deltaTime.x, 1.0f / 30.0f, 1e-6f);
            EXPECT_NEAR(out.velocity.z, 1.5f, 2e-5f);
            EXPECT_EQ(out.velocity.x, 0.0f);
            EXPECT_EQ(out.angularVelocity.y, 0.0f);
            const float position = input.time - std::trunc(input.time);
            EXPECT_NEAR(out.motionX.t.z, 1.5f * position + (accumulate ? 1.5f * std::trunc(input.time) : 0.0f), 2e-5f);
        }
        // Backward across the loop end, still at a positive speed: the stop-to-start delta.
        input.previousTime = 31.0f / 30.0f;
        input.time = 29.0f / 30.0f;
        RootMotionOutput back = walk.Evaluate(input);
        EXPECT_NEAR(back.velocity.z * back.deltaTime.x, -0.1f, 1e-5f);
    }

    // The same time twice without loop: identity delta, no velocity.
    WalkClip once(false);
    ClipEvaluationInput still;
    still.previousTime = 0.5f;
    still.time = 0.5f;
    const RootMotionOutput out = once.Evaluate(still);
    EXPECT_EQ(out.velocity.z, 0.0f);
    EXPECT_EQ(out.angularVelocity.x, 0.0f);
    EXPECT_EQ(out.deltaTime.x, 0.0f);
    EXPECT_FLOAT_EQ(out.motionX.t.z, 0.75f);
    // Speed 0: no delta time, so no velocity, whatever the times.
    ClipEvaluationInput stopped;
    stopped.previousTime = 0.25f;
    stopped.time = 0.5f;
    stopped.speed = 0.0f;
    const RootMotionOutput halted = once.Evaluate(stopped);
    EXPECT_EQ(halted.deltaTime.x, 0.0f);
    EXPECT_EQ(halted.velocity.z, 0.0f);
}

TEST(RootMotion, ClipsWithoutMotionGiveTheClearedOutputAndMirroringANonHumanChangesNothing)
{
    ClipMuscleConstant none;
    RootMotionOutput cleared;
    std::memset(static_cast<void*>(&cleared), 0x5A, sizeof(cleared));
    RootMotionOutputClear(cleared);
    EXPECT_EQ(cleared.rootX.q.w, 1.0f);
    EXPECT_EQ(cleared.spareX.s.w, 1.0f);
    EXPECT_EQ(cleared.horizontalWeight, 0.0f);
    RootMotionOutput out;
    std::memset(static_cast<void*>(&out), 0x5A, sizeof(out));
    ClipEvaluationInput input;
    input.time = 0.5f;
    const float values[1] = {0.0f};
    EvaluateRootMotion(none, input, values, values, out, false);
    EXPECT_TRUE(SameBytes(out, cleared));

    WalkClip walk(true);
    input.previousTime = 0.25f;
    const RootMotionOutput plain = walk.Evaluate(input);
    input.mirror = true;
    const RootMotionOutput mirrored = walk.Evaluate(input);
    EXPECT_TRUE(SameBytes(plain, mirrored));
}

TEST(RootMotion, LoopsAccumulateAsRepeatedSteps)
{
    Xform start;
    start.t = BlobFloat3{0.5f, 0.0f, 0.0f, 0.0f};
    Xform stop;
    stop.t = BlobFloat3{1.0f, 0.25f, 2.0f, 0.0f};
    stop.q = QuaternionNormalize(BlobFloat4{0.0f, 0.3f, 0.0f, 0.95f});
    Xform x;
    x.t = BlobFloat3{0.1f, 0.2f, 0.3f, 0.0f};
    x.q = QuaternionNormalize(BlobFloat4{0.1f, 0.0f, 0.2f, 1.0f});
    const Xform unmoved = AccumulateLoops(x, start, stop, 0.0f, 1.0f);
    EXPECT_EQ(std::memcmp(&unmoved, &x, sizeof(Xform)), 0);
    // The step written out: stop·inv(start) (start·inv(stop) backwards), n times in front of x.
    for (float n : {1.0f, 5.0f, -3.0f})
    {
        SCOPED_TRACE(n);
        const Xform& a = n < 0.0f ? stop : start;
        const Xform& b = n < 0.0f ? start : stop;
        const Xform stepOfSign = XformMultiply(b, XformInverseMultiply(a, IdentityXform()));
        Xform expected = x;
        for (int i = 0; i < int(std::fabs(n)); ++i)
            expected = XformMultiply(stepOfSign, expected);
        const Xform got = AccumulateLoops(x, start, stop, n, 1.0f);
        EXPECT_NEAR(got.t.x, expected.t.x, 1e-5f);
        EXPECT_NEAR(got.t.z, expected.t.z, 1e-5f);
        EXPECT_NEAR(got.q.y, expected.q.y, 1e-5f);
        EXPECT_NEAR(got.q.w, expected.q.w, 1e-5f);
    }
    // A time far from the previous one costs a few products, not one per loop.
    const Xform far = AccumulateLoops(x, start, stop, 3e9f, 1.0f);
    EXPECT_TRUE(std::isfinite(far.q.w));
    // Playing backwards turns the direction round.
    const Xform reversed = AccumulateLoops(x, start, stop, 1.0f, -1.0f);
    const Xform backwards = AccumulateLoops(x, start, stop, -1.0f, 1.0f);
    EXPECT_EQ(std::memcmp(&reversed, &backwards, sizeof(Xform)), 0);
}

TEST(RootMotion, AHumanoidRootGivesYawOnlyMotionThatMirrorsAndBakes)
{
    ChainedBlobAllocator blobs(kMemAnimation);
    ClipMuscleConstant constant;
    for (uint32_t i = 0; i < 7; ++i)
        constant.m_IndexArray[7 + i] = int32_t(i);
    AllocateBlobArray(constant.m_ValueArrayDelta, 7, blobs);
    for (uint32_t i = 0; i < 7; ++i)
        constant.m_ValueArrayDelta[i] = ValueDelta{i == 6 || i == 1 ? 1.0f : 0.0f, i == 6 || i == 1 ? 1.0f : 0.0f};
    // Start and stop stand upright at height 1. A root leaning 20° forward, turned 10° and then 25° about the vertical, moving forward and right.
    auto root = [](float yawDegrees, float x, float z, float* values) {
        const float yaw = yawDegrees * 0.5f * 0.017453292f, lean = 20.0f * 0.5f * 0.017453292f;
        const BlobFloat4 q = QuaternionMultiply(BlobFloat4{0.0f, std::sin(yaw), 0.0f, std::cos(yaw)},
            BlobFloat4{std::sin(lean), 0.0f, 0.0f, std::cos(lean)});
        const float lanes[7] = {x, 1.0f, z, q.x, q.y, q.z, q.w};
        std::memcpy(values, lanes, sizeof(lanes));
    };
    float previous[7], current[7];
    root(10.0f, 0.0f, 0.0f, previous);
    root(25.0f, 0.1f, 0.3f, current);
    ClipEvaluationInput input;
    input.previousTime = 0.25f;
    input.time = 0.5f;

    RootMotionOutput plain;
    EvaluateRootMotion(constant, input, previous, current, plain, true);
    EXPECT_NEAR(plain.motionX.q.x, 0.0f, 1e-6f) << "the motion frame keeps the yaw only";
    EXPECT_NEAR(plain.motionX.q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(std::atan2(plain.motionX.q.y, plain.motionX.q.w) * 2.0f / 0.017453292f, 25.0f, 1e-3f);
    EXPECT_NEAR(plain.motionX.t.y, 0.0f, 1e-6f) << "the original height is kept at the level";
    EXPECT_NEAR(plain.rootX.t.y, 1.0f, 1e-6f);
    const float dt = 0.25f;
    EXPECT_NEAR(plain.deltaTime.x, dt, 1e-7f);
    EXPECT_NEAR(plain.angularVelocity.y * dt, 15.0f * 0.017453292f, 1e-4f);
    EXPECT_EQ(plain.angularVelocity.x, 0.0f);
    EXPECT_EQ(plain.horizontalWeight, 1.0f);
    // The feet follow the root into motion space (no foot curves: at the root).
    EXPECT_NEAR(plain.leftFootX.t.y, plain.rootX.t.y, 1e-6f);
    EXPECT_GT(plain.leftFootSpeed, 0.0f);

    RootMotionOutput mirrored;
    input.mirror = true;
    EvaluateRootMotion(constant, input, previous, current, mirrored, true);
    EXPECT_NEAR(mirrored.velocity.x, -plain.velocity.x, 1e-5f);
    EXPECT_NEAR(mirrored.velocity.z, plain.velocity.z, 1e-5f);
    EXPECT_NEAR(mirrored.angularVelocity.y, -plain.angularVelocity.y, 1e-5f);
    EXPECT_NEAR(mirrored.motionX.t.x, -plain.motionX.t.x, 1e-6f);
    input.mirror = false;

    // Baked orientation and horizontal position: no turn and no horizontal move are left.
    constant.m_LoopBlendOrientation = true;
    constant.m_LoopBlendPositionXZ = true;
    RootMotionOutput baked;
    EvaluateRootMotion(constant, input, previous, current, baked, true);
    EXPECT_EQ(baked.angularVelocity.y, 0.0f);
    EXPECT_EQ(baked.velocity.x, 0.0f);
    EXPECT_EQ(baked.velocity.z, 0.0f);
    EXPECT_EQ(baked.horizontalWeight, 0.0f);
}

// The four-lane form runs the same operations in the same order, so every option of the clip and
// of the evaluation must give the scalar form's bytes, across loop ends in both directions.
TEST(RootMotion, TheFourLaneFormGivesTheScalarFormsBits)
{
    std::mt19937 random(176);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto randomXform = [&]() {
        Xform x;
        x.t = BlobFloat3{unit(random), unit(random), unit(random), 0.0f};
        x.q = QuaternionNormalize(BlobFloat4{unit(random), unit(random), unit(random), unit(random) + 1.5f});
        return x;
    };
    auto flag = [&]() { return (random() & 1u) != 0; };
    constexpr uint32_t kSlots = 28;  // motion, root and the two feet goals
    for (int run = 0; run < 400; ++run)
    {
        ChainedBlobAllocator blobs(kMemAnimation);
        ClipMuscleConstant constant;
        const bool motionCurves = flag();
        for (uint32_t i = motionCurves ? 0 : 7; i < kSlots; ++i)
            constant.m_IndexArray[i] = int32_t(i);
        AllocateBlobArray(constant.m_ValueArrayDelta, kSlots, blobs);
        for (uint32_t i = 0; i < kSlots; ++i)
            constant.m_ValueArrayDelta[i] = ValueDelta{unit(random), unit(random)};
        constant.m_StartX = randomXform();
        constant.m_StopX = randomXform();
        constant.m_LeftFootStartX = randomXform();
        constant.m_RightFootStartX = randomXform();
        constant.m_DeltaPose.m_GoalArray[0].m_X = randomXform();
        constant.m_DeltaPose.m_GoalArray[1].m_X = randomXform();
        constant.m_LoopTime = flag();
        constant.m_LoopBlend = flag();
        constant.m_Mirror = flag();
        constant.m_HeightFromFeet = flag();
        constant.m_KeepOriginalOrientation = flag();
        constant.m_KeepOriginalPositionY = flag();
        constant.m_KeepOriginalPositionXZ = flag();
        constant.m_LoopBlendOrientation = flag();
        constant.m_LoopBlendPositionY = flag();
        constant.m_LoopBlendPositionXZ = flag();
        constant.m_CycleOffset = 0.5f * unit(random);
        constant.m_Level = unit(random);
        constant.m_OrientationOffsetY = 180.0f * unit(random);
        constant.m_StopTime = 1.0f + unit(random) * 0.5f;

        float previous[kSlots], current[kSlots];
        for (uint32_t i = 0; i < kSlots; ++i)
        {
            previous[i] = unit(random);
            current[i] = unit(random);
        }
        ClipEvaluationInput input;
        input.previousTime = 3.0f * unit(random);
        input.time = run % 5 == 0 ? input.previousTime : 3.0f * unit(random);  // equal times, and loop ends both ways
        const float speeds[] = {1.0f, -1.0f, 0.0f, -0.0f, 2.5f};
        input.speed = speeds[run % 5 == 0 ? random() % 5 : run % 5];
        input.mirror = flag();
        input.cycleOffset = 0.25f * unit(random);
        input.accumulateLoops = flag();
        input.relativeToStart = flag();
        const bool human = flag();

        RootMotionOutput scalar, lanes;
        std::memset(static_cast<void*>(&scalar), 0x5a, sizeof(scalar));
        std::memset(static_cast<void*>(&lanes), 0x5a, sizeof(lanes));  // the same padding bytes in both
        EvaluateRootMotion(constant, input, previous, current, scalar, human);
        EvaluateRootMotion4(constant, input, previous, current, lanes, human);
        EXPECT_TRUE(SameBytes(scalar, lanes)) << "run " << run << ", motion curves " << motionCurves << ", human " << human;
    }
}

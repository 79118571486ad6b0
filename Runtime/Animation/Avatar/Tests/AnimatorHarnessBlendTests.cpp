// What the harness's playable blends of a generic Animator's layout: clip curves bound to its
// values, and the value slot names its clips are built from.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorHarness.h"
#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Animation/Values/ValueArray.h"

namespace
{
AnimationSet* BuildClips(const std::vector<std::vector<NamedCurve>>& curves, BlobAllocator& blobs,
    std::vector<std::vector<NamedCurveValue>>* bindings)
{
    AnimationSet* clips = CreateAnimationSet(uint32_t(curves.size()), blobs);
    if (bindings != nullptr)
        bindings->resize(curves.size());
    for (uint32_t i = 0; i < curves.size(); ++i)
    {
        std::string error;
        clips->m_Clips[i].m_Clip = BuildNamedCurveClip(curves[i], true, blobs, error, bindings != nullptr ? &(*bindings)[i] : nullptr);
        EXPECT_NE(clips->m_Clips[i].m_Clip, nullptr) << error;
        clips->m_Clips[i].m_ClipIndex = int32_t(i);
    }
    return clips;
}

// A generic Animator's frame: two transforms and a float in the layout, no avatar.
class GenericHarnessTest : public testing::Test
{
protected:
    void Build(const std::vector<std::vector<NamedCurve>>& curves)
    {
        const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypePosition,
            kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat};
        m_Values = CreateValueArrayConstantFromTypes(types, 7, m_Blobs);
        AvatarOutputCreateValues(m_Output, true, *m_Values, m_Blobs);
        m_Clips = BuildClips(curves, m_Blobs, &m_Bindings);
        m_Controller = std::make_unique<BuiltController>(AnimCoreLocoController(false), m_Blobs);
        AnimatorHarnessSetup setup;
        setup.controller = &m_Controller->Constant();
        setup.clips = m_Clips;
        setup.bindings = m_Bindings;
        setup.input = &m_Input;
        setup.memory = &m_Memory;
        setup.output = &m_Output;
        setup.values = m_Values;
        m_Harness = std::make_unique<AnimatorHarness>(setup, m_Blobs);
    }
    void TearDown() override
    {
        m_Harness.reset();
        if (m_Values != nullptr)
        {
            AvatarOutputDestroyValues(&m_Output, m_Blobs);
            DestroyValueArrayConstant(m_Values, m_Blobs);
        }
    }
    ValueArray& Values() { return *m_Output.values; }

    ChainedBlobAllocator m_Blobs{kMemAnimation};
    ValueArrayConstant* m_Values = nullptr;
    AvatarInput m_Input;
    AvatarMemory m_Memory;
    AvatarOutput m_Output;
    AnimationSet* m_Clips = nullptr;
    std::vector<std::vector<NamedCurveValue>> m_Bindings;
    std::unique_ptr<BuiltController> m_Controller;
    std::unique_ptr<AnimatorHarness> m_Harness;
};

// Constant curves: every key the same value.
NamedCurve Constant(const std::string& slot, float value)
{
    return {slot, {0, value, 0, 0, 1, value, 0, 0}};
}

TEST_F(GenericHarnessTest, ClipsBlendTheValuesTheyDriveAndRotationsInOneHemisphere)
{
    // The idle turns transform 1 by 0.4 rad about y, the walk by 1.0 rad, its rotation written on
    // the far hemisphere (every component negated): the half-way blend is 0.7 rad either way.
    const float idleHalf = 0.2f, walkHalf = 0.5f;
    Build({{Constant("position:0.z", 1.0f), Constant("rotation:1.y", std::sin(idleHalf)), Constant("rotation:1.w", std::cos(idleHalf)),
               Constant("float:0", 2.0f)},
        {Constant("position:0.z", 3.0f), Constant("position:1.x", 4.0f), Constant("rotation:1.y", -std::sin(walkHalf)),
            Constant("rotation:1.w", -std::cos(walkHalf))}});
    m_Harness->Driver().SetFloat(AnimCoreNameId("Speed"), 0.5f);
    for (int step = 0; step < 3; ++step)
        m_Harness->Step(kAnimCoreStep);

    EXPECT_NEAR(Values().m_Positions[0].z, 2.0f, 1e-5f);
    // Only the walk drives transform 1's position: its value at its own weight, not halved
    // towards nothing; a component no clip gives keeps the layout's default.
    EXPECT_NEAR(Values().m_Positions[1].x, 4.0f, 1e-5f);
    EXPECT_NEAR(Values().m_Positions[0].x, 0.0f, 1e-5f);
    const BlobFloat4& q = Values().m_Quaternions[1];
    const float sign = q.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q.x, 0.0f, 1e-5f);
    EXPECT_NEAR(sign * q.y, std::sin(0.35f), 1e-5f);
    EXPECT_NEAR(sign * q.z, 0.0f, 1e-5f);
    EXPECT_NEAR(sign * q.w, std::cos(0.35f), 1e-5f);
    EXPECT_NEAR(Values().m_Floats[0], 2.0f, 1e-5f);
    EXPECT_EQ(m_Output.valueMask->m_Floats[0], 1);

    // At Speed 0 the walk has no weight: the idle's values alone.
    m_Harness->Driver().SetFloat(AnimCoreNameId("Speed"), 0.0f);
    m_Harness->Step(kAnimCoreStep);
    EXPECT_NEAR(Values().m_Positions[0].z, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(Values().m_Quaternions[1].y), std::sin(idleHalf), 1e-5f);
}

TEST_F(GenericHarnessTest, ABindingOutsideTheLayoutIsLeftAlone)
{
    // A clip read from a file may name a value the Animator does not have.
    Build({{Constant("position:7.x", 1.0f), Constant("float:3", 1.0f), Constant("float:0", 5.0f)}, {Constant("float:0", 5.0f)}});
    m_Harness->Driver().SetFloat(AnimCoreNameId("Speed"), 0.5f);
    m_Harness->Step(kAnimCoreStep);
    m_Harness->Step(kAnimCoreStep);
    EXPECT_NEAR(Values().m_Floats[0], 5.0f, 1e-5f);
}

TEST(AnimatorHarnessClip, ValueSlotNamesAreCheckedAndBoundByComponent)
{
    ChainedBlobAllocator blobs{kMemAnimation};
    struct Case
    {
        const char* slot;
        const char* error; // null: accepted
    };
    const Case cases[] = {
        {"rotation:3.w", nullptr},
        {"position:12.z", nullptr},
        {"scale:0.y", nullptr},
        {"float:1", nullptr},
        {"rotation:3.q", "'rotation:3.q' names no muscle curve slot or value"},
        {"position:-1.x", "'position:-1.x' names no muscle curve slot or value"},
        {"position:2", "'position:2' names no muscle curve slot or value"},
        {"position:2.xy", "'position:2.xy' names no muscle curve slot or value"},
        {"float:1.x", "'float:1.x' names no muscle curve slot or value"},
        {"scale:", "'scale:' names no muscle curve slot or value"},
        {"colour:1.r", "'colour:1.r' names no muscle curve slot or value"},
        {"position:99999999999.x", "'position:99999999999.x' names no muscle curve slot or value"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        std::string error;
        std::vector<NamedCurveValue> bindings;
        ClipMuscleConstant* clip = BuildNamedCurveClip({Constant("MotionT.z", 0.0f), Constant(c.slot, 1.0f)}, false, blobs, error, &bindings);
        if (c.error == nullptr)
        {
            ASSERT_NE(clip, nullptr) << error;
            ASSERT_EQ(bindings.size(), 1u);
            // Curve 0 is the motion's; the value's is curve 1, in its component's place.
            int32_t bound = 0;
            for (int32_t curve : bindings[0].curves)
                bound += curve == 1 ? 1 : curve == -1 ? 0 : 100;
            EXPECT_EQ(bound, 1);
        }
        else
        {
            EXPECT_EQ(clip, nullptr);
            EXPECT_EQ(error, c.error);
        }
    }

    std::string error;
    std::vector<NamedCurveValue> bindings;
    EXPECT_EQ(BuildNamedCurveClip({Constant("rotation:0.x", 0.0f), Constant("rotation:0.x", 1.0f)}, false, blobs, error, &bindings), nullptr);
    EXPECT_EQ(error, "'rotation:0.x' is given twice");
    EXPECT_EQ(BuildNamedCurveClip({Constant("float:0", 0.0f)}, false, blobs, error), nullptr);
    EXPECT_EQ(error, "'float:0' drives a value, and this clip binds none");

    // The components of one value share a binding, each at its curve.
    ASSERT_NE(BuildNamedCurveClip({Constant("rotation:2.w", 1.0f), Constant("position:2.y", 0.0f), Constant("rotation:2.y", 0.0f)},
                  false, blobs, error, &bindings),
        nullptr);
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].kind, uint32_t(kValueTypeQuaternion));
    EXPECT_EQ(bindings[0].index, 2u);
    EXPECT_EQ(bindings[0].curves[1], 2);
    EXPECT_EQ(bindings[0].curves[3], 0);
    EXPECT_EQ(bindings[0].curves[0], -1);
    EXPECT_EQ(bindings[1].kind, uint32_t(kValueTypePosition));
    EXPECT_EQ(bindings[1].curves[1], 1);
}
} // namespace

/*
 * Builds controllers around a single clip and checks their shape against a source controller that
 * the fixture provides. The source has two state machines of two states each, so a builder that
 * carried them over would fail the counts of one, while its parameters and their defaults are
 * expected to come across. Each test builds on a counting allocator of its own and ends by
 * expecting no live blocks there. The source sits on a separate allocator, so its blocks never
 * enter that count.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/SingleMotionControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineRig.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"

namespace
{
uint32_t SingleMotionNameCrc(const char* text)
{
    // Starts from a CRC of 0 and leaves out the terminating null, so "Walk" is hashed as exactly
    // four bytes. Including the null would give a different id.
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

// Needs a state machine 0 with at least one state. It reads the first state only and would not
// notice a second, which is why the first test checks the array size separately.
const StateConstant& SingleMotionOnlyState(const ControllerConstant& constant)
{
    return *constant.GetStateMachine(0)->m_StateConstantArray[0].Get();
}

class SingleMotionControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        ControllerBuild build;
        // Every default is non-zero, so a default lost on the way would show up as 0 when the
        // parameters test reads the values back.
        build.parameters = {{11, kValueTypeFloat, 0.75f}, {12, kValueTypeTrigger, 1.0f}, {13, kValueTypeInt, 4.0f}};
        StateMachineBuild machine;
        machine.states = {ClipState("A", 0, 100), ClipState("B", 1, 200)};
        build.stateMachines = {machine, machine};
        m_Source = std::make_unique<BuiltController>(build, m_SourceBlobs);
    }
    void TearDown() override
    {
        // The clips go while the object model still stands. m_Source is released later, with the
        // fixture's members.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
    }
    AnimationClip* MakeClip(const char* name)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        clip->SetName(name);
        // Hands the clip to TearDown, which destroys it; a test must not destroy a clip it got
        // here.
        m_Objects.push_back(clip);
        return clip;
    }

    // Declared before m_Source so that it is destroyed after it: the built controller was given
    // this allocator.
    CountingBlobAllocator m_SourceBlobs;
    std::unique_ptr<BuiltController> m_Source;
    std::vector<Object*> m_Objects;
};

TEST_F(SingleMotionControllerTest, OneLoopingStateOverTheWholeBodyNamedAfterTheMotion)
{
    CountingBlobAllocator blobs;
    // The two "Walk" clips are separate objects, so the equal ids checked further down can come
    // only from the name and not from the object.
    ControllerConstant* walk = CreateSingleMotionControllerConstant(*MakeClip("Walk"), m_Source->Constant(), blobs);
    ControllerConstant* again = CreateSingleMotionControllerConstant(*MakeClip("Walk"), m_Source->Constant(), blobs);
    ControllerConstant* idle = CreateSingleMotionControllerConstant(*MakeClip("Idle"), m_Source->Constant(), blobs);

    // Fatal checks, because the lines below dereference layer 0 and state machine 0.
    ASSERT_EQ(walk->m_LayerCount, 1u);
    ASSERT_EQ(walk->m_StateMachineCount, 1u);
    const LayerConstant& layer = *walk->GetLayer(0);
    const HumanPoseMask full = HumanPoseMaskFull();
    EXPECT_EQ(layer.m_StateMachineIndex, 0u);
    EXPECT_EQ(layer.m_StateMachineMotionSetIndex, 0u);
    EXPECT_EQ((std::vector<uint32_t>{layer.m_BodyMaskWord0, layer.m_BodyMaskWord1, layer.m_BodyMaskWord2}),
        (std::vector<uint32_t>{full.word0, full.word1, full.word2}));
    EXPECT_TRUE(layer.m_SkeletonMask.IsNull());

    const StateMachineConstant& machine = *walk->GetStateMachine(0);
    EXPECT_EQ(machine.m_StateConstantArray.size(), 1u);
    EXPECT_EQ(machine.m_AnyStateTransitionConstantArray.size(), 0u);
    EXPECT_EQ(machine.m_SelectorStateConstantArray.size(), 0u);
    EXPECT_EQ(machine.m_MotionSetCount, 1u);
    const StateConstant& state = SingleMotionOnlyState(*walk);
    EXPECT_EQ(state.m_NameID, SingleMotionNameCrc("Walk"));
    EXPECT_EQ(state.m_PathID, SingleMotionNameCrc("Walk"));
    EXPECT_EQ(state.m_FullPathID, SingleMotionNameCrc("Walk"));
    EXPECT_EQ(state.m_TagID, 0u);
    EXPECT_TRUE(state.m_Loop && state.m_IKOnFeet && state.m_WriteDefaultValues && !state.m_Mirror);
    EXPECT_EQ(state.m_Speed, 1.0f);
    EXPECT_EQ(state.m_TransitionConstantArray.size(), 0u);
    const BlendTreeConstant* tree = GetStateBlendTree(state, 0);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetNode(0)->m_ClipID, 0u);

    // Two motions of one name share the id; another name does not.
    EXPECT_EQ(SingleMotionOnlyState(*again).m_NameID, state.m_NameID);
    EXPECT_NE(SingleMotionOnlyState(*idle).m_NameID, state.m_NameID);
    EXPECT_EQ(SingleMotionOnlyState(*idle).m_NameID, SingleMotionNameCrc("Idle"));

    DestroySingleMotionControllerConstant(idle, blobs);
    DestroySingleMotionControllerConstant(again, blobs);
    DestroySingleMotionControllerConstant(walk, blobs);
    // Null must be accepted and must leave the block count as it is.
    DestroySingleMotionControllerConstant(nullptr, blobs);
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u) << "the destroyer left blocks of the builder's";
}

TEST_F(SingleMotionControllerTest, ParametersStartFromTheSourceDefaults)
{
    CountingBlobAllocator blobs;
    ControllerConstant* constant = CreateSingleMotionControllerConstant(*MakeClip("Walk"), m_Source->Constant(), blobs);
    ASSERT_NE(constant->m_Values.Get(), nullptr);
    EXPECT_NE(constant->m_Values.Get(), m_Source->Constant().m_Values.Get()) << "the layout is a copy";
    EXPECT_EQ(constant->m_Values->m_ValueArray.m_Count, m_Source->Constant().m_Values->m_ValueArray.m_Count);

    // Shares the allocator with the constant, so the count at the end covers both. The memory goes
    // first, then the constant it was made from.
    ControllerMemory* memory = CreateControllerMemory(*constant, blobs);
    const ValueArray& values = *memory->m_Values.Get();
    // The three parameters spread over three typed arrays: the float 11 arrives as 0.75, the int
    // 13 is given as 4.0f and arrives as 4, and the trigger 12 is kept among the bools as 1. The
    // fatal size checks guard the indexing.
    ASSERT_EQ(values.m_Floats.size(), 1u);
    EXPECT_EQ(values.m_Floats[0], 0.75f);
    ASSERT_EQ(values.m_Ints.size(), 1u);
    EXPECT_EQ(values.m_Ints[0], 4);
    ASSERT_EQ(values.m_Bools.size(), 1u);
    EXPECT_EQ(values.m_Bools[0], 1);
    DestroyControllerMemory(memory, blobs);
    DestroySingleMotionControllerConstant(constant, blobs);
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);

    // A source without parameters gives a controller without a value layout.
    ControllerConstant* bare = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, blobs);
    ControllerConstant* none = CreateSingleMotionControllerConstant(*MakeClip("Walk"), *bare, blobs);
    EXPECT_TRUE(none->m_Values.IsNull());
    EXPECT_TRUE(none->m_DefaultValues.IsNull());
    DestroySingleMotionControllerConstant(none, blobs);
    DestroyControllerConstant(bare, blobs);
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}
} // namespace

// The animation playables' internal calls as the runtime binds them, on valid handles: what the
// create calls make, the offset's stored and read-back rotation, the layer mixer's additive flags
// by index, the clip playable's two switches, and the neutral answers for a handle of another kind.
#include <gtest/gtest.h>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMotionXToDeltaPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationOffsetPlayable.h"
#include "Runtime/Animation/Scripting/AnimationPlayableBindings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
template<class Function>
Function* Binding(const char* managedClass, const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterAnimationPlayableBindings,
        std::string("QueltEngine.Animations.") + managedClass + "::" + member);
    // The check is an EXPECT because gtest's ASSERT macros return from the function without a
    // value and cannot be used in one that returns a pointer. A name that is not registered is
    // therefore reported with its class and member, and the null pointer still goes back to the
    // test.
    EXPECT_NE(function, nullptr) << managedClass << "::" << member;
    return function;
}

class AnimationPlayableBindingsTest : public testing::Test
{
protected:
    // Members are initialised in the order they are declared, so the scope has to stand before the
    // graph it makes, and the graph before the handle taken from it.
    PlayablesTestScope m_Scope;
    PlayableGraph& m_Graph = m_Scope.NewGraph();
    PlayableGraphHandle m_GraphHandle = m_Graph.Handle();
};

TEST_F(AnimationPlayableBindingsTest, CreateCallsMakeTheirPlayablesInTheGraph)
{
    PlayableHandle handle;
    // The function type is spelled out by hand and has to match the bound call exactly, since the
    // call goes through a plain function pointer. Structs such as handles, vectors and rotations
    // are passed by address.
    auto* mixer = Binding<bool(const PlayableGraphHandle*, int32_t, PlayableHandle*)>("AnimationMixerPlayable",
        "INTERNAL_CALL_CreateHandleInternal");
    ASSERT_TRUE(mixer(&m_GraphHandle, 3, &handle));
    // The cast gives null both for a handle that resolves to nothing and for a playable of another
    // class, so the one check after it covers both.
    auto* created = dynamic_cast<AnimationMixerPlayable*>(ResolvePlayableHandle(handle));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetInputCount(), 3);
    EXPECT_EQ(created->GetGraph(), &m_Graph);

    auto* motion = Binding<bool(const PlayableGraphHandle*, PlayableHandle*)>("AnimationPlayableGraphExtensions",
        "INTERNAL_CALL_InternalCreateAnimationMotionXToDeltaPlayable");
    // The same handle variable is written again by each create call. The playables made before
    // stay in the graph, which is why the count at the end is 3.
    ASSERT_TRUE(motion(&m_GraphHandle, &handle));
    EXPECT_NE(dynamic_cast<AnimationMotionXToDeltaPlayable*>(ResolvePlayableHandle(handle)), nullptr);

    auto* clip = Binding<bool(const PlayableGraphHandle*, ScriptingObjectPtr, PlayableHandle*)>("AnimationClipPlayable",
        "INTERNAL_CALL_CreateHandleInternal");
    // A null clip is no failure: the call still returns true and makes a playable, whose clip then
    // reads back as null.
    ASSERT_TRUE(clip(&m_GraphHandle, nullptr, &handle));
    auto* clipPlayable = dynamic_cast<AnimationClipPlayable*>(ResolvePlayableHandle(handle));
    ASSERT_NE(clipPlayable, nullptr);
    EXPECT_EQ(clipPlayable->GetAssetReferenceID(), 0) << "a null clip holds nothing";
    auto* getClip = Binding<ScriptingObjectPtr(const PlayableHandle*)>("AnimationClipPlayable", "INTERNAL_CALL_GetAnimationClipInternal");
    EXPECT_EQ(getClip(&handle), nullptr);
    EXPECT_EQ(m_Graph.GetPlayableCount(), 3);
}

TEST_F(AnimationPlayableBindingsTest, TheOffsetStoresItsRotationAsGivenAndReadsItNormalised)
{
    auto* create = Binding<bool(const PlayableGraphHandle*, const Vector3f*, const Quaternionf*, PlayableHandle*)>(
        "AnimationOffsetPlayable", "INTERNAL_CALL_CreateHandleInternal");
    auto* getPosition = Binding<Vector3f(const PlayableHandle*)>("AnimationOffsetPlayable", "INTERNAL_CALL_GetPositionInternal");
    auto* setRotation = Binding<void(const PlayableHandle*, const Quaternionf*)>("AnimationOffsetPlayable",
        "INTERNAL_CALL_SetRotationInternal");
    auto* getRotation = Binding<Quaternionf(const PlayableHandle*)>("AnimationOffsetPlayable", "INTERNAL_CALL_GetRotationInternal");
    const Vector3f position(1.0f, 2.0f, 3.0f);
    // This rotation has length 2, so normalising it gives (0, 0, 0, 1). The getter must answer w =
    // 1 while the playable itself still holds w = 2, which shows that the division happens on
    // reading and not on storing.
    const Quaternionf doubled(0.0f, 0.0f, 0.0f, 2.0f);
    PlayableHandle handle;
    ASSERT_TRUE(create(&m_GraphHandle, &position, &doubled, &handle));
    EXPECT_EQ(getPosition(&handle).z, 3.0f);
    EXPECT_EQ(getRotation(&handle).w, 1.0f);
    EXPECT_EQ(dynamic_cast<AnimationOffsetPlayable*>(ResolvePlayableHandle(handle))->GetStoredRotation().w, 2.0f);
    // A zero quaternion has length 0 and cannot be normalised by dividing, so the getter has to
    // answer the identity, w = 1, instead of NaN.
    const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);
    setRotation(&handle, &zero);
    EXPECT_EQ(getRotation(&handle).w, 1.0f) << "a zero rotation reads as the identity";

    // A valid handle of another playable: neutral answers, nothing changed.
    PlayableHandle other = CreatePlayable<AnimationMixerPlayable>(m_Graph)->Handle();
    EXPECT_EQ(getPosition(&other).x, 0.0f);
    EXPECT_EQ(getRotation(&other).w, 1.0f);
    // No expectation follows, as a mixer has no rotation to look at: the call only has to return
    // when the handle's playable is not an offset.
    setRotation(&other, &doubled);
}

TEST_F(AnimationPlayableBindingsTest, LayerFlagsAndClipSwitchesAreStoredByIndex)
{
    auto* create = Binding<bool(const PlayableGraphHandle*, PlayableHandle*)>("AnimationLayerMixerPlayable",
        "INTERNAL_CALL_CreateHandleInternal");
    auto* isAdditive = Binding<bool(const PlayableHandle*, uint32_t)>("AnimationLayerMixerPlayable",
        "INTERNAL_CALL_IsLayerAdditiveInternal");
    auto* setAdditive = Binding<void(const PlayableHandle*, uint32_t, bool)>("AnimationLayerMixerPlayable",
        "INTERNAL_CALL_SetLayerAdditiveInternal");
    PlayableHandle handle;
    ASSERT_TRUE(create(&m_GraphHandle, &handle));
    auto* mixer = dynamic_cast<AnimationLayerMixerPlayable*>(ResolvePlayableHandle(handle));
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetInputCount(), 0) << "made without inputs";
    // The layer mixer starts with no inputs, so index 0 is already out of range and the write is
    // dropped. The check of layer 0 after the count grows to 2 also shows that this early write
    // was not kept for later.
    setAdditive(&handle, 0, true);
    EXPECT_FALSE(isAdditive(&handle, 0)) << "no layer 0 yet";
    ASSERT_TRUE(mixer->SetInputCount(2));
    setAdditive(&handle, 1, true);
    EXPECT_TRUE(isAdditive(&handle, 1));
    EXPECT_FALSE(isAdditive(&handle, 0));
    // Converted to int32_t, 0xFFFFFFFF is -1 and 0x80000000 is -2147483648. Both are below the
    // count of 2, so a signed comparison with the count alone would let them through and index
    // before the array.
    EXPECT_FALSE(isAdditive(&handle, 0xFFFFFFFFu)) << "an index no int holds";
    setAdditive(&handle, 0x80000000u, true);

    PlayableHandle clip = CreatePlayable<AnimationClipPlayable>(m_Graph)->Handle();
    auto* getFootIK = Binding<bool(const PlayableHandle*)>("AnimationClipPlayable", "INTERNAL_CALL_GetApplyFootIKInternal");
    auto* setFootIK = Binding<void(const PlayableHandle*, bool)>("AnimationClipPlayable", "INTERNAL_CALL_SetApplyFootIKInternal");
    auto* getOffset = Binding<bool(const PlayableHandle*)>("AnimationClipPlayable", "INTERNAL_CALL_GetRemoveStartOffsetInternal");
    auto* setOffset = Binding<void(const PlayableHandle*, bool)>("AnimationClipPlayable", "INTERNAL_CALL_SetRemoveStartOffsetInternal");
    // The two switches start with opposite values and both are flipped below, foot IK from true to
    // false and the start offset from false to true. A getter or setter wired to the other switch
    // would give the wrong answer.
    EXPECT_TRUE(getFootIK(&clip)) << "foot IK is on by default";
    EXPECT_FALSE(getOffset(&clip));
    setFootIK(&clip, false);
    setOffset(&clip, true);
    EXPECT_FALSE(getFootIK(&clip));
    EXPECT_TRUE(getOffset(&clip));
    // The default of a real clip playable is true, so false here can only be the neutral answer
    // for a handle of another kind.
    EXPECT_FALSE(getFootIK(&handle)) << "a layer mixer has no clip switches";
}
} // namespace

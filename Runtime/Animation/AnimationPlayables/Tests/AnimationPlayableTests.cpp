// The animation playable base: inputs of other kinds looked through, the stale-memory flags and
// how far up they reach, the topology flag of public and internal connects, the motion-X query
// through transparent inputs, and the Animator's output passes preparing and evaluating a tree of
// animation playables.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"

namespace
{
using AnimationPlayableBaseTest = AnimationPlayableTest;

TEST_F(AnimationPlayableBaseTest, ScriptPlayablesBetweenAnimationPlayablesPassTheirInputOfTheSameIndexThrough)
{
    // GetInputPlayable returns what is wired to the port, while GetAnimationInput returns what is
    // found after looking through playables of other kinds. The two differ at input 0 here: the
    // first gives the script playable, the second the clip behind it.
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    Playable& script = New<Playable>(kPlayableKindScript);
    Playable& empty = New<Playable>(kPlayableKindScript);
    FixedPosePlayable& clip = New<FixedPosePlayable>();
    Connect(script, mixer, 0);
    Connect(clip, script, 0);
    Connect(empty, mixer, 1);
    EXPECT_EQ(mixer.GetAnimationInput(0), &clip) << "the script playable's input 0 stands in for it";
    EXPECT_EQ(mixer.GetInputPlayable(0), &script);
    EXPECT_EQ(mixer.GetAnimationInput(1), nullptr) << "a script playable without input 1 leaves the input absent";
    EXPECT_EQ(mixer.GetAnimationInput(2), nullptr) << "no port";
    EXPECT_EQ(mixer.GetAnimationInput(-1), nullptr);

    // The walk follows the same index through: the script playable's input 1 stands in for the
    // mixer's input 1.
    FixedPosePlayable& second = New<FixedPosePlayable>();
    // Port 1 matters: the mixer asks for its input 1 and the same index is used again at the
    // script playable. A clip on port 0 of this script playable would not be found for the mixer's
    // input 1.
    Connect(second, empty, 1);
    EXPECT_EQ(mixer.GetAnimationInput(1), &second);

    // Each entry is an index and a value, so float 0 is written as 2.5. The second clip is
    // weighted 0 below to keep it from changing the blended result.
    clip.floats = {{0, 2.5f}};
    mixer.SetInputWeight(1, 0.0f);
    EvaluatePose(mixer);
    EXPECT_EQ(clip.poseEvaluations, 1);
    EXPECT_EQ(m_Output->values->m_Floats[0], 2.5f) << "the clip behind the script playable was evaluated";
}

TEST_F(AnimationPlayableBaseTest, OnlyObjectsOfTheAnimationPlayableClassAreFoundAsAnimationPlayables)
{
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    FixedPosePlayable& clip = New<FixedPosePlayable>();
    // Of the animation kind, but made by another class: the walks must not take it for one.
    Playable& impostor = New<Playable>(kPlayableKindAnimation);
    Playable& script = New<Playable>(kPlayableKindScript);
    // The lookup goes by the object's class and not by its kind value, and a null pointer gives
    // null instead of being an error.
    EXPECT_EQ(AnimationPlayable::FromPlayable(&mixer), &mixer);
    EXPECT_EQ(AnimationPlayable::FromPlayable(&clip), &clip);
    EXPECT_EQ(AnimationPlayable::FromPlayable(&impostor), nullptr);
    EXPECT_EQ(AnimationPlayable::FromPlayable(&script), nullptr);
    EXPECT_EQ(AnimationPlayable::FromPlayable(nullptr), nullptr);
    // The same test guards the input walk: the port is connected, yet the mixer sees no animation
    // input there.
    Connect(impostor, mixer, 0);
    EXPECT_EQ(mixer.GetAnimationInput(0), nullptr);
}

TEST_F(AnimationPlayableBaseTest, InvalidationFlagsThePlayableAndTheTopOfItsSingleOutputChain)
{
    struct Case
    {
        const char* name;
        int which; // 0 the root, 1 the clip two levels below, 2 a clip whose output feeds two playables
        // Expected subtree flag of the root. It is false for the root itself, because a playable
        // that is its own top gets just its own flag, and false for the shared clip, because two
        // outputs leave no single way up.
        bool rootSubtreeInvalid;
    };
    const Case cases[] = {
        {"the root itself", 0, false},
        {"a clip two levels below the root", 1, true},
        {"a playable with two outputs", 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh tree, so flags set by an earlier case cannot show up in a later
        // one.
        AnimationMixerPlayable& root = New<AnimationMixerPlayable>();
        AnimationMixerPlayable& middle = New<AnimationMixerPlayable>();
        FixedPosePlayable& clip = New<FixedPosePlayable>();
        Connect(middle, root, 0);
        Connect(clip, middle, 0);
        AnimationMixerPlayable& other = New<AnimationMixerPlayable>();
        FixedPosePlayable& shared = New<FixedPosePlayable>();
        ASSERT_TRUE(shared.SetOutputCount(2));
        Connect(shared, middle, 1);
        ASSERT_TRUE(other.SetInputCount(1));
        // The graph's own Connect is used because the output port has to be named: output 1 of the
        // shared clip goes to input 0 of the other mixer, which needs the port opened just before.
        ASSERT_TRUE(m_Graph.Connect(&shared, &other, 1, 0));

        // The casts give the three operands one common type; the conditional operator cannot pick
        // between the two unrelated derived classes by itself.
        AnimationPlayable& target = c.which == 0 ? static_cast<AnimationPlayable&>(root)
            : c.which == 1                       ? static_cast<AnimationPlayable&>(clip)
                                                 : static_cast<AnimationPlayable&>(shared);
        target.InvalidateMemory();
        EXPECT_TRUE(target.IsMemoryInvalid());
        // Two separate flags are involved. The invalidated playable carries its own stale flag,
        // and the top of the chain carries the subtree flag, which tells the next preparation that
        // something below is stale.
        EXPECT_FALSE(target.IsSubtreeMemoryInvalid());
        EXPECT_EQ(root.IsSubtreeMemoryInvalid(), c.rootSubtreeInvalid);
        EXPECT_FALSE(middle.IsSubtreeMemoryInvalid()) << "only the topmost playable is flagged";
        EXPECT_FALSE(middle.IsMemoryInvalid());
    }
}

TEST_F(AnimationPlayableBaseTest, InvalidationLooksThroughAScriptPlayableOnTheWayUp)
{
    // Without it a clip behind a script playable would keep memory laid out for its old clip.
    AnimationMixerPlayable& root = New<AnimationMixerPlayable>();
    Playable& script = New<Playable>(kPlayableKindScript);
    FixedPosePlayable& clip = New<FixedPosePlayable>();
    Connect(script, root, 0);
    Connect(clip, script, 0);
    // The way up is clip, script playable, root. The script playable is passed over and the flag
    // lands on the root.
    clip.InvalidateMemory();
    EXPECT_TRUE(root.IsSubtreeMemoryInvalid());

    // A chain that ends at a script playable flags the last animation playable below it.
    Playable& top = New<Playable>(kPlayableKindScript);
    AnimationMixerPlayable& lower = New<AnimationMixerPlayable>();
    FixedPosePlayable& leaf = New<FixedPosePlayable>();
    Connect(lower, top, 0);
    Connect(leaf, lower, 0);
    // The climb passes the leaf and the lower mixer and then meets a script playable with nothing
    // above it, so the lower mixer counts as the top.
    leaf.InvalidateMemory();
    EXPECT_TRUE(lower.IsSubtreeMemoryInvalid());
}

TEST_F(AnimationPlayableBaseTest, PublicConnectsChangeTheTopologyUntilTheFrameStateIsResetInternalOnesNever)
{
    AnimationMixerPlayable& root = New<AnimationMixerPlayable>();
    AnimationMixerPlayable& middle = New<AnimationMixerPlayable>();
    FixedPosePlayable& clip = New<FixedPosePlayable>();
    // The ports are opened before connecting. This leaves the topology flag unset, as the check
    // below shows, so a later change of the flag comes from the connects.
    ASSERT_TRUE(root.SetInputCount(1));
    ASSERT_TRUE(middle.SetInputCount(1));
    EXPECT_FALSE(root.HasTopologyChanged());

    // ConnectInternal is called on the playable that feeds the other: the middle mixer becomes
    // input 0 of the root, then the clip input 0 of the middle mixer.
    ASSERT_TRUE(middle.ConnectInternal(root, 0, 0));
    ASSERT_TRUE(clip.ConnectInternal(middle, 0, 0));
    EXPECT_EQ(root.GetAnimationInput(0), &middle);
    EXPECT_FALSE(root.HasTopologyChanged()) << "internal rewiring is no topology change";

    // The disconnect, in contrast, is called on the receiving side and frees the middle mixer's
    // input 0, so that the public connect can make the very same link again. The wiring is equal
    // both times; the route alone decides whether the flag is set.
    middle.DisconnectInternal(0);
    EXPECT_FALSE(root.HasTopologyChanged());
    ASSERT_TRUE(m_Graph.Connect(&clip, &middle, 0, 0));
    EXPECT_TRUE(middle.GetOwnTopologyChanged());
    EXPECT_TRUE(root.HasTopologyChanged()) << "an input's change reaches the root";
    // The middle mixer holds the flag and the root merely reports it, so clearing the root alone
    // would not be enough. The null stands for having no previous result to hand down.
    root.ResetFrameState(m_Settings, nullptr);
    EXPECT_FALSE(root.HasTopologyChanged()) << "the reset runs down the tree";
    EXPECT_FALSE(middle.GetOwnTopologyChanged());
}

TEST_F(AnimationPlayableBaseTest, MotionXToDeltaIsRequiredWhenAnyPlayableBelowAsksThroughTransparentInputs)
{
    AnimationMixerPlayable& root = New<AnimationMixerPlayable>();
    EXPECT_FALSE(root.RequiresMotionXToDelta()) << "false without inputs";
    Playable& script = New<Playable>(kPlayableKindScript);
    AnimationMixerPlayable& middle = New<AnimationMixerPlayable>();
    FixedPosePlayable& plain = New<FixedPosePlayable>();
    FixedPosePlayable& asking = New<FixedPosePlayable>();
    Connect(plain, root, 0);
    Connect(script, root, 1);
    // Input 1 again follows the same-index rule: the root looks through the script playable on its
    // own input 1, so the middle mixer has to sit on port 1 to be reached.
    Connect(middle, script, 1);
    Connect(asking, middle, 0);
    EXPECT_FALSE(root.RequiresMotionXToDelta());
    asking.requiresMotionXToDelta = true;
    EXPECT_TRUE(root.RequiresMotionXToDelta());
    EXPECT_TRUE(root.QueryAllOutputs()) << "the Animator's passes ask the same question";
}

TEST_F(AnimationPlayableBaseTest, ReleasingThePlayableFreesItsMemory)
{
    FixedPosePlayable& clip = New<FixedPosePlayable>();
    clip.AllocateEvaluationMemory(m_Settings);
    EXPECT_TRUE(clip.IsMemoryAllocated());
    // Invalidating marks the memory as stale without freeing it; the next allocation replaces it
    // and clears the mark.
    clip.InvalidateMemory();
    clip.AllocateEvaluationMemory(m_Settings);
    EXPECT_FALSE(clip.IsMemoryInvalid()) << "allocation clears the stale flag";
    // Releasing the script instance has to free the evaluation memory too. The count of 1 covers
    // the whole test, so the re-allocation above added nothing to it.
    clip.ReleaseScriptInstance();
    EXPECT_FALSE(clip.IsMemoryAllocated());
    EXPECT_EQ(clip.deallocations, 1);
}

// The Animator's passes over a real tree: the preparation walk allocates every playable once,
// re-allocates only the stale one below a flagged root, and evaluates through the mixer.
TEST_F(AnimationPlayableBaseTest, TheAnimatorsPassesPrepareAndEvaluateATreeOfAnimationPlayables)
{
    AnimationMixerPlayable& root = New<AnimationMixerPlayable>();
    FixedPosePlayable& a = New<FixedPosePlayable>();
    FixedPosePlayable& b = New<FixedPosePlayable>();
    Connect(a, root, 0);
    Connect(b, root, 1);
    root.SetInputWeight(0, 0.25f);
    root.SetInputWeight(1, 0.75f);
    // Both clips write float 1 and leave float 0 alone, so one evaluation shows the blend and the
    // default. The default of float 0 is also 4, but it does not come from this clip.
    a.floats = {{1, 4.0f}};
    b.floats = {{1, 8.0f}};

    AvatarOutput output;
    AvatarOutputCreateValues(output, true, *m_Constant, m_Blobs);
    AvatarInput input;
    AvatarMemory memory;
    AnimatorRootMotionResults results;
    bool allOutputs = false;
    // The settings hold the address of the flag and not its value, so the local variable has to
    // live until the last pass has run.
    m_Settings.allOutputs = &allOutputs;
    AnimatorOutputJob job;
    job.settings = &m_Settings;
    job.input = &input;
    job.memory = &memory;
    job.output = &output;
    job.results = &results;
    PlayableHandle handle = root.Handle();
    // The entry pairs the address of the slot's live version with the version the handle has now.
    // While the two agree, the entry still refers to the same playable.
    AnimatorOutputEntry entry{1.0f, &root, reinterpret_cast<const uint32_t*>(&handle.m_Slot->m_Version), handle.m_Version};
    job.outputs = &entry;
    job.outputCount = 1;

    AnimatorEvaluatePoseOutputs(job);
    EXPECT_EQ(a.allocations, 1);
    EXPECT_EQ(b.allocations, 1);
    EXPECT_TRUE(root.IsMemoryAllocated());
    // Worked out: 0.25 × 4 + 0.75 × 8 = 1 + 6 = 7.
    EXPECT_FLOAT_EQ(output.values->m_Floats[1], 0.25f * 4.0f + 0.75f * 8.0f);
    EXPECT_EQ(output.values->m_Floats[0], 4.0f) << "an unwritten float takes its default";

    // Sets the stale flag on this clip and the subtree flag on the root. The second pass finds the
    // root's flag, re-allocates this clip alone and clears both.
    b.InvalidateMemory();
    EXPECT_TRUE(root.IsSubtreeMemoryInvalid());
    AnimatorEvaluatePoseOutputs(job);
    EXPECT_EQ(a.allocations, 1) << "the fresh playable is left alone";
    EXPECT_EQ(b.allocations, 2) << "the stale one is re-allocated before the pass";
    EXPECT_FALSE(root.IsSubtreeMemoryInvalid());
    EXPECT_FALSE(b.IsMemoryInvalid());
    // The values were created from the fixture's allocator and go back to the same one.
    AvatarOutputDestroyValues(&output, m_Blobs);
}
} // namespace

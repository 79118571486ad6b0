// The Animator's output passes over fake playables: direct evaluation of one full-weight output,
// blends of several, dead outputs skipped, the preparation walk, the two passes' complementary
// masks with their defaults, and the root-motion results.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AnimatorOutputEvaluation.h"
#include "Runtime/Animation/Avatar/AnimatorOutputPlayable.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Avatar/Tests/FakeOutputPlayable.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// TempJobAlloc allocations made on this thread while the hook is installed.
int g_TempJobAllocations = 0;
// Has the signature the allocation count hook expects. The counter is a plain global that nothing
// resets by itself, so a test sets it to zero before installing the hook and removes the hook
// before it checks the count.
void CountTempJobAllocations(size_t, MemLabelIdentifier label)
{
    if (label == kMemTempJobAlloc)
        ++g_TempJobAllocations;
}

// Builds one job whose settings, input, memory, output and results point at the fixture's own
// members, so a test changes those members in place and hands over just its entries. What SetUp
// allocates from m_Blobs, TearDown gives back to the same allocator.
class AnimatorOutputsTest : public testing::Test
{
protected:
    // The layout: the root's position, rotation and scale, then three floats (the last is the
    // gravity weight).
    void SetUp() override
    {
        // Indices count within a value type, not over the whole list: position, rotation and scale
        // are each index 0 of their kind, and the three floats are 0 to 2. The gravity weight,
        // sixth in this list, is therefore float 2.
        const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat, kValueTypeFloat,
            kValueTypeFloat};
        m_Constant = CreateValueArrayConstantFromTypes(types, 6, m_Blobs);
        m_Defaults = CreateValueArray(*m_Constant, m_Blobs);
        // The defaults differ from one another, so a check on an output value also tells which
        // default filled it.
        m_Defaults->m_Positions[0] = BlobFloat4{7.0f, 0.0f, 0.0f, 0.0f};
        m_Defaults->m_Floats[0] = 10.0f;
        m_Defaults->m_Floats[1] = 20.0f;
        m_Defaults->m_Floats[2] = 30.0f;
        AvatarOutputCreateValues(m_Output, true, *m_Constant, m_Blobs);
        m_Settings.values = m_Constant;
        m_Settings.defaultValues = m_Defaults;
        m_Settings.rootPositionIndex = 0;
        m_Settings.rootRotationIndex = 0;
        m_Settings.rootScaleIndex = 0;
        m_Settings.gravityWeightIndex = 2;
        m_Settings.rootTransform = true;
        m_Settings.hasRootMotion = true;
        m_Settings.allOutputs = &m_AllOutputs;
        m_Job.settings = &m_Settings;
        m_Job.input = &m_Input;
        m_Job.memory = &m_Memory;
        m_Job.output = &m_Output;
        m_Job.results = &m_Results;
        // The baseline is taken after the setup's own allocations; TearDown compares against it,
        // so any block of this label that a pass still holds fails the test that ran the pass.
        m_TempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        AvatarOutputDestroyValues(&m_Output, m_Blobs);
        BlobFree(m_Defaults, m_Blobs);
        DestroyValueArrayConstant(m_Constant, m_Blobs);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "a pass kept a TempJobAlloc block";
    }

    // Sets the playable's flags to bound, so a test that needs other flags sets them after this
    // call. The entry keeps a pointer to the slot's version beside a copy of its present value,
    // and it counts as live while the two agree.
    AnimatorOutputEntry Entry(FakeOutputPlayable& playable, float weight)
    {
        playable.SetFlags(AnimatorOutputPlayable::kBound);
        return AnimatorOutputEntry{weight, &playable, &m_SlotVersion, m_SlotVersion};
    }
    // The job borrows the vector's storage, so the pointer and count are taken again on every run;
    // an entry pushed between two runs may have moved the storage.
    void Run(std::vector<AnimatorOutputEntry>& entries, bool rootMotionPass)
    {
        m_Job.outputs = entries.data();
        m_Job.outputCount = int32_t(entries.size());
        if (rootMotionPass)
            AnimatorEvaluateRootMotionOutputs(m_Job);
        else
            AnimatorEvaluatePoseOutputs(m_Job);
    }
    float OutputFloat(uint32_t index) const { return m_Output.values->m_Floats[index]; }

    CountingBlobAllocator m_Blobs;
    ValueArrayConstant* m_Constant = nullptr;
    ValueArray* m_Defaults = nullptr;
    AvatarOutput m_Output;
    AvatarInput m_Input;
    AvatarMemory m_Memory;
    AnimatorRootMotionResults m_Results;
    AnimatorEvaluationSettings m_Settings;
    AnimatorOutputJob m_Job;
    bool m_AllOutputs = false;
    // Shared by the entries that Entry() makes: raising it outdates those made earlier, while
    // later ones copy the new number.
    uint32_t m_SlotVersion = 10;
    int64_t m_TempJobBytes = 0;
};

TEST_F(AnimatorOutputsTest, OneFullWeightOutputIsEvaluatedStraightIntoTheAnimatorsOutput)
{
    FakeOutputPlayable playable;
    playable.floats = {{0, 1.5f}};
    std::vector<AnimatorOutputEntry> entries{Entry(playable, 1.0f)};
    // The walk itself, with the pass's mask made beforehand: no node output, nothing allocated.
    CountingBlobAllocator maskBlobs;
    // The mask comes from its own allocator and is made before the counting starts, so it cannot
    // show up in the allocation count.
    ValueArrayMask* mask = CreateValueArrayMask(*m_Constant, maskBlobs);
    // Filling with 1 selects every value of the layout for this walk, unlike the two real passes,
    // which split the values between them.
    ValueArrayMaskFill(*mask, 1);
    AnimatorPassContext context;
    context.mask = mask;
    AnimationNodeOutput node;
    // The node borrows the value and mask arrays of m_Output instead of having its own, so
    // whatever is evaluated into `final` can be read back through OutputFloat().
    node.values.Set(m_Output.values.Get());
    node.valueMask.Set(m_Output.valueMask.Get());
    AnimatorNodeResult final{&node, 0};
    // The hooks stand in for those a real pass supplies, in the order output, clear, blend,
    // finish. The first and last do nothing, clear empties the target's written mask, and blend
    // fails the test, since one output at full weight must not reach it.
    const AnimatorOutputHooks hooks{[](AnimatorOutputPlayable&) {},
        [](const AnimatorEvaluationSettings&, const AnimatorPassContext&, AnimatorNodeResult& target) {
            ValueArrayMaskClear(*target.output->valueMask);
        },
        [](AnimatorNodeResult&, const AnimatorEvaluationSettings&, const AnimatorPassContext&, const AnimatorNodeResult&, float) {
            ADD_FAILURE() << "nothing is blended";
        },
        [](const AnimatorEvaluationSettings&, const AnimatorPassContext&, AnimatorNodeResult&) {}};
    m_Job.outputs = entries.data();
    m_Job.outputCount = 1;
    // Counter reset, hook on, one call, hook off: the count then covers the evaluation alone and
    // none of the checks around it.
    g_TempJobAllocations = 0;
    SetAllocationCountHook(&CountTempJobAllocations);
    EvaluateAnimatorOutputs(m_Job, m_Settings, context, final, hooks, &AnimatorOutputPlayable::EvaluatePose);
    SetAllocationCountHook(nullptr);
    EXPECT_EQ(g_TempJobAllocations, 0);
    EXPECT_EQ(OutputFloat(0), 1.5f);

    // At weight 0.5 the same output goes through a node output and is blended by half.
    entries[0].weight = 0.5f;
    // A known starting value makes the blend visible: 3.5 moved halfway to the playable's 1.5
    // gives 2.5, whereas a direct evaluation would leave 1.5.
    m_Output.values->m_Floats[0] = 3.5f;
    g_TempJobAllocations = 0;
    SetAllocationCountHook(&CountTempJobAllocations);
    // The other three hooks are reused; just the blend is replaced, because at half weight it has
    // real work to do.
    EvaluateAnimatorOutputs(m_Job, m_Settings, context, final, {hooks.output, hooks.clear,
        [](AnimatorNodeResult& to, const AnimatorEvaluationSettings&, const AnimatorPassContext& c, const AnimatorNodeResult& from,
            float weight) {
            // The source's mask goes along with its values, so the blend can tell which values the
            // playable wrote, and the target's mask is passed for the blend to update.
            ValueArrayBlend(*c.blendDefaults, *from.output->values, *from.output->valueMask, false, *to.output->values,
                *to.output->valueMask, weight);
        },
        hooks.finish}, &AnimatorOutputPlayable::EvaluatePose);
    SetAllocationCountHook(nullptr);
    // The node output that holds the playable's values before the blend comes from this label. The
    // exact number of blocks is left open; the test asks just that the slower path was taken.
    EXPECT_GT(g_TempJobAllocations, 0);
    EXPECT_EQ(OutputFloat(0), 2.5f);
    // Goes back to the allocator that made it, not to the fixture's m_Blobs.
    DestroyValueArrayMask(mask, maskBlobs);
}

// A pass's mask lies on the pass's stack while it fits; a layout too large for it takes one job
// chunk, which goes back when the pass ends (the fixture checks the live bytes).
TEST_F(AnimatorOutputsTest, APassMaskTooLargeForTheStackTakesOneJobChunk)
{
    FakeOutputPlayable playable;
    playable.floats = {{0, 1.5f}};
    std::vector<AnimatorOutputEntry> entries{Entry(playable, 1.0f)};
    // One transform gives 3 + 3 = 6 values, the same layout as the fixture's; 600 give 1803, which
    // is past what the stack mask holds.
    for (uint32_t transforms : {1u, 600u})
    {
        SCOPED_TRACE(transforms);
        std::vector<uint32_t> types;
        for (uint32_t i = 0; i < transforms; ++i)
            types.insert(types.end(), {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale});
        // The three floats follow the transforms in both layouts, so gravity weight index 2 and
        // the root indices 0 in the settings remain valid.
        types.insert(types.end(), {kValueTypeFloat, kValueTypeFloat, kValueTypeFloat});
        ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), m_Blobs);
        ValueArray* defaults = CreateValueArray(*constant, m_Blobs);
        // Each layout needs an output created from its own constant, because the fixture's arrays
        // have room for the small layout alone.
        AvatarOutput output;
        AvatarOutputCreateValues(output, true, *constant, m_Blobs);
        m_Settings.values = constant;
        m_Settings.defaultValues = defaults;
        m_Job.output = &output;
        // Set to zero in each round, so the second layout's count does not include the first's.
        g_TempJobAllocations = 0;
        SetAllocationCountHook(&CountTempJobAllocations);
        Run(entries, false);
        SetAllocationCountHook(nullptr);
        EXPECT_EQ(g_TempJobAllocations, transforms == 1 ? 0 : 1);
        EXPECT_EQ(output.values->m_Floats[0], 1.5f);
        // The settings and the job go back to the fixture's objects before the local ones are
        // freed, so neither is left pointing at released arrays.
        m_Settings.values = m_Constant;
        m_Settings.defaultValues = m_Defaults;
        m_Job.output = &m_Output;
        AvatarOutputDestroyValues(&output, m_Blobs);
        BlobFree(defaults, m_Blobs);
        DestroyValueArrayConstant(constant, m_Blobs);
    }
}

TEST_F(AnimatorOutputsTest, TwoHalfWeightOutputsBlendAndLeaveWhatNeitherWroteAsItWas)
{
    FakeOutputPlayable first;
    first.floats = {{0, 2.0f}};
    FakeOutputPlayable second;
    second.floats = {{0, 4.0f}, {1, 8.0f}};
    std::vector<AnimatorOutputEntry> entries{Entry(first, 0.5f), Entry(second, 0.5f)};
    // Float 0 starts at 0 and float 1 at 100, far from what either playable writes, so a value
    // that was reset or filled by a default would show in the results.
    m_Output.values->m_Floats[0] = 0.0f;
    m_Output.values->m_Floats[1] = 100.0f;
    // Clears the written marks, so that the two outputs start from an array in which nothing
    // counts as written.
    ValueArrayMaskClear(*m_Output.valueMask);
    Run(entries, false);
    // Float 0: 0 → 1 (first at half) → 2.5 (second at half). Float 1: the first output left it
    // unwritten, so it keeps 100 until the second blends it halfway to 8.
    EXPECT_EQ(OutputFloat(0), 2.5f);
    // The second output alone contributes here: 100 + (8 - 100) * 0.5 = 54. Had the first one's
    // silence been blended as 0 or as the default 20, the result would differ.
    EXPECT_EQ(OutputFloat(1), 54.0f);
    EXPECT_EQ(first.poseEvaluations, 1);
    EXPECT_EQ(second.poseEvaluations, 1);
}

TEST_F(AnimatorOutputsTest, ADestroyedOutputIsSkipped)
{
    FakeOutputPlayable live;
    live.floats = {{0, 6.0f}};
    FakeOutputPlayable dead;
    dead.floats = {{0, -6.0f}};
    std::vector<AnimatorOutputEntry> entries{Entry(dead, 1.0f)};
    const uint32_t oldVersion = m_SlotVersion;
    ++m_SlotVersion; // the playable was released: its slot moved on
    // The entry copied the version before the increment, so this states outright what it already
    // holds: 10, against a slot now at 11.
    entries[0].version = oldVersion;
    // Made after the increment, so it copies 11 and matches the slot, although both entries point
    // at the same counter.
    entries.push_back(Entry(live, 1.0f));
    Run(entries, false);
    // Full weight does not help an outdated entry: its playable is not evaluated at all, and the
    // walk goes on to the next entry.
    EXPECT_EQ(dead.poseEvaluations, 0);
    EXPECT_EQ(live.poseEvaluations, 1);
}

TEST_F(AnimatorOutputsTest, APreparedCleanTreeIsNotWalked)
{
    FakeOutputPlayable child;
    FakeOutputPlayable root;
    // The null first input stands for an unconnected port; the walk has to step over it to reach
    // the child.
    root.inputs = {nullptr, &child};
    std::vector<AnimatorOutputEntry> entries{Entry(root, 1.0f)};
    // The child does need binding, so a count of zero after the first run shows that the walk
    // stopped at the clean root and not that there was nothing to do.
    child.SetFlags(AnimatorOutputPlayable::kRebind);

    Run(entries, false);
    EXPECT_EQ(child.prepares, 0) << "a bound, clean root is not walked";

    // The dirty flag is what sends the walk below a root that is itself bound. The counters are
    // not reset between runs, so later checks read running totals.
    root.SetFlags(AnimatorOutputPlayable::kBound | AnimatorOutputPlayable::kDirty);
    Run(entries, false);
    EXPECT_EQ(root.prepares, 0) << "a dirty root is walked, not prepared";
    // A child marked for rebinding is released as well as prepared, once each, and ends up with
    // the bound flag alone.
    EXPECT_EQ(child.releases, 1);
    EXPECT_EQ(child.prepares, 1);
    EXPECT_EQ(child.GetFlags(), AnimatorOutputPlayable::kBound);
    EXPECT_EQ(root.GetFlags(), AnimatorOutputPlayable::kBound);

    // The rebind flag wins over the bound flag: the root is released and prepared again even
    // though it counts as bound.
    root.SetFlags(AnimatorOutputPlayable::kRebind | AnimatorOutputPlayable::kBound);
    Run(entries, false);
    EXPECT_EQ(root.releases, 1);
    EXPECT_EQ(root.prepares, 1);
    EXPECT_EQ(child.prepares, 1) << "a bound child is only walked";
}

TEST_F(AnimatorOutputsTest, ThePassesCoverComplementaryValuesAndFillTheirDefaults)
{
    // Writes no values at all, so what changes in the output after a pass comes from that pass's
    // defaults.
    FakeOutputPlayable silent;
    std::vector<AnimatorOutputEntry> entries{Entry(silent, 1.0f)};
    // The value -1 is none of the defaults 10, 20 and 30, so a float still at -1 was left alone by
    // the pass.
    for (uint32_t i = 0; i < 3; ++i)
        m_Output.values->m_Floats[i] = -1.0f;
    Run(entries, true);
    EXPECT_EQ(m_Output.values->m_Positions[0].x, 7.0f) << "the root position is the root-motion pass's";
    EXPECT_EQ(OutputFloat(2), 30.0f) << "so is the gravity weight";
    EXPECT_EQ(OutputFloat(0), -1.0f);
    EXPECT_EQ(OutputFloat(1), -1.0f);
    EXPECT_EQ(m_Output.valueMask->m_Floats[2], 0) << "defaults are not marked written";

    // New marker values for the root-motion pass's share, so the pose pass cannot touch it
    // unnoticed; the same defaults written again would otherwise look unchanged.
    m_Output.values->m_Positions[0].x = -7.0f;
    m_Output.values->m_Floats[2] = -3.0f;
    Run(entries, false);
    EXPECT_EQ(OutputFloat(0), 10.0f);
    EXPECT_EQ(OutputFloat(1), 20.0f);
    EXPECT_EQ(OutputFloat(2), -3.0f) << "the pose pass leaves the gravity weight alone";
    EXPECT_EQ(m_Output.values->m_Positions[0].x, -7.0f);
    // A root-motion pass has already run by now, but without the hook flag on the playable, so the
    // count is still zero. Setting the flag below makes the next such pass call it.
    EXPECT_EQ(silent.rootMotionHooks, 0);
    silent.SetFlags(AnimatorOutputPlayable::kBound | AnimatorOutputPlayable::kRootMotionHook);
    Run(entries, true);
    EXPECT_EQ(silent.rootMotionHooks, 1);
}

TEST_F(AnimatorOutputsTest, RootMotionResultsAreWorldSpaceAndZeroForAStill)
{
    FakeOutputPlayable mover;
    // The velocity is given as motion over one step, not per second; the pass divides it by the
    // time step.
    mover.velocity = BlobFloat4{0.5f, 0.0f, 1.0f, 0.0f};
    mover.angularVelocity = BlobFloat4{0.0f, 0.2f, 0.0f, 0.0f};
    std::vector<AnimatorOutputEntry> entries{Entry(mover, 1.0f)};
    // The avatar root turned half a turn about y and scaled by 2.
    m_Memory.m_AvatarX.q = BlobFloat4{0.0f, 1.0f, 0.0f, 0.0f};
    m_Memory.m_AvatarX.s = BlobFloat3{2.0f, 2.0f, 2.0f, 0.0f};

    m_Input.deltaTime = 0.5f;
    Run(entries, true);
    // Without a human k is 1: velocity (1, 0, 2) per second after the division by dt, scaled by 2
    // and turned: (−2, 0, −4); the step's delta is dt times that.
    EXPECT_NEAR(m_Results.velocity.x, -2.0f, 1e-6f);
    EXPECT_NEAR(m_Results.velocity.z, -4.0f, 1e-6f);
    EXPECT_NEAR(m_Results.deltaPosition.x, -1.0f, 1e-6f);
    EXPECT_NEAR(m_Results.deltaPosition.z, -2.0f, 1e-6f);
    // The turn rate is divided by the step too, 0.2 / 0.5 = 0.4. The root's scale of 2 leaves it
    // alone, and a half turn about y does not change a rate about y.
    EXPECT_NEAR(m_Results.angularVelocity.y, 0.4f, 1e-6f);

    // With no time passed there is nothing to divide by: the rates and the delta position must
    // come out as exact zeros and the delta rotation as the identity, not as infinities or NaN.
    m_Input.deltaTime = 0.0f;
    Run(entries, true);
    EXPECT_EQ(m_Results.velocity.x, 0.0f);
    EXPECT_EQ(m_Results.velocity.z, 0.0f);
    EXPECT_EQ(m_Results.angularVelocity.y, 0.0f);
    EXPECT_EQ(m_Results.deltaPosition.x, 0.0f);
    EXPECT_EQ(m_Results.deltaRotation.w, 1.0f);
}

TEST_F(AnimatorOutputsTest, TheAllOutputsFlagIsTheAndOfTheWeightedLiveOutputs)
{
    FakeOutputPlayable yes;
    yes.answersAll = true;
    FakeOutputPlayable no;
    std::vector<AnimatorOutputEntry> entries{Entry(yes, 1.0f)};
    Run(entries, false);
    EXPECT_TRUE(m_AllOutputs);
    // The second playable does not answer yes, so the result stays true just because its weight of
    // 0 keeps it out.
    entries.push_back(Entry(no, 0.0f));
    Run(entries, false);
    EXPECT_TRUE(m_AllOutputs) << "an output of weight 0 does not count";
    // Any weight above zero brings it in: at 0.25 its single no outweighs the yes of the entry at
    // full weight.
    entries[1].weight = 0.25f;
    Run(entries, false);
    EXPECT_FALSE(m_AllOutputs);
}
} // namespace

#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"

namespace
{
// A humanoid's root motion is in its own scale: the human scale k multiplies the delta position
// and the velocity.
TEST(AnimatorOutputsHuman, TheHumanScaleMultipliesTheDeltaPositionAndTheVelocity)
{
    float deltaZ[2] = {0.0f, 0.0f};
    float velocityZ[2] = {0.0f, 0.0f};
    const float scales[2] = {1.0f, 1.5f};
    for (int run = 0; run < 2; ++run)
    {
        // A new avatar in each round keeps the memory and output of the first run from reaching
        // the second; the scale is then the one difference between them.
        HumanoidAvatar avatar;
        avatar.set.rig.human.m_Scale = scales[run];
        // Allocated from the rig's own allocator and so freed below through it, before the avatar
        // that holds that allocator goes out of scope.
        ValueArray* defaults = CreateValueArray(*avatar.values, avatar.set.rig.allocator);
        AnimatorEvaluationSettings settings;
        settings.values = avatar.values;
        settings.defaultValues = defaults;
        settings.hasRootMotion = true;
        settings.isHuman = true;
        FakeOutputPlayable mover;
        mover.velocity = BlobFloat4{0.0f, 0.0f, 1.0f, 0.0f};
        mover.SetFlags(AnimatorOutputPlayable::kBound);
        uint32_t version = 10;
        // The entry's version equals the counter it points to, which makes it live; the fixture's
        // Entry() is not available in this plain test.
        AnimatorOutputEntry entry{1.0f, &mover, &version, version};
        AnimatorRootMotionResults results;
        AnimatorOutputJob job;
        job.outputs = &entry;
        job.outputCount = 1;
        job.settings = &settings;
        job.avatar = avatar.constant;
        job.input = avatar.input;
        job.memory = avatar.memory;
        job.workspace = avatar.workspace;
        job.output = avatar.output;
        job.results = &results;
        avatar.input->deltaTime = 0.25f;
        avatar.input->feetPivotActive = 0.0f;
        AnimatorEvaluateRootMotionOutputs(job);
        deltaZ[run] = results.deltaPosition.z;
        velocityZ[run] = results.velocity.z;
        BlobFree(defaults, avatar.set.rig.allocator);
    }
    // The playable's velocity is the step's motion: divided by dt it is 4 per second, and the
    // step's delta is dt times that.
    EXPECT_NEAR(deltaZ[0], 1.0f, 1e-5f);
    EXPECT_NEAR(velocityZ[0], 4.0f, 1e-5f);
    EXPECT_NEAR(deltaZ[1], 1.5f, 1e-5f);
    // One unit of motion over 0.25 s is 4 per second, times the human scale 1.5 is 6; the delta is
    // 6 * 0.25 = 1.5.
    EXPECT_NEAR(velocityZ[1], 6.0f, 1e-5f);
}
} // namespace

/*
 * Sets up what an animation playable needs to be evaluated on its own, without an Animator. A test
 * creates playables in the fixture's graph, connects them and evaluates the root in one of the two
 * passes, which share one output, one settings object and one context. The source playable at the
 * leaves writes preset values and records how it was called, so a test can check both the result
 * and the calls that led to it. The value layout has to be created first, because the defaults,
 * the mask and the outputs are all built from it, and it is freed last. The Animation label is
 * compared once everything else is gone.
 */
#pragma once
// Test support of the animation playable tests: a graph of the test's own, a layout of three
// bones (position, rotation and scale each), two floats and an int with known defaults, node
// outputs for it, and a source playable that writes the values it is given.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

/// Writes its values (and marks them) in both passes; counts what was asked of it.
class FixedPosePlayable final : public AnimationPlayable
{
public:
    void EvaluatePose(const AnimatorEvaluationSettings&, AnimatorPassContext& context, AnimatorNodeResult& target) override
    {
        ++poseEvaluations;
        // Kept so that a test can see which flag the playables above passed down in the context.
        sawMotionXToDelta = context.motionXToDelta;
        Write(target);
        // The pose pass carries the root motion the root-motion pass saved, as a clip's does.
        WriteMotion(target);
    }
    void EvaluateRootMotion(const AnimatorEvaluationSettings&, AnimatorPassContext& context, AnimatorNodeResult& target) override
    {
        ++rootMotionEvaluations;
        sawMotionXToDelta = context.motionXToDelta;
        Write(target);
        WriteMotion(target);
    }
    void AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings) override
    {
        // Every call is counted, also one made when the memory is already there, whereas the
        // deallocation counter below leaves out calls that find nothing to free.
        ++allocations;
        AnimationPlayable::AllocateEvaluationMemory(settings);
    }
    void DeallocateEvaluationMemory() override
    {
        // The state has to be read before the base class is called, because afterwards the memory
        // is gone. A second release in a row does not raise the counter.
        if (IsMemoryAllocated())
            ++deallocations;
        AnimationPlayable::DeallocateEvaluationMemory();
    }
    // The flag can only turn the answer to true; when it is false, the base class decides.
    bool RequiresMotionXToDelta() const override { return requiresMotionXToDelta || AnimationPlayable::RequiresMotionXToDelta(); }

    // The numbers in these pairs index the array of their own type, not the rows of the layout.
    // The second float is row 10 of the fixture's layout but has index 1 here.
    std::vector<std::pair<uint32_t, BlobFloat4>> positions, quaternions;
    std::vector<std::pair<uint32_t, float>> floats;
    std::vector<std::pair<uint32_t, int32_t>> ints;
    bool writesMotion = false;
    Xform motionX{};
    BlobFloat4 velocity{};
    bool requiresMotionXToDelta = false;
    bool sawMotionXToDelta = false;
    int poseEvaluations = 0, rootMotionEvaluations = 0, allocations = 0, deallocations = 0;

private:
    void WriteMotion(AnimatorNodeResult& target) const
    {
        // An output may have been made without root motion, so its pointer is tested before
        // anything is written.
        if (writesMotion && !target.output->rootMotion.IsNull())
        {
            target.output->rootMotion->motionX = motionX;
            target.output->rootMotion->velocity = velocity;
            target.output->hasRootMotion = 1;
        }
    }
    void Write(AnimatorNodeResult& target) const
    {
        AnimationNodeOutput& out = *target.output;
        // The value and its mask entry are set together, as the mask is what marks the value as
        // written. Entries that are not listed keep both their old value and their old mask, so
        // marks from an earlier evaluation into the same output stay.
        for (const auto& [i, v] : positions)
            out.values->m_Positions[i] = v, out.valueMask->m_Positions[i] = 1;
        for (const auto& [i, v] : quaternions)
            out.values->m_Quaternions[i] = v, out.valueMask->m_Quaternions[i] = 1;
        for (const auto& [i, v] : floats)
            out.values->m_Floats[i] = v, out.valueMask->m_Floats[i] = 1;
        for (const auto& [i, v] : ints)
            out.values->m_Ints[i] = v, out.valueMask->m_Ints[i] = 1;
    }
};

class AnimationPlayableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypePosition,
            kValueTypeQuaternion, kValueTypeScale, kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat,
            kValueTypeFloat, kValueTypeInt};
        m_Constant = CreateValueArrayConstantFromTypes(types, 12, m_Blobs);
        // Bone b's three values are bound to path hash BoneID(b); the floats and the int have IDs of
        // their own.
        for (uint32_t i = 0; i < 12; ++i)
            m_Constant->m_ValueArray[i].m_ID = i < 9 ? BoneID(i / 3) : 2000 + i;
        m_Defaults = CreateValueArray(*m_Constant, m_Blobs);
        // The defaults are all different, with x at 10, 20 and 30 for the three bones, so a result
        // shows which bone's default it came from.
        for (uint32_t i = 0; i < 3; ++i)
            m_Defaults->m_Positions[i] = BlobFloat4{10.0f * float(i + 1), 1.0f, 0.0f, 0.0f};
        m_Defaults->m_Floats[0] = 4.0f;
        m_Defaults->m_Floats[1] = 8.0f;
        m_Defaults->m_Ints[0] = 99;
        m_Settings.values = m_Constant;
        m_Settings.defaultValues = m_Defaults;
        m_Output = NewOutput();
        m_FullMask = CreateValueArrayMask(*m_Constant, m_Blobs);
        // With all entries at 1 the context's mask holds no value back; a test that wants a
        // narrower one changes it.
        ValueArrayMaskFill(*m_FullMask, 1);
        m_Context.mask = m_FullMask;
    }
    void TearDown() override
    {
        // The list holds every output that NewOutput made, m_Output included, so a test does not
        // free its own. The graph is still alive at this point, because members are destroyed only
        // after TearDown.
        for (AnimationNodeOutput* output : m_Outputs)
            DestroyAnimationNodeOutput(output, m_Blobs);
        DestroyValueArrayMask(m_FullMask, m_Blobs);
        BlobFree(m_Defaults, m_Blobs);
        DestroyValueArrayConstant(m_Constant, m_Blobs);
    }
    static uint32_t BoneID(uint32_t bone) { return 1000 + bone; }

    AnimationNodeOutput* NewOutput()
    {
        AnimationNodeOutput* output = CreateAnimationNodeOutput(*m_Constant, true, false, true, m_Blobs);
        // The mask starts out clear, so that an entry set after an evaluation was set by that
        // evaluation.
        ValueArrayMaskClear(*output->valueMask);
        m_Outputs.push_back(output);
        return output;
    }
    template<typename T, typename... Args>
    T& New(Args&&... args)
    {
        return *CreatePlayable<T>(m_Graph, std::forward<Args>(args)...);
    }
    /// Connects `source` to input `port` of `destination` through the public operation.
    void Connect(Playable& source, Playable& destination, int32_t port)
    {
        // The count only ever grows: port 2 on a playable without inputs makes it 3, while
        // connecting port 0 afterwards leaves it at 3. A failing ASSERT leaves this function only,
        // and the test goes on.
        if (destination.GetInputCount() <= port)
        {
            ASSERT_TRUE(destination.SetInputCount(port + 1));
        }
        ASSERT_TRUE(m_Graph.Connect(&source, &destination, 0, port));
        // Inputs start at full weight; a test that needs another weight sets it after connecting.
        destination.SetInputWeight(port, 1.0f);
    }
    void EvaluatePose(AnimationPlayable& root)
    {
        // Unlike the root motion pass below, this one does not clear the output's root motion
        // first, so what an earlier pass left there is still present.
        AnimatorNodeResult target{m_Output, 0};
        root.EvaluatePose(m_Settings, m_Context, target);
    }
    void EvaluateRootMotion(AnimationPlayable& root)
    {
        AnimatorNodeResult target{m_Output, 0};
        AnimationNodeOutputClearRootMotion(*m_Output);
        root.EvaluateRootMotion(m_Settings, m_Context, target);
    }

    /// Checked last, once the graph and its playables are gone.
    struct AnimationLabelWatch
    {
        // Members are initialised in order and destroyed in reverse, so the watch, declared first,
        // reads the label before the allocator and the graph exist and compares it after they are
        // gone. Declared further down, it would compare while they were still alive.
        int64_t start = GetMemoryLabelLiveBytes(kMemAnimation);
        ~AnimationLabelWatch() { EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), start) << "Animation memory left behind"; }
    } m_AnimationWatch;
    LabelBlobAllocator m_Blobs{kMemAnimation};
    PlayablesTestScope m_Scope;
    // Has to follow m_Scope, which makes the graph.
    PlayableGraph& m_Graph = m_Scope.NewGraph();
    ValueArrayConstant* m_Constant = nullptr;
    ValueArray* m_Defaults = nullptr;
    ValueArrayMask* m_FullMask = nullptr;
    AnimatorEvaluationSettings m_Settings;
    AnimatorPassContext m_Context;
    AnimationNodeOutput* m_Output = nullptr;
    std::vector<AnimationNodeOutput*> m_Outputs;
};

/*
 * Lets a test feed known values into the output passes and see which calls reached a node. The
 * test fills the public fields, the passes call the overrides, and the counters are read
 * afterwards. Both evaluations write the same floats. The inputs are plain pointers which are not
 * deleted here, so they must stay alive while the playable is in use.
 */
#pragma once
// Test support of the output pass tests: a playable that writes the floats it is given (index,
// value) and, in the root-motion pass, a velocity, and counts what the passes asked of it.
#include <utility>
#include <vector>

#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AnimatorOutputEvaluation.h"
#include "Runtime/Animation/Avatar/AnimatorOutputPlayable.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Values/ValueArray.h"

class FakeOutputPlayable final : public AnimatorOutputPlayable
{
public:
    void EvaluatePose(const AnimatorEvaluationSettings&, AnimatorPassContext&, AnimatorNodeResult& target) override
    {
        ++poseEvaluations;
        Write(target);
    }
    void EvaluateRootMotion(const AnimatorEvaluationSettings&, AnimatorPassContext&, AnimatorNodeResult& target) override
    {
        ++rootMotionEvaluations;
        Write(target);
        // A result without a root-motion record still gets its floats; only the velocities and the
        // flag are left out.
        if (!target.output->rootMotion.IsNull())
        {
            target.output->rootMotion->velocity = velocity;
            target.output->rootMotion->angularVelocity = angularVelocity;
            target.output->hasRootMotion = 1;
        }
    }
    void PrepareRootMotion() override { ++rootMotionHooks; }
    void ReleaseBindings() override { ++releases; }
    void PrepareBindings(const AnimatorEvaluationSettings&) override { ++prepares; }
    // Setting answersAll forces a yes; otherwise the base class decides.
    bool QueryAllOutputs() const override { return answersAll || AnimatorOutputPlayable::QueryAllOutputs(); }
    int32_t GetInputCount() const override { return int32_t(inputs.size()); }
    // The index is not checked and must be from 0 to GetInputCount() - 1.
    AnimatorOutputPlayable* GetInput(int32_t index) const override { return inputs[size_t(index)]; }

    std::vector<std::pair<uint32_t, float>> floats;
    BlobFloat4 velocity{};
    BlobFloat4 angularVelocity{};
    std::vector<AnimatorOutputPlayable*> inputs;
    bool answersAll = false;
    int poseEvaluations = 0, rootMotionEvaluations = 0, rootMotionHooks = 0, releases = 0, prepares = 0;

private:
    void Write(AnimatorNodeResult& target) const
    {
        // Each value is written together with its mask entry. Indices not listed keep what the
        // target held, and of two pairs with the same index the later wins.
        for (const auto& [index, value] : floats)
        {
            target.output->values->m_Floats[index] = value;
            target.output->valueMask->m_Floats[index] = 1;
        }
    }
};


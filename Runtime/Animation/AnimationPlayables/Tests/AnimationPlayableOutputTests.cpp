// The animation output: the name's CRC-32 as identifier, the source kinds it takes, binding to its
// target while it has a source and a target, the target reported destroyed, and the phases of the
// two update steps run through the graph manager.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
// The Animator as the output sees it: its bound outputs and what its steps did.
class RecordingOutputTarget final : public AnimationOutputTarget
{
public:
    void AddBoundOutput(AnimationPlayableOutput& output) override
    {
        // An output bound twice without a removal between would appear twice here, so the size
        // checks in the tests also catch double binding.
        bound.push_back(&output);
        journal.push_back("add");
    }
    void RemoveBoundOutput(AnimationPlayableOutput& output) override
    {
        std::erase(bound, &output);
        journal.push_back("remove");
    }
    int32_t GetUpdateMode() const override { return updateMode; }
    // Only counted and not written to the journal, so that preparing a frame does not disturb the
    // order the tests compare.
    void PrepareOutputForEvaluation(AnimationPlayableOutput&) override { ++prepares; }
    void RunRootMotionStep() override { journal.push_back("root motion"); }
    void RunPoseStep() override { journal.push_back("pose"); }

    std::vector<AnimationPlayableOutput*> bound;
    std::vector<std::string> journal;
    // As the cases below name them, 0 is normal, 1 is animate physics and 2 is unscaled time.
    int32_t updateMode = 0;
    int prepares = 0;
};

// A target that writes its steps into a journal shared with other targets, and may run a step of
// its own from inside one (as a script reached from a step could).
class SharedJournalTarget final : public AnimationOutputTarget
{
public:
    // The journal is kept by reference and has to outlive the target.
    SharedJournalTarget(std::vector<std::string>& journal, std::string name) : m_Journal(journal), m_Name(std::move(name)) {}
    void AddBoundOutput(AnimationPlayableOutput&) override {}
    void RemoveBoundOutput(AnimationPlayableOutput&) override {}
    int32_t GetUpdateMode() const override { return 0; }
    void PrepareOutputForEvaluation(AnimationPlayableOutput&) override {}
    void RunRootMotionStep() override
    {
        m_Journal.push_back(m_Name);
        // The callback is taken out of the member before it is called, so it runs once only. If it
        // steps this same target again, the inner call finds it empty and does not recurse.
        if (inside)
            std::exchange(inside, nullptr)();
    }
    void RunPoseStep() override { m_Journal.push_back(m_Name + " pose"); }

    std::function<void()> inside;

private:
    std::vector<std::string>& m_Journal;
    std::string m_Name;
};

class AnimationPlayableOutputTest : public testing::Test
{
protected:
    AnimationPlayableOutput& NewOutput(const char* name = "AnimatorOuput")
    {
        // The length is passed explicitly, so the terminating zero is not part of the name.
        return *CreateAnimationPlayableOutput(m_Graph, name, std::strlen(name));
    }

    PlayablesTestScope m_Scope;
    PlayableGraph& m_Graph = m_Scope.NewGraph();
};

TEST_F(AnimationPlayableOutputTest, TheIdentifierIsTheCrcOfTheName)
{
    EXPECT_EQ(NewOutput().GetNameHash(), 0x2E09C37Cu);
    EXPECT_EQ(NewOutput().GetNameHash(), 0x2E09C37Cu) << "the same name, the same identifier";
    EXPECT_EQ(NewOutput("AnimatorOutput").GetNameHash(), AnimationOutputNameHash("AnimatorOutput", 14));
    EXPECT_NE(NewOutput("AnimatorOutpus").GetNameHash(), 0x2E09C37Cu);
    // The CRC-32 of no bytes is 0, because the final inversion undoes the initial value of all
    // ones.
    EXPECT_EQ(AnimationOutputNameHash("", 0), 0u);
}

TEST_F(AnimationPlayableOutputTest, AudioSourcesAreRefusedAnimationAndScriptSourcesTaken)
{
    AnimationPlayableOutput& output = NewOutput();
    Playable& audio = *CreatePlayable<Playable>(m_Graph, kPlayableKindAudio);
    Playable& script = *CreatePlayable<Playable>(m_Graph, kPlayableKindScript);
    AnimationMixerPlayable& mixer = *CreatePlayable<AnimationMixerPlayable>(m_Graph);
    EXPECT_FALSE(output.SetSourcePlayable(&audio));
    // The output had no source before, so null shows that the refused playable was not stored.
    EXPECT_EQ(output.GetSourcePlayable(), nullptr);
    EXPECT_TRUE(output.SetSourcePlayable(&script));
    EXPECT_TRUE(output.SetSourcePlayable(&mixer));
    EXPECT_EQ(output.GetSourcePlayable(), &mixer);
}

TEST_F(AnimationPlayableOutputTest, TheOutputIsBoundWhileItHasASourceAndATarget)
{
    AnimationPlayableOutput& output = NewOutput();
    RecordingOutputTarget target;
    // The target is set before the source here, so binding has to happen when the second of the
    // two arrives, whichever that is.
    output.SetTarget(&target);
    EXPECT_TRUE(target.bound.empty()) << "no source yet";
    AnimationMixerPlayable& first = *CreatePlayable<AnimationMixerPlayable>(m_Graph);
    AnimationMixerPlayable& second = *CreatePlayable<AnimationMixerPlayable>(m_Graph);
    output.SetSourcePlayable(&first);
    ASSERT_EQ(target.bound.size(), 1u);
    // Drops the entry of the first binding, so that the comparison below sees only the rebinding.
    target.journal.clear();
    output.SetSourcePlayable(&second);
    output.SetSourceInputPort(1);
    EXPECT_EQ(target.journal, (std::vector<std::string>{"remove", "add", "remove", "add"}))
        << "a new source or port binds afresh, so that the target rebuilds";
    target.journal.clear();
    output.SetTarget(&target);
    EXPECT_EQ(target.journal, (std::vector<std::string>{"remove", "add"})) << "the same target binds again";

    RecordingOutputTarget other;
    // Moving to another target must leave the old one's list and enter the new one's; both sides
    // are checked.
    output.SetTarget(&other);
    EXPECT_TRUE(target.bound.empty());
    EXPECT_EQ(other.bound.size(), 1u);
    output.SetTarget(nullptr);
    EXPECT_TRUE(other.bound.empty());
    output.OnPrepareFrame(FrameData{});
    EXPECT_EQ(other.prepares, 0) << "no target, nothing evaluated";
}

TEST_F(AnimationPlayableOutputTest, ADestroyedTargetIsUnboundAndNeverCalledAgain)
{
    AnimationPlayableOutput& output = NewOutput();
    RecordingOutputTarget target;
    AnimationMixerPlayable& mixer = *CreatePlayable<AnimationMixerPlayable>(m_Graph);
    output.SetSourcePlayable(&mixer);
    output.SetTarget(&target);
    output.OnPrepareFrame(FrameData{});
    EXPECT_EQ(target.prepares, 1);
    // Only the address matters to the notification. One that is not the target's must leave the
    // binding as it is.
    int unrelated = 0;
    output.OnObjectDestroyed(&unrelated);
    EXPECT_EQ(output.GetTarget(), &target);
    // The target object in fact still exists at this point, which lets the test look at its list
    // afterwards.
    output.OnObjectDestroyed(&target);
    EXPECT_EQ(output.GetTarget(), nullptr);
    EXPECT_TRUE(target.bound.empty());
    output.OnPrepareFrame(FrameData{});
    EXPECT_EQ(target.prepares, 1);
}

TEST_F(AnimationPlayableOutputTest, ADestroyedSourceStillLeavesTheTargetsList)
{
    AnimationPlayableOutput& output = NewOutput();
    RecordingOutputTarget target;
    AnimationMixerPlayable& mixer = *CreatePlayable<AnimationMixerPlayable>(m_Graph);
    output.SetSourcePlayable(&mixer);
    output.SetTarget(&target);
    // The source is destroyed and flushed before the target is cleared, so by then the output no
    // longer has both. The removal must therefore depend on whether the output was bound and not
    // on whether it still has a source.
    m_Graph.DestroyPlayable(mixer.Handle());
    m_Graph.FlushPendingDestroys();
    output.SetTarget(nullptr);
    EXPECT_TRUE(target.bound.empty()) << "the target would keep an output it can no longer evaluate";
}

TEST_F(AnimationPlayableOutputTest, TheStepsRegisterAtPhasesByUpdateModeAndWhetherTheWorldPlays)
{
    struct Case
    {
        const char* name;
        bool hasTarget;
        int32_t updateMode;
        bool playing;
        AnimationOutputPhases phases;
    };
    // The two numbers are the root motion phase and the pose phase. The update mode matters only
    // while the world plays: animate physics then gets 0 and 1, the others 3 and 4. When it does
    // not play, both modes tested get 2 and 5. The pose phase is later than the root motion phase
    // in each row.
    const Case cases[] = {
        {"no target", false, 0, true, {3, 4}},
        {"normal", true, 0, true, {3, 4}},
        {"unscaled time", true, 2, true, {3, 4}},
        {"animate physics", true, 1, true, {0, 1}},
        {"animate physics, not playing", true, 1, false, {2, 5}},
        {"normal, not playing", true, 0, false, {2, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The flag is static and outlives the test, so it is set back to true after the loop.
        PlayablesTestEnvironment::s_WorldPlaying = c.playing;
        RecordingOutputTarget target;
        target.updateMode = c.updateMode;
        AnimationPlayableOutput& output = NewOutput();
        if (c.hasTarget)
            output.SetTarget(&target);
        dynamic_array<OutputProcessJob> jobs;
        output.CollectProcessJobs(jobs);
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_EQ(jobs[0].m_Function, &RunAnimationOutputRootMotionStep);
        EXPECT_EQ(jobs[0].m_Phase, c.phases.rootMotion);
        EXPECT_EQ(jobs[1].m_Function, &RunAnimationOutputPoseStep);
        EXPECT_EQ(jobs[1].m_Phase, c.phases.pose);
        // The target is local to this round of the loop while the output lives on in the graph, so
        // it has to be unbound before it is destroyed.
        output.SetTarget(nullptr);
    }
    PlayablesTestEnvironment::s_WorldPlaying = true;
}

TEST_F(AnimationPlayableOutputTest, EachRunStepsEveryTargetOnceInTheOrderOfItsFirstOutput)
{
    std::vector<std::string> journal;
    SharedJournalTarget a(journal, "a"), b(journal, "b"), c(journal, "c");
    AnimationMixerPlayable& mixer = *CreatePlayable<AnimationMixerPlayable>(m_Graph);
    dynamic_array<PlayableOutput*> outputs;
    // Targets repeat and one output has none. Taking each target at its first output gives a, b,
    // c. The cast on the null pointer gives the list a single element type, without which it would
    // not compile.
    for (SharedJournalTarget* target : {&a, &b, &a, static_cast<SharedJournalTarget*>(nullptr), &c, &b, &a})
    {
        AnimationPlayableOutput& output = NewOutput();
        output.SetSourcePlayable(&mixer);
        output.SetTarget(target);
        outputs.push_back(&output);
    }
    // The third run repeats the first: what has been stepped is remembered within one run only, so
    // a, b and c are stepped again.
    RunAnimationOutputRootMotionStep(outputs);
    RunAnimationOutputPoseStep(outputs);
    RunAnimationOutputRootMotionStep(outputs);
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c", "a pose", "b pose", "c pose", "a", "b", "c"}))
        << "a later run steps the targets again";

    // A step that runs the steps itself, over a target this run already stepped: the inner run
    // steps it again, this run does not.
    journal.clear();
    dynamic_array<PlayableOutput*> inner;
    inner.push_back(outputs[0]);
    // The outer run steps a, then b, whose callback starts an inner run that steps a once more.
    // Back in the outer run, the later outputs of a and b are skipped and only c is left, which
    // gives a, b, a, c. If the inner run wiped the outer run's record, a would be stepped again at
    // its next output.
    b.inside = [&] { RunAnimationOutputRootMotionStep(inner); };
    RunAnimationOutputRootMotionStep(outputs);
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "a", "c"}));
    // The targets are locals and go before the fixture's graph, so the outputs must let go of them
    // here.
    for (PlayableOutput* output : outputs)
        static_cast<AnimationPlayableOutput*>(output)->SetTarget(nullptr);
}

TEST_F(AnimationPlayableOutputTest, APlayingGraphRunsEachTargetsStepsOnceInTheFixedPhasesForAnimatePhysics)
{
    RecordingOutputTarget target;
    target.updateMode = 1;
    AnimationMixerPlayable& mixer = *CreatePlayable<AnimationMixerPlayable>(m_Graph);
    // Two outputs on one Animator: one step each.
    for (int i = 0; i < 2; ++i)
    {
        AnimationPlayableOutput& output = NewOutput();
        output.SetSourcePlayable(&mixer);
        output.SetTarget(&target);
    }
    m_Graph.Play();
    m_Scope.Manager().ProcessGraphCommands();
    // Both outputs ask for the same functions at the same phases, yet each phase holds one
    // function and not two. It receives the outputs together, which is how one target can be
    // stepped once for several outputs.
    EXPECT_EQ(m_Scope.Manager().GetPhaseFunctionCount(0), 1);
    EXPECT_EQ(m_Scope.Manager().GetPhaseFunctionCount(1), 1);
    EXPECT_EQ(m_Scope.Manager().GetPhaseFunctionCount(3), 0);
    // Removes the entries that binding the two outputs wrote.
    target.journal.clear();
    m_Scope.Manager().PrepareFrameUpdate();
    // All six phases are run and not only 0 and 1, so a step registered at a further phase as well
    // would show up as an extra entry in the journal.
    for (int32_t phase = 0; phase < 6; ++phase)
        m_Scope.Manager().EvaluatePhase(phase);
    EXPECT_EQ(target.journal, (std::vector<std::string>{"root motion", "pose"}));
    // Only a lower bound, since the test does not fix how often two outputs with the same target
    // and source prepare it.
    EXPECT_GE(target.prepares, 1);
    // The graph is destroyed by hand while the target still exists, because the target is a local
    // and would be gone before the fixture's scope cleans up. The scope is told to forget the
    // graph first, as its handle is used up here.
    m_Scope.Forget(m_Graph);
    m_Scope.Manager().DestroyGraph(m_Graph.Handle());
    m_Scope.Manager().ProcessGraphCommands();
}
} // namespace

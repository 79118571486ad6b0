#pragma once
// The output that connects a playable graph to what it animates (its target, the Animator): the
// target evaluates the output's source tree in its two update steps, which the output registers
// with the graph at phases chosen by the target's update mode and whether the world plays. The
// output is bound (listed among the target's outputs) while it has both a valid source and a
// target; changing either re-binds, so that the target rebuilds its bindings. Its identifier is
// the CRC-32 of its name. Main thread.
#include <cstdint>

#include "Runtime/Playables/Outputs/PlayableOutput.h"

class AnimationPlayableOutput;
class Animator;

/// What the output asks of its target.
class AnimationOutputTarget
{
public:
    virtual ~AnimationOutputTarget() = default;
    virtual void AddBoundOutput(AnimationPlayableOutput& output) = 0;
    virtual void RemoveBoundOutput(AnimationPlayableOutput& output) = 0;
    /// 0 normal, 1 animate physics, 2 unscaled time.
    virtual int32_t GetUpdateMode() const = 0;
    /// Before the graph's phases: the output's source and port made ready for the passes.
    virtual void PrepareOutputForEvaluation(AnimationPlayableOutput& output) = 0;
    virtual void RunRootMotionStep() = 0;
    virtual void RunPoseStep() = 0;
    /// The object whose destruction the graph reports (the component itself).
    virtual const void* GetTargetObject() const { return this; }
    /// The target as an Animator, null for any other target: the frame update asks it of every
    /// output on every step, where a type query would cost more than the answer.
    virtual Animator* GetTargetAnimator() { return nullptr; }

    /// True the first time a run of the steps (`run`, a number new for each run) meets the target:
    /// a run over thousands of outputs finds a target's earlier outputs without looking back.
    bool MarkStepRun(uint64_t run)
    {
        if (m_LastStepRun == run)
            return false;
        m_LastStepRun = run;
        return true;
    }

private:
    uint64_t m_LastStepRun = 0;
};

class AnimationPlayableOutput final : public PlayableOutput
{
public:
    AnimationPlayableOutput(uint32_t nameHash, PlayableGraph& graph) : PlayableOutput(nameHash, graph) {}
    ~AnimationPlayableOutput() override;

    void OnReleaseBeforeDestroy() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    int32_t GetKind() const override { return kPlayableKindAnimation; }
    void CollectProcessJobs(dynamic_array<OutputProcessJob>& jobs) override;
    bool SetSourcePlayable(Playable* playable) override;
    void OnObjectDestroyed(void* object) override;
    void SetSourceInputPort(int32_t port) override;
    void OnChangesApplied() override {}
    void OnPrepareFrame(const FrameData& frameData) override;

    AnimationOutputTarget* GetTarget() const { return m_Target; }
    /// Unbinds from the old target, binds to the new one (the same target binds again).
    void SetTarget(AnimationOutputTarget* target);
    bool IsBound() const { return m_Bound; }
    /// The Animator a script named as the output's target (instance ID, 0 for none); a destroyed
    /// one no longer resolves, so nothing is kept alive or left dangling.
    int32_t GetTargetAnimatorID() const { return m_TargetAnimatorID; }
    void SetTargetAnimatorID(int32_t instanceID) { m_TargetAnimatorID = instanceID; }

private:
    void Bind();
    void Unbind();

    AnimationOutputTarget* m_Target = nullptr;
    bool m_Bound = false;
    int32_t m_TargetAnimatorID = 0;
};

/// The CRC-32 of the name's bytes.
uint32_t AnimationOutputNameHash(const char* name, size_t length);
/// A new output of `graph` named `name`.
AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph, const char* name, size_t length);

/// The graph phases of the two update steps: root motion first, then the pose.
struct AnimationOutputPhases
{
    int32_t rootMotion;
    int32_t pose;
};
AnimationOutputPhases GetAnimationOutputPhases(const AnimationOutputTarget* target, bool worldPlaying);

/// The two steps' processing functions: each runs its step once for every target among `outputs`.
void RunAnimationOutputRootMotionStep(const dynamic_array<PlayableOutput*>& outputs);
void RunAnimationOutputPoseStep(const dynamic_array<PlayableOutput*>& outputs);

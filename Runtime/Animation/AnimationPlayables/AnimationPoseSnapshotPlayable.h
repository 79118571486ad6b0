#pragma once
// Holds a frozen pose: on request, the next frame-state reset copies the evaluation result it is
// given (a layer's last pose) into the snapshot, which both passes then play back with the foot-IK
// setting it was frozen with. The controller uses it for interrupted transitions.
#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"

class AnimationPoseSnapshotPlayable : public AnimationPlayable
{
public:
    AnimationPoseSnapshotPlayable() = default;
    ~AnimationPoseSnapshotPlayable() override;

    void EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    void ResetFrameState(const AnimatorEvaluationSettings& settings, AnimationNodeOutput* result) override;
    void AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings) override;
    void DeallocateEvaluationMemory() override;

    void RequestCapture() { m_CaptureRequested = true; }
    bool IsCaptureRequested() const { return m_CaptureRequested; }
    bool GetFootIK() const { return m_FootIK; }
    void SetFootIK(bool footIK) { m_FootIK = footIK; }
    const AnimationNodeOutput* GetSnapshot() const { return m_Snapshot; }

private:
    LabelBlobAllocator m_Allocator{kMemAnimation};
    AnimationNodeOutput* m_Snapshot = nullptr;
    bool m_CaptureRequested = false;
    bool m_FootIK = false;
};

#pragma once
// Test and tool support: one Animator's frame without the Animator component. The harness owns
// the controller's running state through the state machine tests' controller driver, one output
// entry at weight 1 whose playable samples the clips the driver's state mixers weight (every layer,
// each layer overriding the ones below it by its weight), the
// Animator's evaluation settings and results, and a recorder. A step runs the controller update,
// the root-motion pass, the target-matching step (nothing to match here), the pose pass and the
// avatar steps, fires the events the weighted clips passed, and records the frame when recording.
// The avatar records are the caller's. One thread per harness; harnesses share nothing, so one
// job per harness is safe.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar/AnimatorOutputEvaluation.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"
#include "Runtime/Animation/Avatar/Tests/NamedCurveClip.h"
#include "Runtime/Animation/Recorder/AnimatorRecorder.h"

class BlobAllocator;
class ControllerDriver;
class HarnessStatePlayable;
struct AnimationSet;
struct ClipMuscleConstant;
struct ControllerConstant;
struct ValueArray;
struct ValueArrayConstant;

struct AnimatorHarnessSetup
{
    const ControllerConstant* controller = nullptr;
    const AnimationSet* clips = nullptr;
    /// Per clip of the set, its events (may be shorter than the set).
    std::vector<std::vector<NamedClipEvent>> events;
    /// Per clip of the set, the values its curves drive (may be shorter than the set); each
    /// binding's index must lie inside `values`.
    std::vector<std::vector<NamedCurveValue>> bindings;
    const AvatarConstant* avatar = nullptr;
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;
    /// The Animator's value layout; the output's values are laid out for it.
    const ValueArrayConstant* values = nullptr;
    bool isHuman = false;
    /// The avatar steps after the pose pass in the plain scalar arithmetic form (the reference the
    /// four-lane form is measured by) instead of the four-lane one.
    bool scalarAvatarSteps = false;
};

class AnimatorHarness
{
public:
    /// `allocator` is for the controller's running state and the defaults, and must outlive it.
    AnimatorHarness(const AnimatorHarnessSetup& setup, BlobAllocator& allocator);
    ~AnimatorHarness();
    AnimatorHarness(const AnimatorHarness&) = delete;
    AnimatorHarness& operator=(const AnimatorHarness&) = delete;

    /// One frame of `deltaTime` seconds.
    void Step(float deltaTime);

    ControllerDriver& Driver() { return *m_Driver; }
    const AnimatorRootMotionResults& Results() const { return m_Results; }
    AnimatorRecorder& Recorder() { return m_Recorder; }
    /// Every later step records its frame.
    void StartRecording(int32_t frameCount);
    /// The clip of the set played with the largest weight in the output, or −1.
    int32_t DominantClip() const;

    /// Called per event a weighted clip passed in a step, in clip order then time order. `weight`
    /// is the clip's weight in the Animator's output.
    std::function<void(const NamedClipEvent& event, int32_t clip, float weight)> onEvent;

private:
    void FireEvents();
    template<typename M>
    void AvatarSteps();

    AnimatorHarnessSetup m_Setup;
    BlobAllocator& m_Allocator;
    std::unique_ptr<ControllerDriver> m_Driver;
    std::unique_ptr<HarnessStatePlayable> m_Playable;
    ValueArray* m_Defaults = nullptr;
    AnimatorEvaluationSettings m_Settings;
    uint32_t m_SlotVersion = 1;
    AnimatorOutputEntry m_Entry;
    AnimatorRootMotionResults m_Results;
    AnimatorOutputJob m_Job;
    bool m_AllOutputs = false;
    bool m_CompleteMatchRequest = false;
    bool m_Recording = false;
    AnimatorRecorder m_Recorder;
};

#pragma once
// The output of a playable graph that plays audio (kind 1): its source is the top of an audio
// sub-graph, its target an AudioSource whose dry group becomes the parent of the sub-graph's
// channel groups. In phase 5 OnApplyFMOD rebuilds the group tree after a change and lets every
// audio playable update its playback on the frame's DSP clock. Main thread.
#include <cstdint>

#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Runtime/Playables/Outputs/PlayableOutput.h"

class AudioSource;

/// The phase the audio outputs are applied in.
constexpr int32_t kAudioPlayableOutputPhase = 5;

class AudioPlayableOutput final : public PlayableOutput
{
public:
    AudioPlayableOutput(uint32_t nameHash, PlayableGraph& graph);
    ~AudioPlayableOutput() override;

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    int32_t GetKind() const override { return kPlayableKindAudio; }
    void CollectProcessJobs(dynamic_array<OutputProcessJob>& jobs) override;
    /// The graph changed below the source (or the source was set): rebuild at the next application.
    void OnChangesApplied() override { m_TargetChanged = true; }
    void OnPrepareFrame(const FrameData& frameData) override;

    /// Stores the target (0 for none) and asks for a rebuild, also when the ID is the same.
    void SetTarget(int32_t audioSourceInstanceID);
    int32_t GetTargetInstanceID() const { return m_Target; }
    /// The AudioSource of the target, loaded when not in memory; null for none.
    AudioSource* GetTarget() const;
    bool IsTargetChanged() const { return m_TargetChanged; }
    uint64_t GetDSPClock() const { return m_DSPClock; }
    uint32_t GetOutputSampleRate() const { return m_OutputSampleRate; }
    /// Drops the pending change and the frame handed over.
    void ClearPending();

    /// The phase-5 function of every audio output.
    static void OnApplyFMOD(const dynamic_array<PlayableOutput*>& outputs);

private:
    friend void MarkAudioPlayableOutputsChanged();
    void Apply(FMOD::System* system);

    // Every live audio output, so that a closing kit reaches them all.
    AudioPlayableOutput* m_PreviousLive = nullptr;
    AudioPlayableOutput* m_NextLive = nullptr;

    int32_t m_Target = 0;
    bool m_TargetChanged = false;
    uint64_t m_DSPClock = 0;
    uint32_t m_OutputSampleRate = 0;
    AudioPlayableFrameWalk m_FrameWalk;
};

/// Every audio output rebuilds its channel-group tree at its next application.
void MarkAudioPlayableOutputsChanged();

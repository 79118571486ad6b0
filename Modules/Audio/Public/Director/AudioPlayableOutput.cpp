/*
 * Carries out the application of audio outputs: OnPrepareFrame stores the frame's clock and rate,
 * OnApplyFMOD picks the audio outputs out of the list it is given, and Apply walks the playables
 * below each one's source. A raised change flag puts two more walks, group assignment and then
 * connecting, ahead of the walk that updates playback and weights. The stored clock doubles as the
 * sign that a frame is waiting, and ClearPending consumes it together with the flag. A list
 * threaded through the outputs lets MarkAudioPlayableOutputsChanged raise the flag on all of them.
 */
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
void AudioPlayableUpdateHook(AudioPlayableWalkData& data)
{
    static_cast<AudioPlayable*>(data.curr)->OnUpdateFMOD(data.fmodSystem, data.targetSource, data.isPlaying,
        data.dspClock, data.sampleRate);
}

void AudioPlayableConnectHook(AudioPlayableWalkData& data)
{
    static_cast<AudioPlayable*>(data.curr)->OnConnectFMOD(data.fmodSystem);
}
// Head of the list; new outputs go in front. It has no lock, so outputs must be created, destroyed
// and marked on one thread.
AudioPlayableOutput* s_LiveAudioOutputs = nullptr;
} // namespace

AudioPlayableOutput::AudioPlayableOutput(uint32_t nameHash, PlayableGraph& graph) : PlayableOutput(nameHash, graph)
{
    m_NextLive = s_LiveAudioOutputs;
    if (m_NextLive != nullptr)
        m_NextLive->m_PreviousLive = this;
    s_LiveAudioOutputs = this;
}

AudioPlayableOutput::~AudioPlayableOutput()
{
    // An output without a predecessor is the head, so the head moves on to its successor, or to
    // null when it was alone.
    if (m_PreviousLive != nullptr)
        m_PreviousLive->m_NextLive = m_NextLive;
    else
        s_LiveAudioOutputs = m_NextLive;
    if (m_NextLive != nullptr)
        m_NextLive->m_PreviousLive = m_PreviousLive;
}

void MarkAudioPlayableOutputsChanged()
{
    for (AudioPlayableOutput* output = s_LiveAudioOutputs; output != nullptr; output = output->m_NextLive)
        output->m_TargetChanged = true;
}

// Without a bound runtime there is no class table to ask.
ScriptingClassPtr AudioPlayableOutput::GetScriptClass() const
{
    return IsManagedRuntimeBound() ? GetAudioModuleScriptingClasses().audioPlayableOutput : nullptr;
}

bool AudioPlayableOutput::IsOfType(ScriptingClassPtr klass) const
{
    if (klass != nullptr && klass == GetScriptClass())
        return true;
    return PlayableOutput::IsOfType(klass);
}

void AudioPlayableOutput::CollectProcessJobs(dynamic_array<OutputProcessJob>& jobs)
{
    jobs.push_back(OutputProcessJob{&AudioPlayableOutput::OnApplyFMOD, kAudioPlayableOutputPhase});
}

void AudioPlayableOutput::OnPrepareFrame(const FrameData& frameData)
{
    // Without a source the frame is not stored, so a clock of 0 left by ClearPending stays 0.
    const Playable* source = GetSourcePlayable();
    if (source == nullptr)
        return;
    m_DSPClock = frameData.m_SampleClock;
    m_OutputSampleRate = frameData.m_SampleRate;
    // A graph evaluated by hand passes no clock: its frame is the mixer's now.
    if (frameData.m_EvaluationType == kEvaluationManual && m_DSPClock == 0)
    {
        const AudioManager* manager = GetAudioManagerPtr();
        if (manager != nullptr && manager->GetFMODSystem() != nullptr)
        {
            m_DSPClock = manager->GetDSPClock();
            // A negative rate must not reach the unsigned field: -1 would turn into 4294967295.
            const int rate = manager->GetOutputSampleRate();
            m_OutputSampleRate = rate > 0 ? uint32_t(rate) : 0;
        }
    }
}

void AudioPlayableOutput::SetTarget(int32_t audioSourceInstanceID)
{
    m_Target = audioSourceInstanceID;
    m_TargetChanged = true;
}

AudioSource* AudioPlayableOutput::GetTarget() const
{
    if (m_Target == 0)
        return nullptr;
    return static_cast<AudioSource*>(ResolveReferenceOfClass(m_Target, AudioSource::GetClassTypeRecord()));
}

void AudioPlayableOutput::ClearPending()
{
    m_DSPClock = 0;
    m_OutputSampleRate = 0;
    m_TargetChanged = false;
}

void AudioPlayableOutput::OnApplyFMOD(const dynamic_array<PlayableOutput*>& outputs)
{
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        // Returning before any output is touched keeps each output's change flag up for the first
        // application that finds a kit.
        ReportFixedPlace("AudioPlayableOutput::OnApplyFMOD: Could not get FMOD System.", kLogModeAssert);
        return;
    }
    for (PlayableOutput* output : outputs)
    {
        // The kind check is what makes the downcast valid; outputs of other kinds are passed over.
        if (output != nullptr && output->GetKind() == kPlayableKindAudio)
            static_cast<AudioPlayableOutput*>(output)->Apply(system);
    }
}

void AudioPlayableOutput::Apply(FMOD::System* system)
{
    Playable* source = GetSourcePlayable();
    if (source == nullptr)
        return;
    // No frame was handed over. The change flag is left up, so the rebuild waits for a frame with
    // a clock.
    if (m_DSPClock == 0)
        return;
    // A graph evaluated by hand passes its changes to no one before its outputs run.
    ApplyPendingChanges();
    PlayableGraph& graph = GetGraph();
    // A source that was not prepared in this graph frame is not walked, and the clock and the
    // change flag are both dropped.
    if (source->GetLastPreparedFrame() != graph.GetFrameCounter())
    {
        ClearPending();
        return;
    }
    AudioSource* target = GetTarget();
    // A manual graph still gets its walks and groups, but its playables are told that nothing
    // plays.
    const bool playing = GetPlayableGraphManager().IsWorldPlaying() && graph.IsPlaying()
        && graph.GetUpdateMode() != kGraphUpdateManual && source->GetPlayState() == 1;

    AudioPlayableWalkData data;
    data.targetSource = target;
    data.fmodSystem = system;
    data.curr = source;
    data.outputPort = GetSourceInputPort();
    data.isPlaying = playing;
    data.dspClock = m_DSPClock;
    data.sampleRate = m_OutputSampleRate;
    if (m_TargetChanged)
    {
        dynamic_array<FMOD::ChannelGroup*> discardGroups(kMemAudio);
        data.restoreOwnedMix = true;
        data.discardGroups = &discardGroups;
        if (target != nullptr)
            GetAudioManager().AddAudioSource(*target);
        AudioPlayableVisitor assign;
        assign.before = &AssignChannelGroup;
        assign.after = &CheckChannelGroupRefresh;
        // The list is rebuilt even if the structure version stands still; the later Refresh can
        // then reuse it.
        m_FrameWalk.Invalidate();
        m_FrameWalk.Refresh(data);
        m_FrameWalk.Walk(assign, data);
        // Connecting takes a second walk because a playable's hook runs before its inputs are
        // visited: only after the first walk do all of them have their groups.
        AudioPlayableVisitor connect;
        connect.before = &AudioPlayableConnectHook;
        connect.after = &ApplyWeights;
        m_FrameWalk.Walk(connect, data);
        // Groups given up in the first walk are released only now, when both walks have moved
        // their users elsewhere.
        for (FMOD::ChannelGroup* group : discardGroups)
            if (group != nullptr)
                CheckAudioKitCall(group->release(), "Modules/Audio/Public/Director/AudioPlayableOutput", 99,
                    "discardGroups[i]->release()");
        data.restoreOwnedMix = false;
        // The record outlives this block and the array does not, so the pointer must not stay in
        // it for the walk below.
        data.discardGroups = nullptr;
    }
    m_FrameWalk.Refresh(data);
    // Runs right after a rebuild too, so newly connected playables get their first update on this
    // same frame's clock.
    m_FrameWalk.Walk(
        data, [](AudioPlayableWalkData& record) { AudioPlayableUpdateHook(record); },
        [](AudioPlayableWalkData& record) { ApplyWeights(record); });
    ClearPending();
}

#pragma once
// The base of the audio playables and the walk that turns the graph below an audio output into a
// tree of kit channel groups. Where several inputs meet, each audio input gets a group of its own
// ("AudioPlayable Group") under its parent's; along single inputs playables share one group.
// Weights travel down the walk and reach the kit through each playable's own hook. Main thread.
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Playables/Graph/Playable.h"

namespace FMOD
{
class ChannelGroup;
class System;
} // namespace FMOD
class AudioSource;
class AudioPlayable;

/// A group's user data while the playables using it must re-attach their kit objects, and after.
inline void* const kChannelGroupRefreshRequired = reinterpret_cast<void*>(1);
inline void* const kChannelGroupRefreshCleared = nullptr;

/// The deepest path the walk follows; a playable reached again on its own path (a loop) is not
/// walked either. Both are reported at each walk.
constexpr int32_t kMaxAudioPlayableWalkDepth = 1024;

/// The playables on the path from the walk's top to the current one while a walk's list is built.
struct AudioPlayableWalkPath
{
    const Playable* m_Playables[kMaxAudioPlayableWalkDepth];
    int32_t m_Depth = 0;
    bool m_LoopReported = false;
    bool m_DepthReported = false;
};

/// What the walk hands from a playable to each of its inputs (always a copy).
struct AudioPlayableWalkData
{
    AudioSource* targetSource = nullptr;
    FMOD::System* fmodSystem = nullptr;
    Playable* curr = nullptr;
    AudioPlayable* parentAudioPlayable = nullptr;
    /// The output port of `curr` the walk came through; input k follows port k, -1 every input.
    int32_t outputPort = -1;
    /// Product of the input weights from the parent audio playable down to `curr`.
    float weight = 1.0f;
    /// Keeps multiplying through single-input chains, restarts below a playable of several inputs.
    float chainWeight = 1.0f;
    bool needsOwnGroup = true;
    bool restoreOwnedMix = false;
    bool isPlaying = false;
    uint64_t dspClock = 0;
    uint32_t sampleRate = 0;
    dynamic_array<FMOD::ChannelGroup*>* discardGroups = nullptr;
};

/// Hooks called for audio playables (kind 1) only, before and after their inputs are walked.
struct AudioPlayableVisitor
{
    void (*before)(AudioPlayableWalkData& data) = nullptr;
    void (*after)(AudioPlayableWalkData& data) = nullptr;
};

class AudioPlayable : public Playable
{
public:
    AudioPlayable();
    ~AudioPlayable() override;

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void ReleaseScriptInstance() override;

    // The audio hooks.
    virtual void OnRefreshFMOD(FMOD::System* system) { (void)system; }
    virtual void OnUpdateFMOD(FMOD::System* system, AudioSource* target, bool playing, uint64_t dspClock,
        uint32_t sampleRate)
    {
        (void)system;
        (void)target;
        (void)playing;
        (void)dspClock;
        (void)sampleRate;
    }
    virtual void OnConnectFMOD(FMOD::System* system) { (void)system; }
    virtual void OnInvalidateFMOD(FMOD::System* system) { (void)system; }
    virtual void OnApplyWeight(float weight) = 0;

    /// Flags the playable's group: everything using it re-attaches its kit objects.
    void RequestChannelGroupRefresh();
    /// Lets go of every kit object before the kit closes (it frees them all); the next rebuild of
    /// the output makes new ones.
    virtual void ReleaseKitObjects();

    FMOD::ChannelGroup* GetChannelGroup() const { return m_ChannelGroup; }
    bool OwnsChannelGroup() const { return m_OwnsChannelGroup; }
    bool GetApplyAudibilityFactor() const { return m_ApplyAudibilityFactor; }

protected:
    friend void AssignChannelGroup(AudioPlayableWalkData& data);
    friend void CheckChannelGroupRefresh(AudioPlayableWalkData& data);
    friend void ApplyWeights(AudioPlayableWalkData& data);

    FMOD::ChannelGroup* m_ChannelGroup = nullptr;
    bool m_OwnsChannelGroup = false;
    bool m_ApplyAudibilityFactor = false;

private:
    friend void ReleaseAudioPlayableKitObjects();
    // Every live audio playable, so that a closing kit reaches them all.
    AudioPlayable* m_PreviousLive = nullptr;
    AudioPlayable* m_NextLive = nullptr;
};

/// Called by the audio manager before it closes the kit: every audio playable and audio output
/// lets go of its kit objects, and every output rebuilds at its next application.
void ReleaseAudioPlayableKitObjects();

/// The walk below one output as a flat list of the playables in walk order: a frame then costs no
/// recursion, record copies or port searches. The list holds the structure only; weights and play
/// states are read as each walk goes, so an output keeps its list until the graph's structure
/// version moves or the top changes.
class AudioPlayableFrameWalk
{
public:
    /// Rebuilds the list when the structure below `top.curr` changed since the last call.
    void Refresh(const AudioPlayableWalkData& top);
    /// The next Refresh rebuilds.
    void Invalidate() { m_Built = false; }
    /// Calls the hooks in the order TraverseAudioPlayables would, with the records it would hand
    /// (the top's constant fields taken from `top`).
    void Walk(const AudioPlayableVisitor& visitor, const AudioPlayableWalkData& top);
    /// The same with hooks the compiler can inline: `before(data)` and `after(data)`.
    template<typename Before, typename After>
    void Walk(const AudioPlayableWalkData& top, Before&& before, After&& after);
    size_t GetNodeCount() const { return m_Nodes.size(); }

private:
    struct Node
    {
        Playable* playable;
        AudioPlayable* parentAudioPlayable;
        // The consumer's port record; the structure version moves whenever port arrays move.
        const float* inputWeight;
        int32_t parent;
        int32_t outputPort;
        bool isAudio;
        bool parentIsAudio;
        bool parentHasSeveralInputs;
        bool needsOwnGroup;
        // Filled by each frame's walk.
        float weight;
        float chainWeight;
        bool playing;
    };
    friend void AppendFrameWalkNodes(AudioPlayableFrameWalk& walk, AudioPlayableWalkPath& path, Playable* curr,
        int32_t parent, int32_t inputPort, int32_t outputPort, AudioPlayable* parentAudioPlayable, bool needsOwnGroup);

    void ReportProblems() const;

    dynamic_array<Node> m_Nodes{kMemAudio};
    const Playable* m_Top = nullptr;
    const PlayableGraph* m_Graph = nullptr;
    AudioPlayable* m_TopParent = nullptr;
    uint64_t m_StructureVersion = 0;
    int32_t m_TopOutputPort = -1;
    bool m_TopNeedsOwnGroup = true;
    bool m_Built = false;
    bool m_LoopFound = false;
    bool m_DepthExceeded = false;
};

template<typename Before, typename After>
void AudioPlayableFrameWalk::Walk(const AudioPlayableWalkData& top, Before&& before, After&& after)
{
    if (m_LoopFound || m_DepthExceeded)
        ReportProblems();
    AudioPlayableWalkData data = top;
    Node* const nodes = m_Nodes.data();
    const int32_t count = int32_t(m_Nodes.size());
    // The record's weights come from registers, not from the node just written: reading the two
    // fresh stores back as one load stalls on store forwarding, most of a frame's time.
    auto hand = [&data](const Node& node, float weight, float chainWeight, bool playing) {
        data.curr = node.playable;
        data.parentAudioPlayable = node.parentAudioPlayable;
        data.outputPort = node.outputPort;
        data.weight = weight;
        data.chainWeight = chainWeight;
        data.needsOwnGroup = node.needsOwnGroup;
        data.isPlaying = playing;
    };
    // Walk order is depth first: before a node is entered, every open node that is not its parent
    // has had all its inputs walked.
    int32_t open = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        Node& node = nodes[i];
        while (open != node.parent)
        {
            const Node& done = nodes[open];
            if (done.isAudio)
            {
                hand(done, done.weight, done.chainWeight, done.playing);
                after(data);
            }
            open = done.parent;
        }
        float weight = top.weight;
        float chainWeight = top.chainWeight;
        bool playing = top.isPlaying;
        if (node.parent >= 0)
        {
            const Node& consumer = nodes[node.parent];
            const float inputWeight = *node.inputWeight;
            weight = node.parentIsAudio ? inputWeight : consumer.weight * inputWeight;
            chainWeight = node.parentHasSeveralInputs ? weight : consumer.chainWeight * inputWeight;
            // No playable replaces the play state's getter; the qualified call keeps the frame free
            // of an indirect call per playable.
            playing = consumer.playing && node.playable->Playable::GetPlayState() == 1;
        }
        node.weight = weight;
        node.chainWeight = chainWeight;
        node.playing = playing;
        if (node.isAudio)
        {
            hand(node, weight, chainWeight, playing);
            before(data);
        }
        open = i;
    }
    while (open >= 0)
    {
        const Node& done = nodes[open];
        if (done.isAudio)
        {
            hand(done, done.weight, done.chainWeight, done.playing);
            after(data);
        }
        open = done.parent;
    }
}

/// The walk: `visitor`'s hooks for every audio playable reached from `data.curr`, once per path,
/// over a list built for this call.
void TraverseAudioPlayables(const AudioPlayableVisitor& visitor, const AudioPlayableWalkData& data);
/// Before-hook of the first walk after a change: gives the playable its own or a shared group.
void AssignChannelGroup(AudioPlayableWalkData& data);
/// After-hook of that walk: a flagged group's users re-attach; its owner clears the flag.
void CheckChannelGroupRefresh(AudioPlayableWalkData& data);
/// After-hook of the second walk and of every frame's walk.
void ApplyWeights(AudioPlayableWalkData& data);
/// The mix of the group's connection into its parent.
void SetChannelGroupHeadMix(FMOD::ChannelGroup* group, float mix);

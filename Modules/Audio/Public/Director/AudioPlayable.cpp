/*
 * Flattens a graph of playables into a list, gives its audio playables their kit channel groups
 * and applies weights to them. AudioPlayableFrameWalk keeps the list until the graph's structure
 * or the starting point changes. AssignChannelGroup marks a changed group through its user data,
 * CheckChannelGroupRefresh answers that mark with the refresh callbacks, and ApplyWeights sets the
 * volumes and brings muted owned groups back. Live audio playables also hang in one unlocked
 * global list, through which their kit objects can be released together.
 */
#include "Modules/Audio/Public/Director/AudioPlayable.h"

#include <cstdio>

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/DSPConnection.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Mono/CoreScriptingClasses.h"

namespace
{
constexpr const char* kPlayableKitUnit = "Modules/Audio/Public/Director/AudioPlayable";

void PlayableKit(FMOD_RESULT result, int line, const char* text)
{
    CheckAudioKitCall(result, kPlayableKitUnit, line, text);
}

// The first output port of `input` connected to `consumer`, counted from the last; -1 for none.
int32_t LastOutputPortToConsumer(const Playable& input, const Playable* consumer)
{
    // A consumer connected at ports 0 and 2 gives 2.
    for (int32_t port = input.GetOutputCount() - 1; port >= 0; --port)
        if (input.GetOutput(port) == consumer)
            return port;
    return -1;
}

void ReportAudioWalkLoop()
{
    ReportError("Audio playables: a playable feeds into itself; the loop is not walked.");
}

void ReportAudioWalkDepth()
{
    char message[160];
    std::snprintf(message, sizeof(message),
        "Audio playables: the graph is deeper than %d playables; the playables below are not walked.",
        kMaxAudioPlayableWalkDepth);
    ReportError(message);
}

// False (noted in the path, for the walk to report) when `playable` is already on the path or
// the path is full.
bool EnterAudioWalkPath(AudioPlayableWalkPath& path, const Playable* playable)
{
    // The path holds only the ancestors of the current branch. A playable reached through two
    // separate branches is therefore walked twice and is not a loop.
    for (int32_t i = 0; i < path.m_Depth; ++i)
    {
        if (path.m_Playables[i] == playable)
        {
            path.m_LoopReported = true;
            return false;
        }
    }
    // Tested before the write below, which keeps the index inside the fixed array.
    if (path.m_Depth >= kMaxAudioPlayableWalkDepth)
    {
        path.m_DepthReported = true;
        return false;
    }
    path.m_Playables[path.m_Depth++] = playable;
    return true;
}

} // namespace

namespace
{
// Head of a doubly linked list threaded through the playables themselves, newest first; the
// constructor links and the destructor unlinks.
AudioPlayable* s_LiveAudioPlayables = nullptr;
} // namespace

AudioPlayable::AudioPlayable() : Playable(kPlayableKindAudio)
{
    m_NextLive = s_LiveAudioPlayables;
    if (m_NextLive != nullptr)
        m_NextLive->m_PreviousLive = this;
    s_LiveAudioPlayables = this;
}

AudioPlayable::~AudioPlayable()
{
    // A playable with no predecessor is the head, so the head has to move on to the next one.
    if (m_PreviousLive != nullptr)
        m_PreviousLive->m_NextLive = m_NextLive;
    else
        s_LiveAudioPlayables = m_NextLive;
    if (m_NextLive != nullptr)
        m_NextLive->m_PreviousLive = m_PreviousLive;
}

void AudioPlayable::ReleaseKitObjects()
{
    // Only an owned group is released. A borrowed one belongs to a parent playable, the audio
    // source or the manager.
    if (m_ChannelGroup != nullptr && m_OwnsChannelGroup)
        PlayableKit(m_ChannelGroup->release(), 52, "m_ChannelGroup->release()");
    // With no group and no ownership, the next AssignChannelGroup sets the playable up as if it
    // were new.
    m_ChannelGroup = nullptr;
    m_OwnsChannelGroup = false;
    m_ApplyAudibilityFactor = false;
}

void ReleaseAudioPlayableKitObjects()
{
    // Any order: a released group leaves its sub-groups without a parent, it does not free them.
    for (AudioPlayable* playable = s_LiveAudioPlayables; playable != nullptr; playable = playable->m_NextLive)
        playable->ReleaseKitObjects();
    // Marked after the loop, once the playables have let go of their groups.
    MarkAudioPlayableOutputsChanged();
}

ScriptingClassPtr AudioPlayable::GetScriptClass() const
{
    return HasCoreScriptingClasses() ? GetCoreScriptingClasses().Class(kCoreRowPlayable) : nullptr;
}

bool AudioPlayable::IsOfType(ScriptingClassPtr klass) const
{
    if (klass != nullptr && HasCoreScriptingClasses() && klass == GetCoreScriptingClasses().Class(kCoreRowPlayable))
        return true;
    // GetScriptClass is virtual, so this also matches the class of a derived playable.
    return klass != nullptr && klass == GetScriptClass();
}

void AudioPlayable::ReleaseScriptInstance()
{
    // Without an audio manager the kit is not called, and the pointer is simply dropped.
    if (m_ChannelGroup != nullptr && m_OwnsChannelGroup && GetAudioManagerPtr() != nullptr)
        PlayableKit(m_ChannelGroup->release(), 52, "m_ChannelGroup->release()");
    m_ChannelGroup = nullptr;
    m_OwnsChannelGroup = false;
    m_ApplyAudibilityFactor = false;
    Playable::ReleaseScriptInstance();
}

void AudioPlayable::RequestChannelGroupRefresh()
{
    // The mark sits on the group, not on the playable, so playables that share a group see the
    // same mark.
    FMOD_RESULT result = m_ChannelGroup == nullptr ? FMOD_ERR_INVALID_HANDLE
                                                   : m_ChannelGroup->setUserData(kChannelGroupRefreshRequired);
    PlayableKit(result, 317, "m_ChannelGroup->setUserData(CHANNELGROUP_REFRESH_REQUIRED)");
}

// Depth first from `curr`: input k through output port k, every input for -1; a playable already
// on the path (a loop) or below the depth limit is left out.
void AppendFrameWalkNodes(AudioPlayableFrameWalk& walk, AudioPlayableWalkPath& path, Playable* curr, int32_t parent,
    int32_t inputPort, int32_t outputPort, AudioPlayable* parentAudioPlayable, bool needsOwnGroup)
{
    // A refused playable was not put on the path, so this return needs no matching removal.
    if (!EnterAudioWalkPath(path, curr))
        return;
    // Children name their parent by index, because growing the list can move its nodes.
    const int32_t index = int32_t(walk.m_Nodes.size());
    AudioPlayableFrameWalk::Node node{};
    node.playable = curr;
    node.parentAudioPlayable = parentAudioPlayable;
    node.parent = parent;
    node.outputPort = outputPort;
    node.isAudio = curr->GetKind() == kPlayableKindAudio;
    node.needsOwnGroup = needsOwnGroup;
    if (parent >= 0)
    {
        // This reference must not be used after the push_back below, which can move the nodes.
        const AudioPlayableFrameWalk::Node& consumer = walk.m_Nodes[size_t(parent)];
        node.parentIsAudio = consumer.isAudio;
        node.parentHasSeveralInputs = consumer.playable->GetInputCount() > 1;
        // The address is kept, not the value, so a changed weight needs no rebuild. It points into
        // the consumer's ports, which is why a structure change has to rebuild the list.
        node.inputWeight = &consumer.playable->GetPorts().m_Inputs[size_t(inputPort)].m_Weight;
    }
    walk.m_Nodes.push_back(node);

    const int32_t inputCount = curr->GetInputCount();
    const bool multi = inputCount > 1;
    int32_t first = 0;
    int32_t end = inputCount;
    // A known output port picks the input of the same number: port 1 of 2 inputs gives the range 1
    // to 2. Port 3 of 2 inputs gives 3 to 3, which is empty.
    if (outputPort >= 0)
    {
        first = outputPort;
        end = outputPort < inputCount ? outputPort + 1 : outputPort;
    }
    const bool isAudio = node.isAudio;
    // A playable that is not audio is passed through, so its inputs see the nearest audio playable
    // above it as their parent.
    AudioPlayable* const childParent = isAudio ? static_cast<AudioPlayable*>(curr) : parentAudioPlayable;
    // Inputs need groups of their own where several meet below the same audio playable. An audio
    // playable starts the question afresh from its own input count, while others pass on a need
    // from above: a non-audio playable with one input under a two-input mixer still hands the need
    // down.
    const bool childNeedsOwnGroup = isAudio ? multi : (needsOwnGroup || multi);
    const PortArrays& ports = curr->GetPorts();
    for (int32_t port = first; port < end; ++port)
    {
        Playable* source = ports.m_Inputs[size_t(port)].m_Playable;
        if (source == nullptr)
            continue;
        // A source with at most one output gets -1, so all its inputs are walked.
        const int32_t sourcePort = source->GetOutputCount() <= 1 ? -1 : LastOutputPortToConsumer(*source, curr);
        AppendFrameWalkNodes(walk, path, source, index, port, sourcePort, childParent, childNeedsOwnGroup);
    }
    // Takes the playable off the path again, so sibling branches may reach it too.
    --path.m_Depth;
}

void AudioPlayableFrameWalk::Refresh(const AudioPlayableWalkData& top)
{
    const PlayableGraph* graph = top.curr != nullptr ? top.curr->GetGraph() : nullptr;
    // The list is kept only if everything it was built from is the same: the top playable, its
    // graph and structure version, and the starting port, parent and group need that were handed
    // down.
    if (m_Built && m_Top == top.curr && m_Graph == graph && graph != nullptr
        && m_StructureVersion == graph->GetStructureVersion() && m_TopOutputPort == top.outputPort
        && m_TopParent == top.parentAudioPlayable && m_TopNeedsOwnGroup == top.needsOwnGroup)
        return;
    m_Nodes.resize_uninitialized(0);
    m_Top = top.curr;
    m_Graph = graph;
    m_StructureVersion = graph != nullptr ? graph->GetStructureVersion() : 0;
    m_TopOutputPort = top.outputPort;
    m_TopParent = top.parentAudioPlayable;
    m_TopNeedsOwnGroup = top.needsOwnGroup;
    // A playable outside any graph has no version to watch: such a list is rebuilt every time.
    m_Built = graph != nullptr;
    m_LoopFound = false;
    m_DepthExceeded = false;
    if (top.curr == nullptr)
        return;
    AudioPlayableWalkPath path;
    // Index -1 says the top has no consumer, so its parent fields and weight pointer stay at their
    // defaults.
    AppendFrameWalkNodes(*this, path, top.curr, -1, -1, top.outputPort, top.parentAudioPlayable, top.needsOwnGroup);
    // The path ends with this call, so its findings are copied to be reported later.
    m_LoopFound = path.m_LoopReported;
    m_DepthExceeded = path.m_DepthReported;
}

void AudioPlayableFrameWalk::ReportProblems() const
{
    // The flags last as long as the list, so each call reports the problem again even when nothing
    // was rebuilt.
    if (m_LoopFound)
        ReportAudioWalkLoop();
    if (m_DepthExceeded)
        ReportAudioWalkDepth();
}

void AudioPlayableFrameWalk::Walk(const AudioPlayableVisitor& visitor, const AudioPlayableWalkData& top)
{
    // Either callback of the visitor may be null and is then skipped.
    Walk(
        top,
        [&visitor](AudioPlayableWalkData& data) {
            if (visitor.before != nullptr)
                visitor.before(data);
        },
        [&visitor](AudioPlayableWalkData& data) {
            if (visitor.after != nullptr)
                visitor.after(data);
        });
}

void TraverseAudioPlayables(const AudioPlayableVisitor& visitor, const AudioPlayableWalkData& data)
{
    // The list serves this one call, with nothing kept for the next.
    AudioPlayableFrameWalk walk;
    walk.Refresh(data);
    walk.Walk(visitor, data);
}

// Follows the group's head unit to its first output connection and sets the mix there, 0.0 for
// silence and 1.0 for full level. Each step turns a null from the step before into an invalid
// handle, so a failure runs through to the end without a null being dereferenced.
void SetChannelGroupHeadMix(FMOD::ChannelGroup* group, float mix)
{
    FMOD::DSP* headDSP = nullptr;
    PlayableKit(group == nullptr ? FMOD_ERR_INVALID_HANDLE : group->getDSPHead(&headDSP), 20, "group->getDSPHead(&headDSP)");
    int outputCount = -1;
    PlayableKit(headDSP == nullptr ? FMOD_ERR_INVALID_HANDLE : headDSP->getNumOutputs(&outputCount), 24,
        "headDSP->getNumOutputs(&outputCount)");
    FMOD::DSPConnection* outputConnection = nullptr;
    PlayableKit(headDSP == nullptr ? FMOD_ERR_INVALID_HANDLE : headDSP->getOutput(0, nullptr, &outputConnection), 28,
        "headDSP->getOutput(0, NULL, &outputConnection)");
    PlayableKit(outputConnection == nullptr ? FMOD_ERR_INVALID_HANDLE : outputConnection->setMix(mix), 31,
        "outputConnection->setMix(mix)");
}

// Picks the group the playable should feed, then handles four cases: it needs a group of its own
// and has none, it borrows and goes on borrowing, it owns one it no longer needs, or it keeps its
// own and only the parent may change. Groups that change hands are muted first; ApplyWeights
// brings owned ones back.
void AssignChannelGroup(AudioPlayableWalkData& data)
{
    // The cast holds only for audio playables, so this must not be called for a node of another
    // kind.
    AudioPlayable& curr = *static_cast<AudioPlayable*>(data.curr);
    FMOD::ChannelGroup* targetChannelGroup = nullptr;
    // The parent's group comes first, then the source's dry group, then the manager's group.
    // Parents have to be assigned before their inputs for this to find the right one.
    if (data.parentAudioPlayable != nullptr && data.parentAudioPlayable->m_ChannelGroup != nullptr)
        targetChannelGroup = data.parentAudioPlayable->m_ChannelGroup;
    else
    {
        if (data.targetSource != nullptr)
        {
            // Called before the dry group is asked for.
            data.targetSource->SetupGroups();
            targetChannelGroup = data.targetSource->GetDryGroup();
        }
        if (targetChannelGroup == nullptr)
        {
            AudioManager* manager = GetAudioManagerPtr();
            targetChannelGroup = manager != nullptr ? manager->GetChannelGroup_NoFX_UseVolume() : nullptr;
        }
    }
    // The factor matters on the parent only when its inputs have groups of their own.
    if (data.parentAudioPlayable != nullptr)
        data.parentAudioPlayable->m_ApplyAudibilityFactor = data.needsOwnGroup;

    if (!curr.m_OwnsChannelGroup && data.needsOwnGroup)
    {
        if (curr.m_ChannelGroup != nullptr)
            SetChannelGroupHeadMix(curr.m_ChannelGroup, 0.0f);
        FMOD::ChannelGroup* newGroup = nullptr;
        PlayableKit(data.fmodSystem == nullptr ? FMOD_ERR_INVALID_HANDLE
                                       : data.fmodSystem->createChannelGroup("AudioPlayable Group", &newGroup),
            135, "data.fmodSystem->createChannelGroup(\"AudioPlayable Group\", &newGroup)");
        PlayableKit(targetChannelGroup == nullptr ? FMOD_ERR_INVALID_HANDLE : targetChannelGroup->addGroup(newGroup), 136,
            "targetChannelGroup->addGroup(newGroup)");
        // Ownership is recorded even when creation failed and the group is null; the other
        // branches and the release code test the pointer for that reason.
        curr.m_OwnsChannelGroup = true;
        curr.m_ChannelGroup = newGroup;
        if (newGroup != nullptr)
            SetChannelGroupHeadMix(newGroup, 0.0f);
        // A new group knows nothing of the playable's units and channels, so the refresh has to
        // move them in.
        curr.RequestChannelGroupRefresh();
    }
    else if (!curr.m_OwnsChannelGroup)
    {
        // Already in the right group: no muting and no refresh, which keeps a steady graph free of
        // work.
        if (curr.m_ChannelGroup == targetChannelGroup)
            return;
        if (curr.m_ChannelGroup != nullptr)
            SetChannelGroupHeadMix(curr.m_ChannelGroup, 0.0f);
        curr.m_ChannelGroup = targetChannelGroup;
        if (targetChannelGroup != nullptr)
            SetChannelGroupHeadMix(targetChannelGroup, 0.0f);
        curr.RequestChannelGroupRefresh();
    }
    else if (!data.needsOwnGroup)
    {
        if (curr.m_ChannelGroup != nullptr)
        {
            SetChannelGroupHeadMix(curr.m_ChannelGroup, 0.0f);
            // The group is not released here but handed to the caller's list, already muted.
            if (data.discardGroups != nullptr)
                data.discardGroups->push_back(curr.m_ChannelGroup);
        }
        curr.m_ChannelGroup = targetChannelGroup;
        curr.m_OwnsChannelGroup = false;
        if (targetChannelGroup != nullptr)
            SetChannelGroupHeadMix(targetChannelGroup, 0.0f);
        curr.RequestChannelGroupRefresh();
    }
    else
    {
        // The group itself stays, so its contents need no refresh; at most it is hung under
        // another parent.
        FMOD::ChannelGroup* existingParent = nullptr;
        PlayableKit(curr.m_ChannelGroup == nullptr ? FMOD_ERR_INVALID_HANDLE
                                           : curr.m_ChannelGroup->getParentGroup(&existingParent),
            211, "curr->m_ChannelGroup->getParentGroup(&existingParent)");
        if (existingParent == targetChannelGroup)
            return;
        PlayableKit(targetChannelGroup == nullptr ? FMOD_ERR_INVALID_HANDLE : targetChannelGroup->addGroup(curr.m_ChannelGroup),
            214, "targetChannelGroup->addGroup(curr->m_ChannelGroup)");
    }
}

void CheckChannelGroupRefresh(AudioPlayableWalkData& data)
{
    AudioPlayable& curr = *static_cast<AudioPlayable*>(data.curr);
    FMOD::ChannelGroup* group = curr.m_ChannelGroup;
    // Stays null if the read fails, which then counts as no request.
    void* check = nullptr;
    PlayableKit(group == nullptr ? FMOD_ERR_INVALID_HANDLE : group->getUserData(&check), 229, "group->getUserData(&check)");
    if (check != kChannelGroupRefreshRequired)
        return;
    // The refresh comes first because it may move units between groups; the invalidation then
    // drops connections looked up before the move.
    curr.OnRefreshFMOD(data.fmodSystem);
    curr.OnInvalidateFMOD(data.fmodSystem);
    // A borrower leaves the mark standing, so that others sharing the group can still see it; only
    // the owner clears it.
    if (curr.m_OwnsChannelGroup)
        PlayableKit(group->setUserData(kChannelGroupRefreshCleared), 241, "group->setUserData(CHANNELGROUP_REFRESH_CLEARED)");
}

void ApplyWeights(AudioPlayableWalkData& data)
{
    AudioPlayable& curr = *static_cast<AudioPlayable*>(data.curr);
    curr.OnApplyWeight(data.weight);
    // Set by an input in AssignChannelGroup, so a group whose inputs share it gets no factor.
    if (curr.m_ApplyAudibilityFactor)
        PlayableKit(curr.m_ChannelGroup == nullptr ? FMOD_ERR_INVALID_HANDLE
                                           : curr.m_ChannelGroup->setAudibilityFactor(data.chainWeight),
            267, "curr->m_ChannelGroup->setAudibilityFactor(data.chainWeight)");
    // Undoes the muting from AssignChannelGroup. Borrowed groups are left to their owners.
    if (data.restoreOwnedMix && curr.m_OwnsChannelGroup)
        SetChannelGroupHeadMix(curr.m_ChannelGroup, 1.0f);
}

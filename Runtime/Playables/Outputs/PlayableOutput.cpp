/*
 * Connects a graph to its consumer: an output holds a handle to a source playable and, once a
 * pass, walks the tree below it. PrepareFrame gives the walk a private frame record and
 * PrepareVisitor, which advances time and prepares the playables it meets. Whatever the walk
 * learns comes back through the visitor and the context, as a request to register the graph anew
 * or as m_Changed, which ApplyPendingChanges later turns into one OnChangesApplied call.
 * ReleaseBeforeDestroy must run before DeletePlayableOutput, as the destructor does no more than
 * unlink the output.
 */
#include "Runtime/Playables/Outputs/PlayableOutput.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
// Returns true to let the walk go on into the inputs and false to stop at this playable.
bool PrepareVisitor(PlayableVisitor& visitor, PlayableTraversalContext& context)
{
    (void)visitor;
    Playable& playable = *context.m_Playable;
    FrameData& frame = *context.m_FrameData;
    // Other evaluation types bring the play state up to date but advance no time and call no
    // PrepareFrame.
    if (frame.m_EvaluationType != kEvaluationFrameUpdate && frame.m_EvaluationType != kEvaluationManual)
    {
        playable.UpdatePlayState(context);
        return true;
    }
    // Reached a second time this frame (two parents, two outputs): prepared once, walked once.
    if (!playable.MarkPrepared(frame.m_FrameID))
        return false;
    if (frame.m_EffectivePlayState == 1)
    {
        // Speed 2 with a delta of 0.5 moves the local time by 1.0. This comes before PrepareFrame,
        // so the playable sees its new time.
        playable.AdvanceLocalTime(double(frame.m_EffectiveSpeed) * frame.m_DeltaTime);
        // A playable without a parent is the root; its advanced time goes into the record before
        // the walk reaches its inputs.
        if (context.m_Parent == nullptr)
            frame.m_RootLocalTime = playable.GetTime();
    }
    // Done for playables that are not playing too, since they also have to learn of a change of
    // state.
    playable.UpdatePlayState(context);
    if (frame.m_EffectivePlayState == 1)
        playable.PrepareFrame(context);
    if (playable.TakeConnectionsChanged())
        context.m_ConnectionsChanged = true;
    return true;
}
} // namespace

PlayableOutput::PlayableOutput(uint32_t nameHash, PlayableGraph& graph) : m_Graph(&graph), m_NameHash(nameHash) {}

PlayableOutput::~PlayableOutput()
{
    m_GraphLink.Unlink();
}

// Destructor and free are separate steps, so the memory must have come from kMemDirector and not
// from plain new.
void DeletePlayableOutput(PlayableOutput* output)
{
    if (output == nullptr)
        return;
    output->~PlayableOutput();
    FreeMemory(output, kMemDirector);
}

// The slot is taken on the first call. The handle carries the slot's current version, and
// releasing the slot raises that version, which makes older handles stale.
PlayableOutputHandle PlayableOutput::Handle()
{
    if (m_HandleSlot == nullptr)
        m_HandleSlot = GetPlayableGraphManager().AcquireOutputSlot();
    m_HandleSlot->m_Target = this;
    return PlayableOutputHandle{m_HandleSlot, m_HandleSlot->m_Version.load(std::memory_order_relaxed)};
}

ScriptingClassPtr PlayableOutput::GetScriptClass() const
{
    return HasCoreScriptingClasses() ? GetCoreScriptingClasses().Class(kCoreRowPlayableOutput) : nullptr;
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_Source = kNullPlayableHandle;
        return true;
    }
    // A script playable fits any output; other kinds must match the output's own kind. On a
    // mismatch the old source stays.
    if (playable->GetKind() != kPlayableKindScript && playable->GetKind() != GetKind())
        return false;
    m_Changed = true;
    m_Source = playable->Handle();
    return true;
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* playable = ResolvePlayableHandle(m_Source);
    // A destroyed playable can still resolve for a while, so it is filtered out here.
    // GetSourcePlayableObject returns it.
    return playable != nullptr && !playable->IsDestroyed() ? playable : nullptr;
}

Playable* PlayableOutput::GetSourcePlayableObject() const
{
    return ResolvePlayableHandle(m_Source);
}

void PlayableOutput::SetReferenceTarget(void* target)
{
    if (target == m_ReferenceTarget)
        return;
    m_ReferenceTarget = target;
    m_Changed = true;
}

ScriptingObjectPtr PlayableOutput::GetUserData() const
{
    return m_UserData.HasHandle() ? GetScriptingGCHandleRecordTarget(m_UserData) : nullptr;
}

void PlayableOutput::SetUserData(ScriptingObjectPtr object)
{
    // The old handle goes first, so a null object simply clears the data. The new handle is strong
    // and keeps the object alive until it is replaced or the output is released.
    ReleaseScriptingGCHandle(m_UserData);
    if (object != nullptr)
        AcquireStrongScriptingGCHandle(m_UserData, object);
}

// An output with no source, or one whose source no longer resolves, counts as done, so it cannot
// keep anyone waiting.
bool PlayableOutput::IsDone() const
{
    if (!m_Source.IsValid())
        return true;
    const Playable* playable = ResolvePlayableHandle(m_Source);
    return playable == nullptr || playable->IsDone();
}

void PlayableOutput::PrepareFrame(const FrameData& frameData)
{
    // Called even when there is no source to walk.
    OnPrepareFrame(frameData);
    Playable* source = GetSourcePlayable();
    if (source == nullptr)
        return;
    // Each output walks with its own copy of the pass's record.
    FrameData frame = frameData;
    PlayableVisitor visitor;
    visitor.m_Callback = &PrepareVisitor;
    PlayableTraversalContext context;
    context.m_FrameData = &frame;
    context.m_Playable = source;
    TraversePlayables(visitor, context);
    // In job mode the walk met a playable that needs the main thread. The graph asks to be
    // registered anew, which moves it off the job list at a later command point.
    if (!visitor.m_JobSafe && frame.m_JobMode != 0)
        m_Graph->UpdateRegistration();
    if (context.m_ConnectionsChanged)
        m_Changed = true;
}

// Several changes between two calls are applied as one.
void PlayableOutput::ApplyPendingChanges()
{
    if (!m_Changed)
        return;
    OnChangesApplied();
    m_Changed = false;
}

void PlayableOutput::DropDeadSource()
{
    const Playable* playable = ResolvePlayableHandle(m_Source);
    if (playable == nullptr || playable->IsDestroyed())
        SetSourcePlayable(nullptr);
}

void PlayableOutput::ReleaseBeforeDestroy()
{
    // The hook runs first, while the handle slot and the user data are still in place.
    OnReleaseBeforeDestroy();
    GetPlayableGraphManager().ReleaseOutputSlot(m_HandleSlot);
    // Cleared so that the output no longer refers to a slot the manager may give to another one.
    m_HandleSlot = nullptr;
    ReleaseScriptingGCHandle(m_UserData);
}

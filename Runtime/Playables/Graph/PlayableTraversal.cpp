/*
 * Walks a playable's inputs depth first, calling the visitor before descending and handing each
 * child the weight, speed and play state accumulated from the root. One frame record serves the
 * whole recursion, so each level keeps its own results on the stack and rewrites the record before
 * entering a child. A per-thread count of open levels lets other code ask whether a walk is
 * running.
 */
#include "Runtime/Playables/Graph/PlayableTraversal.h"

#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/Playable.h"

namespace
{
// A count rather than a flag: each recursion level adds one, so leaving an inner level must not
// report the outer walk as finished.
thread_local int32_t s_ActiveWalks = 0;

struct ActiveWalk
{
    ActiveWalk() { ++s_ActiveWalks; }
    ~ActiveWalk() { --s_ActiveWalks; }
    ActiveWalk(const ActiveWalk&) = delete;
    ActiveWalk& operator=(const ActiveWalk&) = delete;
};
} // namespace

bool IsPlayableWalkActive()
{
    return s_ActiveWalks > 0;
}

void TraversePlayables(PlayableVisitor& visitor, PlayableTraversalContext& context)
{
    Playable* playable = context.m_Playable;
    if (playable == nullptr || context.m_Depth >= kMaxPlayableTraversalDepth)
        return;
    const ActiveWalk walk;
    FrameData& frame = *context.m_FrameData;
    if (context.m_Parent == nullptr)
    {
        visitor.m_JobSafe = true;
        frame.m_RootLocalTime = playable->GetTime();
        // A caller's state other than 1 holds for the whole walk; only 1 lets the root's own state
        // in.
        if (frame.m_EffectivePlayState == 1)
            frame.m_EffectivePlayState = playable->GetPlayState();
        frame.m_EffectiveSpeed = float(playable->GetSpeed());
        frame.m_Weight = context.m_Weight;
        frame.m_EffectiveWeight = context.m_Weight;
    }
    visitor.m_JobSafe = visitor.m_JobSafe && playable->IsJobSafe();
    // The visitor's flag stays false once cleared, so in job mode later siblings are turned away
    // here too.
    if (frame.m_JobMode != 0 && !visitor.m_JobSafe)
        return;
    if (!visitor.m_Callback(visitor, context))
        return;

    // The playable's own values as its visit left them: the children's walks overwrite the shared
    // record.
    const float effectiveWeight = frame.m_EffectiveWeight;
    const float effectiveSpeed = frame.m_EffectiveSpeed;
    const int32_t effectivePlayState = frame.m_EffectivePlayState;
    // A callback may change the ports or move them to another record: read the current ones on
    // every step and stop at the current count.
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
    {
        // Copied by value, because the recursion below can move the port records.
        const PlayablePort port = playable->GetPorts().m_Inputs[size_t(i)];
        Playable* child = port.m_Playable;
        if (child == nullptr)
            continue;
        PlayableTraversalContext childContext;
        childContext.m_FrameData = context.m_FrameData;
        childContext.m_Playable = child;
        childContext.m_Parent = playable;
        childContext.m_OutputValue = context.m_OutputValue;
        childContext.m_OutputPointer = context.m_OutputPointer;
        childContext.m_Weight = port.m_Weight;
        childContext.m_ConnectionsChanged = context.m_ConnectionsChanged;
        childContext.m_Depth = context.m_Depth + 1;
        frame.m_Weight = port.m_Weight;
        frame.m_EffectiveWeight = effectiveWeight * port.m_Weight;
        // Speeds multiply down the tree: a parent at 2.0 over a child at 1.5 gives 3.0.
        frame.m_EffectiveSpeed = float(double(effectiveSpeed) * child->GetSpeed());
        frame.m_EffectivePlayState = (effectivePlayState == 1 && child->GetPlayState() == 1) ? 1 : 0;
        TraversePlayables(visitor, childContext);
        context.m_ConnectionsChanged = context.m_ConnectionsChanged || childContext.m_ConnectionsChanged;
    }
}

#pragma once
// The depth-first walk over a playable's input tree that the prepare pass and the outputs'
// process passes share. The frame data is shared by the whole walk and not restored after a
// subtree: after the walk it holds the values of the last playable visited.
#include <cstdint>

struct FrameData;
class Playable;

struct PlayableTraversalContext
{
    FrameData* m_FrameData = nullptr;
    Playable* m_Playable = nullptr;
    /// Null at the root.
    Playable* m_Parent = nullptr;
    /// Output-specific values, copied unchanged from parent to child.
    int32_t m_OutputValue = 0;
    void* m_OutputPointer = nullptr;
    float m_Weight = 1.0f;
    bool m_ConnectionsChanged = false;
    /// Levels above this playable in the walk (0 at the root).
    int32_t m_Depth = 0;
};

/// How deep a walk goes: scripts may chain playables without bound, and each level is a call.
/// Playables further down are neither visited nor walked.
constexpr int32_t kMaxPlayableTraversalDepth = 4096;

struct PlayableVisitor
{
    /// Visits one playable; false keeps the walk out of its inputs.
    bool (*m_Callback)(PlayableVisitor& visitor, PlayableTraversalContext& context) = nullptr;
    /// AND of IsJobSafe over the playables met; stays false for the rest of the walk once false.
    bool m_JobSafe = true;
    void* m_UserData = nullptr;
};

/// True on this thread while a walk runs (a managed callback made from a walk sees it): what the
/// walk holds must not be freed then.
bool IsPlayableWalkActive();

/// Walks `context`'s playable and, when the visitor lets it, its connected inputs in index order.
/// In job mode the walk stops at the first playable that is not job-safe. Playables deeper than
/// kMaxPlayableTraversalDepth are left out.
void TraversePlayables(PlayableVisitor& visitor, PlayableTraversalContext& context);

/*
 * Turns handles coming from scripts into live objects, or raises a managed exception that says
 * what is wrong with them. The three argument checks go from version to slot to resolving the
 * handle, so each kind of bad handle gets its own message. Callers can use the result directly,
 * because a raise does not return.
 */
#include "Runtime/Playables/Scripting/PlayableArgumentChecks.h"

#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Playables/Graph/Playable.h"

namespace
{
constexpr const char* kGraphDeleted = "This PlayableGraph is invalid. It may have been deleted.";
constexpr const char* kPlayableDeleted = "The playable passed as an argument is invalid. It may have been deleted.";
} // namespace

PlayableGraph& CheckPlayableGraphArgument(const PlayableGraphHandle& graph)
{
    // Tested before the slot, so a handle with neither version nor slot is reported as never
    // created and not as null.
    if (graph.m_Version == 0)
        RaiseInvalidOperationException(
            "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.");
    if (graph.m_Slot == nullptr)
        RaiseNullReferenceExceptionMessage("This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that "
                                           "they are valid before calling methods on them.");
    PlayableGraph* resolved = ResolvePlayableGraphHandle(graph);
    // Version and slot look right here, so a failed resolve means a stale handle. The shared text
    // goes through "%s" so that it is not read as a format string.
    if (resolved == nullptr)
        RaiseInvalidOperationException("%s", kGraphDeleted);
    return *resolved;
}

PlayableOutput& CheckPlayableOutputArgument(const PlayableOutputHandle& output)
{
    if (output.m_Version == 0)
        RaiseInvalidOperationException("This PlayableOutput is invalid. To create a valid PlayableOutput, please use "
                                       "the PlayableGraph.CreateOutput method.");
    if (output.m_Slot == nullptr)
        RaiseNullReferenceExceptionMessage("This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify "
                                           "that they are valid before calling methods on them.");
    PlayableOutput* resolved = ResolvePlayableOutputHandle(output);
    if (resolved == nullptr)
        RaiseInvalidOperationException("This PlayableOutput is invalid. It may have been deleted.");
    // The dereference relies on the raise above not returning.
    return *resolved;
}

Playable* CheckPlayableHandleArgument(const PlayableHandle& playable, bool allowNull)
{
    if (playable.m_Version == 0)
        RaiseArgumentException("The playable passed as an argument is invalid. To create a valid playable, please use "
                               "the appropriate Create method");
    if (playable.m_Slot == nullptr)
    {
        // allowNull excuses only this case, a version with no slot. A version of 0 has already
        // raised, and a stale handle still raises below.
        if (allowNull)
            return nullptr;
        RaiseArgumentNullException("The playable passed as an argument is null. Call IsValid() on playables to verify "
                                   "that they are valid before you use them.");
    }
    Playable* resolved = ResolvePlayableHandle(playable);
    if (resolved == nullptr)
        RaiseInvalidOperationException("%s", kPlayableDeleted);
    return resolved;
}

bool CheckPlayableInGraph(const PlayableGraphHandle& graph, const PlayableHandle& playable)
{
    // Skips the finer cases: any handle that does not resolve raises the deleted message. The
    // graph is checked first, so its message wins when both are bad.
    PlayableGraph* resolvedGraph = ResolvePlayableGraphHandle(graph);
    if (resolvedGraph == nullptr)
        RaiseInvalidOperationException("%s", kGraphDeleted);
    Playable* resolvedPlayable = ResolvePlayableHandle(playable);
    if (resolvedPlayable == nullptr)
        RaiseInvalidOperationException("%s", kPlayableDeleted);
    // Compares identity: a live playable of another graph gives false, not an exception.
    return resolvedPlayable->GetGraph() == resolvedGraph;
}

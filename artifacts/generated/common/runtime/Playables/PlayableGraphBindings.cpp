// The internal calls of a graph. Every call but creation checks the graph first (the check raises
// for a bad handle), then each playable or output it is given.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Playables/Outputs/ScriptPlayableOutput.h"
#include "Runtime/Playables/Scripting/PlayableArgumentChecks.h"

namespace
{
// Carries a script's calls on a playable graph over to the native graph. A typical call turns the
// graph handle into a PlayableGraph, checks the playables handed with it and forwards the work.
// Bad handles raise inside the checks, while an edit of fixed inputs is logged and dropped.
// Destroying a playable only queues it, and a flush follows at once unless a walk is running.
// Handles go back through pointers, with a null handle where there is no result.
constexpr const char* kInputsFixed = "Cannot change inputs on playables where canChangeInputs is false.";

// The check raises rather than returning for a bad handle, so callers use the reference without a
// test of their own.
PlayableGraph& GraphOf(const PlayableGraphHandle* self)
{
    return CheckPlayableGraphArgument(*self);
}

// Logs and returns, unlike the argument checks, so the caller must leave by itself afterwards.
void ReportBindingError(const char* message)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError);
}

// A script's destroy frees at once, unless it came from a callback of a walk, which still holds the
// playables it visits: then the graph's next flush frees them.
void FlushUnlessWalking(PlayableGraph& graph)
{
    // Callers queue their destroys first. Without this flush, the playables would stay in memory
    // until the graph's next one.
    if (!IsPlayableWalkActive())
        graph.FlushPendingDestroys();
}

// Asks the handle directly instead of going through GraphOf: a dead handle is a fair question here
// and must answer false, not raise.
bool PlayableGraph_IsValidInternal(const PlayableGraphHandle* self)
{
    return self->IsValid();
}

void PlayableGraph_CreateInternal(PlayableGraphHandle* graph)
{
    *graph = GetPlayableGraphManager().CreateGraph();
}

bool PlayableGraph_IsDoneInternal(const PlayableGraphHandle* self)
{
    return GraphOf(self).IsDone();
}

bool PlayableGraph_IsPlayingInternal(const PlayableGraphHandle* self)
{
    return GraphOf(self).IsPlaying();
}

ScriptingObjectPtr PlayableGraph_GetResolverInternal(const PlayableGraphHandle* self)
{
    return GraphOf(self).GetResolver();
}

void PlayableGraph_SetResolverInternal(const PlayableGraphHandle* self, ScriptingObjectPtr resolver)
{
    GraphOf(self).SetResolver(resolver);
}

void PlayableGraph_PlayInternal(const PlayableGraphHandle* self)
{
    GraphOf(self).Play();
}

void PlayableGraph_StopInternal(const PlayableGraphHandle* self)
{
    GraphOf(self).Stop();
}

int32_t PlayableGraph_GetPlayableCountInternal(const PlayableGraphHandle* self)
{
    return GraphOf(self).GetPlayableCount();
}

int32_t PlayableGraph_GetUpdateModeInternal(const PlayableGraphHandle* self)
{
    return GraphOf(self).GetUpdateMode();
}

void PlayableGraph_SetUpdateModeInternal(const PlayableGraphHandle* self, int32_t mode)
{
    GraphOf(self).SetUpdateMode(mode);
}

bool PlayableGraph_CreateScriptOutputInternal(const PlayableGraphHandle* self, ScriptingStringPtr name,
    PlayableOutputHandle* handle)
{
    PlayableGraph& graph = GraphOf(self);
    const core::string text = ScriptingStringToUTF8(name);
    // The output receives only the CRC-32 of the name's UTF-8 text, so names are told apart by
    // that number and not by their characters.
    ScriptPlayableOutput* output = CreatePlayableOutput<ScriptPlayableOutput>(graph, Crc32OfText(text.c_str()));
    *handle = output->Handle();
    return true;
}

bool PlayableGraph_CreatePlayableHandleInternal(const PlayableGraphHandle* self, PlayableHandle* handle)
{
    PlayableGraph& graph = GraphOf(self);
    Playable* playable = CreatePlayable<Playable>(graph, int32_t(kPlayableKindScript));
    // The graph's registration is refreshed only for a playable that is not job safe; a job-safe
    // one leaves it as it was.
    if (!playable->IsJobSafe())
        graph.UpdateRegistration();
    *handle = playable->Handle();
    return true;
}

void PlayableGraph_DestroyInternal(const PlayableGraphHandle* self)
{
    // The result is dropped: the call is made so that a bad handle raises before the manager is
    // asked to destroy anything.
    GraphOf(self);
    GetPlayableGraphManager().DestroyGraph(*self);
}

bool PlayableGraph_ConnectInternal(const PlayableGraphHandle* self, const PlayableHandle* source, int32_t sourceOutputPort,
    const PlayableHandle* destination, int32_t destinationInputPort)
{
    PlayableGraph& graph = GraphOf(self);
    // An invalid source is allowed: it skips the graph check and reaches Connect as a null
    // playable. The destination gets no such leave and must be a valid playable of this graph.
    const bool hasSource = source->IsValid();
    if (hasSource && !CheckPlayableInGraph(*self, *source))
        return false;
    if (!CheckPlayableInGraph(*self, *destination))
        return false;
    Playable& target = *CheckPlayableHandleArgument(*destination);
    // Only the destination is asked, since a connection changes its inputs; the source may have
    // fixed inputs and still be connected.
    if (!target.CanChangeInputs())
    {
        ReportBindingError(kInputsFixed);
        return false;
    }
    return graph.Connect(hasSource ? ResolvePlayableHandle(*source) : nullptr, &target, sourceOutputPort,
        destinationInputPort);
}

void PlayableGraph_DisconnectInternal(const PlayableGraphHandle* self, const PlayableHandle* playable, int32_t inputPort)
{
    PlayableGraph& graph = GraphOf(self);
    // The playable named here is the one that owns the input port, the destination side of the
    // connection.
    if (!CheckPlayableInGraph(*self, *playable))
        return;
    Playable& target = *CheckPlayableHandleArgument(*playable);
    if (!target.CanChangeInputs())
    {
        ReportBindingError(kInputsFixed);
        return;
    }
    graph.Disconnect(&target, inputPort);
}

void PlayableGraph_DestroyPlayableInternal(const PlayableGraphHandle* self, const PlayableHandle* playable)
{
    PlayableGraph& graph = GraphOf(self);
    if (!CheckPlayableInGraph(*self, *playable))
        return;
    // Called for its exception alone; the destroy below works from the handle, not from the
    // resolved playable.
    CheckPlayableHandleArgument(*playable);
    graph.DestroyPlayable(*playable);
    // Must come after the destroy, which queues what this frees.
    FlushUnlessWalking(graph);
}

void PlayableGraph_DestroySubgraphInternal(const PlayableGraphHandle* self, const PlayableHandle* playable)
{
    PlayableGraph& graph = GraphOf(self);
    if (!CheckPlayableInGraph(*self, *playable))
        return;
    CheckPlayableHandleArgument(*playable);
    // Takes the same path as a single playable, so a whole subgraph is also held back until the
    // next flush when a walk is running.
    graph.DestroySubgraph(*playable);
    FlushUnlessWalking(graph);
}

void PlayableGraph_DestroyOutputInternal(const PlayableGraphHandle* self, const PlayableOutputHandle* handle)
{
    (void)self;
    // The graph to act on is taken from the output itself, so the self argument is not used.
    PlayableOutput& output = CheckPlayableOutputArgument(*handle);
    // From a callback of a walk, the pass still holds the graph's outputs: the graph's next flush
    // destroys it.
    if (IsPlayableWalkActive())
        output.GetGraph().DestroyOutputAtFlush(*handle);
    else
        output.GetGraph().DestroyOutput(*handle);
}

void PlayableGraph_EvaluateInternal(const PlayableGraphHandle* self, float deltaTime)
{
    GraphOf(self).Evaluate(double(deltaTime));
}

int32_t PlayableGraph_GetRootPlayableCountInternal(const PlayableGraphHandle* self)
{
    return GraphOf(self).GetRootPlayableCount();
}

// The handle is set to null before GraphOf can raise, so the caller never keeps a stale value. The
// index comes before self here, unlike in GetOutput; arguments are matched by position, so the
// order must stay as the script declares it.
void PlayableGraph_GetRootPlayableInternal(int32_t index, const PlayableGraphHandle* self, PlayableHandle* handle)
{
    *handle = kNullPlayableHandle;
    *handle = GraphOf(self).GetRootPlayable(index);
}

int32_t PlayableGraph_GetOutputCountInternal(const PlayableGraphHandle* self)
{
    return GraphOf(self).GetOutputCount();
}

// Shared by both output getters. The handle is written in either case, so a null output gives
// false together with a null handle.
bool WriteOutputHandle(PlayableOutput* output, PlayableOutputHandle* handle)
{
    *handle = output != nullptr ? output->Handle() : kNullPlayableOutputHandle;
    return output != nullptr;
}

bool PlayableGraph_GetOutputInternal(const PlayableGraphHandle* self, int32_t index, PlayableOutputHandle* output)
{
    return WriteOutputHandle(GraphOf(self).GetOutput(index), output);
}

int32_t PlayableGraph_GetOutputCountByTypeInternal(const PlayableGraphHandle* self, ScriptingObjectPtr outputType)
{
    PlayableGraph& graph = GraphOf(self);
    // A null type object is never passed to the class lookup; it leaves the class null, and the
    // count is then 0 without an exception.
    const ScriptingClassPtr klass = outputType != nullptr ? GetScriptingClassFromTypeObject(outputType) : nullptr;
    return klass != nullptr ? graph.GetOutputCountByType(klass) : 0;
}

bool PlayableGraph_GetOutputByTypeInternal(const PlayableGraphHandle* self, ScriptingObjectPtr outputType, int32_t index,
    PlayableOutputHandle* output)
{
    PlayableGraph& graph = GraphOf(self);
    const ScriptingClassPtr klass = outputType != nullptr ? GetScriptingClassFromTypeObject(outputType) : nullptr;
    // With no class the graph is not searched: the null output makes the helper write a null
    // handle and answer false.
    return WriteOutputHandle(klass != nullptr ? graph.GetOutputByType(klass, index) : nullptr, output);
}
} // namespace

#include "PlayableGraphBindings.gen.h"

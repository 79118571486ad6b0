// The internal calls of a playable's handle. Every call checks the handle first (the check raises
// for a bad one); a managed bool arrives as one byte that need not be 0 or 1.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Scripting/PlayableArgumentChecks.h"

namespace
{
// Binds a script's handle calls to the playable behind the handle. Nearly all calls go through
// this helper, which resolves the handle on every call and keeps no pointer between calls, so a
// playable destroyed in the meantime raises instead of being used. Getters and setters then
// forward to the playable; the calls that do more turn missing objects into null handles, refuse
// negative counts or guard the input weights.
Playable& PlayableOf(const PlayableHandle* self)
{
    return *CheckPlayableHandleArgument(*self);
}

ScriptingObjectPtr PlayableHandle_GetScriptInstance(const PlayableHandle* self)
{
    return PlayableOf(self).GetScriptInstance();
}

void PlayableHandle_SetScriptInstance(const PlayableHandle* self, ScriptingObjectPtr scriptInstance)
{
    PlayableOf(self).SetScriptInstance(scriptInstance);
}

// Asks the handle itself and does not go through PlayableOf, because a script must be able to test
// a bad handle without an exception.
bool PlayableHandle_IsValidInternal(const PlayableHandle* self)
{
    return self->IsValid();
}

// A playable without a script class answers null, so the type lookup is not called with a null
// class.
ScriptingObjectPtr PlayableHandle_GetPlayableTypeOf(const PlayableHandle* self)
{
    const ScriptingClassPtr klass = PlayableOf(self).GetScriptClass();
    return klass != nullptr ? GetScriptingTypeObject(klass) : nullptr;
}

bool PlayableHandle_CanChangeInputsInternal(const PlayableHandle* self)
{
    return PlayableOf(self).CanChangeInputs();
}

bool PlayableHandle_CanSetWeightsInternal(const PlayableHandle* self)
{
    return PlayableOf(self).CanSetWeights();
}

bool PlayableHandle_CanDestroyInternal(const PlayableHandle* self)
{
    return PlayableOf(self).CanDestroy();
}

int32_t PlayableHandle_GetPlayStateInternal(const PlayableHandle* self)
{
    return PlayableOf(self).GetPlayState();
}

void PlayableHandle_SetPlayStateInternal(const PlayableHandle* self, int32_t playState)
{
    PlayableOf(self).SetPlayState(playState);
}

double PlayableHandle_GetSpeedInternal(const PlayableHandle* self)
{
    return PlayableOf(self).GetSpeed();
}

void PlayableHandle_SetSpeedInternal(const PlayableHandle* self, double speed)
{
    PlayableOf(self).SetSpeed(speed);
}

double PlayableHandle_GetTimeInternal(const PlayableHandle* self)
{
    return PlayableOf(self).GetTime();
}

void PlayableHandle_SetTimeInternal(const PlayableHandle* self, double time)
{
    PlayableOf(self).SetTime(time);
}

bool PlayableHandle_IsDoneInternal(const PlayableHandle* self)
{
    return PlayableOf(self).IsDone();
}

// Comparing with 0 turns the byte into a real bool: 2 counts as true, just as 1 does.
void PlayableHandle_SetDoneInternal(const PlayableHandle* self, uint8_t isDone)
{
    PlayableOf(self).SetDone(isDone != 0);
}

double PlayableHandle_GetDurationInternal(const PlayableHandle* self)
{
    return PlayableOf(self).GetDuration();
}

void PlayableHandle_SetDurationInternal(const PlayableHandle* self, double duration)
{
    PlayableOf(self).SetDuration(duration);
}

bool PlayableHandle_GetPropagateSetTimeInternal(const PlayableHandle* self)
{
    return PlayableOf(self).GetPropagateSetTime();
}

void PlayableHandle_SetPropagateSetTimeInternal(const PlayableHandle* self, uint8_t value)
{
    PlayableOf(self).SetPropagateSetTime(value != 0);
}

// The result is set to the null handle before the check, so it holds a defined value even when the
// check raises or the playable has no graph.
void PlayableHandle_GetGraphInternal(const PlayableHandle* self, PlayableGraphHandle* graph)
{
    *graph = kNullPlayableGraphHandle;
    PlayableGraph* owner = PlayableOf(self).GetGraph();
    if (owner != nullptr)
        *graph = owner->Handle();
}

int32_t PlayableHandle_GetInputCountInternal(const PlayableHandle* self)
{
    return PlayableOf(self).GetInputCount();
}

void PlayableHandle_SetInputCountInternal(const PlayableHandle* self, int32_t count)
{
    Playable& playable = PlayableOf(self);
    // The handle is checked before the count, so a bad handle with a count of -1 raises the
    // handle's error. Zero is accepted.
    if (count < 0)
        RaiseArgumentException("Playable Input Count cannot be a negative number.");
    playable.SetInputCount(count);
}

int32_t PlayableHandle_GetOutputCountInternal(const PlayableHandle* self)
{
    return PlayableOf(self).GetOutputCount();
}

void PlayableHandle_SetOutputCountInternal(const PlayableHandle* self, int32_t count)
{
    Playable& playable = PlayableOf(self);
    // Same order as for the input count: -1 raises before the playable is touched, so its outputs
    // stay as they were.
    if (count < 0)
        RaiseArgumentException("Playable Output Count cannot be a negative number.");
    playable.SetOutputCount(count);
}

// Lets the input and output getters hand a missing playable to scripts as the null handle, which
// they can test, rather than follow a null pointer.
PlayableHandle HandleOrNull(Playable* playable)
{
    return playable != nullptr ? playable->Handle() : kNullPlayableHandle;
}

void PlayableHandle_GetInputInternal(const PlayableHandle* self, int32_t index, PlayableHandle* handle)
{
    *handle = HandleOrNull(PlayableOf(self).GetInput(index));
}

void PlayableHandle_GetOutputInternal(const PlayableHandle* self, int32_t index, PlayableHandle* handle)
{
    *handle = HandleOrNull(PlayableOf(self).GetOutput(index));
}

// The index is passed on as it came; only the permission to change weights is checked here.
void PlayableHandle_SetInputWeightFromIndexInternal(const PlayableHandle* self, int32_t index, float weight)
{
    Playable& playable = PlayableOf(self);
    if (!playable.CanSetWeights())
    {
        // A refused weight is logged as an error and the call returns normally, so the script goes
        // on and the old weight stays.
        ReportLogEntry("Cannot change weights on playables where canSetWeights is false.", 0, "", 0, kLogModeError);
        return;
    }
    playable.SetInputWeight(index, weight);
}

float PlayableHandle_GetInputWeightFromIndexInternal(const PlayableHandle* self, int32_t index)
{
    return PlayableOf(self).GetInputWeight(index);
}

// Finds the input by the playable connected there instead of by index. Both handles must be good,
// and self is checked first. CanSetWeights is not asked here, unlike in the call by index.
void PlayableHandle_SetInputWeightInternal(const PlayableHandle* self, const PlayableHandle* input, float weight)
{
    Playable& playable = PlayableOf(self);
    Playable& source = *CheckPlayableHandleArgument(*input);
    const int32_t index = playable.FindInputIndex(&source);
    // A negative index means the source is not an input of this playable; the call then changes
    // nothing and reports nothing.
    if (index >= 0)
        playable.SetInputWeight(index, weight);
}
} // namespace

#include "PlayableHandleBindings.gen.h"

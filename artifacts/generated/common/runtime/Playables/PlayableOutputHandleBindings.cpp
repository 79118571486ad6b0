// The internal calls of an output's handle. Every call checks the handle first.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Outputs/PlayableOutput.h"
#include "Runtime/Playables/Scripting/PlayableArgumentChecks.h"

namespace
{
// Binds a script's output handle calls to the output behind the handle. This helper resolves the
// handle anew on each call that needs the output, and the rest mostly forwards to it. Objects
// cross in two ways: the reference object as an instance ID, the user data as the managed object
// itself. The source playable crosses as a handle, with the null handle for none.
PlayableOutput& OutputOf(const PlayableOutputHandle* self)
{
    return CheckPlayableOutputArgument(*self);
}

// Skips OutputOf so that a null or stale handle gives false instead of an exception.
bool PlayableOutputHandle_IsValidInternal(const PlayableOutputHandle* self)
{
    return self->IsValid();
}

ScriptingObjectPtr PlayableOutputHandle_GetPlayableOutputTypeOf(const PlayableOutputHandle* self)
{
    const ScriptingClassPtr klass = OutputOf(self).GetScriptClass();
    return klass != nullptr ? GetScriptingTypeObject(klass) : nullptr;
}

ScriptingObjectPtr PlayableOutputHandle_GetInternalReferenceObject(const PlayableOutputHandle* self)
{
    // The output holds an instance ID, with 0 for no object; the wrapper is looked up again on
    // each read.
    const int32_t instanceID = OutputOf(self).GetReferenceObject();
    return instanceID != 0 ? GetManagedWrapperForInstanceID(instanceID) : nullptr;
}

void PlayableOutputHandle_SetInternalReferenceObject(const PlayableOutputHandle* self, ScriptingObjectPtr target)
{
    OutputOf(self).SetReferenceObject(GetInstanceIDOfWrapper(target));
}

ScriptingObjectPtr PlayableOutputHandle_GetInternalUserData(const PlayableOutputHandle* self)
{
    return OutputOf(self).GetUserData();
}

void PlayableOutputHandle_SetInternalUserData(const PlayableOutputHandle* self, ScriptingObjectPtr target)
{
    OutputOf(self).SetUserData(target);
}

// The check runs before the result is written, so a call that raises leaves the target as it was.
void PlayableOutputHandle_GetSourcePlayableInternal(const PlayableOutputHandle* self, PlayableHandle* target)
{
    Playable* source = OutputOf(self).GetSourcePlayable();
    *target = source != nullptr ? source->Handle() : kNullPlayableHandle;
}

void PlayableOutputHandle_SetSourcePlayableInternal(const PlayableOutputHandle* self, const PlayableHandle* target)
{
    PlayableOutput& output = OutputOf(self);
    // The second argument lets a null handle through as a null pointer, which clears the source
    // further down; a stale handle still raises.
    Playable* source = CheckPlayableHandleArgument(*target, true);
    // A playable of another graph would take this graph's walks into that one; it is refused
    // without a report, as a playable of a kind the output does not take is.
    if (source != nullptr && source->GetGraph() != &output.GetGraph())
        return;
    output.SetSourcePlayable(source);
}

int32_t PlayableOutputHandle_GetSourceInputPortInternal(const PlayableOutputHandle* self)
{
    return OutputOf(self).GetSourceInputPort();
}

// The port is forwarded without a range check in this call.
void PlayableOutputHandle_SetSourceInputPortInternal(const PlayableOutputHandle* self, int32_t port)
{
    OutputOf(self).SetSourceInputPort(port);
}

void PlayableOutputHandle_SetWeightInternal(const PlayableOutputHandle* self, float weight)
{
    OutputOf(self).SetWeight(weight);
}

float PlayableOutputHandle_GetWeightInternal(const PlayableOutputHandle* self)
{
    return OutputOf(self).GetWeight();
}
} // namespace

#include "PlayableOutputHandleBindings.gen.h"

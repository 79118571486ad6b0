// The internal calls of a director: thin conversions over its operations, which treat null objects
// themselves. Each call takes its arguments' native objects first, then finds its director (or
// raises), so a destroyed director has no effect at all.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Director/Bindings/PlayableDirectorBindings.h"
#include "Runtime/Playables/Director/PlayableDirector.h"

namespace
{
PlayableDirector& DirectorOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<PlayableDirector>(self);
}

// The managed object of a stored instance ID, loading the object when it is not in memory.
ScriptingObjectPtr WrapperOfInstanceID(int32_t instanceID)
{
    return instanceID == 0 ? nullptr : GetOrCreateManagedWrapper(DereferencePPtr(instanceID));
}

int32_t PlayableDirector_get_state(ScriptingObjectPtr self)
{
    return DirectorOrRaise(self).GetState();
}

int32_t PlayableDirector_get_extrapolationMode(ScriptingObjectPtr self)
{
    return DirectorOrRaise(self).GetWrapMode();
}

void PlayableDirector_set_extrapolationMode(ScriptingObjectPtr self, int32_t mode)
{
    DirectorOrRaise(self).SetWrapMode(mode);
}

int32_t PlayableDirector_get_timeUpdateMode(ScriptingObjectPtr self)
{
    return DirectorOrRaise(self).GetDirectorUpdateMode();
}

// A playing graph keeps its mode until it is built again.
void PlayableDirector_set_timeUpdateMode(ScriptingObjectPtr self, int32_t mode)
{
    DirectorOrRaise(self).SetDirectorUpdateMode(mode);
}

double PlayableDirector_get_time(ScriptingObjectPtr self)
{
    return DirectorOrRaise(self).GetTime();
}

void PlayableDirector_set_time(ScriptingObjectPtr self, double time)
{
    DirectorOrRaise(self).SetTime(time);
}

double PlayableDirector_get_initialTime(ScriptingObjectPtr self)
{
    return DirectorOrRaise(self).GetInitialTime();
}

void PlayableDirector_set_initialTime(ScriptingObjectPtr self, double time)
{
    DirectorOrRaise(self).SetInitialTime(time);
}

double PlayableDirector_get_duration(ScriptingObjectPtr self)
{
    return DirectorOrRaise(self).GetDuration();
}

void PlayableDirector_Evaluate(ScriptingObjectPtr self)
{
    DirectorOrRaise(self).Evaluate();
}

void PlayableDirector_DeferredEvaluate(ScriptingObjectPtr self)
{
    DirectorOrRaise(self).DeferredEvaluate();
}

// An asset whose engine object is gone clears the director's asset, as null does.
void PlayableDirector_SetPlayableAssetInternal(ScriptingObjectPtr self, ScriptingObjectPtr asset)
{
    Object* native = NativeOrNull<Object>(asset);
    DirectorOrRaise(self).SetPlayableAsset(native != nullptr ? native->GetInstanceID() : 0);
}

ScriptingObjectPtr PlayableDirector_GetPlayableAssetInternal(ScriptingObjectPtr self)
{
    return WrapperOfInstanceID(DirectorOrRaise(self).GetPlayableAsset());
}

void PlayableDirector_Play(ScriptingObjectPtr self)
{
    DirectorOrRaise(self).Play();
}

void PlayableDirector_Stop(ScriptingObjectPtr self)
{
    DirectorOrRaise(self).Stop();
}

// Stopping already tears the graph down at once.
void PlayableDirector_StopImmediately(ScriptingObjectPtr self)
{
    DirectorOrRaise(self).Stop();
}

void PlayableDirector_Pause(ScriptingObjectPtr self)
{
    DirectorOrRaise(self).Pause();
}

void PlayableDirector_Resume(ScriptingObjectPtr self)
{
    DirectorOrRaise(self).Resume();
}

void PlayableDirector_INTERNAL_CALL_SetReferenceValue(ScriptingObjectPtr self, const int32_t* id, ScriptingObjectPtr value)
{
    const int32_t instanceID = GetInstanceIDOfWrapper(value);
    DirectorOrRaise(self).GetExposedReferences().SetInstanceID(*id, instanceID);
}

ScriptingObjectPtr PlayableDirector_INTERNAL_CALL_GetReferenceValue(ScriptingObjectPtr self, const int32_t* id, bool* idValid)
{
    PlayableDirector& director = DirectorOrRaise(self);
    bool found = false;
    Object* object = director.GetExposedReferences().Get(*id, found);
    *idValid = found;
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

void PlayableDirector_INTERNAL_CALL_ClearReferenceValue(ScriptingObjectPtr self, const int32_t* id)
{
    DirectorOrRaise(self).GetExposedReferences().Remove(*id);
}

void PlayableDirector_INTERNAL_CALL_InternalGetCurrentGraph(ScriptingObjectPtr self, PlayableGraphHandle* graph)
{
    *graph = kNullPlayableGraphHandle;
    const PlayableGraphHandle current = DirectorOrRaise(self).GetGraph();
    if (current.IsValid())
        *graph = current;
}

// A live graph is rebound every time, also when nothing was stored: outputs whose binding is
// missing lose their target at once.
void PlayableDirector_SetGenericBinding(ScriptingObjectPtr self, ScriptingObjectPtr key, ScriptingObjectPtr value)
{
    Object* nativeKey = NativeOrNull<Object>(key);
    Object* nativeValue = NativeOrNull<Object>(value);
    PlayableDirector& director = DirectorOrRaise(self);
    director.SetSceneBinding(nativeKey, nativeValue);
    director.BindOutputs();
}

ScriptingObjectPtr PlayableDirector_GetGenericBinding(ScriptingObjectPtr self, ScriptingObjectPtr key)
{
    Object* object = DirectorOrRaise(self).FindSceneBinding(NativeOrNull<Object>(key));
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

bool PlayableDirector_HasGenericBinding(ScriptingObjectPtr self, ScriptingObjectPtr key)
{
    return DirectorOrRaise(self).HasSceneBinding(NativeOrNull<Object>(key));
}
} // namespace

#include "PlayableDirectorBindings.gen.h"

// The internal calls of the mixer, its snapshots and its groups: the receiver first (a wrapper
// without its object raises a null reference and does nothing else), then the checks of the
// arguments, then the mixer's own operation.
#include "Modules/Audio/Public/Bindings/AudioMixerBindings.h"

#include <cmath>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Modules/Audio/Public/Bindings/AudioBindingObjects.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The raise must not return, because nothing else guards the dereference after it. Callers use
// this before they build strings or lists: a raise runs no destructors, so anything built earlier
// would leak.
template<class T>
T& ReceiverOf(ScriptingObjectPtr self)
{
    T* object = NativeOf<T>(self);
    if (object == nullptr)
        RaiseNullReferenceException();
    return *object;
}

// For links kept as instance IDs, where 0 means no object and becomes a null reference. WrapObject
// does the same for callers that already hold a pointer.
ScriptingObjectPtr Wrap(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapperForInstanceID(instanceID) : nullptr;
}

ScriptingObjectPtr WrapObject(Object* object)
{
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

ScriptingObjectPtr AudioMixer_get_outputAudioMixerGroup(ScriptingObjectPtr self)
{
    return Wrap(ReceiverOf<AudioMixer>(self).GetOutputGroup());
}

// A null group, or a wrapper whose object is gone, is stored as ID 0. The getter passes that 0 to
// Wrap and gives null back, so assigning null clears the output.
void AudioMixer_set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
{
    AudioMixer& mixer = ReceiverOf<AudioMixer>(self);
    AudioMixerGroup* target = NativeOf<AudioMixerGroup>(group);
    mixer.SetOutputGroup(target != nullptr ? target->GetInstanceID() : 0);
}

// No match gives an array of length 0. Null comes back just when the managed group class cannot be
// found, so scripts can tell the two apart.
ScriptingArrayPtr AudioMixer_FindMatchingGroups(ScriptingObjectPtr self, ScriptingStringPtr subPath)
{
    AudioMixer& mixer = ReceiverOf<AudioMixer>(self);
    const core::string text = ScriptingStringToUTF8(subPath);
    dynamic_array<AudioMixerGroup*> groups(kMemTempAlloc);
    mixer.FindMatchingGroups(text.c_str(), groups);
    const ScriptingClassPtr groupClass = FindQueltEngineClass("AudioMixerGroup");
    if (groupClass == nullptr)
        return nullptr;
    // The slots hold references, hence the pointer size for an element. Three matches make three
    // slots, filled in the order in which the mixer listed the groups.
    ScriptingArrayPtr array = NewScriptingArray(groupClass, sizeof(ScriptingObjectPtr), uint32_t(groups.size()));
    for (size_t i = 0; i < groups.size(); ++i)
        SetScriptingArrayElementObject(array, int(i), WrapObject(groups[i]));
    return array;
}

ScriptingObjectPtr AudioMixer_FindSnapshot(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AudioMixer& mixer = ReceiverOf<AudioMixer>(self);
    const core::string text = ScriptingStringToUTF8(name);
    return WrapObject(mixer.FindSnapshot(text.c_str()));
}

// A null array counts as an empty one, so two nulls pass the checks and reach the mixer with a
// count of 0. The snapshots are checked before the lengths: with 2 snapshots and 3 weights, a null
// snapshot is reported first, and the mismatch only if both snapshots are good.
void AudioMixer_TransitionToSnapshots(ScriptingObjectPtr self, ScriptingArrayPtr snapshots, ScriptingArrayPtr weights,
    float timeToReach)
{
    AudioMixer& mixer = ReceiverOf<AudioMixer>(self);
    const int count = snapshots != nullptr ? GetScriptingArrayLength(snapshots) : 0;
    // Every check passes before anything changes; raising unwinds no destructor, so the list is
    // gathered only once the checks are done.
    for (int i = 0; i < count; ++i)
    {
        AudioMixerSnapshot* snapshot = NativeOf<AudioMixerSnapshot>(GetScriptingArrayElementObject(snapshots, i));
        if (snapshot == nullptr)
            RaiseArgumentException("null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'",
                mixer.GetName());
        // The snapshot records its mixer as an instance ID, so ownership is a comparison of two
        // IDs and needs no object lookup.
        if (snapshot->GetAudioMixer() != mixer.GetInstanceID())
            RaiseArgumentException(
                "Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'",
                snapshot->GetName(), mixer.GetName());
    }
    const int weightCount = weights != nullptr ? GetScriptingArrayLength(weights) : 0;
    if (weightCount != count)
        RaiseArgumentException("Number of items in name and weight lists don't match!");
    // An empty array has no element 0 whose address could be taken, so the pointer stays null for
    // a count of 0. Otherwise it points straight into the managed array; the weights are not
    // copied.
    const float* values =
        count > 0 ? static_cast<const float*>(GetScriptingArrayElementPtr(weights, 0, sizeof(float))) : nullptr;
    // A weight that is not a number would make every blended value one: refused like a bad list.
    for (int i = 0; i < count; ++i)
        if (std::isnan(values[i]))
            RaiseArgumentException("Weight %d passed to AudioMixer.TransitionToSnapshots is not a number", i);
    // The slots start uninitialised and the loop fills all of them. It needs no null test because
    // the first loop has already refused null snapshots. The memory is temporary and goes when
    // this call returns, so the mixer must not keep the pointer.
    dynamic_array<const AudioMixerSnapshot*> list(kMemTempAlloc);
    list.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
        list[size_t(i)] = NativeOf<AudioMixerSnapshot>(GetScriptingArrayElementObject(snapshots, i));
    // Snapshot i goes with weight i, which is why the equal lengths were enforced above.
    mixer.TransitionToSnapshots(list.data(), values, uint32_t(count), timeToReach);
}

int32_t AudioMixer_get_updateMode(ScriptingObjectPtr self)
{
    return ReceiverOf<AudioMixer>(self).GetUpdateMode();
}

void AudioMixer_set_updateMode(ScriptingObjectPtr self, int32_t mode)
{
    ReceiverOf<AudioMixer>(self).SetUpdateMode(mode);
}

bool AudioMixer_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    AudioMixer& mixer = ReceiverOf<AudioMixer>(self);
    const core::string text = ScriptingStringToUTF8(name);
    return mixer.SetFloat(text.c_str(), value);
}

bool AudioMixer_ClearFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AudioMixer& mixer = ReceiverOf<AudioMixer>(self);
    const core::string text = ScriptingStringToUTF8(name);
    return mixer.ClearFloat(text.c_str());
}

// The caller's address goes straight to the mixer, which writes the result there. The boolean is
// the mixer's answer, and nothing here sets the value when it is false.
bool AudioMixer_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value)
{
    AudioMixer& mixer = ReceiverOf<AudioMixer>(self);
    const core::string text = ScriptingStringToUTF8(name);
    return mixer.GetFloat(text.c_str(), value);
}

ScriptingObjectPtr AudioMixerSnapshot_get_audioMixer(ScriptingObjectPtr self)
{
    return Wrap(ReceiverOf<AudioMixerSnapshot>(self).GetAudioMixer());
}

// The snapshot knows its mixer just by ID, so the mixer has to be resolved first. The lookup is
// given the mixer's type record, which is what the static_cast relies on. If no mixer is found the
// call does nothing and raises nothing.
void AudioMixerSnapshot_TransitionTo(ScriptingObjectPtr self, float timeToReach)
{
    AudioMixerSnapshot& snapshot = ReceiverOf<AudioMixerSnapshot>(self);
    auto* mixer = static_cast<AudioMixer*>(
        ResolveReferenceOfClass(snapshot.GetAudioMixer(), AudioMixer::GetClassTypeRecord()));
    if (mixer != nullptr)
        mixer->TransitionToSnapshot(&snapshot, timeToReach);
}

ScriptingObjectPtr AudioMixerGroup_get_audioMixer(ScriptingObjectPtr self)
{
    return Wrap(ReceiverOf<AudioMixerGroup>(self).GetAudioMixer());
}
} // namespace

#include "AudioMixerBindings.gen.h"

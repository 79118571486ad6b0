// The internal calls of the audio playables and the audio output: each checks its handles (the
// checks raise), then the kind behind them; a playable or output of another kind answers the
// neutral value and is left alone.
#include "Modules/Audio/Public/Bindings/AudioPlayableBindings.h"

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Bindings/AudioBindingObjects.h"
#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Scripting/PlayableArgumentChecks.h"

namespace
{
// The handle is checked first, then the cast gives null for a playable of another kind. The
// callers turn that null into a neutral answer or skip their work.
AudioClipPlayable* ClipPlayableOf(const PlayableHandle* handle)
{
    return dynamic_cast<AudioClipPlayable*>(CheckPlayableHandleArgument(*handle));
}

AudioMixerPlayable* MixerPlayableOf(const PlayableHandle* handle)
{
    return dynamic_cast<AudioMixerPlayable*>(CheckPlayableHandleArgument(*handle));
}

// Outputs are told apart by their kind value and not by a dynamic cast. The static_cast holds only
// as long as every output that reports the audio kind really is an AudioPlayableOutput.
AudioPlayableOutput* AudioOutputOf(const PlayableOutputHandle* handle)
{
    PlayableOutput& output = CheckPlayableOutputArgument(*handle);
    return output.GetKind() == kPlayableKindAudio ? static_cast<AudioPlayableOutput*>(&output) : nullptr;
}

// Null for ID 0, and also when no object of the given type is found under the ID. The lookup is
// skipped for 0.
ScriptingObjectPtr WrapperOfInstanceID(int32_t instanceID, const TypeRecord* type)
{
    Object* object = instanceID != 0 ? ResolveReferenceOfClass(instanceID, type) : nullptr;
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

bool AudioMixerPlayable_GetAutoNormalizeInternal(const PlayableHandle* self)
{
    const AudioMixerPlayable* mixer = MixerPlayableOf(self);
    return mixer != nullptr && mixer->GetAutoNormalize();
}

// The flag is a byte where any nonzero value means true. A playable of another kind is left
// unchanged, with no exception.
void AudioMixerPlayable_SetAutoNormalizeInternal(const PlayableHandle* self, uint8_t normalise)
{
    if (AudioMixerPlayable* mixer = MixerPlayableOf(self))
        mixer->SetAutoNormalize(normalise != 0);
}

// The graph is checked before anything is created, so a bad graph handle leaves no playable
// behind. The result is true on each normal return; a failed check shows up as an exception and
// not as false.
bool AudioMixerPlayable_CreateAudioMixerPlayableInternal(const PlayableGraphHandle* graph, int32_t inputCount,
    uint8_t normalizeInputVolumes, PlayableHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    AudioMixerPlayable* mixer = CreatePlayable<AudioMixerPlayable>(target);
    // Runs after the playable has joined the graph and before its handle is given out.
    target.UpdateRegistration();
    *handle = mixer->Handle();
    // The count is passed on as it came, so any limit on it is up to SetInputCount.
    mixer->SetInputCount(inputCount);
    mixer->SetAutoNormalize(normalizeInputVolumes != 0);
    return true;
}

// The playable gives its clip as an instance ID, which is resolved again on each call. Null can
// therefore mean no clip, a clip that can no longer be found, or a playable of another kind.
ScriptingObjectPtr AudioClipPlayable_GetClipInternal(const PlayableHandle* self)
{
    const AudioClipPlayable* clip = ClipPlayableOf(self);
    return clip != nullptr ? WrapperOfInstanceID(clip->GetClipInstanceID(), AudioClip::GetClassTypeRecord()) : nullptr;
}

// What NativeOf finds is passed on untested, so SetClip may receive null.
void AudioClipPlayable_SetClipInternal(const PlayableHandle* self, ScriptingObjectPtr clip)
{
    if (AudioClipPlayable* playable = ClipPlayableOf(self))
        playable->SetClip(NativeOf<AudioClip>(clip));
}

bool AudioClipPlayable_GetLoopedInternal(const PlayableHandle* self)
{
    const AudioClipPlayable* clip = ClipPlayableOf(self);
    return clip != nullptr && clip->GetLooped();
}

void AudioClipPlayable_SetLoopedInternal(const PlayableHandle* self, uint8_t looped)
{
    if (AudioClipPlayable* clip = ClipPlayableOf(self))
        clip->SetLooped(looped != 0);
}

bool AudioClipPlayable_GetIsPlayingInternal(const PlayableHandle* self)
{
    const AudioClipPlayable* clip = ClipPlayableOf(self);
    return clip != nullptr && clip->GetIsPlaying();
}

// A playable of another kind answers 0.0, the same as a clip playable with no delay.
double AudioClipPlayable_GetStartDelayInternal(const PlayableHandle* self)
{
    const AudioClipPlayable* clip = ClipPlayableOf(self);
    return clip != nullptr ? clip->GetStartDelay() : 0.0;
}

void AudioClipPlayable_SetStartDelayInternal(const PlayableHandle* self, double delay)
{
    if (AudioClipPlayable* clip = ClipPlayableOf(self))
        clip->SetStartDelay(delay);
}

double AudioClipPlayable_GetPauseDelayInternal(const PlayableHandle* self)
{
    const AudioClipPlayable* clip = ClipPlayableOf(self);
    return clip != nullptr ? clip->GetPauseDelay() : 0.0;
}

void AudioClipPlayable_SetPauseDelayInternal(const PlayableHandle* self, double delay)
{
    if (AudioClipPlayable* clip = ClipPlayableOf(self))
        clip->SetPauseDelay(delay);
}

// Follows the same order as the mixer's creation: check, create, update the registration, hand out
// the handle, then configure. The clip is set before the loop flag.
bool AudioClipPlayable_InternalCreateAudioClipPlayable(const PlayableGraphHandle* graph, ScriptingObjectPtr clip,
    uint8_t looping, PlayableHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    AudioClipPlayable* playable = CreatePlayable<AudioClipPlayable>(target);
    target.UpdateRegistration();
    *handle = playable->Handle();
    playable->SetClip(NativeOf<AudioClip>(clip));
    playable->SetLooped(looping != 0);
    return true;
}

// Compares managed classes, not C++ types, and needs an exact match. The null test on the class is
// needed: if the lookup had failed, a playable that also has no script class would compare equal
// and pass.
bool AudioClipPlayable_ValidateType(const PlayableHandle* self)
{
    const Playable* playable = CheckPlayableHandleArgument(*self);
    const ScriptingClassPtr klass = GetAudioModuleScriptingClasses().audioClipPlayable;
    return klass != nullptr && playable->GetScriptClass() == klass;
}

// The output is created under a CRC-32 of the name's UTF-8 text, not the text itself, so equal
// names give equal hashes. The graph check comes before the string is built, because a raise would
// skip the string's destructor.
bool AudioPlayableGraphExtensions_InternalCreateAudioOutput(const PlayableGraphHandle* graph, ScriptingStringPtr name,
    PlayableOutputHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    const core::string text = ScriptingStringToUTF8(name);
    AudioPlayableOutput* output = CreatePlayableOutput<AudioPlayableOutput>(target, Crc32OfText(text.c_str()));
    *handle = output->Handle();
    return true;
}

// Null when the output is of another kind or has no target source. Unlike the clip getter, this
// one receives a pointer and needs no lookup by ID.
ScriptingObjectPtr AudioPlayableOutput_InternalGetTarget(const PlayableOutputHandle* self)
{
    const AudioPlayableOutput* output = AudioOutputOf(self);
    if (output == nullptr)
        return nullptr;
    AudioSource* source = output->GetTarget();
    return source != nullptr ? GetOrCreateManagedWrapper(source) : nullptr;
}

void AudioPlayableOutput_InternalSetTarget(const PlayableOutputHandle* self, ScriptingObjectPtr target)
{
    if (AudioPlayableOutput* output = AudioOutputOf(self))
    {
        const AudioSource* source = NativeOf<AudioSource>(target);
        // The target is handed over as an instance ID. With no source behind the wrapper the ID is
        // 0, which clears the target.
        output->SetTarget(source != nullptr ? source->GetInstanceID() : 0);
    }
}
} // namespace

#include "AudioPlayableBindings.gen.h"

void RegisterAudioPlayableBindings()
{
    RegisterAudioMixerPlayableBindings();
    RegisterAudioClipPlayableBindings();
    RegisterAudioPlayableGraphExtensionsBindings();
    RegisterAudioPlayableOutputBindings();
}

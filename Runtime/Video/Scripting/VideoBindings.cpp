// The internal calls of the VideoPlayer component and the VideoClip asset: thin conversions over
// their script members. Each finds its object (or raises an empty NullReferenceException) before
// it converts a string or changes anything, since a raise runs no destructor of the raising frame.
#include "Runtime/Video/Scripting/VideoBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Player/VideoPlayer.h"

namespace
{
// Answers a reference, so the bindings below need no null test: when the wrapper has no native
// player the call raises and control never comes back to the binding.
VideoPlayer& PlayerOf(ScriptingObjectPtr self)
{
    return NativeOrRaise<VideoPlayer>(self);
}

// The clip is handed out const because the clip bindings only read; a setter added for clips would
// need another way to its object.
const VideoClip& ClipOf(ScriptingObjectPtr self)
{
    return NativeOrRaise<VideoClip>(self);
}

// The player keeps its camera, target texture, renderer and audio sources as instance IDs, with 0
// for none. Zero is answered as a null wrapper straight away, without a lookup.
ScriptingObjectPtr WrapperOfInstance(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapperForInstanceID(instanceID) : nullptr;
}

// The URL and the property name change through engine strings; the conversion runs in a frame of
// its own so that its temporary is gone before anything could raise.
void SetUrlFromScript(VideoPlayer& player, ScriptingStringPtr url)
{
    // A null script string reaches the player as an empty one, so SetUrl never has to deal with
    // null.
    player.SetUrl(url != nullptr ? ScriptingStringToUTF8(url) : core::string());
}

// The player stores the property as an interned ID, not as text. The name is converted, interned
// to its ID and only the ID is handed on; the matching getter goes back through GetPropertyName.
void SetMaterialPropertyFromScript(VideoPlayer& player, ScriptingStringPtr name)
{
    const core::string text = name != nullptr ? ScriptingStringToUTF8(name) : core::string();
    // The interning call writes its result into nameID, which starts at -1. It reads the name
    // through a raw pointer, so text has to be a named local that is still alive at that point.
    int32_t nameID = -1;
    InternPropertyName(nameID, text.c_str());
    player.SetTargetMaterialProperty(nameID);
}

// VideoPlayer.

int32_t VideoPlayer_get_source(ScriptingObjectPtr self)
{
    // The source crosses the boundary as a plain int32. The same holds for the render mode, aspect
    // ratio, time source, time reference and audio output mode.
    return PlayerOf(self).GetSource();
}

void VideoPlayer_set_source(ScriptingObjectPtr self, int32_t source)
{
    // The integer is passed on unchanged; how a value outside the known set is treated is decided
    // in SetSource, not here.
    PlayerOf(self).SetSource(source);
}

ScriptingStringPtr VideoPlayer_get_url(ScriptingObjectPtr self)
{
    // The script gets a string built from the bytes up to the first zero, since only the c_str()
    // pointer is passed and no length.
    VideoPlayer& player = PlayerOf(self);
    return ScriptingStringFromUTF8(player.GetUrl().c_str());
}

void VideoPlayer_set_url(ScriptingObjectPtr self, ScriptingStringPtr url)
{
    // PlayerOf is evaluated as an argument, before SetUrlFromScript is entered. A missing player
    // therefore raises while no engine string exists yet; converting the URL in this frame first
    // would leave its memory behind on a raise.
    SetUrlFromScript(PlayerOf(self), url);
}

ScriptingObjectPtr VideoPlayer_get_clip(ScriptingObjectPtr self)
{
    // The clip is held as an object pointer, unlike the camera or target texture, so its wrapper
    // comes from the object itself and is made when there is none yet.
    return GetOrCreateManagedWrapper(PlayerOf(self).GetClip());
}

void VideoPlayer_set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    // The player is resolved in a statement of its own, so a missing player raises before the
    // clip's wrapper is looked at.
    VideoPlayer& player = PlayerOf(self);
    // NativeOrNull, not NativeOrRaise: a null clip is a legal value here and arrives at SetClip as
    // a null pointer. Only a missing player is an error.
    player.SetClip(NativeOrNull<VideoClip>(clip));
}

int32_t VideoPlayer_get_renderMode(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetRenderMode();
}

void VideoPlayer_set_renderMode(ScriptingObjectPtr self, int32_t mode)
{
    PlayerOf(self).SetRenderMode(mode);
}

ScriptingObjectPtr VideoPlayer_get_targetCamera(ScriptingObjectPtr self)
{
    // The wrapper is looked up from the stored ID at each read; nothing about the camera is cached
    // in the binding.
    return WrapperOfInstance(PlayerOf(self).GetTargetCamera());
}

void VideoPlayer_set_targetCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    VideoPlayer& player = PlayerOf(self);
    // Stores the ID that WrapperOfInstance resolves again in the getter. The target texture,
    // material renderer and audio source setters work in the same way, with the player always
    // resolved first.
    player.SetTargetCamera(GetInstanceIDOfWrapper(camera));
}

ScriptingObjectPtr VideoPlayer_get_targetTexture(ScriptingObjectPtr self)
{
    return WrapperOfInstance(PlayerOf(self).GetTargetTexture());
}

void VideoPlayer_set_targetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    VideoPlayer& player = PlayerOf(self);
    player.SetTargetTexture(GetInstanceIDOfWrapper(texture));
}

ScriptingObjectPtr VideoPlayer_get_targetMaterialRenderer(ScriptingObjectPtr self)
{
    return WrapperOfInstance(PlayerOf(self).GetTargetMaterialRenderer());
}

void VideoPlayer_set_targetMaterialRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer)
{
    VideoPlayer& player = PlayerOf(self);
    player.SetTargetMaterialRenderer(GetInstanceIDOfWrapper(renderer));
}

ScriptingStringPtr VideoPlayer_get_targetMaterialProperty(ScriptingObjectPtr self)
{
    // The text comes from the interned ID, so a script reads back a newly built string, not the
    // string object it once assigned.
    return ScriptingStringFromUTF8(GetPropertyName(PlayerOf(self).GetTargetMaterialProperty()));
}

void VideoPlayer_set_targetMaterialProperty(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // As with the URL, the player is found before the helper's frame creates its engine string, so
    // a raise cannot strand it.
    SetMaterialPropertyFromScript(PlayerOf(self), name);
}

int32_t VideoPlayer_get_aspectRatio(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetAspectRatio();
}

void VideoPlayer_set_aspectRatio(ScriptingObjectPtr self, int32_t ratio)
{
    PlayerOf(self).SetAspectRatio(ratio);
}

float VideoPlayer_get_targetCameraAlpha(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetTargetCameraAlpha();
}

void VideoPlayer_set_targetCameraAlpha(ScriptingObjectPtr self, float alpha)
{
    // The alpha is not clamped on the way through; a value such as 1.5 arrives at the player as
    // 1.5.
    PlayerOf(self).SetTargetCameraAlpha(alpha);
}

ScriptingObjectPtr VideoPlayer_get_texture(ScriptingObjectPtr self)
{
    // GetTexture answers an object, not an ID, so this goes through the pointer path as the clip
    // does and not through WrapperOfInstance.
    return GetOrCreateManagedWrapper(PlayerOf(self).GetTexture());
}

void VideoPlayer_INTERNAL_CALL_Prepare(ScriptingObjectPtr self)
{
    // Scripts learn that the preparation is done from isPrepared, or from the kPrepareCompleted
    // event that VideoScriptEvents passes to the managed side.
    PlayerOf(self).Prepare();
}

bool VideoPlayer_get_isPrepared(ScriptingObjectPtr self)
{
    return PlayerOf(self).IsPrepared();
}

bool VideoPlayer_get_waitForFirstFrame(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetWaitForFirstFrame();
}

void VideoPlayer_set_waitForFirstFrame(ScriptingObjectPtr self, bool wait)
{
    PlayerOf(self).SetWaitForFirstFrame(wait);
}

bool VideoPlayer_get_playOnAwake(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetPlayOnAwake();
}

void VideoPlayer_set_playOnAwake(ScriptingObjectPtr self, bool play)
{
    PlayerOf(self).SetPlayOnAwake(play);
}

void VideoPlayer_INTERNAL_CALL_Play(ScriptingObjectPtr self)
{
    PlayerOf(self).Play();
}

void VideoPlayer_INTERNAL_CALL_Pause(ScriptingObjectPtr self)
{
    PlayerOf(self).Pause();
}

void VideoPlayer_INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    PlayerOf(self).Stop();
}

bool VideoPlayer_get_isPlaying(ScriptingObjectPtr self)
{
    return PlayerOf(self).IsPlaying();
}

bool VideoPlayer_get_canSetTime(ScriptingObjectPtr self)
{
    // Only reports the ability. The time setter does not ask it first, so any refusal has to
    // happen inside SetTime; the speed, time source, skip and volume queries are related to their
    // setters in the same way.
    return PlayerOf(self).CanSetTime();
}

double VideoPlayer_get_time(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetTime();
}

void VideoPlayer_set_time(ScriptingObjectPtr self, double time)
{
    PlayerOf(self).SetTime(time);
}

int64_t VideoPlayer_get_frame(ScriptingObjectPtr self)
{
    // The frame index is signed while the frame count below is unsigned. Native code comparing the
    // two must cast with care: an index of -1 converted to uint64_t is larger than any real count.
    return PlayerOf(self).GetFrame();
}

void VideoPlayer_set_frame(ScriptingObjectPtr self, int64_t frame)
{
    PlayerOf(self).SetFrame(frame);
}

bool VideoPlayer_get_canStep(ScriptingObjectPtr self)
{
    return PlayerOf(self).CanStep();
}

void VideoPlayer_StepForward(ScriptingObjectPtr self)
{
    PlayerOf(self).StepForward();
}

bool VideoPlayer_get_canSetPlaybackSpeed(ScriptingObjectPtr self)
{
    return PlayerOf(self).CanSetPlaybackSpeed();
}

float VideoPlayer_get_playbackSpeed(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetPlaybackSpeed();
}

void VideoPlayer_set_playbackSpeed(ScriptingObjectPtr self, float speed)
{
    PlayerOf(self).SetPlaybackSpeed(speed);
}

bool VideoPlayer_get_isLooping(ScriptingObjectPtr self)
{
    return PlayerOf(self).IsLooping();
}

void VideoPlayer_set_isLooping(ScriptingObjectPtr self, bool looping)
{
    PlayerOf(self).SetLooping(looping);
}

bool VideoPlayer_get_canSetTimeSource(ScriptingObjectPtr self)
{
    return PlayerOf(self).CanSetTimeSource();
}

int32_t VideoPlayer_get_timeSource(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetTimeSource();
}

void VideoPlayer_set_timeSource(ScriptingObjectPtr self, int32_t source)
{
    PlayerOf(self).SetTimeSource(source);
}

int32_t VideoPlayer_get_timeReference(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetTimeReference();
}

void VideoPlayer_set_timeReference(ScriptingObjectPtr self, int32_t reference)
{
    PlayerOf(self).SetTimeReference(reference);
}

double VideoPlayer_get_externalReferenceTime(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetExternalReferenceTime();
}

void VideoPlayer_set_externalReferenceTime(ScriptingObjectPtr self, double time)
{
    PlayerOf(self).SetExternalReferenceTime(time);
}

bool VideoPlayer_get_canSetSkipOnDrop(ScriptingObjectPtr self)
{
    return PlayerOf(self).CanSetSkipOnDrop();
}

bool VideoPlayer_get_skipOnDrop(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetSkipOnDrop();
}

void VideoPlayer_set_skipOnDrop(ScriptingObjectPtr self, bool skip)
{
    PlayerOf(self).SetSkipOnDrop(skip);
}

uint64_t VideoPlayer_get_frameCount(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetFrameCount();
}

float VideoPlayer_get_frameRate(ScriptingObjectPtr self)
{
    // The player reports its rate as a float but the clip reports a double. A rate such as 23.976
    // rounds differently in the two types, so the values should not be compared for equality.
    return PlayerOf(self).GetFrameRate();
}

uint16_t VideoPlayer_get_audioTrackCount(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetAudioTrackCount();
}

ScriptingStringPtr VideoPlayer_GetAudioLanguageCode(ScriptingObjectPtr self, uint16_t track)
{
    // The player is resolved before the language code is fetched. If that code is a temporary, it
    // lives to the end of the return expression, long enough for the managed string to be built
    // from its pointer.
    VideoPlayer& player = PlayerOf(self);
    return ScriptingStringFromUTF8(player.GetAudioLanguageCode(track).c_str());
}

uint16_t VideoPlayer_INTERNAL_CALL_GetAudioChannelCount(ScriptingObjectPtr self, uint16_t track)
{
    // The track index is an unsigned 16-bit number, so a negative index cannot arrive; an index
    // past the last track is left for the player to answer.
    return PlayerOf(self).GetAudioChannelCount(track);
}

// A static property: it takes no wrapper, so it cannot raise, and it answers the same constant
// that the count setter checks against.
uint16_t VideoPlayer_get_controlledAudioTrackMaxCount()
{
    return VideoPlayer::kMaxControlledAudioTracks;
}

uint16_t VideoPlayer_get_controlledAudioTrackCount(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetControlledAudioTrackCount();
}

void VideoPlayer_set_controlledAudioTrackCount(ScriptingObjectPtr self, uint16_t count)
{
    // Resolved before the count is checked, so a call with both a missing player and an excessive
    // count raises the NullReferenceException and not the argument one.
    VideoPlayer& player = PlayerOf(self);
    // The maximum itself is accepted; the first refused count is one above it. The raise leaves
    // the binding, so an excessive count never gets to the player and its earlier count stays in
    // place.
    if (count > VideoPlayer::kMaxControlledAudioTracks)
        RaiseArgumentException("Cannot control more than %d tracks.", int(VideoPlayer::kMaxControlledAudioTracks));
    player.SetControlledAudioTrackCount(count);
}

void VideoPlayer_INTERNAL_CALL_EnableAudioTrack(ScriptingObjectPtr self, uint16_t track, bool enabled)
{
    PlayerOf(self).EnableAudioTrack(track, enabled);
}

bool VideoPlayer_INTERNAL_CALL_IsAudioTrackEnabled(ScriptingObjectPtr self, uint16_t track)
{
    return PlayerOf(self).IsAudioTrackEnabled(track);
}

int32_t VideoPlayer_get_audioOutputMode(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetAudioOutputMode();
}

void VideoPlayer_set_audioOutputMode(ScriptingObjectPtr self, int32_t mode)
{
    PlayerOf(self).SetAudioOutputMode(mode);
}

bool VideoPlayer_get_canSetDirectAudioVolume(ScriptingObjectPtr self)
{
    return PlayerOf(self).CanSetDirectAudioVolume();
}

float VideoPlayer_INTERNAL_CALL_GetDirectAudioVolume(ScriptingObjectPtr self, uint16_t track)
{
    return PlayerOf(self).GetDirectAudioVolume(track);
}

void VideoPlayer_INTERNAL_CALL_SetDirectAudioVolume(ScriptingObjectPtr self, uint16_t track, float volume)
{
    // The volume is forwarded as given, without clamping, for the one track named.
    PlayerOf(self).SetDirectAudioVolume(track, volume);
}

bool VideoPlayer_INTERNAL_CALL_GetDirectAudioMute(ScriptingObjectPtr self, uint16_t track)
{
    return PlayerOf(self).GetDirectAudioMute(track);
}

void VideoPlayer_INTERNAL_CALL_SetDirectAudioMute(ScriptingObjectPtr self, uint16_t track, bool mute)
{
    PlayerOf(self).SetDirectAudioMute(track, mute);
}

ScriptingObjectPtr VideoPlayer_GetTargetAudioSource(ScriptingObjectPtr self, uint16_t track)
{
    // Sources are kept per track as instance IDs, so a track whose ID is 0 reads as null in the
    // script.
    return WrapperOfInstance(PlayerOf(self).GetTargetAudioSource(track));
}

void VideoPlayer_INTERNAL_CALL_SetTargetAudioSource(ScriptingObjectPtr self, uint16_t track, ScriptingObjectPtr source)
{
    VideoPlayer& player = PlayerOf(self);
    player.SetTargetAudioSource(track, GetInstanceIDOfWrapper(source));
}

bool VideoPlayer_get_sendFrameReadyEvents(ScriptingObjectPtr self)
{
    return PlayerOf(self).GetSendFrameReadyEvents();
}

void VideoPlayer_set_sendFrameReadyEvents(ScriptingObjectPtr self, bool send)
{
    // A kFrameReady event that is delivered costs a managed call with the frame index, through
    // InvokeFrameReady.
    PlayerOf(self).SetSendFrameReadyEvents(send);
}

// VideoClip.

ScriptingStringPtr VideoClip_get_originalPath(ScriptingObjectPtr self)
{
    // ClipOf has to finish before GetOriginalPath can be called on its result, so the single
    // expression keeps the same order as the two-statement getters.
    return ScriptingStringFromUTF8(ClipOf(self).GetOriginalPath().c_str());
}

uint64_t VideoClip_get_frameCount(ScriptingObjectPtr self)
{
    return ClipOf(self).GetFrameCount();
}

double VideoClip_get_frameRate(ScriptingObjectPtr self)
{
    return ClipOf(self).GetFrameRate();
}

double VideoClip_get_length(ScriptingObjectPtr self)
{
    return ClipOf(self).GetLength();
}

uint32_t VideoClip_get_width(ScriptingObjectPtr self)
{
    return ClipOf(self).GetWidth();
}

uint32_t VideoClip_get_height(ScriptingObjectPtr self)
{
    return ClipOf(self).GetHeight();
}

uint32_t VideoClip_get_pixelAspectRatioNumerator(ScriptingObjectPtr self)
{
    // The pixel aspect ratio is given as two integers, so a ratio such as 16:11 stays exact; the
    // division is left to the reader.
    return ClipOf(self).GetPixelAspectRatioNumerator();
}

uint32_t VideoClip_get_pixelAspectRatioDenominator(ScriptingObjectPtr self)
{
    return ClipOf(self).GetPixelAspectRatioDenominator();
}

uint16_t VideoClip_get_audioTrackCount(ScriptingObjectPtr self)
{
    return ClipOf(self).GetAudioTrackCount();
}

uint16_t VideoClip_INTERNAL_CALL_GetAudioChannelCount(ScriptingObjectPtr self, uint16_t track)
{
    return ClipOf(self).GetAudioChannelCount(track);
}

uint32_t VideoClip_INTERNAL_CALL_GetAudioSampleRate(ScriptingObjectPtr self, uint16_t track)
{
    return ClipOf(self).GetAudioSampleRate(track);
}

ScriptingStringPtr VideoClip_GetAudioLanguage(ScriptingObjectPtr self, uint16_t track)
{
    const VideoClip& clip = ClipOf(self);
    return ScriptingStringFromUTF8(clip.GetAudioLanguage(track).c_str());
}
} // namespace

#include "VideoBindings.gen.h"

// The bindings have internal linkage, so only code in this translation unit can name them, and
// only after they are declared. That is why the generated header is included below the namespace
// and not with the others.
void RegisterVideoScriptBindings()
{
    RegisterVideoPlayerBindings();
    RegisterVideoClipBindings();
}

// The internal calls of the movie texture: the receiver first (a wrapper without its object raises
// a null reference and does nothing else), then the movie's own operation.
#include "Modules/Audio/Public/Bindings/MovieTextureBindings.h"

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/Bindings/AudioBindingObjects.h"
#include "Modules/Audio/Public/Movies/MovieTexture.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Shared by the calls below, which can use the movie at once without a null test of their own.
MovieTexture& MovieOf(ScriptingObjectPtr self)
{
    MovieTexture* movie = NativeOf<MovieTexture>(self);
    // The raise has to leave the function: the line after it dereferences the pointer.
    if (movie == nullptr)
        RaiseNullReferenceException();
    return *movie;
}

void MovieTexture_INTERNAL_CALL_Play(ScriptingObjectPtr self)
{
    // The movie is resolved before its operation is called, so a missing one raises and Play is
    // not reached.
    MovieOf(self).Play();
}

void MovieTexture_INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    MovieOf(self).Stop();
}

void MovieTexture_INTERNAL_CALL_Pause(ScriptingObjectPtr self)
{
    MovieOf(self).Pause();
}

ScriptingObjectPtr MovieTexture_get_audioClip(ScriptingObjectPtr self)
{
    const int32_t clip = MovieOf(self).GetAudioClipInstanceID();
    // ID 0 means the movie has no clip; the script then gets null and no wrapper is looked up.
    return clip != 0 ? GetManagedWrapperForInstanceID(clip) : nullptr;
}

bool MovieTexture_get_loop(ScriptingObjectPtr self)
{
    return MovieOf(self).GetLoop();
}

void MovieTexture_set_loop(ScriptingObjectPtr self, bool loop)
{
    MovieOf(self).SetLoop(loop);
}

bool MovieTexture_get_isPlaying(ScriptingObjectPtr self)
{
    return MovieOf(self).IsPlaying();
}

bool MovieTexture_get_isReadyToPlay(ScriptingObjectPtr self)
{
    return MovieOf(self).IsReadyToPlay();
}

float MovieTexture_get_duration(ScriptingObjectPtr self)
{
    // Handed on as the movie reports it, without a check for whether it is ready to play.
    return MovieOf(self).GetDuration();
}
} // namespace

#include "MovieTextureBindings.gen.h"

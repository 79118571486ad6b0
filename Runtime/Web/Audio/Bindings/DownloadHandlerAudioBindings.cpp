// The audio clip and movie texture download handlers' internal calls: creating each behind its
// wrapper, reading its body, and its asset made on the first access. A raise comes after the
// call's engine strings are gone (a raise does not return).
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Web/Audio/Bindings/DownloadHandlerAudioBindings.h"
#include "Runtime/Web/Audio/Bindings/MediaHandlerWrapper.h"
#include "Runtime/Web/Audio/DownloadHandlerAudioClip.h"
#include "Runtime/Web/Audio/DownloadHandlerMovieTexture.h"

namespace
{
constexpr const char* kAudioClipHandlerDestroyed = "DownloadHandlerAudioClip has already been destroyed";
constexpr const char* kMovieTextureHandlerDestroyed = "DownloadHandlerMovieTexture has already been destroyed";

void DownloadHandlerAudioClip_InternalCreateAudioClip(ScriptingObjectPtr self, ScriptingStringPtr url, int32_t audioType)
{
    DownloadHandlerAudioClip* handler = nullptr;
    {
        const core::string text = url != nullptr ? ScriptingStringToUTF8(url) : core::string();
        handler = DownloadHandlerAudioClip::Create(text.c_str(), audioType);
    }
    BindMediaHandlerOrRaise(handler, self);
}

ScriptingArrayPtr DownloadHandlerAudioClip_InternalGetData(ScriptingObjectPtr self)
{
    return MediaHandlerDataCopy(MediaHandlerOrRaise<DownloadHandlerAudioClip>(self, kAudioClipHandlerDestroyed));
}

ScriptingObjectPtr DownloadHandlerAudioClip_get_audioClip(ScriptingObjectPtr self)
{
    return MediaAssetWrapper(MediaHandlerOrRaise<DownloadHandlerAudioClip>(self, kAudioClipHandlerDestroyed).GetAudioClip());
}

void DownloadHandlerMovieTexture_InternalCreateDHMovieTexture(ScriptingObjectPtr self)
{
    BindMediaHandlerOrRaise(DownloadHandlerMovieTexture::Create(), self);
}

ScriptingArrayPtr DownloadHandlerMovieTexture_InternalGetData(ScriptingObjectPtr self)
{
    return MediaHandlerDataCopy(MediaHandlerOrRaise<DownloadHandlerMovieTexture>(self, kMovieTextureHandlerDestroyed));
}

ScriptingObjectPtr DownloadHandlerMovieTexture_get_movieTexture(ScriptingObjectPtr self)
{
    return MediaAssetWrapper(
        MediaHandlerOrRaise<DownloadHandlerMovieTexture>(self, kMovieTextureHandlerDestroyed).GetMovieTexture());
}
} // namespace

#include "DownloadHandlerAudioBindings.gen.h"

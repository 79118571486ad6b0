// The WWW bridge's internal calls. A raise comes after the call's engine strings are gone (a raise
// does not return).
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Web/Audio/Bindings/MediaHandlerWrapper.h"
#include "Runtime/Web/Audio/Bindings/WebRequestWWWBindings.h"
#include "Runtime/Web/Audio/DownloadAudioAssets.h"

namespace
{
// Names the base class because the calls below accept a download handler of whatever kind.
constexpr const char* kDownloadHandlerDestroyed = "DownloadHandler has already been destroyed";

ScriptingObjectPtr WebRequestWWW_InternalCreateAudioClipUsingDH(ScriptingObjectPtr dh, ScriptingStringPtr url, bool stream,
    bool compressed, int32_t audioType)
{
    // Resolved before the url is converted, so a raise here leaves no string behind.
    DownloadHandler& handler = MediaHandlerOrRaise<DownloadHandler>(dh, kDownloadHandlerDestroyed);
    Object* clip = nullptr;
    {
        // A null url becomes an empty string, so the creation call still gets a valid pointer.
        const core::string text = url != nullptr ? ScriptingStringToUTF8(url) : core::string();
        clip = CreateAudioClipFromDownload(handler, text.c_str(), stream, compressed, audioType);
    }
    return MediaAssetWrapper(clip);
}

// A null or destroyed wrapper raises before any creation starts; a creation that yields no texture
// returns null to the script.
ScriptingObjectPtr WebRequestWWW_InternalCreateMovieTextureUsingDH(ScriptingObjectPtr dh)
{
    return MediaAssetWrapper(CreateMovieTextureFromDownload(MediaHandlerOrRaise<DownloadHandler>(dh, kDownloadHandlerDestroyed)));
}
} // namespace

#include "WebRequestWWWBindings.gen.h"

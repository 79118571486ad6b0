// The texture download handler's internal calls: creating it behind its wrapper, and reading its
// texture or its body.
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Web/Audio/Bindings/MediaHandlerWrapper.h"
#include "Runtime/Web/Texture/Bindings/DownloadHandlerTextureBindings.h"
#include "Runtime/Web/Texture/DownloadHandlerTexture.h"

namespace
{
constexpr const char* kTextureHandlerDestroyed = "DownloadHandlerTexture has already been destroyed";

void DownloadHandlerTexture_InternalCreateTexture(ScriptingObjectPtr self, bool readable)
{
    BindMediaHandlerOrRaise(DownloadHandlerTexture::Create(readable), self);
}

ScriptingObjectPtr DownloadHandlerTexture_InternalGetTextureNative(ScriptingObjectPtr self)
{
    DownloadHandlerTexture& handler = MediaHandlerOrRaise<DownloadHandlerTexture>(self, kTextureHandlerDestroyed);
    if (!handler.IsDone())
        RaiseInvalidOperationException("Texture has not yet finished downloading");
    // The texture belongs to the object system, and a script may have destroyed it since: it is
    // found again by its ID (0, no texture, gives null).
    return GetManagedWrapperForInstanceID(handler.GetTextureInstanceID());
}

ScriptingArrayPtr DownloadHandlerTexture_InternalGetData(ScriptingObjectPtr self)
{
    return MediaHandlerDataCopy(MediaHandlerOrRaise<DownloadHandlerTexture>(self, kTextureHandlerDestroyed));
}
} // namespace

#include "DownloadHandlerTextureBindings.gen.h"

/*
 * Connects managed code to the web request module in one call: the internal calls first, then the
 * hook, which stays set until replaced or cleared with null.
 */
#include "Runtime/Web/Bindings/WebRequestScriptBindings.h"

#include "Runtime/Web/Bindings/DownloadHandlerBindings.h"
#include "Runtime/Web/Bindings/ManagedRedirectResolution.h"
#include "Runtime/Web/Bindings/QueltWebRequestBindings.h"
#include "Runtime/Web/Bindings/UploadHandlerBindings.h"
#include "Runtime/Web/Requests/RedirectResolution.h"

void RegisterWebRequestScriptBindings()
{
    RegisterUploadHandlerBindings();
    RegisterDownloadHandlerBindings();
    RegisterQueltWebRequestBindings();
    SetWebRedirectResolverHook(&ResolveRedirectThroughManagedCode);
}

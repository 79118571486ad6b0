#include "Runtime/Web/Bindings/ManagedRedirectResolution.h"

#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Web/Bindings/DownloadHandlerManagedMethods.h"
#include "Runtime/Web/Requests/RedirectResolution.h"

bool ResolveRedirectThroughManagedCode(const core::string& url, const core::string& location, core::string& result)
{
    ScriptingMethodPtr method = IsManagedRuntimeInitialized() ? GetDownloadHandlerManagedMethods().redirectTo : nullptr;
    if (method == nullptr)
    {
        result = ResolveRelativeURL(url, location);
        return true;
    }
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddManagedString(EngineStringToScriptingString(url));
    call.AddManagedString(EngineStringToScriptingString(location));
    call.SetLogExceptions(false);
    ScriptingObjectPtr exception = nullptr;
    ScriptingStringPtr resolved = call.InvokeAsString(&exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, "QueltWebRequest redirect failed: ", true);
        return false;
    }
    result = resolved != nullptr ? ScriptingStringToUTF8(resolved) : core::string();
    return true;
}

/*
 * Loads the OpenVR runtime library and opens its interfaces one after another into an OpenVRApi.
 * The order is fixed: the entry points come first, then the start of the runtime with its system
 * interface, then the compositor and the chaperones, because each step calls through pointers the
 * earlier ones filled. What is open already is kept, so a repeated call costs nothing. Error codes
 * are turned into text by the runtime's own functions; a missing system or compositor answers
 * false, while a missing chaperone only warns.
 */
#include "Runtime/XR/OpenVR/OpenVRApi.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Plugins/NativePluginLoader.h"

namespace
{
constexpr size_t kOpenVRErrorTextLimit = 256;

template<typename Function>
bool LookUpOpenVRSymbol(void* library, const char* name, Function& out)
{
    out = reinterpret_cast<Function>(LoadDynamicLibrarySymbol(library, name));
    if (out != nullptr)
        return true;
    ReportError(FormatString("XR: OpenVR could not be loaded: Failed to load symbol %s. This is likely due to an old version "
                             "of the SteamVR package that contains openvr_api.dll. You should update to the latest SteamVR "
                             "package from the Quelt Asset Store.",
        name)
                    .c_str());
    return false;
}

core::string BoundedOpenVRText(const char* text)
{
    // A null text becomes an empty string. Reading stops after 256 characters, so a text without a
    // terminator in that range is cut there.
    return text != nullptr ? core::string(text, strnlen(text, kOpenVRErrorTextLimit)) : core::string();
}

// Opens one interface; null (with the runtime's error) when the runtime has none.
void* OpenOpenVRInterface(OpenVRApi& api, const char* version, int32_t& error)
{
    error = 0;
    // A pointer that arrives together with a non-zero error is dropped, so callers need to test
    // the result only for null.
    void* found = api.getGenericInterface(version, &error);
    return error == 0 ? found : nullptr;
}

core::string OpenVRErrorMessage(const char* format, const OpenVRApi& api, int32_t error)
{
    return FormatString(format, OpenVRErrorSymbol(api, error).c_str(), OpenVRErrorDescription(api, error).c_str());
}
} // namespace

bool LoadOpenVRApi(OpenVRApi& api)
{
    if (api.loaded)
        return true;
    void* library = nullptr;
    LoadNativePlugin(core::string("openvr_api"), &library);
    if (library == nullptr)
        return false;
    // Every name is looked up so that each missing one is reported.
    bool found = LookUpOpenVRSymbol(library, "VR_InitInternal", api.initInternal);
    // The lookup stands to the left of &&: with the operands swapped, one missing name would
    // short-circuit the lookups after it and leave their pointers null and unreported.
    found = LookUpOpenVRSymbol(library, "VR_ShutdownInternal", api.shutdownInternal) && found;
    found = LookUpOpenVRSymbol(library, "VR_IsHmdPresent", api.isHmdPresent) && found;
    found = LookUpOpenVRSymbol(library, "VR_GetGenericInterface", api.getGenericInterface) && found;
    found = LookUpOpenVRSymbol(library, "VR_GetVRInitErrorAsSymbol", api.errorAsSymbol) && found;
    found = LookUpOpenVRSymbol(library, "VR_GetVRInitErrorAsEnglishDescription", api.errorAsDescription) && found;
    api.loaded = found;
    return found;
}

core::string OpenVRErrorSymbol(const OpenVRApi& api, int32_t error)
{
    return api.errorAsSymbol != nullptr ? BoundedOpenVRText(api.errorAsSymbol(error)) : core::string();
}

core::string OpenVRErrorDescription(const OpenVRApi& api, int32_t error)
{
    return api.errorAsDescription != nullptr ? BoundedOpenVRText(api.errorAsDescription(error)) : core::string();
}

bool OpenOpenVRSystem(OpenVRApi& api)
{
    if (api.system != nullptr)
        return true;
    int32_t error = 0;
    api.initInternal(&error, kVRRuntimeApplicationScene);
    // Kept apart from the error, which the interface opening below overwrites. If the start
    // answers 0 and the interface then fails with 7, the message shows 7 and the runtime is still
    // known to need stopping.
    const bool started = error == 0;
    void* system = nullptr;
    if (started)
        system = OpenOpenVRInterface(api, kVRRuntimeSystemVersion, error);
    if (system != nullptr && error == 0)
    {
        api.system = static_cast<VRRuntimeSystem*>(system);
        return true;
    }
    // The text is fetched before the shutdown, while the runtime that explains the code is still
    // up.
    ReportError(OpenVRErrorMessage("XR: OpenVR Error! OpenVR failed initialization with error code %s: \"%s\"!", api, error).c_str());
    // A runtime that started is stopped again, also when only its system interface was missing.
    if (started)
        api.shutdownInternal();
    return false;
}

bool OpenOpenVRCompositor(OpenVRApi& api)
{
    if (api.compositor != nullptr)
        return true;
    int32_t error = 0;
    // A failure stores null again, so a later call makes a new attempt.
    api.compositor = static_cast<VRRuntimeCompositor*>(OpenOpenVRInterface(api, kVRRuntimeCompositorVersion, error));
    if (api.compositor != nullptr)
        return true;
    ReportError(OpenVRErrorMessage("XR: OpenVR ERROR! Compositor failed initialization with error code %s: \"%s\"!", api, error).c_str());
    return false;
}

void OpenOpenVRChaperones(OpenVRApi& api)
{
    // One variable serves both openings, since OpenOpenVRInterface clears it before each request
    // and the first failure cannot show up in the second warning.
    int32_t error = 0;
    if (api.chaperone == nullptr)
    {
        api.chaperone = static_cast<VRRuntimeChaperone*>(OpenOpenVRInterface(api, kVRRuntimeChaperoneVersion, error));
        if (api.chaperone == nullptr)
            ReportWarning(
                OpenVRErrorMessage("XR: OpenVR Warning! VRChaperone failed initialization with error code %s: \"%s\"!", api, error).c_str());
    }
    if (api.chaperoneSetup == nullptr)
    {
        api.chaperoneSetup = static_cast<VRRuntimeChaperoneSetup*>(OpenOpenVRInterface(api, kVRRuntimeChaperoneSetupVersion, error));
        if (api.chaperoneSetup == nullptr)
            ReportWarning(
                OpenVRErrorMessage("XR: OpenVR Warning! VRChaperoneSetup failed initialization with error code %s: \"%s\"!", api, error)
                    .c_str());
    }
}

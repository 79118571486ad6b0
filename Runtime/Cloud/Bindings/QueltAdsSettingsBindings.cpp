// The internal calls of QueltAdsSettings, on the advertising record of the connect settings in
// memory. Without the settings manager they answer false and the empty text, and set nothing.
#include <cstdint>

#include "Runtime/Cloud/Bindings/QueltConnectSettingsBindings.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
QueltAdsSettings* Ads()
{
    QueltConnectSettings* settings = GetQueltConnectSettings();
    return settings != nullptr ? &settings->GetAdsSettings() : nullptr;
}

bool QueltAdsSettings_get_enabled()
{
    const QueltAdsSettings* ads = Ads();
    return ads != nullptr && ads->m_Enabled;
}

void QueltAdsSettings_set_enabled(bool enabled)
{
    if (QueltAdsSettings* ads = Ads())
        ads->m_Enabled = enabled;
}

// The player does not keep a platform list: every platform reads as enabled.
bool QueltAdsSettings_IsPlatformEnabled(int32_t /*platform*/)
{
    return true;
}

void QueltAdsSettings_SetPlatformEnabled(int32_t /*platform*/, bool /*enabled*/) {}

bool QueltAdsSettings_get_initializeOnStartup()
{
    const QueltAdsSettings* ads = Ads();
    return ads != nullptr && ads->m_InitializeOnStartup;
}

void QueltAdsSettings_set_initializeOnStartup(bool initialize)
{
    if (QueltAdsSettings* ads = Ads())
        ads->m_InitializeOnStartup = initialize;
}

bool QueltAdsSettings_get_testMode()
{
    const QueltAdsSettings* ads = Ads();
    return ads != nullptr && ads->m_TestMode;
}

void QueltAdsSettings_set_testMode(bool testMode)
{
    if (QueltAdsSettings* ads = Ads())
        ads->m_TestMode = testMode;
}

ScriptingStringPtr QueltAdsSettings_GetGameId(int32_t platform)
{
    const QueltAdsSettings* ads = Ads();
    return ScriptingStringFromUTF8(ads != nullptr ? ads->GetGameId(platform).c_str() : "");
}

void QueltAdsSettings_SetGameId(int32_t platform, ScriptingStringPtr gameId)
{
    if (QueltAdsSettings* ads = Ads())
        ads->SetGameId(platform, ScriptingStringToUTF8(gameId));
}
} // namespace

#include "QueltAdsSettingsBindings.gen.h"

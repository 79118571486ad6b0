/*
 * Answers queries about the player settings through plain functions registered as hooks or service
 * pointers; each looks the settings up again when called, so it can be asked before they are
 * loaded.
 */
#include "Runtime/Player/Settings/PlayerSettingsServices.h"

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

namespace
{
// One of the settings' texts, copied under the String label: the caller keeps it past the
// settings' life. Empty while no settings exist.
template<core::string PlayerSettings::*Text>
core::string PlayerSettingsText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? core::string(settings->*Text, kMemString) : core::string(kMemString);
}
}

int GetPlayerSettingsActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // CheckConsistency clamps the stored value to 0..1, so -1 stays distinct as "no settings yet".
    return settings != nullptr ? settings->GetColorSpace() : -1;
}

bool DoPlayerSettingsExist()
{
    return GetPlayerSettingsPtr() != nullptr;
}

void InstallPlayerSettingsHooks()
{
    SetActiveColorSpaceHook(&GetPlayerSettingsActiveColorSpace);
    SetPlayerSettingsExistHook(&DoPlayerSettingsExist);
}

void UninstallPlayerSettingsHooks()
{
    // Mirrors InstallPlayerSettingsHooks: a hook added there needs its null here too.
    SetActiveColorSpaceHook(nullptr);
    SetPlayerSettingsExistHook(nullptr);
}

void FillPlayerSettingsApplicationServices(ApplicationServices& services)
{
    // The member pointer is a template argument, so each text gets its own function without
    // captured state.
    services.m_GetCompanyName = &PlayerSettingsText<&PlayerSettings::m_CompanyName>;
    services.m_GetProductName = &PlayerSettingsText<&PlayerSettings::m_ProductName>;
    services.m_GetBundleVersion = &PlayerSettingsText<&PlayerSettings::m_BundleVersion>;
}

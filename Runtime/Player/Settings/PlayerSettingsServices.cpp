#include "Runtime/Player/Settings/PlayerSettingsServices.h"

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

namespace
{
// The texts are copied under the String label: the caller keeps them past the settings' life.
core::string PlayerSettingsCompanyNameText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? core::string(settings->m_CompanyName, kMemString) : core::string(kMemString);
}

core::string PlayerSettingsProductNameText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? core::string(settings->m_ProductName, kMemString) : core::string(kMemString);
}

core::string PlayerSettingsBundleVersionText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? core::string(settings->m_BundleVersion, kMemString) : core::string(kMemString);
}
}

int GetPlayerSettingsActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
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
    SetActiveColorSpaceHook(nullptr);
    SetPlayerSettingsExistHook(nullptr);
}

void FillPlayerSettingsApplicationServices(ApplicationServices& services)
{
    services.m_GetCompanyName = &PlayerSettingsCompanyNameText;
    services.m_GetProductName = &PlayerSettingsProductNameText;
    services.m_GetBundleVersion = &PlayerSettingsBundleVersionText;
}

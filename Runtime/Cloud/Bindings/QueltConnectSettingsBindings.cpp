// The internal calls of QueltConnectSettings: the settings object in memory, read and written by
// scripts. A player without the settings manager (a game whose global managers lack it) answers
// false, 0 and the empty text, and its setters change nothing, rather than reading through null.
#include <cstdint>

#include "Runtime/Cloud/Bindings/QueltConnectSettingsBindings.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
bool QueltConnectSettings_get_enabled()
{
    const QueltConnectSettings* settings = GetQueltConnectSettings();
    return settings != nullptr && settings->GetEnabled();
}

void QueltConnectSettings_set_enabled(bool enabled)
{
    if (QueltConnectSettings* settings = GetQueltConnectSettings())
        settings->SetEnabled(enabled);
}

bool QueltConnectSettings_get_testMode()
{
    const QueltConnectSettings* settings = GetQueltConnectSettings();
    return settings != nullptr && settings->GetTestMode();
}

void QueltConnectSettings_set_testMode(bool testMode)
{
    if (QueltConnectSettings* settings = GetQueltConnectSettings())
        settings->SetTestMode(testMode);
}

ScriptingStringPtr QueltConnectSettings_get_testEventUrl()
{
    const QueltConnectSettings* settings = GetQueltConnectSettings();
    return ScriptingStringFromUTF8(settings != nullptr ? settings->GetTestEventUrl().c_str() : "");
}

void QueltConnectSettings_set_testEventUrl(ScriptingStringPtr url)
{
    if (QueltConnectSettings* settings = GetQueltConnectSettings())
        settings->SetTestEventUrl(ScriptingStringToUTF8(url));
}

ScriptingStringPtr QueltConnectSettings_get_testConfigUrl()
{
    const QueltConnectSettings* settings = GetQueltConnectSettings();
    return ScriptingStringFromUTF8(settings != nullptr ? settings->GetTestConfigUrl().c_str() : "");
}

void QueltConnectSettings_set_testConfigUrl(ScriptingStringPtr url)
{
    if (QueltConnectSettings* settings = GetQueltConnectSettings())
        settings->SetTestConfigUrl(ScriptingStringToUTF8(url));
}

int32_t QueltConnectSettings_get_testInitMode()
{
    const QueltConnectSettings* settings = GetQueltConnectSettings();
    return settings != nullptr ? settings->GetTestInitMode() : 0;
}

// Any number is kept: the service reads the modes it knows and treats the others as its default.
void QueltConnectSettings_set_testInitMode(int32_t mode)
{
    if (QueltConnectSettings* settings = GetQueltConnectSettings())
        settings->SetTestInitMode(mode);
}
} // namespace

#include "QueltConnectSettingsBindings.gen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cloud/Bindings/CrashReportHandlerBindings.h"
#include "Runtime/Cloud/Bindings/PerformanceReportingBindings.h"
#include "Runtime/Cloud/Bindings/QueltConnectSettingsBindings.h"
#include "Runtime/Cloud/Bindings/RemoteSettingsBindings.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

namespace
{
// The managed classes declare these externs by name: a name a registrar spells or orders
// differently leaves a script's call unbound.
TEST(ConnectBindingsTest, EachRegistrarBindsItsCallsOnceInOrder)
{
    struct Family
    {
        void (*registrar)();
        const char* className;
        std::vector<std::string> members;
    };
    const Family families[] = {
        {&RegisterRemoteSettingsBindings, "QueltEngine.RemoteSettings",
            {"ForceUpdate", "GetInt", "GetFloat", "GetString", "GetBool", "HasKey", "GetCount", "GetKeys"}},
        {&RegisterQueltConnectSettingsBindings, "QueltEngine.Connect.QueltConnectSettings",
            {"get_enabled", "set_enabled", "get_testMode", "set_testMode", "get_testEventUrl", "set_testEventUrl",
                "get_testConfigUrl", "set_testConfigUrl", "get_testInitMode", "set_testInitMode"}},
        {&RegisterQueltAdsSettingsBindings, "QueltEngine.Advertisements.QueltAdsSettings",
            {"get_enabled", "set_enabled", "IsPlatformEnabled", "SetPlatformEnabled", "get_initializeOnStartup",
                "set_initializeOnStartup", "get_testMode", "set_testMode", "GetGameId", "SetGameId"}},
        {&RegisterCrashReportHandlerBindings, "QueltEngine.CrashReportHandler.CrashReportHandler",
            {"get_enableCaptureExceptions", "set_enableCaptureExceptions"}},
        {&RegisterPerformanceReportingBindings, "QueltEngine.Analytics.PerformanceReporting", {"get_enabled", "set_enabled"}},
    };
    for (const Family& family : families)
        EXPECT_TRUE(RegistersExactlyOnceInOrder(family.registrar, family.className, family.members)) << family.className;
}

// A player whose global managers lack the connect settings, and with no analytics service: the
// calls answer as empty settings and an empty store do, and their setters change nothing, instead
// of reading through null.
TEST(ConnectBindingsTest, WithoutTheSettingsOrTheServiceTheCallsAnswerNeutrally)
{
    ASSERT_EQ(GetQueltConnectSettings(), nullptr);
    ASSERT_EQ(GetAnalyticsCore(), nullptr);
    const std::string connect = "QueltEngine.Connect.QueltConnectSettings::";
    const std::string ads = "QueltEngine.Advertisements.QueltAdsSettings::";
    for (const char* setter : {"set_enabled", "set_testMode"})
        FindRegisteredBindingAs<void(bool)>(&RegisterQueltConnectSettingsBindings, connect + setter)(true);
    FindRegisteredBindingAs<void(int32_t)>(&RegisterQueltConnectSettingsBindings, connect + "set_testInitMode")(4);
    for (const char* getter : {"get_enabled", "get_testMode"})
        EXPECT_FALSE(FindRegisteredBindingAs<bool()>(&RegisterQueltConnectSettingsBindings, connect + getter)()) << getter;
    EXPECT_EQ(FindRegisteredBindingAs<int32_t()>(&RegisterQueltConnectSettingsBindings, connect + "get_testInitMode")(), 0);

    for (const char* setter : {"set_enabled", "set_initializeOnStartup", "set_testMode"})
        FindRegisteredBindingAs<void(bool)>(&RegisterQueltAdsSettingsBindings, ads + setter)(true);
    for (const char* getter : {"get_enabled", "get_initializeOnStartup", "get_testMode"})
        EXPECT_FALSE(FindRegisteredBindingAs<bool()>(&RegisterQueltAdsSettingsBindings, ads + getter)()) << getter;
    EXPECT_TRUE(FindRegisteredBindingAs<bool(int32_t)>(&RegisterQueltAdsSettingsBindings, ads + "IsPlatformEnabled")(13));

    const std::string remote = "QueltEngine.RemoteSettings::";
    FindRegisteredBindingAs<void()>(&RegisterRemoteSettingsBindings, remote + "ForceUpdate")();
    EXPECT_EQ(FindRegisteredBindingAs<int32_t()>(&RegisterRemoteSettingsBindings, remote + "GetCount")(), 0);
    EXPECT_EQ((FindRegisteredBindingAs<int32_t(void*, int32_t)>(&RegisterRemoteSettingsBindings, remote + "GetInt")(nullptr, 11)), 11);
    EXPECT_EQ((FindRegisteredBindingAs<float(void*, float)>(&RegisterRemoteSettingsBindings, remote + "GetFloat")(nullptr, 0.25f)), 0.25f);
    EXPECT_TRUE((FindRegisteredBindingAs<bool(void*, bool)>(&RegisterRemoteSettingsBindings, remote + "GetBool")(nullptr, true)));
    EXPECT_FALSE((FindRegisteredBindingAs<bool(void*)>(&RegisterRemoteSettingsBindings, remote + "HasKey")(nullptr)));
}
} // namespace

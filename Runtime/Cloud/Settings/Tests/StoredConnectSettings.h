#pragma once
// The connect settings' stored form spelled out, so tests and the fuzz target's seeds can store
// what the class itself never writes: files of an older writer without one record or another.
#include "Runtime/Cloud/Settings/ConnectSettingsRecords.h"

struct StoredConnectSettings
{
    bool enabled = false;
    bool testMode = false;
    core::string testEventUrl;
    core::string testConfigUrl;
    int32_t testInitMode = 0;
    CrashReportingSettings crashReporting;
    QueltPurchasingSettings purchasing;
    QueltAnalyticsSettings analytics;
    QueltAdsSettings ads;
    PerformanceReportingSettings performanceReporting;
    /// Which of the five records (registration order) are written.
    bool withRecord[5] = {true, true, true, true, true};

    static const char* GetTypeString() { return "QueltConnectSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(testMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(testEventUrl, "m_TestEventUrl");
        transfer.Transfer(testConfigUrl, "m_TestConfigUrl");
        transfer.Transfer(testInitMode, "m_TestInitMode");
        transfer.Align();
        if (withRecord[0])
            transfer.Transfer(crashReporting, "CrashReportingSettings");
        if (withRecord[1])
            transfer.Transfer(purchasing, "QueltPurchasingSettings");
        if (withRecord[2])
            transfer.Transfer(analytics, "QueltAnalyticsSettings");
        if (withRecord[3])
            transfer.Transfer(ads, "QueltAdsSettings");
        if (withRecord[4])
            transfer.Transfer(performanceReporting, "PerformanceReportingSettings");
    }
};

#pragma once
// The project's cloud-service settings as the player loads them from "globalgamemanagers" (class
// 310, global manager slot 21): the top-level test switches of the cloud connection and one record
// per service. The player only reads it; scripts may change it in memory.
#include <cstdint>

#include "Runtime/Cloud/Settings/ConnectSettingsRecords.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class QueltConnectSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(QueltConnectSettings, GlobalGameManager)

public:
    QueltConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~QueltConnectSettings() override;

    void CheckConsistency() override {}
    /// Clears the top-level flags and init mode (the test texts stay), then every record's Reset.
    void Reset() override;

    /// m_Enabled, m_TestMode, m_TestEventUrl, m_TestConfigUrl, m_TestInitMode, then the five records.
    QUELT_DECLARE_OBJECT_TRANSFERS

    CrashReportingSettings& GetCrashReportingSettings() { return m_CrashReporting; }
    QueltPurchasingSettings& GetPurchasingSettings() { return m_Purchasing; }
    QueltAnalyticsSettings& GetAnalyticsSettings() { return m_Analytics; }
    QueltAdsSettings& GetAdsSettings() { return m_Ads; }
    PerformanceReportingSettings& GetPerformanceReportingSettings() { return m_PerformanceReporting; }
    /// The records in their registration order.
    const dynamic_array<ConnectSubSettings*>& GetRecords() const { return m_Records; }

    /// The player session's cloud user id, whatever the settings hold.
    static core::string GetUserId();

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetTestMode() const { return m_TestMode; }
    void SetTestMode(bool testMode) { m_TestMode = testMode; }
    int32_t GetTestInitMode() const { return m_TestInitMode; }
    void SetTestInitMode(int32_t mode) { m_TestInitMode = mode; }
    const core::string& GetTestEventUrl() const { return m_TestEventUrl; }
    void SetTestEventUrl(const core::string& url) { m_TestEventUrl = url; }
    const core::string& GetTestConfigUrl() const { return m_TestConfigUrl; }
    void SetTestConfigUrl(const core::string& url) { m_TestConfigUrl = url; }

private:
    CrashReportingSettings m_CrashReporting;
    QueltPurchasingSettings m_Purchasing;
    QueltAnalyticsSettings m_Analytics;
    QueltAdsSettings m_Ads;
    PerformanceReportingSettings m_PerformanceReporting;
    dynamic_array<ConnectSubSettings*> m_Records;
    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
    int32_t m_TestInitMode = 0;
};

/// The settings of global manager slot 21, or null while the global managers are not loaded.
QueltConnectSettings* GetQueltConnectSettings();
/// Registers class 310 with its real type; once, at the connect module's registration.
void RegisterQueltConnectSettingsType();

// Checked readers for the script calls: neutral answers (false, 0, empty text) without settings.
bool GetConnectSettingsEnabled();
bool GetConnectSettingsTestMode();
int32_t GetConnectSettingsTestInitMode();
core::string GetConnectSettingsTestEventUrl();
core::string GetConnectSettingsTestConfigUrl();

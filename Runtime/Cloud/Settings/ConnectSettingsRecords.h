#pragma once
// The five per-service records of the connect settings. Each is stored as a field named after its
// type; fields are listed in their stored order, which is not always the declaration order (the
// crash-reporting texts come before its flag). A record or field absent from an older file keeps
// the constructor's default.
#include "Runtime/Cloud/Settings/ConnectSubSettings.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

class CrashReportingSettings final : public ConnectSubSettings
{
public:
    /// The texts stay.
    void Reset() override { m_Enabled = false; }

    static const char* GetTypeString() { return "CrashReportingSettings"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_EventUrl, "m_EventUrl");
        transfer.Transfer(m_NativeEventUrl, "m_NativeEventUrl");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }

    bool m_Enabled = false;
    core::string m_EventUrl;
    core::string m_NativeEventUrl;
};

class QueltPurchasingSettings final : public ConnectSubSettings
{
public:
    void Reset() override
    {
        m_Enabled = false;
        m_TestMode = false;
    }

    static const char* GetTypeString() { return "QueltPurchasingSettings"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
    }

    bool m_Enabled = false;
    bool m_TestMode = false;
};

class QueltAnalyticsSettings final : public ConnectSubSettings
{
public:
    /// The texts stay.
    void Reset() override
    {
        m_Enabled = false;
        m_InitializeOnStartup = true;
        m_TestMode = false;
    }

    static const char* GetTypeString() { return "QueltAnalyticsSettings"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
        transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
        transfer.Align();
    }

    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
};

class QueltAdsSettings final : public ConnectSubSettings
{
public:
    void Reset() override
    {
        m_Enabled = false;
        m_InitializeOnStartup = true;
        m_TestMode = false;
        m_GameId.clear();
    }

    /// One game id serves every platform.
    void SetGameId(int32_t platform, const core::string& gameId)
    {
        (void)platform;
        m_GameId = gameId;
    }
    const core::string& GetGameId(int32_t platform) const
    {
        (void)platform;
        return m_GameId;
    }

    static const char* GetTypeString() { return "QueltAdsSettings"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_GameId, "m_GameId");
    }

    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_GameId;
};

class PerformanceReportingSettings final : public ConnectSubSettings
{
public:
    void Reset() override { m_Enabled = false; }

    static const char* GetTypeString() { return "PerformanceReportingSettings"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }

    bool m_Enabled = false;
};

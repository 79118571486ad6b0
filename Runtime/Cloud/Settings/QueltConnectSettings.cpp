#include "Runtime/Cloud/Settings/QueltConnectSettings.h"

#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
constexpr PersistentTypeID kQueltConnectSettingsClassID = 310;
}

// The connect module registers the class with its registration.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(QueltConnectSettings, kQueltConnectSettingsClassID)

QueltConnectSettings::QueltConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    ConnectSubSettings* records[] = {&m_CrashReporting, &m_Purchasing, &m_Analytics, &m_Ads, &m_PerformanceReporting};
    for (ConnectSubSettings* record : records)
    {
        m_Records.push_back(record);
        record->SetOwner(this);
    }
}

QueltConnectSettings::~QueltConnectSettings()
{
    for (ConnectSubSettings* record : m_Records)
        record->OnOwnerDestroyed();
}

void QueltConnectSettings::Reset()
{
    Super::Reset();
    m_Enabled = false;
    m_TestMode = false;
    m_TestInitMode = 0;
    for (ConnectSubSettings* record : m_Records)
        record->Reset();
}

template<class TransferFunction>
void QueltConnectSettings::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Transfer(m_TestInitMode, "m_TestInitMode");
    transfer.Align();
    transfer.Transfer(m_CrashReporting, "CrashReportingSettings");
    transfer.Transfer(m_Purchasing, "QueltPurchasingSettings");
    transfer.Transfer(m_Analytics, "QueltAnalyticsSettings");
    transfer.Transfer(m_Ads, "QueltAdsSettings");
    transfer.Transfer(m_PerformanceReporting, "PerformanceReportingSettings");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(QueltConnectSettings)

core::string QueltConnectSettings::GetUserId()
{
    PlayerSession* session = GetPlayerSession();
    return session != nullptr ? session->GetUserId() : core::string();
}

QueltConnectSettings* GetQueltConnectSettings()
{
    GameManager* manager = GetGlobalManagerByIndex(kGlobalManagerConnectSettings);
    if (manager == nullptr || !manager->IsDerivedFrom(*QueltConnectSettings::GetClassTypeRecord()))
        return nullptr;
    return static_cast<QueltConnectSettings*>(manager);
}

void RegisterQueltConnectSettingsType()
{
    RegisterCatalogueClass(kQueltConnectSettingsClassID, &QueltConnectSettings::CreateInstance, int32_t(sizeof(QueltConnectSettings)),
        ClassCallbacks{nullptr, nullptr, nullptr});
}

bool GetConnectSettingsEnabled()
{
    const QueltConnectSettings* settings = GetQueltConnectSettings();
    return settings != nullptr && settings->GetEnabled();
}

bool GetConnectSettingsTestMode()
{
    const QueltConnectSettings* settings = GetQueltConnectSettings();
    return settings != nullptr && settings->GetTestMode();
}

int32_t GetConnectSettingsTestInitMode()
{
    const QueltConnectSettings* settings = GetQueltConnectSettings();
    return settings != nullptr ? settings->GetTestInitMode() : 0;
}

core::string GetConnectSettingsTestEventUrl()
{
    const QueltConnectSettings* settings = GetQueltConnectSettings();
    return settings != nullptr ? settings->GetTestEventUrl() : core::string();
}

core::string GetConnectSettingsTestConfigUrl()
{
    const QueltConnectSettings* settings = GetQueltConnectSettings();
    return settings != nullptr ? settings->GetTestConfigUrl() : core::string();
}

/*
 * Ties the life of the crash reporter to the player session. The manager registers a static entry
 * for session events when it is constructed, and each event is passed on to the instance, which
 * creates, flushes or destroys its one reporter. The global manager table is where other code
 * finds the manager.
 */
#include "Runtime/Cloud/CrashReports/CrashReportManager.h"

#include "Runtime/Cloud/CrashReports/CrashReporter.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
constexpr PersistentTypeID kCrashReportManagerClassID = 304;
} // namespace

// The cloud web services module registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(CrashReportManager, kCrashReportManagerClassID)

CrashReportManager::CrashReportManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // A full list reports and refuses; the flag then keeps the destructor from removing someone
    // else's entry.
    m_SessionCallbackRegistered = GetCallbackRegistry().connectServicesEvent.Register(&CrashReportManager::SessionStateEntry, this);
}

CrashReportManager::~CrashReportManager()
{
    // The callback goes first, so no session event can reach the manager while its reporter is
    // being torn down.
    if (m_SessionCallbackRegistered)
        GetCallbackRegistry().connectServicesEvent.Unregister(&CrashReportManager::SessionStateEntry, this);
    m_SessionCallbackRegistered = false;
    CrashReporter::Destroy(m_Reporter);
    m_Reporter = nullptr;
}

template<class TransferFunction>
void CrashReportManager::Transfer(TransferFunction& transfer)
{
    (void)transfer;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CrashReportManager)

void CrashReportManager::OnSessionStateChanged(int32_t state, int64_t sessionId)
{
    switch (state)
    {
        case kSessionStopped:
            // Destroying the reporter also stops it, which posts the counts still waiting. A null
            // reporter is accepted.
            CrashReporter::Destroy(m_Reporter);
            m_Reporter = nullptr;
            break;
        case kSessionStarted:
        {
            // A second start without a stop in between keeps the existing reporter and its session
            // id, even if that reporter has already stopped itself.
            if (m_Reporter != nullptr)
                break;
            const core::string projectId = ConnectPlatformInfo::GetCloudProjectId();
            QueltConnectSettings* settings = GetQueltConnectSettings();
            if (projectId.empty() || settings == nullptr || !settings->GetCrashReportingSettings().m_Enabled)
                break;
            // The address, the project id and the session id are handed over here once; a later
            // change in the settings takes effect with the next reporter.
            m_Reporter = CrashReporter::Create(settings->GetCrashReportingSettings().m_EventUrl, projectId, static_cast<uint64_t>(sessionId));
            break;
        }
        case kSessionPaused:
            // A pause posts the repetitions gathered so far and leaves the reporter running.
            if (m_Reporter != nullptr)
                m_Reporter->Flush();
            break;
        default:
            break;
    }
}

void CrashReportManager::SessionStateEntry(const void* manager, int32_t state, int64_t sessionId, int64_t)
{
    // The callback list hands back the registered pointer as const. It was this manager's own
    // non-const `this`, so casting the const away is valid.
    const_cast<CrashReportManager*>(static_cast<const CrashReportManager*>(manager))->OnSessionStateChanged(state, sessionId);
}

CrashReportManager* GetCrashReportManager()
{
    GameManager* manager = GetGlobalManagerByIndex(kGlobalManagerCrashReportManager);
    // The slot is typed only as a general manager, so the class is checked before the downcast.
    if (manager == nullptr || !manager->IsDerivedFrom(*CrashReportManager::GetClassTypeRecord()))
        return nullptr;
    return static_cast<CrashReportManager*>(manager);
}

void RegisterCrashReportManagerType()
{
    RegisterCatalogueClass(CrashReportManager::GetClassTypeRecord()->persistentTypeID, &CrashReportManager::CreateInstance,
        int32_t(sizeof(CrashReportManager)), ClassCallbacks{nullptr, nullptr, nullptr});
}

// The core's configuration flow and its kept values. A start reads the stored "config" first and
// applies nothing from it, loads the values, then posts the common header to the config endpoint;
// the answer is stored (with its entity tag, which is kept in the values but never sent back),
// read again, and only that second read is applied, on the main thread.
#include "Runtime/Cloud/Service/CloudServiceCore.h"

#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Events/EventLine.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Values/ServiceValues.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"

namespace
{
// Must match the name EnterAwaitingConfig reads: the answer stored under it is what the next
// process start reads first.
constexpr const char kConfigFileName[] = "config";
constexpr const char kValuesFileName[] = "values";
constexpr const char kValuesPreferenceKey[] = "quelt.analytics_values";
}

// The changed flag and response code are not consulted. The file is read back either way, and it
// is that read which moves the service out of AwaitingConfig.
void CloudServiceCore::OnDownloadComplete(const core::string& fileName, const core::string& entityTag, bool, uint32_t)
{
    if (GetState() == kCoreStopped || m_WebService == nullptr)
        return;
    // An answer without a tag keeps the earlier one.
    if (!entityTag.empty() && m_Values != nullptr)
        m_Values->m_ConfigETag = entityTag;
    m_WebService->ReadFileAsync(fileName);
}

// Serves both reads. The first goes on to the request even when it failed, as on a fresh
// installation with nothing stored; later ones lead to ApplyConfig.
void CloudServiceCore::OnFileRead(const core::string&, const core::string& contents, bool success)
{
    if (GetState() == kCoreStopped)
        return;
    // A document that does not parse dispatches nothing, so the configuration stays as it was.
    if (success)
        m_SectionHandlers->Dispatch(contents.c_str());
    if (!m_FirstConfigReadDone)
    {
        m_FirstConfigReadDone = true;
        // Loaded before the request goes out, so that older kept values cannot land over the
        // entity tag its answer brings. The request may already use the endpoint dispatched from
        // the stored document.
        LoadValues();
        RequestConfig();
        return;
    }
    m_ConfigRefreshAllowed = true;
    // An answer to a forced update that arrives while Running updates the section values but does
    // not run ApplyConfig, so the enabled flag and protocol version stay as they were.
    if (GetState() == kCoreAwaitingConfig)
    {
        if (BackgroundWorker* worker = GetBackgroundWorker())
        {
            // The request holds the core until the main thread has run it.
            AddRef();
            worker->QueueRequest(&CloudServiceCore::ApplyConfigRequest, this);
        }
    }
}

void CloudServiceCore::ApplyConfigRequest(void* userData)
{
    CloudServiceCore* core = static_cast<CloudServiceCore*>(userData);
    // The service may have stopped between the queueing and this call.
    if (core->GetState() != kCoreStopped)
        core->ApplyConfig();
    // May delete the core, so nothing may touch it afterwards.
    core->Release();
}

void CloudServiceCore::ApplyConfig()
{
    const ConfigValue& value = GetConfigValue();
    // Set before the state request below, because ResolveCoreTransition reads it to choose between
    // Running and Paused.
    m_Enabled = value.m_Enabled;
    if (!m_Enabled)
        DiscardPendingLines();
    // A negative version keeps the current one.
    if (value.m_ProtocolVersion >= 0)
        m_ProtocolVersion = value.m_ProtocolVersion;
    m_AppRunningIndex = 0;
    // The first wait is entry 0: with [60, 300] the first report is due after 60 seconds. An empty
    // schedule means 3600.
    m_AppRunningInterval = value.m_AppRunningTimeoutInSeconds.empty() ? 3600 : value.m_AppRunningTimeoutInSeconds[0];
    m_ConfigApplied = true;
    // If a pause came in between, the state is left alone; m_ConfigApplied then lets a resume in
    // the same session go straight to Running.
    if (GetState() == kCoreAwaitingConfig && !m_TransitionGuard)
        RequestState(kCoreRunning);
}

void CloudServiceCore::RequestConfig()
{
    if (m_WebService == nullptr)
        return;
    const core::string& url = m_ConfigEndpointOverride.empty() ? GetConfigValue().m_ConfigEndPoint : m_ConfigEndpointOverride;
    CloudRequestHeaderList headers(kMemWebRequest);
    headers.push_back(WebRequestHeader{core::string("Accept"), core::string("*/*")});
    headers.push_back(WebRequestHeader{core::string("Content-Type"), core::string("application/json")});
    core::string body;
    {
        // The main thread may be writing a new session id into the header meanwhile.
        MutexAutoLock lock(m_CommonHeaderMutex);
        m_CommonHeader.ToWrappedJsonText(m_DispatchSettings.m_CommonMemberName.c_str(), body);
    }
    m_WebService->DownloadFile(core::string(kConfigFileName), url, headers, body);
}

void CloudServiceCore::RequestConfigJob(void* userData)
{
    CloudServiceCore* core = static_cast<CloudServiceCore*>(userData);
    {
        // Keeps Shutdown from releasing the web service during the request. The lock's scope ends
        // before Release, because the last Release runs Shutdown, which takes this mutex, and then
        // deletes the core along with it.
        MutexAutoLock lock(core->m_WebServiceMutex);
        if (core->GetState() != kCoreStopped)
            core->RequestConfig();
    }
    core->Release();
}

void CloudServiceCore::ForceConfigUpdate()
{
    if (m_WebService == nullptr || !m_ConfigRefreshAllowed)
        return;
    // Cleared before scheduling, so a second call starts nothing until OnFileRead sets it again.
    m_ConfigRefreshAllowed = false;
    // The reference belongs to the job, which releases it when done; if scheduling fails it is
    // given back here.
    AddRef();
    if (!m_WebService->GetScheduler().ScheduleJob(&CloudServiceCore::RequestConfigJob, this))
        Release();
}

void CloudServiceCore::ConfigureWebService()
{
    if (m_WebService == nullptr)
        return;
    CloudRequestHeaderList headers(kMemWebRequest);
    if (ConnectPlatformInfo::IsDebugBuild())
        headers.push_back(WebRequestHeader{core::string("debug_device"), core::string("true")});
    // Fills m_DispatchSettings from the current configuration, so changed event endpoints or
    // overrides take effect at the next call, as on entering Running.
    BuildDispatchConfig(GetConfigValue(), m_ReferenceProtocolVersion, m_EventsEndpointOverride, m_NewEventsEndpointOverride,
        m_DispatchSettings);
    m_WebService->Configure(m_DispatchSettings, headers);
}

void CloudServiceCore::SaveValues()
{
    if (m_Values == nullptr)
        return;
    core::string text;
    ValuesToJsonText(*m_Values, text);
    // LoadValues tests the same flag, so both use the same store within a run.
    if (m_DataFolderAvailable)
    {
        if (m_WebService != nullptr)
            m_WebService->WriteFile(core::string(kValuesFileName), text);
    }
    else
        ConnectPlatformInfo::SetPrefString(core::string(kValuesPreferenceKey), text);
}

void CloudServiceCore::LoadValues()
{
    if (m_Values == nullptr)
        return;
    core::string text;
    if (m_DataFolderAvailable)
    {
        // A failed read, like an empty preference below, leaves the values as they are.
        if (m_WebService != nullptr && m_WebService->ReadFile(core::string(kValuesFileName), text))
            ValuesFromJsonText(*m_Values, text);
    }
    else
    {
        text = ConnectPlatformInfo::GetPrefString(core::string(kValuesPreferenceKey), core::string());
        if (!text.empty())
            ValuesFromJsonText(*m_Values, text);
    }
}

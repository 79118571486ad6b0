#include "Runtime/Cloud/WebServices/CloudWebService.h"

#include <new>

#include "Runtime/Cloud/WebServices/CloudWebServicesManager.h"
#include "Runtime/Cloud/WebServices/Files/CloudFileDownload.h"
#include "Runtime/Core/Application/ApplicationFolders.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
constexpr size_t kDispatchBufferSize = 2048;
const char* const kCloudServiceTypeNames[kCloudServiceTypeCount] = {"UnknownType", "Analytics", "Editor"};
} // namespace

const char* GetCloudServiceTypeName(int32_t kind)
{
    return kind >= 0 && kind < kCloudServiceTypeCount ? kCloudServiceTypeNames[kind] : nullptr;
}

CloudWebService* CloudWebService::Create()
{
    void* block = AllocateMemory(sizeof(CloudWebService), alignof(CloudWebService), kMemCloudService);
    return new (block) CloudWebService();
}

bool CloudWebService::IsValidIdentifier(const core::string& identifier)
{
    if (identifier.empty() || identifier == ".." || identifier == ".")
        return false;
    for (const char c : identifier)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

namespace
{
constexpr double kCloudShutdownTransferWaitSeconds = 5.0;
}

CloudWebService::CloudWebService() : m_Dispatcher(m_DispatchRequest) {}

CloudWebService::~CloudWebService()
{
    if (IsInitialized())
        Shutdown();
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->ForgetService(*this);
}

void CloudWebService::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (IsInitialized())
        Shutdown();
    this->~CloudWebService();
    FreeMemory(this, kMemCloudService);
}

void CloudWebService::SetType(CloudServiceType kind)
{
    m_Kind = kind;
    const char* name = GetCloudServiceTypeName(kind);
    m_Name = name != nullptr ? name : "";
}

bool CloudWebService::BuildPaths(uint32_t cleanupFlags)
{
    core::string base = GetPersistentDataPath();
    if (base.empty())
        base = GetTemporaryCachePath();
    if (base.empty())
        return false;
    m_DataFolder = base;
    m_DataFolder += "/Quelt/";
    m_DataFolder += m_Identifier;
    m_DataFolder += "/";
    m_DataFolder += m_Name;
    FileSystem& files = *GetFileSystem();
    if ((cleanupFlags & kCloudCleanupDataFolder) != 0)
        files.DeletePathIfExists(m_DataFolder.c_str(), true);
    m_ArchivedEventsFolder = AppendPathName(m_DataFolder, core::string("ArchivedEvents"));
    if ((cleanupFlags & kCloudCleanupArchivedEvents) != 0)
        files.DeletePathIfExists(m_ArchivedEventsFolder.c_str(), true);
    // An existing folder is kept; a folder that cannot be made fails the later file operations.
    files.CreateDirectoryRecursive(m_ArchivedEventsFolder.c_str());
    return true;
}

bool CloudWebService::Init(const core::string& identifier, uint32_t cleanupFlags)
{
    if (IsInitialized())
        return false;
    // The identifier joins a folder path that a cleanup deletes recursively: one plain component
    // only, so that nothing outside "<base>/Quelt/" can ever be named.
    if (!IsValidIdentifier(identifier))
    {
        core::string message("Cloud project id '");
        message += identifier;
        message += "' cannot name a data folder.";
        ReportError(message.c_str());
        return false;
    }
    m_Identifier = identifier;
    if (!BuildPaths(cleanupFlags))
    {
        ReportWarning("Cloud services have no folder to keep their files in: they do not start.");
        m_DataFolder.clear();
        m_ArchivedEventsFolder.clear();
        return false;
    }
    m_Scheduler.Start();
    m_DispatchBuffer = static_cast<char*>(AllocateMemory(kDispatchBufferSize, 16, kMemCloudService));
    m_EventQueue.Init(m_ArchivedEventsFolder, m_Scheduler);
    m_Dispatcher.Init(m_ArchivedEventsFolder, m_DispatchBuffer, kDispatchBufferSize, &m_Scheduler);
    m_EventQueue.SetListener(&m_Dispatcher);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->AddActiveService(*this);
    m_Initialized = 1;
    return true;
}

void CloudWebService::Shutdown()
{
    m_Initialized = 0;
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->RemoveActiveService(*this);
    m_EventQueue.Shutdown();
    // A post in flight reads the dispatcher's batch body in place: it ends before the body can go.
    m_DispatchRequest.AbortAndWait(kCloudShutdownTransferWaitSeconds);
    m_Dispatcher.Shutdown();
    // Runs the jobs still queued, which may use the buffer, before the thread ends.
    m_Scheduler.Stop();
    FreeMemory(m_DispatchBuffer, kMemCloudService);
    m_DispatchBuffer = nullptr;
    MutexAutoLock lock(m_DownloadMutex);
    for (CloudFileDownload* download : m_PendingDownloads)
    {
        // A configuration request in flight reads its body from the download in place, as the
        // dispatcher's post does from the batch: the transfer ends before the download goes.
        download->GetRequest().AbortAndWait(kCloudShutdownTransferWaitSeconds);
        CloudFileDownload::Destroy(download);
    }
    m_PendingDownloads.clear();
}

bool CloudWebService::Update()
{
    if (!IsInitialized() || m_Kind == kCloudServiceEditor)
        return true;
    ProcessDownloads();
    m_EventQueue.Tick();
    m_Dispatcher.Update();
    return false;
}

bool CloudWebService::Configure(const DispatchConfig& config, const CloudRequestHeaderList& headers)
{
    if (&config != &m_Config)
        m_Config = config;
    for (const WebRequestHeader& header : headers)
        m_DispatchRequest.SetRequestHeader(header.m_Name.c_str(), header.m_Value.c_str());
    return m_Dispatcher.Start(&m_Config);
}

bool CloudWebService::FlushEvents()
{
    if (!IsInitialized())
        return false;
    m_Dispatcher.ScheduleDispatch();
    return m_EventQueue.RequestFlush();
}

// The service instances and their manager: one instance per kind, the data folder below the
// persistent or the cache folder, the identifier refusals, the cleanup flags, the Editor instance
// leaving the frame's list, the references that keep an instance alive; and a service delivering
// posted events to the local server with the extra headers it was configured with.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Events/EventLine.h"
#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"
#include "Runtime/Cloud/WebServices/CloudWebService.h"
#include "Runtime/Cloud/WebServices/CloudWebServicesManager.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
std::string s_ConfigFolder;
std::string s_CacheFolder;
core::string ReadConfigFolder()
{
    return core::string(s_ConfigFolder.c_str());
}
core::string ReadCacheFolder()
{
    return core::string(s_CacheFolder.c_str());
}
core::string ReadCompany()
{
    return core::string("Quelt Checks");
}
core::string ReadProduct()
{
    return core::string("Cloud");
}

// A manager in slot 19, the per-user folders in a scratch folder, and the file system.
class CloudWebServiceConcurrency : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_FileSystem.Make();
        char folder[] = "/tmp/quelt-cloud-services-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Scratch = folder;
        s_ConfigFolder = m_Scratch + "/config";
        s_CacheFolder = m_Scratch + "/cache";
        m_Services.m_GetUserConfigFolder = &ReadConfigFolder;
        m_Services.m_GetUserCacheFolder = &ReadCacheFolder;
        m_Services.m_GetCompanyName = &ReadCompany;
        m_Services.m_GetProductName = &ReadProduct;
        SetApplicationServices(&m_Services);
        FillGlobalManagerTableTypes();
        m_Previous = GetGlobalManagerByIndex(kGlobalManagerCloudWebServicesManager);
        m_Manager = static_cast<CloudWebServicesManager*>(CreateObjectOfType(CloudWebServicesManager::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerCloudWebServicesManager, m_Manager));
    }
    void TearDown() override
    {
        SetGlobalManagerByIndex(kGlobalManagerCloudWebServicesManager, m_Previous);
        DestroyObjectInstance(m_Manager);
        SetApplicationServices(nullptr);
        std::filesystem::remove_all(m_Scratch);
        m_FileSystem.Release();
    }
    std::string DataFolder(const char* identifier) const
    {
        return s_ConfigFolder + "/Quelt Checks/Cloud/Quelt/" + identifier + "/Analytics";
    }

    TestFileSystem m_FileSystem;
    std::string m_Scratch;
    ApplicationServices m_Services;
    GameManager* m_Previous = nullptr;
    CloudWebServicesManager* m_Manager = nullptr;
};
} // namespace

TEST_F(CloudWebServiceConcurrency, OneInstancePerKindAndNoneForKindsOutsideTheTable)
{
    CloudWebService* analytics = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(m_Manager->GetOrCreateService(kCloudServiceAnalytics), analytics);
    EXPECT_EQ(analytics->GetName(), "Analytics");
    EXPECT_EQ(analytics->GetReferenceCount(), 1);
    for (int32_t kind : {int32_t(kCloudServiceUnknownType), int32_t(kCloudServiceTypeCount), -1})
        EXPECT_EQ(m_Manager->GetOrCreateService(kind), nullptr) << kind;
    EXPECT_EQ(m_Manager->GetOrCreateService(kCloudServiceEditor)->GetName(), "Editor");
    EXPECT_EQ(GetPlayerLoopSlots().entries[CloudWebServicesManager::kPlayerLoopEntry] != nullptr, true)
        << "the manager installs the frame's cloud step";
}

TEST_F(CloudWebServiceConcurrency, TheDataFolderLiesBelowThePersistentFolderOrElseTheCacheFolder)
{
    CloudWebService* service = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
    ASSERT_TRUE(service->Init(core::string("local.0123-abcd_E"), 0));
    EXPECT_EQ(service->GetDataFolder(), DataFolder("local.0123-abcd_E").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder("local.0123-abcd_E") + "/ArchivedEvents"));
    EXPECT_FALSE(service->Init(core::string("other"), 0)) << "a second Init changes nothing";
    EXPECT_EQ(service->GetIdentifier(), "local.0123-abcd_E");
    EXPECT_EQ(m_Manager->GetActiveServiceCount(), 1u);
    m_Manager->ReleaseAllServices();
    EXPECT_EQ(m_Manager->GetActiveServiceCount(), 0u);

    s_ConfigFolder.clear();
    service = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
    ASSERT_TRUE(service->Init(core::string("id"), 0));
    EXPECT_EQ(service->GetDataFolder(), (s_CacheFolder + "/Quelt Checks/Cloud/Quelt/id/Analytics").c_str());
    m_Manager->ReleaseAllServices();

    // With neither folder the service keeps no files and does not start.
    s_CacheFolder.clear();
    service = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
    LogCapture log;
    EXPECT_FALSE(service->Init(core::string("id"), 0));
    EXPECT_TRUE(log.Contains("Cloud services have no folder to keep their files in"));
    EXPECT_TRUE(service->GetDataFolder().empty());
    EXPECT_EQ(m_Manager->GetActiveServiceCount(), 0u);
}

TEST_F(CloudWebServiceConcurrency, AnIdentifierThatIsNotOnePlainComponentIsRefusedAndNothingIsTouched)
{
    // A folder the refused identifiers would name if they were joined unchecked.
    const std::string victim = s_ConfigFolder + "/Quelt Checks/Cloud/victim";
    std::filesystem::create_directories(victim);
    std::ofstream(victim + "/keep") << "kept";
    for (const char* identifier : {"", ".", "..", "../victim", "../../Cloud", "a/b", "/abs", "a b", "caf\xc3\xa9", "x\\y"})
    {
        SCOPED_TRACE(identifier);
        CloudWebService* service = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
        LogCapture log;
        EXPECT_FALSE(service->Init(core::string(identifier), kCloudCleanupDataFolder | kCloudCleanupArchivedEvents));
        EXPECT_TRUE(log.Contains(std::string("Cloud project id '") + identifier + "' cannot name a data folder."));
        EXPECT_FALSE(service->IsInitialized());
        EXPECT_TRUE(std::filesystem::exists(victim + "/keep"));
    }
    EXPECT_FALSE(std::filesystem::exists(s_ConfigFolder + "/Quelt Checks/Cloud/Quelt"));
}

TEST_F(CloudWebServiceConcurrency, CleanupFlagTwoEmptiesTheDataFolderAndFlagOneOnlyTheArchivedEvents)
{
    struct Row
    {
        uint32_t flags;
        bool configKept;
        bool batchKept;
    };
    for (const Row& row : {Row{0, true, true}, Row{kCloudCleanupArchivedEvents, true, false}, Row{kCloudCleanupDataFolder, false, false}})
    {
        SCOPED_TRACE(row.flags);
        const std::string folder = DataFolder("clean");
        std::filesystem::create_directories(folder + "/ArchivedEvents/1700000000000001.0000abcd");
        std::ofstream(folder + "/config") << "{}";
        CloudWebService* service = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
        ASSERT_TRUE(service->Init(core::string("clean"), row.flags));
        EXPECT_EQ(std::filesystem::exists(folder + "/config"), row.configKept);
        EXPECT_EQ(std::filesystem::exists(folder + "/ArchivedEvents/1700000000000001.0000abcd"), row.batchKept);
        EXPECT_TRUE(std::filesystem::is_directory(folder + "/ArchivedEvents"));
        m_Manager->ReleaseAllServices();
    }
}

TEST_F(CloudWebServiceConcurrency, AnEditorInstanceLeavesTheFrameListAndAHeldInstanceOutlivesTheManagersReference)
{
    CloudWebService* editor = m_Manager->GetOrCreateService(kCloudServiceEditor);
    CloudWebService* analytics = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
    ASSERT_TRUE(editor->Init(core::string("id"), 0));
    ASSERT_TRUE(analytics->Init(core::string("id"), 0));
    EXPECT_EQ(m_Manager->GetActiveServiceCount(), 2u);
    m_Manager->UpdateActiveServices();
    EXPECT_EQ(m_Manager->GetActiveServiceCount(), 1u) << "the Editor instance is never updated";

    // The core's reference keeps the instance alive and initialised; its last release forgets it.
    analytics->AddRef();
    m_Manager->ReleaseAllServices();
    EXPECT_TRUE(analytics->IsInitialized());
    EXPECT_EQ(m_Manager->GetActiveServiceCount(), 1u);
    analytics->Release();
    EXPECT_EQ(m_Manager->GetActiveServiceCount(), 0u);
    EXPECT_NE(m_Manager->GetOrCreateService(kCloudServiceAnalytics), nullptr) << "a fresh instance";
}

TEST_F(CloudWebServiceConcurrency, AConfiguredServiceDeliversPostedEventsWithItsExtraHeaders)
{
    SetCloudLoopbackHttpAllowed(true);
    LocalHttpServer server;
    ASSERT_TRUE(server.Start()) << server.GetStartError();
    {
        WebTestScope scope;
        CloudWebService* service = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
        ASSERT_TRUE(service->Init(core::string("deliver"), 0));
        DispatchConfig config;
        config.m_EventFormat = 2;
        config.m_GroupSize = 0;
        config.m_NewEventsUrl = server.URL("/status?code=200").c_str();
        CloudRequestHeaderList headers(kMemCloudService);
        headers.push_back(WebRequestHeader{core::string("X-Cloud-Test"), core::string("yes")});
        ASSERT_TRUE(service->Configure(config, headers));
        ASSERT_TRUE(service->StartEventQueue(core::string("{\"app\":\"deliver\"}"), 10, 60));
        for (int i = 0; i < 3; ++i)
        {
            const std::string text = "{\"n\":" + std::to_string(i) + "}";
            EventLine* line = EventLine::Create(text.c_str(), text.size(), 0);
            EXPECT_TRUE(service->PostEvent(*line));
            line->Release();
        }
        EXPECT_TRUE(service->FlushEvents());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server.ReadRequestLog().empty() && std::chrono::steady_clock::now() < deadline)
        {
            m_Manager->UpdateActiveServices();
            scope.PumpFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::vector<LoggedHttpRequest> log = server.ReadRequestLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].body, "{\"common\":{\"app\":\"deliver\"}}\n{\"n\":0}\n{\"n\":1}\n{\"n\":2}\n");
        EXPECT_EQ(log[0].Header("X-Cloud-Test"), "yes");
        EXPECT_EQ(log[0].Header("event_count"), "3");
        // The delivered batch's folder goes on the scheduler's thread once its post ended.
        const auto folders = [&] {
            size_t count = 0;
            for (const auto& entry : std::filesystem::directory_iterator(DataFolder("deliver") + "/ArchivedEvents"))
                count += entry.is_directory() ? 1 : 0;
            return count;
        };
        while (folders() != 0 && std::chrono::steady_clock::now() < deadline)
        {
            scope.PumpFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        service->StopEventQueue();
        m_Manager->ReleaseAllServices();
    }
    SetCloudLoopbackHttpAllowed(false);
}

namespace
{
// Records what the service tells its listener; reads arrive on the scheduler's thread.
class RecordingListener final : public CloudWebServiceListener
{
public:
    struct Download
    {
        std::string fileName;
        std::string entityTag;
        bool changed;
        uint32_t code;
    };
    void OnDownloadComplete(const core::string& fileName, const core::string& entityTag, bool changed, uint32_t code) override
    {
        m_Downloads.push_back({fileName.c_str(), entityTag.c_str(), changed, code});
        if (m_OnDownload)
            m_OnDownload();
    }
    void OnFileRead(const core::string& fileName, const core::string& contents, bool success) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Reads.push_back(std::string(fileName.c_str()) + "=" + std::string(contents.c_str(), contents.size()) +
            (success ? " ok" : " failed"));
    }
    std::vector<std::string> Reads()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Reads;
    }

    std::vector<Download> m_Downloads;
    std::function<void()> m_OnDownload;

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Reads;
};

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST_F(CloudWebServiceConcurrency, DataFilesAreReadWholeWrittenWholeAndReadOnTheSchedulerForTheListener)
{
    CloudWebService* service = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
    RecordingListener listener;
    service->SetListener(&listener);
    core::string text("untouched");
    EXPECT_FALSE(service->WriteFile(core::string("values"), "x", 1)) << "not initialised";
    EXPECT_FALSE(service->ReadFile(core::string("values"), text));
    ASSERT_TRUE(service->Init(core::string("files"), 0));

    EXPECT_FALSE(service->ReadFile(core::string("missing"), text));
    EXPECT_TRUE(service->WriteFile(core::string("empty"), nullptr, 0));
    EXPECT_TRUE(std::filesystem::exists(DataFolder("files") + "/empty"));
    EXPECT_FALSE(service->ReadFile(core::string("empty"), text));
    EXPECT_EQ(text, "untouched");
    ASSERT_TRUE(service->WriteFile(core::string("values"), core::string("{\"a\":1}")));
    ASSERT_TRUE(service->WriteFile(core::string("values"), core::string("{}")));
    EXPECT_TRUE(service->ReadFile(core::string("values"), text));
    EXPECT_EQ(text, "{}") << "a write replaces the whole content";

    // A file past the limit is refused, and said once.
    std::ofstream(DataFolder("files") + "/config", std::ios::binary) << std::string(CloudWebService::kMaxFileBytes + 1, 'x');
    LogCapture log;
    EXPECT_FALSE(service->ReadFile(core::string("config"), text));
    EXPECT_FALSE(service->ReadFile(core::string("config"), text));
    EXPECT_EQ(log.CountContaining("is larger than 1 MiB and is not read."), 1u);
    EXPECT_EQ(text, "{}");

    ASSERT_TRUE(service->ReadFileAsync(core::string("values")));
    ASSERT_TRUE(service->ReadFileAsync(core::string("missing")));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (listener.Reads().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(listener.Reads(), (std::vector<std::string>{"values={} ok", "missing= failed"}));
    m_Manager->ReleaseAllServices();
    EXPECT_FALSE(service == nullptr);
}

TEST_F(CloudWebServiceConcurrency, DownloadsRunOneAtATimeAndOnlyACompleteSuccessReplacesTheFile)
{
    SetCloudLoopbackHttpAllowed(true);
    LocalHttpServer server;
    ASSERT_TRUE(server.Start()) << server.GetStartError();
    {
        WebTestScope scope;
        CloudWebService* service = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
        RecordingListener listener;
        service->SetListener(&listener);
        ASSERT_TRUE(service->Init(core::string("downloads"), 0));
        const std::string config = DataFolder("downloads") + "/config";
        std::ofstream(config) << "previous";
        auto headersWith = [](const char* tag) {
            CloudRequestHeaderList headers(kMemCloudService);
            if (tag != nullptr)
                headers.push_back(WebRequestHeader{core::string("If-None-Match"), core::string(tag)});
            return headers;
        };
        struct Row
        {
            const char* name;
            std::string path;
            const char* ifNoneMatch;
            const char* body;
            uint32_t code;
            bool changed;
            bool replaced;
        };
        const Row rows[] = {
            {"the tag matches: 304", "/etag?tag=v1&length=10", "v1", "", 304, false, false},
            {"another tag: 200", "/etag?tag=v2&length=10", "v1", "", 200, true, true},
            {"no tag sent", "/etag?tag=v3&length=12", nullptr, "", 200, true, true},
            {"a tag of another case", "/etag?tag=V3&length=14", "v3", "", 200, true, true},
            {"an error page", "/status?code=500", "v3", "", 500, true, false},
            {"cut off", "/short?length=100&sent=10", nullptr, "", 200, true, false},
            {"too large", "/bytes?length=1048577", nullptr, "", 200, true, false},
            {"posted", "/echo", nullptr, "{\"q\":1}", 200, true, true},
            {"refused endpoint", "", nullptr, "", 0, true, false},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            const std::string before = ReadWhole(config);
            const size_t logged = server.ReadRequestLog().size();
            const std::string url = row.path.empty() ? std::string("http://events.example/config") : server.URL(row.path);
            ASSERT_TRUE(service->DownloadFile(core::string("config"), core::string(url.c_str()), headersWith(row.ifNoneMatch),
                core::string(row.body)));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (listener.m_Downloads.empty() && std::chrono::steady_clock::now() < deadline)
            {
                m_Manager->UpdateActiveServices();
                scope.PumpFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(listener.m_Downloads.size(), 1u);
            const RecordingListener::Download& done = listener.m_Downloads[0];
            EXPECT_EQ(done.fileName, "config");
            EXPECT_EQ(done.code, row.code);
            EXPECT_EQ(done.changed, row.changed);
            if (row.replaced)
            {
                EXPECT_NE(ReadWhole(config), before);
            }
            else
            {
                EXPECT_EQ(ReadWhole(config), before) << "the last good file is kept";
            }
            EXPECT_FALSE(std::filesystem::exists(config + ".tmp"));
            if (!row.path.empty())
            {
                const std::vector<LoggedHttpRequest> log = server.ReadRequestLog();
                ASSERT_EQ(log.size(), logged + 1);
                EXPECT_EQ(log.back().method, row.body[0] != '\0' ? "POST" : "GET");
                EXPECT_EQ(log.back().body, row.body);
            }
            listener.m_Downloads.clear();
        }

        // Two back to back: the second is sent only once the first was reported, from the report.
        size_t sentAtReport = 0;
        listener.m_OnDownload = [&] { sentAtReport = server.ReadRequestLog().size(); };
        const size_t start = server.ReadRequestLog().size();
        ASSERT_TRUE(service->DownloadFile(core::string("a"), core::string(server.URL("/delay?ms=200").c_str()), headersWith(nullptr),
            core::string()));
        ASSERT_TRUE(service->DownloadFile(core::string("b"), core::string(server.URL("/bytes?length=3").c_str()), headersWith(nullptr),
            core::string()));
        EXPECT_EQ(service->GetPendingDownloadCount(), 2u);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (listener.m_Downloads.size() < 2 && std::chrono::steady_clock::now() < deadline)
        {
            m_Manager->UpdateActiveServices();
            scope.PumpFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(listener.m_Downloads.size(), 2u);
        EXPECT_EQ(listener.m_Downloads[0].fileName, "a");
        EXPECT_EQ(listener.m_Downloads[1].fileName, "b");
        EXPECT_EQ(ReadWhole(DataFolder("downloads") + "/b"), LocalHttpServer::PatternBytes(0, 3));
        EXPECT_GE(sentAtReport, start + 1);
        m_Manager->ReleaseAllServices();
    }
    SetCloudLoopbackHttpAllowed(false);
}

TEST_F(CloudWebServiceConcurrency, AShutdownWithAPostedDownloadInFlightEndsItsTransferBeforeFreeingTheBody)
{
    SetCloudLoopbackHttpAllowed(true);
    LocalHttpServer server;
    ASSERT_TRUE(server.Start()) << server.GetStartError();
    {
        WebTestScope scope;
        // A body large enough that its upload, read in place from the download, is still running
        // when the service stops right after sending it.
        const core::string body(size_t(8) << 20, 'b');
        for (int round = 0; round < 3; ++round)
        {
            CloudWebService* service = m_Manager->GetOrCreateService(kCloudServiceAnalytics);
            RecordingListener listener;
            service->SetListener(&listener);
            ASSERT_TRUE(service->Init(core::string("inflight"), 0));
            ASSERT_TRUE(service->DownloadFile(core::string("config"), core::string(server.URL("/echo").c_str()),
                CloudRequestHeaderList(kMemCloudService), body));
            m_Manager->ReleaseAllServices();
            EXPECT_TRUE(listener.m_Downloads.empty()) << "a stopped service reports nothing";
        }
        scope.WaitForTransfersIdle();
    }
    SetCloudLoopbackHttpAllowed(false);
}

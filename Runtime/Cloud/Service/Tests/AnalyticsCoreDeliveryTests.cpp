// The analytics service on the real web service, scheduler thread and web layer against the local
// server: the stored configuration read first, the config request with the common header, the
// second read applied on the main thread, the start-up events in the line layout, and what stays
// in the data folder; a second run in the same session sends appStart alone; a line queued while
// paused outlives a stop without a resume.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Cloud/Events/AppSessionEvents.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Platform/Tests/FakeConnectPlatform.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"
#include "Runtime/Cloud/WebServices/CloudWebServicesManager.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Tests/WebServer/LocalHttpServer.h"

// Named: the unity build joins this file with others that keep helpers of the same names.
namespace analytics_delivery
{
std::string s_ConfigFolder;
core::string ReadConfigFolder()
{
    return core::string(s_ConfigFolder.c_str());
}
core::string ReadCompany()
{
    return core::string("Co");
}
core::string ReadProduct()
{
    return core::string("Game");
}
core::string ReadVersion()
{
    return core::string("1.0");
}

// Batches are sent a second after they open, so the archived deviceInfo need not wait.
constexpr char kConfigDocument[] =
    R"({"connect":{"enabled":true,"app_running_timeout_in_sec":[60],"session":{"grouping":{"max_timeout_in_sec":1}}}})";

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AnalyticsCoreDeliveryConcurrency : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_FileSystem.Make();
        char folder[] = "/tmp/quelt-cloud-analytics-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Scratch = folder;
        s_ConfigFolder = m_Scratch + "/config";
        std::filesystem::create_directories(m_Scratch + "/served");
        std::ofstream(m_Scratch + "/served/config.json", std::ios::binary) << kConfigDocument;
        m_Services.m_GetUserConfigFolder = &ReadConfigFolder;
        m_Services.m_GetCompanyName = &ReadCompany;
        m_Services.m_GetProductName = &ReadProduct;
        m_Services.m_GetBundleVersion = &ReadVersion;
        SetApplicationServices(&m_Services);
        FillGlobalManagerTableTypes();
        m_PreviousManager = GetGlobalManagerByIndex(kGlobalManagerCloudWebServicesManager);
        m_PreviousSettings = GetGlobalManagerByIndex(kGlobalManagerConnectSettings);
        m_Manager = static_cast<CloudWebServicesManager*>(CreateObjectOfType(CloudWebServicesManager::GetClassTypeRecord()));
        m_Settings = static_cast<QueltConnectSettings*>(CreateObjectOfType(QueltConnectSettings::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerCloudWebServicesManager, m_Manager));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerConnectSettings, m_Settings));
        m_Platform.fake.m_OperatingSystem = "Linux test";
        m_Platform.fake.m_DeviceId = "device-1";
    }
    void TearDown() override
    {
        SetCloudLoopbackHttpAllowed(false);
        SetGlobalManagerByIndex(kGlobalManagerConnectSettings, m_PreviousSettings);
        SetGlobalManagerByIndex(kGlobalManagerCloudWebServicesManager, m_PreviousManager);
        DestroyObjectInstance(m_Settings);
        DestroyObjectInstance(m_Manager);
        SetApplicationServices(nullptr);
        std::filesystem::remove_all(m_Scratch);
        m_FileSystem.Release();
    }
    std::string DataFolder() const { return s_ConfigFolder + "/Co/Game/Quelt/local./Analytics"; }
    // Test mode with the server's configuration (entity tag "v1") and events routes.
    void PointTheSettingsAt(LocalHttpServer& server)
    {
        m_Settings->SetTestMode(true);
        m_Settings->SetTestConfigUrl(core::string(server.URL("/config?tag=%22v1%22").c_str()));
        m_Settings->SetTestEventUrl(core::string(server.URL("/v1/events").c_str()));
    }

    // Runs the service through one session start until `done` holds, then stops it.
    template<class Done>
    void RunSession(WebTestScope& scope, int64_t sessionId, Done done)
    {
        AnalyticsCore* core = new AnalyticsCore();
        core->OnSessionStateChanged(kSessionStarted, sessionId, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            m_Manager->UpdateActiveServices();
            scope.PumpFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(core->GetState(), kCoreRunning);
        core->OnSessionStateChanged(kSessionStopped, sessionId, 0);
        EXPECT_EQ(core->GetState(), kCoreStopped);
        core->Release();
        m_Manager->ReleaseAllServices();
        scope.WaitForTransfersIdle();
    }

    TestFileSystem m_FileSystem;
    std::string m_Scratch;
    ApplicationServices m_Services;
    GameManager* m_PreviousManager = nullptr;
    GameManager* m_PreviousSettings = nullptr;
    CloudWebServicesManager* m_Manager = nullptr;
    QueltConnectSettings* m_Settings = nullptr;
    InstalledFake m_Platform;
};

// The event kinds of every events post, header lines left out, in the order they arrived. A batch
// whose post was cut short by the stop is posted again by the next run under the same block id:
// it counts once.
std::vector<std::string> PostedKinds(const std::vector<LoggedHttpRequest>& log, std::vector<nlohmann::ordered_json>* messages = nullptr)
{
    std::vector<std::string> kinds;
    std::vector<std::string> blocks;
    for (const LoggedHttpRequest& request : log)
    {
        if (request.path != "/v1/events")
            continue;
        const std::string block = request.Header("data_block_id");
        if (std::find(blocks.begin(), blocks.end(), block) != blocks.end())
            continue;
        blocks.push_back(block);
        size_t start = 0;
        bool header = true;
        while (start < request.body.size())
        {
            const size_t end = request.body.find('\n', start);
            if (end == std::string::npos)
            {
                ADD_FAILURE() << "a line without its LF: " << request.body.substr(start);
                break;
            }
            const nlohmann::ordered_json line = nlohmann::ordered_json::parse(request.body.substr(start, end - start));
            if (header)
            {
                EXPECT_TRUE(line.contains("common")) << line.dump();
            }
            else
            {
                kinds.push_back(line["type"].get<std::string>());
                if (messages != nullptr)
                    messages->push_back(line["msg"]);
            }
            header = false;
            start = end + 1;
        }
    }
    return kinds;
}
} // namespace analytics_delivery
using namespace analytics_delivery;

TEST_F(AnalyticsCoreDeliveryConcurrency, AFirstRunRequestsTheConfigurationThenPostsTheStartUpEventsAndKeepsTheValues)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Start(200, 120, m_Scratch + "/served")) << server.GetStartError();
    PointTheSettingsAt(server);
    {
        WebTestScope scope;
        RunSession(scope, 1234, [&] {
            const std::vector<std::string> kinds = PostedKinds(server.ReadRequestLog());
            return kinds.size() >= 3;
        });
    }
    const std::vector<LoggedHttpRequest> log = server.ReadRequestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/config?tag=%22v1%22");
    EXPECT_EQ(log[0].Header("Accept"), "*/*");
    EXPECT_EQ(log[0].Header("Content-Type"), "application/json");
    const nlohmann::json body = nlohmann::json::parse(log[0].body);
    ASSERT_TRUE(body.contains("common")) << log[0].body;
    const nlohmann::json& common = body["common"];
    EXPECT_EQ(common["appid"], "local.");
    EXPECT_EQ(common["sessionid"], 1234);
    EXPECT_EQ(common["platform"], "LinuxPlayer");
    EXPECT_EQ(common["platformid"], 13);
    EXPECT_EQ(common["sdk_ver"], std::string("q") + ConnectPlatformInfo::GetEngineVersion());
    EXPECT_EQ(common["deviceid"], "device-1");
    // The stored entity tag is never sent back.
    EXPECT_FALSE(log[0].HasHeader("If-None-Match"));

    // Each start-up event is its own batch (appStart and appInstall are sent at once, deviceInfo is
    // archived first), and batches may arrive in any order; appStart opens the first.
    std::vector<nlohmann::ordered_json> messages;
    const std::vector<std::string> kinds = PostedKinds(log, &messages);
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], "analytics.appStart.v1");
    auto find = [&](const char* kind) -> const nlohmann::ordered_json* {
        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == kind)
                return &messages[i];
        return nullptr;
    };
    const nlohmann::ordered_json* install = find("analytics.appInstall.v1");
    const nlohmann::ordered_json* device = find("analytics.deviceInfo.v1");
    ASSERT_NE(install, nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ((*install)["quelt_ver"], ConnectPlatformInfo::GetEngineVersion());
    EXPECT_EQ((*install)["app_ver"], "1.0");
    std::vector<std::string> deviceKeys;
    for (auto it = device->begin(); it != device->end(); ++it)
        deviceKeys.push_back(it.key());
    ASSERT_GE(deviceKeys.size(), 3u);
    EXPECT_EQ(deviceKeys[0], "ts");
    EXPECT_EQ(deviceKeys[1], "os_ver");
    EXPECT_EQ(deviceKeys.back(), "render_target_count");
    EXPECT_EQ((*device)["os_ver"], "Linux test");
    for (const LoggedHttpRequest& request : log)
        EXPECT_TRUE(request.path == "/v1/events" || request.path.rfind("/config", 0) == 0) << request.path;

    EXPECT_EQ(analytics_delivery::ReadWhole(DataFolder() + "/config"), kConfigDocument);
    const nlohmann::json values = nlohmann::json::parse(analytics_delivery::ReadWhole(DataFolder() + "/values"));
    EXPECT_EQ(values["config_etag"], "\"v1\"");
    EXPECT_EQ(values["app_installed"], true);
    EXPECT_EQ(values["engine_ver"], ConnectPlatformInfo::GetEngineVersion());
    EXPECT_EQ(values["app_ver"], "1.0");

    // A second run of the same session: appStart again (every process start sends one), and no
    // second appInstall or deviceInfo; what the first run left undelivered may come first.
    const size_t before = log.size();
    auto secondKinds = [&] {
        const std::vector<LoggedHttpRequest> now = server.ReadRequestLog();
        return PostedKinds(std::vector<LoggedHttpRequest>(now.begin() + before, now.end()));
    };
    {
        WebTestScope scope;
        RunSession(scope, 1234, [&] {
            const std::vector<std::string> kinds = secondKinds();
            return std::count(kinds.begin(), kinds.end(), "analytics.appStart.v1") >= 1;
        });
    }
    const std::vector<std::string> all = PostedKinds(server.ReadRequestLog());

    EXPECT_EQ(std::count(all.begin(), all.end(), "analytics.appStart.v1"), 2);
    EXPECT_EQ(std::count(all.begin(), all.end(), "analytics.appInstall.v1"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "analytics.deviceInfo.v1"), 1);
}

TEST_F(AnalyticsCoreDeliveryConcurrency, AForcedUpdatePostsTheConfigurationAgainOnlyOnceThePreviousAnswerWasRead)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Start(200, 120, m_Scratch + "/served")) << server.GetStartError();
    PointTheSettingsAt(server);
    auto configPosts = [&] {
        size_t count = 0;
        for (const LoggedHttpRequest& request : server.ReadRequestLog())
            count += request.path.rfind("/config", 0) == 0 ? 1 : 0;
        return count;
    };
    WebTestScope scope;
    // Pumps the frames until `done` holds or the limit passes; whether `done` held.
    auto pumpUntil = [&](auto done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            m_Manager->UpdateActiveServices();
            scope.PumpFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };

    AnalyticsCore* core = new AnalyticsCore();
    core->OnSessionStateChanged(kSessionStarted, 77, 0);
    // Before the stored configuration was read there is nothing to refresh: the start's own
    // request stays the only one.
    core->ForceConfigUpdate();
    ASSERT_TRUE(pumpUntil([&] { return core->GetState() == kCoreRunning; }, std::chrono::seconds(30)));
    EXPECT_EQ(configPosts(), 1u);

    // Running means the answer was read: one forced update posts again, and a second one before
    // that answer is read starts nothing.
    core->ForceConfigUpdate();
    core->ForceConfigUpdate();
    ASSERT_TRUE(pumpUntil([&] { return configPosts() >= 2; }, std::chrono::seconds(30)));
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(configPosts(), 2u);

    // Once the second answer is read, a forced update posts once more, with the common header.
    ASSERT_TRUE(pumpUntil(
        [&] {
            core->ForceConfigUpdate();
            return configPosts() >= 3;
        },
        std::chrono::seconds(30)));
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    const std::vector<LoggedHttpRequest> log = server.ReadRequestLog();
    std::vector<const LoggedHttpRequest*> posts;
    for (const LoggedHttpRequest& request : log)
        if (request.path.rfind("/config", 0) == 0)
            posts.push_back(&request);
    ASSERT_EQ(posts.size(), 3u);
    for (const LoggedHttpRequest* post : posts)
    {
        EXPECT_EQ(post->method, "POST");
        EXPECT_EQ(post->Header("Content-Type"), "application/json");
        const nlohmann::json body = nlohmann::json::parse(post->body);
        EXPECT_EQ(body["common"]["sessionid"], 77) << post->body;
    }
    EXPECT_EQ(core->GetState(), kCoreRunning);

    // A forced update at the stop, scheduled or not as the last answer's read decides, leaves
    // nothing behind.
    core->ForceConfigUpdate();
    core->OnSessionStateChanged(kSessionStopped, 77, 0);
    EXPECT_EQ(core->GetState(), kCoreStopped);
    core->Release();
    m_Manager->ReleaseAllServices();
    scope.WaitForTransfersIdle();
}

// A game that quits while paused never resumes: what the pause queued (a rendering summary, say)
// goes with the stop's batch, posted at once or kept for the next run, which posts it.
TEST_F(AnalyticsCoreDeliveryConcurrency, ALineQueuedWhilePausedIsDeliveredThoughTheGameStopsWithoutResuming)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Start(200, 120, m_Scratch + "/served")) << server.GetStartError();
    PointTheSettingsAt(server);
    auto delivered = [&] {
        const std::vector<std::string> kinds = PostedKinds(server.ReadRequestLog());
        return std::count(kinds.begin(), kinds.end(), "perf.appStart.v1");
    };
    {
        WebTestScope scope;
        AnalyticsCore* core = new AnalyticsCore();
        core->OnSessionStateChanged(kSessionStarted, 55, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (core->GetState() != kCoreRunning && std::chrono::steady_clock::now() < deadline)
        {
            m_Manager->UpdateActiveServices();
            scope.PumpFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(core->GetState(), kCoreRunning);
        if (core->GetState() == kCoreRunning)
        {
            core->OnSessionStateChanged(kSessionPaused, 55, 0);
            EXPECT_EQ(core->GetState(), kCorePaused);
            AppStartEvent held;
            core->QueueEventAs(held, "perf", 1, false);
            EXPECT_EQ(core->GetPendingLineCount(), 1u);
        }
        core->OnSessionStateChanged(kSessionStopped, 55, 0);
        EXPECT_EQ(core->GetState(), kCoreStopped);
        EXPECT_EQ(core->GetPendingLineCount(), 0u);
        core->Release();
        m_Manager->ReleaseAllServices();
        scope.WaitForTransfersIdle();
    }
    {
        WebTestScope scope;
        RunSession(scope, 55, [&] { return delivered() >= 1; });
    }
    EXPECT_EQ(delivered(), 1);
}

// A forced configuration request renders the common header on the scheduler thread while the main
// thread's session listener writes the session id into it (a pause); the resume into a new session
// then asks again with the new id.
TEST_F(AnalyticsCoreDeliveryConcurrency, APauseDuringAForcedConfigurationRequestThenANewSessionAsksWithTheNewId)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Start(200, 120, m_Scratch + "/served")) << server.GetStartError();
    PointTheSettingsAt(server);
    auto configBodies = [&] {
        std::vector<nlohmann::json> bodies;
        for (const LoggedHttpRequest& request : server.ReadRequestLog())
            if (request.path.rfind("/config", 0) == 0)
                bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
        return bodies;
    };
    WebTestScope scope;
    auto pumpUntil = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            m_Manager->UpdateActiveServices();
            scope.PumpFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };

    AnalyticsCore* core = new AnalyticsCore();
    core->OnSessionStateChanged(kSessionStarted, 77, 0);
    ASSERT_TRUE(pumpUntil([&] { return core->GetState() == kCoreRunning; }));
    ASSERT_EQ(configBodies().size(), 1u);

    // Nothing here waits on the scheduler: whether its job has rendered the header already or not,
    // that read and the listener's write are ordered by nothing but the core's own locking.
    core->ForceConfigUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    core->OnSessionStateChanged(kSessionPaused, 77, 0);
    EXPECT_EQ(core->GetState(), kCorePaused);
    ASSERT_TRUE(pumpUntil([&] { return configBodies().size() >= 2; }));

    // The resume's request waits behind the forced one if that is still in flight.
    core->OnSessionStateChanged(kSessionResumed, 78, 0);
    ASSERT_TRUE(pumpUntil([&] { return core->GetState() == kCoreRunning && configBodies().size() >= 3; }))
        << "state " << core->GetState() << ", " << configBodies().size() << " config requests";
    const std::vector<nlohmann::json> bodies = configBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[1]["common"]["sessionid"], 77) << bodies[1].dump();
    EXPECT_EQ(bodies[2]["common"]["sessionid"], 78) << bodies[2].dump();
    EXPECT_EQ(bodies[2]["common"]["deviceid"], "device-1") << bodies[2].dump();

    core->OnSessionStateChanged(kSessionStopped, 78, 0);
    EXPECT_EQ(core->GetState(), kCoreStopped);
    core->Release();
    m_Manager->ReleaseAllServices();
    scope.WaitForTransfersIdle();
}

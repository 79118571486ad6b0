// The player on the cloud game against the local HTTP server: the configuration request with the
// common header, the start-up events in the line layout, the reports at quit, the data folder and
// the preferences left behind; a second run within the session's 30 minutes whose event posts the
// server refuses with 503, killed once its batches are archived, and a third run that posts the
// archived folders; and a windowed run that the desktop pauses by taking its window's focus.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Linux/Tests/TestXServer.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Tests/CloudGame/Tests/CloudGameJsonLines.h"
#include "Tests/CloudGame/Tests/CloudGameProceduralLines.h"
#include "Tests/GfxScene/Tests/WindowedPlayerRun.h"
#include "Tests/TestPaths.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
using nlohmann::ordered_json;

constexpr char kConfigDocument[] =
    R"({"connect":{"enabled":true,"app_running_timeout_in_sec":[60],"session":{"grouping":{"max_timeout_in_sec":1}}},)"
    R"("prefs":{"k":1,"f":1.5,"s":"x"}})";

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CloudRun
{
    ProgramRun run;
    std::string log;
};

CloudRun RunPlayer(const std::string& folder)
{
    CloudRun result;
    result.run = RunProgram("HOME='" + folder + "' XDG_CONFIG_HOME='" + folder + "' timeout 120 '" + folder +
        "/QueltPlayer' -batchmode -nographics -logfile '" + folder + "/out.log'");
    result.log = ReadWhole(folder + "/out.log");
    return result;
}

// The player started on the game in the background, as RunPlayer runs it; -1 when it did not start.
pid_t StartPlayer(const std::string& folder)
{
    const std::string command = "exec env HOME='" + folder + "' XDG_CONFIG_HOME='" + folder + "' LSAN_OPTIONS=suppressions='" +
        TestSourcePath("Tests/lsan-suppressions.txt") + "' '" + folder + "/QueltPlayer' -batchmode -nographics -logfile '" + folder +
        "/out.log' > '" + folder + "/out.txt' 2>&1";
    const pid_t pid = fork();
    if (pid == 0)
    {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The body a batch folder's files give each post of its events, in the line layout: the header
// line {"common":<s>}, then the event lines of "e" (without their "(flags)" prefix), up to the
// group size a post, a line that is not an object text left out; empty for a dispatched folder.
std::vector<std::string> ComposeArchivedBodies(const std::string& folder, size_t groupSize)
{
    std::vector<std::string> bodies;
    if (std::filesystem::exists(folder + "/d"))
        return bodies;
    const std::string header = ReadWhole(folder + "/s");
    const std::string events = ReadWhole(folder + "/e");
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = events.find('\n', start)) != std::string::npos; start = end + 1)
    {
        std::string line = events.substr(start, end - start);
        if (line.empty())
            continue;
        static const std::regex flags("^\\([0-9]+\\)");
        line = std::regex_replace(line, flags, "", std::regex_constants::format_first_only);
        lines.push_back(line);
    }
    for (size_t first = 0; first < lines.size(); first += groupSize)
    {
        std::string body = header.empty() ? std::string() : "{\"common\":" + header + "}\n";
        size_t placed = 0;
        for (size_t at = first; at < std::min(lines.size(), first + groupSize); ++at)
            if (lines[at].size() >= 2 && lines[at].front() == '{' && lines[at].back() == '}')
            {
                body += lines[at] + "\n";
                ++placed;
            }
        if (placed != 0)
            bodies.push_back(body);
    }
    return bodies;
}

struct PostedEvent
{
    std::string kind;
    ordered_json message;
};

// Every events post's lines, each batch once (a batch cut off by the quit is posted again by the
// next run under the same block id); the header line of each post is checked and left out.
std::vector<PostedEvent> PostedEvents(const std::vector<LoggedHttpRequest>& log, size_t from, std::vector<ordered_json>* headers)
{
    std::vector<PostedEvent> events;
    std::vector<std::string> blocks;
    for (size_t index = from; index < log.size(); ++index)
    {
        const LoggedHttpRequest& request = log[index];
        if (request.path != "/v1/events")
            continue;
        const std::string block = request.Header("data_block_id");
        if (std::find(blocks.begin(), blocks.end(), block) != blocks.end())
            continue;
        blocks.push_back(block);
        EXPECT_FALSE(request.body.empty());
        EXPECT_EQ(request.body.back(), '\n') << "every line ends with LF";
        size_t start = 0;
        bool header = true;
        while (start < request.body.size())
        {
            size_t end = request.body.find('\n', start);
            if (end == std::string::npos)
                end = request.body.size();
            const ordered_json line = ordered_json::parse(request.body.substr(start, end - start));
            if (header)
            {
                EXPECT_TRUE(line.contains("common")) << line.dump();
                if (headers != nullptr)
                    headers->push_back(line["common"]);
            }
            else
            {
                events.push_back({line["type"].get<std::string>(), line["msg"]});
            }
            header = false;
            start = end + 1;
        }
    }
    return events;
}

size_t Count(const std::vector<PostedEvent>& events, const char* kind)
{
    return size_t(std::count_if(events.begin(), events.end(), [&](const PostedEvent& event) { return event.kind == kind; }));
}
const PostedEvent* Find(const std::vector<PostedEvent>& events, const char* kind)
{
    for (const PostedEvent& event : events)
        if (event.kind == kind)
            return &event;
    return nullptr;
}
// The script's lines for the session's starts: (id, elapsed, new session), each heard on the main
// thread with the getters reading what the handler was given.
std::vector<std::smatch> SessionStarts(const std::string& log)
{
    static const std::regex line("CloudGame\\|session\\|Started\\|id=(-?[0-9]+)\\|elapsed=(-?[0-9]+)\\|new=(True|False)\\|main=True\\|reads=True");
    std::vector<std::smatch> starts;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        starts.push_back(*it);
    return starts;
}
} // namespace

TEST(CloudGameRunTest, TheServiceRequestsItsConfigurationPostsItsEventsAndKeepsItsValuesAcrossThreeRuns)
{
    ScratchFolder scratch("QueltCloudGameRun");
    const std::string folder = scratch.Path();
    ASSERT_FALSE(folder.empty());
    RunCommandLine("mkdir -p '" + folder + "/served'");
    std::ofstream(folder + "/served/config.json", std::ios::binary) << kConfigDocument;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start(400, 400, folder + "/served")) << server.GetStartError();

    const std::string configUrl = server.URL("/config?tag=%22v1%22");
    const std::string eventUrl = server.URL("/v1/events");
    const ProgramRun written = RunCommandLine("'" + TestProgramPath("QueltCloudGameWriter") + "' '" + folder + "/QueltPlayer_Data' --config-url '" +
        configUrl + "' --event-url '" + eventUrl + "' --project-id test-proj --company Co --product Game --version 1.0 --crash-url '" +
        server.URL("/crash") + "' --performance --procedural --json");
    ASSERT_EQ(written.waitStatus, 0) << written.output;
    const ProgramRun copy = RunCommandLine("cp '" + TestProgramPath("QueltPlayer") + "' '" + folder + "/QueltPlayer'");
    ASSERT_EQ(copy.waitStatus, 0) << copy.output;

    const CloudRun first = RunPlayer(folder);
    ASSERT_EQ(first.run.waitStatus, 0) << first.run.output << first.log;
    EXPECT_NE(first.log.find("CloudGame|quit"), std::string::npos) << first.log;
    EXPECT_EQ(first.log.find("Unexpected node type."), std::string::npos) << first.log;
    EXPECT_EQ(first.log.find("Callback registration failed. Increase kMaxCallback."), std::string::npos) << first.log;
    // The game's JsonUtility cases, read from the log.
    ExpectCloudGameJsonLines(first.log);
    // The procedural materials, computed at load and refused, read from the log.
    ExpectCloudGameProceduralLines(first.log, folder + "/QueltPlayer_Data");
    // The one configuration of the run reached the scripts once, on the main thread, with the
    // typed pairs and no conversion between types.
    const std::string prefsLine = "CloudGame|prefs|main=True|k=1|f=1.5|f-as-int=7|s=x|keys=f,k,s|count=3|has-z=False";
    size_t prefsLines = 0;
    for (size_t at = first.log.find("CloudGame|prefs|"); at != std::string::npos; at = first.log.find("CloudGame|prefs|", at + 1))
        ++prefsLines;
    EXPECT_EQ(prefsLines, 1u) << first.log;
    EXPECT_NE(first.log.find(prefsLine), std::string::npos) << first.log;
    // The scripts read the connect settings the game was written with and their own writes back;
    // one advertising game id serves every platform.
    EXPECT_NE(first.log.find("CloudGame|connect|enabled=True|testMode=True|initMode=0|config=" + configUrl + "|events=" + eventUrl +
                  "|then|initMode=9|config=https://example.invalid/config|ads=True,False,True|gameId=game-7"),
        std::string::npos) << first.log;

    const std::vector<LoggedHttpRequest> log = server.ReadRequestLog();
    ASSERT_FALSE(log.empty()) << first.log;
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/config?tag=%22v1%22");
    EXPECT_EQ(log[0].Header("Accept"), "*/*");
    EXPECT_EQ(log[0].Header("Content-Type"), "application/json");
    const ordered_json request = ordered_json::parse(log[0].body);
    ASSERT_EQ(request.size(), 1u) << log[0].body;
    const ordered_json& common = request["common"];
    EXPECT_EQ(common["appid"], "test-proj");
    EXPECT_TRUE(std::regex_match(common["userid"].get<std::string>(), std::regex("[0-9a-f]{32}"))) << common.dump();
    EXPECT_GT(common["sessionid"].get<uint64_t>(), 0u);
    EXPECT_EQ(common["platform"], "LinuxPlayer");
    EXPECT_EQ(common["platformid"], 13);
    EXPECT_EQ(common["sdk_ver"], "q2017.2.0r3");
    EXPECT_TRUE(common.contains("localprojectid")) << common.dump();
    EXPECT_TRUE(common.contains("deviceid")) << common.dump();

    std::vector<ordered_json> headers;
    const std::vector<PostedEvent> events = PostedEvents(log, 1, &headers);
    ASSERT_FALSE(events.empty()) << first.log;
    EXPECT_EQ(events[0].kind, "analytics.appStart.v1");
    EXPECT_EQ(Count(events, "analytics.appStart.v1"), 1u);
    const PostedEvent* install = Find(events, "analytics.appInstall.v1");
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->message["quelt_ver"], "2017.2.0r3");
    EXPECT_EQ(install->message["app_ver"], "1.0");
    const PostedEvent* device = Find(events, "analytics.deviceInfo.v1");
    ASSERT_NE(device, nullptr);
    ASSERT_GE(device->message.size(), 3u);
    EXPECT_EQ(std::next(device->message.begin()).key(), "os_ver");
    EXPECT_EQ((--device->message.end()).key(), "render_target_count");
    for (const ordered_json& header : headers)
    {
        EXPECT_EQ(header["appid"], "test-proj");
        EXPECT_EQ(header["sessionid"], common["sessionid"]);
        EXPECT_EQ(header["userid"], common["userid"]);
    }

    // The first scene started a new session, and the script's handler heard it on the main thread
    // with the id the events carry and the getters agreeing; it heard no other start.
    const std::vector<std::smatch> firstStarts = SessionStarts(first.log);
    ASSERT_EQ(firstStarts.size(), 1u) << first.log;
    EXPECT_EQ(firstStarts[0][1].str(), std::to_string(common["sessionid"].get<int64_t>()));
    EXPECT_EQ(firstStarts[0][2].str(), "0");
    EXPECT_EQ(firstStarts[0][3].str(), "True");

    // The analytics manager's service sent the first scene's load as a custom event, outside the
    // quota, with the scene's name, build index and the build's scene count.
    const PostedEvent* sceneLoad = nullptr;
    for (const PostedEvent& event : events)
        if (event.kind == "analytics.custom.v1" && event.message.value("name", "") == "quelt.sceneLoad")
            sceneLoad = &event;
    ASSERT_NE(sceneLoad, nullptr) << first.log;
    EXPECT_EQ(sceneLoad->message["custom_params"].dump(), R"({"level_name":"Main","level_num":0,"total_levels":3})");
    EXPECT_TRUE(sceneLoad->message["ts"].is_number_unsigned()) << sceneLoad->message.dump();

    // The script's custom event keeps its parameters in the order they were added, the small
    // integer kinds widened (unsigned and char by zero, signed by sign) and a negative long sent
    // as its unsigned 64 bits.
    EXPECT_NE(first.log.find("CloudGame|custom|Ok"), std::string::npos) << first.log;
    const PostedEvent* typed = nullptr;
    for (const PostedEvent& event : events)
        if (event.kind == "analytics.custom.v1" && event.message.value("name", "") == "cloud.typed")
            typed = &event;
    ASSERT_NE(typed, nullptr) << first.log;
    EXPECT_EQ(typed->message["custom_params"].dump(),
        R"({"text":"x","sbyte":-1,"byte":255,"char":65535,"short":-2,"ushort":65535,"long":18446744073709551615,)"
        R"("uint":4294967295,"bool":false,"double":0.25})");

    // The script threw one exception three times: it was posted at once with a count of 1, and
    // the two repetitions went out as one report with a count of 2 at the quit (a headless run
    // never pauses its session). The JsonUtility cases' throwing constructor, whose exception the
    // call logs, is a report of its own.
    std::vector<ordered_json> crashes;
    std::vector<ordered_json> constructorCrashes;
    for (const LoggedHttpRequest& posted : log)
        if (posted.path == "/crash/test-proj")
        {
            EXPECT_EQ(posted.method, "POST");
            EXPECT_EQ(posted.Header("Content-Type"), "application/json");
            const ordered_json crash = ordered_json::parse(posted.body);
            (crash.value("message", "").find("CloudJson constructor") != std::string::npos ? constructorCrashes : crashes).push_back(crash);
        }
    ASSERT_EQ(constructorCrashes.size(), 1u) << first.log;
    EXPECT_EQ(constructorCrashes[0]["counter"], 1) << constructorCrashes[0].dump();
    ASSERT_EQ(crashes.size(), 2u) << first.log;
    std::vector<std::string> crashMembers;
    for (const auto& member : crashes[0].items())
        crashMembers.push_back(member.key());
    EXPECT_EQ(crashMembers, (std::vector<std::string> {"project_id", "deviceid", "clouduserid", "sdk_ver", "platformid", "sessionid",
                                "message", "stack_trace", "version", "build_guid", "os", "cpu", "gfx", "counter"}));
    for (const ordered_json& crash : crashes)
    {
        EXPECT_EQ(crash["project_id"], "test-proj");
        EXPECT_EQ(crash["sessionid"], common["sessionid"]);
        EXPECT_EQ(crash["deviceid"], common["deviceid"]);
        EXPECT_EQ(crash["clouduserid"], common["userid"]);
        EXPECT_EQ(crash["platformid"], 13);
        EXPECT_EQ(crash["version"], "1.0");
        // The runtime logs a script's exception with its frames in the message.
        EXPECT_EQ(crash["message"], "InvalidOperationException: CloudGame crash\nCloudQuitter:Update ()\n") << crash.dump();
    }
    EXPECT_EQ(crashes[0]["counter"], 1);
    EXPECT_EQ(crashes[1]["counter"], 2);

    // Performance reporting: the scene's load in whole microseconds, the start-up times once.
    const PostedEvent* loading = Find(events, "perf.sceneLoadingTime.v1");
    ASSERT_NE(loading, nullptr) << first.log;
    EXPECT_EQ(loading->message["scene_name"], "Main");
    EXPECT_EQ(loading->message["scene_index"], 0);
    for (const char* time : {"background_time", "integrate_time", "ts_integrate_time", "total_time"})
        EXPECT_TRUE(loading->message[time].is_number_unsigned()) << loading->message.dump();
    EXPECT_EQ(Count(events, "perf.startupTime.v1"), 1u);
    const PostedEvent* startup = Find(events, "perf.startupTime.v1");
    ASSERT_NE(startup, nullptr);
    EXPECT_TRUE(startup->message["scene_done"].is_number_unsigned()) << startup->message.dump();
    EXPECT_FALSE(startup->message.contains("domain_done"));

    // What the data folder keeps.
    const std::string data = folder + "/quelt3d/Co/Game/Quelt/test-proj/Analytics";
    EXPECT_EQ(ReadWhole(data + "/config"), kConfigDocument);
    const ordered_json values = ordered_json::parse(ReadWhole(data + "/values"));
    EXPECT_EQ(values["config_etag"], "\"v1\"");
    EXPECT_EQ(values["app_installed"], true);
    EXPECT_EQ(values["engine_ver"], "2017.2.0r3");
    EXPECT_EQ(values["app_ver"], "1.0");
    // The preferences keep the session's four keys.
    const std::string prefs = ReadWhole(folder + "/quelt3d/Co/Game/prefs");
    for (const char* key : {"quelt.cloud_userid", "quelt.player_sessionid", "quelt.player_session_elapsed_time",
             "quelt.player_session_background_time"})
        EXPECT_NE(prefs.find(key), std::string::npos) << key;
    // The reports of the quit were posted or are kept for the next run.
    const bool stopPosted = Count(events, "analytics.appStop.v1") == 1;
    const std::string archived = RunCommandLine("cat '" + data + "'/ArchivedEvents/*/* 2>/dev/null").output;
    EXPECT_TRUE(stopPosted || archived.find("appStop") != std::string::npos) << archived;

    // A second run within the session's 30 minutes, while the events service answers 503, posting
    // under the same session and user. A refused post is retried and its batch kept; the run is killed once a post was refused on its retry and the batch with
    // the run's appStart is archived (the first run's appStart was delivered, so any archived one
    // is this run's).
    std::ofstream(folder + "/served/events-status", std::ios::binary) << "503";
    const size_t before = log.size();
    const std::string archive = data + "/ArchivedEvents";
    const auto appStartArchived = [&archive]() {
        std::error_code failure;
        for (const auto& entry : std::filesystem::directory_iterator(archive, failure))
            if (ReadWhole(entry.path().string() + "/e").find("analytics.appStart.v1") != std::string::npos)
                return true;
        return false;
    };
    const pid_t player = StartPlayer(folder);
    ASSERT_GT(player, 0);
    bool retried = false;
    bool appStartKept = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(retried && appStartKept) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<LoggedHttpRequest> sofar = server.ReadRequestLog();
        for (size_t index = before; index < sofar.size(); ++index)
            retried = retried || (sofar[index].path == "/v1/events" && std::stoi("0" + sofar[index].Header("data_retry_count")) >= 2);
        appStartKept = appStartKept || appStartArchived();
    }
    kill(player, SIGKILL);
    int killed = 0;
    ASSERT_EQ(waitpid(player, &killed, 0), player);
    const CloudRun second {ProgramRun {killed, ReadWhole(folder + "/out.txt")}, ReadWhole(folder + "/out.log")};
    ASSERT_TRUE(retried) << "no refused post was retried\n" << second.log;
    ASSERT_TRUE(appStartKept) << "the second run's appStart was never archived\n" << second.log;
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    std::vector<ordered_json> secondHeaders;
    const std::vector<LoggedHttpRequest> all = server.ReadRequestLog();
    PostedEvents(all, before, &secondHeaders);
    ASSERT_FALSE(secondHeaders.empty()) << second.log;
    EXPECT_EQ(secondHeaders.back()["sessionid"], common["sessionid"]);
    EXPECT_EQ(secondHeaders.back()["userid"], common["userid"]);
    // The handler heard the same session continue, with the first run's foreground time.
    const std::vector<std::smatch> secondStarts = SessionStarts(second.log);
    ASSERT_EQ(secondStarts.size(), 1u) << second.log;
    EXPECT_EQ(secondStarts[0][1].str(), firstStarts[0][1].str());
    EXPECT_GT(std::stoll(secondStarts[0][2].str()), 0);
    EXPECT_EQ(secondStarts[0][3].str(), "False");

    // The refused batches survived the kill in their folders; the test composes the bodies their
    // files give, the header of each with the kept user and session.
    std::vector<std::string> folders;
    std::vector<std::string> composed;
    for (const auto& entry : std::filesystem::directory_iterator(archive))
    {
        const std::vector<std::string> bodies = ComposeArchivedBodies(entry.path().string(), 30);
        if (bodies.empty())
            continue;
        folders.push_back(entry.path().string());
        composed.insert(composed.end(), bodies.begin(), bodies.end());
    }
    ASSERT_FALSE(composed.empty()) << "no batch folder survived the kill";
    bool appStartComposed = false;
    for (const std::string& body : composed)
    {
        appStartComposed = appStartComposed || body.find("analytics.appStart.v1") != std::string::npos;
        const ordered_json header = ordered_json::parse(body.substr(0, body.find('\n')), nullptr, false);
        ASSERT_TRUE(header.is_object() && header.size() == 1 && header.contains("common") && header.at("common").is_object()) << body;
        EXPECT_EQ(header.at("common").value("sessionid", ordered_json()), common.at("sessionid")) << body;
        EXPECT_EQ(header.at("common").value("userid", ordered_json()), common.at("userid")) << body;
    }
    EXPECT_TRUE(appStartComposed) << "the refused appStart is in no folder";

    // A third run with the service back: its first event post is an archived folder's body, found
    // at its start; every folder's bodies are posted exactly as composed (between them go the
    // run's own batches, which the dispatcher takes whenever it has no batch in hand), after which
    // the folders are gone. Its own events carry the same session and user, and over the three
    // runs appInstall and deviceInfo went out once.
    std::filesystem::remove(folder + "/served/events-status");
    const size_t beforeThird = all.size();
    const CloudRun third = RunPlayer(folder);
    ASSERT_EQ(third.run.waitStatus, 0) << third.run.output << third.log;
    const std::vector<LoggedHttpRequest> afterThird = server.ReadRequestLog();
    std::vector<std::string> posted;
    for (size_t index = beforeThird; index < afterThird.size(); ++index)
        if (afterThird[index].path == "/v1/events")
            posted.push_back(afterThird[index].body);
    ASSERT_FALSE(posted.empty()) << third.log;
    EXPECT_NE(std::find(composed.begin(), composed.end(), posted.front()), composed.end())
        << "the third run's first post is no archived folder's body:\n" << posted.front();
    for (const std::string& body : composed)
        EXPECT_EQ(std::count(posted.begin(), posted.end(), body), 1) << "an archived body is not posted once as composed:\n" << body;
    for (const std::string& kept : folders)
        EXPECT_FALSE(std::filesystem::exists(kept)) << kept << " was not removed";
    std::vector<ordered_json> thirdHeaders;
    const std::vector<PostedEvent> thirdEvents = PostedEvents(afterThird, beforeThird, &thirdHeaders);
    ASSERT_FALSE(thirdHeaders.empty()) << third.log;
    EXPECT_EQ(thirdHeaders.back()["sessionid"], common["sessionid"]);
    EXPECT_EQ(thirdHeaders.back()["userid"], common["userid"]);
    // The second run's appStart, posted from its folder, and the third run's own.
    EXPECT_EQ(Count(thirdEvents, "analytics.appStart.v1"), 2u);
    EXPECT_EQ(Count(PostedEvents(afterThird, 0, nullptr), "analytics.appInstall.v1"), 1u);
    EXPECT_EQ(Count(PostedEvents(afterThird, 0, nullptr), "analytics.deviceInfo.v1"), 1u);
}

namespace
{
// The app-running reports come 2 s after the core starts, then every 3 s.
constexpr char kShortAppRunningDocument[] =
    R"({"connect":{"enabled":true,"app_running_timeout_in_sec":[2,3],"session":{"grouping":{"max_timeout_in_sec":1}}},)"
    R"("prefs":{"k":1}})";

// The decoded "frame_bins" text: 120 little-endian 32-bit counts.
std::vector<uint32_t> DecodeFrameBins(const std::string& text)
{
    const std::string bytes = DecodeBase64(text);
    std::vector<uint32_t> bins;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        bins.push_back(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
            uint32_t(uint8_t(bytes[at + 3])) << 24);
    return bins;
}
} // namespace

// A windowed run of the cloud game, paused as a desktop pauses a game: its window loses the
// focus (the game does not run in the background). The test waits on what the server received: the
// app-running reports at the served configuration's short timeouts and the script's first crash
// report; once the window lost the focus, the game heard its pause and the pause's crash report came
// in, the game ends at the test's SIGTERM while still paused. The rendering summary the pause
// queued waits in the paused analytics core, which sends it with its stop.
TEST(CloudGameWindowedRunTest, APauseOfThePlayersWindowSendsTheRenderingInfoAndAppRunningComesAtTheConfiguredTimeouts)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "This test needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
    ScratchFolder scratch("QueltCloudGamePause");
    const std::string folder = scratch.Path();
    ASSERT_FALSE(folder.empty());
    RunCommandLine("mkdir -p '" + folder + "/served'");
    std::ofstream(folder + "/served/config.json", std::ios::binary) << kShortAppRunningDocument;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start(400, 400, folder + "/served")) << server.GetStartError();
    const ProgramRun written = RunCommandLine("'" + TestProgramPath("QueltCloudGameWriter") + "' '" + folder + "/QueltPlayer_Data' --config-url '" +
        server.URL("/config") + "' --event-url '" + server.URL("/v1/events") +
        "' --project-id test-proj --company Co --product Game --version 1.0 --crash-url '" + server.URL("/crash") + "' --performance");
    ASSERT_EQ(written.waitStatus, 0) << written.output;
    PrepareWindowedPlayerFolder(folder);
    TestXServer desktop(display);
    ASSERT_TRUE(desktop.IsOpen()) << "cannot open the X display " << display;

    const auto received = [&](const char* kind) { return Count(PostedEvents(server.ReadRequestLog(), 1, nullptr), kind); };
    const auto crashBodies = [](const std::vector<LoggedHttpRequest>& log) {
        std::vector<ordered_json> bodies;
        for (const LoggedHttpRequest& posted : log)
            if (posted.path == "/crash/test-proj")
                bodies.push_back(ordered_json::parse(posted.body, nullptr, false));
        return bodies;
    };
    enum Step
    {
        kRunning,
        kPausing,
        kEnding,
    };
    Step step = kRunning;
    unsigned long window = 0;
    size_t appRunningBeforePause = 0;
    size_t crashesWhilePaused = 0;
    auto lastLook = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    WindowedPlayerOptions options;
    options.deviceArguments = {"-force-glcore45"};
    options.width = 320;
    options.height = 240;
    options.extraArguments = {"-screen-fullscreen", "0", "-cloud-game-stay"};
    options.seconds = 180.0;
    options.whileRunning = [&](pid_t player) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook < std::chrono::milliseconds(250))
            return;
        lastLook = now;
        const std::string log = ReadWindowedPlayerFile(folder + "/Player.log");
        switch (step)
        {
            case kRunning:
                if (window == 0 && (window = desktop.FindWindowOfProcess(player)) != 0)
                    desktop.SetInputFocus(window);
                // The script's three throws come first, so that the pause has a repetition to report,
                // and its cubes have been drawn long enough for the draw averages to settle.
                if (window != 0 && log.find("CloudGame|throw|3") != std::string::npos &&
                    log.find("CloudGame|drawn|3 cubes|200 frames") != std::string::npos &&
                    (appRunningBeforePause = received("analytics.appRunning.v1")) >= 2)
                {
                    desktop.SetInputFocus(0);
                    step = kPausing;
                }
                break;
            case kPausing:
                // The pause itself posts the repetitions' report: it must be in before the resume.
                if (log.find("CloudGame|pause|True") != std::string::npos &&
                    (crashesWhilePaused = crashBodies(server.ReadRequestLog()).size()) >= 2)
                {
                    kill(player, SIGTERM);
                    step = kEnding;
                }
                break;
            case kEnding: break;
        }
    };
    const auto wallClockMs = [] {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    };
    const uint64_t startedMs = wallClockMs();
    const WindowedPlayerRun run = RunWindowedPlayer(folder, display, options);
    const uint64_t endedMs = wallClockMs();
    ASSERT_EQ(step, kEnding) << "stopped at step " << int(step) << "\n" << run.log << run.output;
    EXPECT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.log.find("CloudGame|quit"), std::string::npos) << "the game quit by itself\n" << run.log;

    const std::vector<LoggedHttpRequest> log = server.ReadRequestLog();
    const std::vector<PostedEvent> events = PostedEvents(log, 1, nullptr);
    // The reports before the pause came at the configured timeouts, not the default's hour: the
    // first 2 s after the core started, the next 3 s after it (each a floor of the session's
    // seconds, so a second less at worst). The pause itself flushes one more.
    std::vector<uint32_t> durations;
    for (const PostedEvent& event : events)
        if (event.kind == "analytics.appRunning.v1")
            durations.push_back(event.message["duration"].get<uint32_t>());
    ASSERT_GE(durations.size(), appRunningBeforePause + 1) << run.log;
    ASSERT_GE(appRunningBeforePause, 2u);
    EXPECT_GE(durations[1], durations[0] + 2) << durations[0] << " then " << durations[1];
    for (size_t at = 1; at < durations.size(); ++at)
        EXPECT_GE(durations[at], durations[at - 1]);

    // The script threw one exception three times before the pause: it was posted at once with a
    // count of 1, and the pause posted the two repetitions as one report with a count of 2, which
    // the server held before the quit; the quit had nothing left to post.
    const std::vector<ordered_json> crashes = crashBodies(log);
    EXPECT_EQ(crashesWhilePaused, 2u);
    ASSERT_EQ(crashes.size(), 2u) << run.log;
    EXPECT_EQ(crashes[0]["counter"], 1) << crashes[0].dump();
    EXPECT_EQ(crashes[1]["counter"], 2) << crashes[1].dump();
    EXPECT_EQ(crashes[0]["message"], crashes[1]["message"]);

    // One pause, one rendering summary, though the game quit without resuming: it went with the
    // stop's batch, which the quit posts or keeps in the data folder for the next run (each kept
    // line may carry its dispatch flags as a "(n)" prefix). Read member by member: stamped within
    // the run, the 120 bins as base64 of little-endian words, and the draw counts of the scene's
    // cubes. The bins are the drop peak's counts, or the current ones when no frame was
    // dropped, as in an optimised player that keeps its target rate throughout: either way some
    // frames came before the pause.
    std::vector<ordered_json> summaries;
    for (const PostedEvent& event : events)
        if (event.kind == "perf.renderingInfo.v1")
            summaries.push_back(event.message);
    const std::string archived =
        RunCommandLine("cat '" + folder + "/config/quelt3d/Co/Game/Quelt/test-proj/Analytics'/ArchivedEvents/*/e 2>/dev/null").output;
    std::istringstream archivedLines(archived);
    for (std::string line; std::getline(archivedLines, line);)
    {
        if (!line.empty() && line[0] == '(')
            line.erase(0, line.find(')') + 1);
        const ordered_json kept = ordered_json::parse(line, nullptr, false);
        if (kept.is_object() && kept.value("type", "") == "perf.renderingInfo.v1")
            summaries.push_back(kept["msg"]);
    }
    ASSERT_EQ(summaries.size(), 1u) << archived << run.log;
    const ordered_json& rendering = summaries[0];
    std::vector<std::string> members;
    for (const auto& member : rendering.items())
        members.push_back(member.key());
    EXPECT_EQ(members, (std::vector<std::string> {"ts", "frame_bins", "frame_drops", "draw_calls", "batches"})) << rendering.dump();
    ASSERT_TRUE(rendering["ts"].is_number_unsigned()) << rendering.dump();
    EXPECT_GE(rendering["ts"].get<uint64_t>(), startedMs);
    EXPECT_LE(rendering["ts"].get<uint64_t>(), endedMs);
    ASSERT_TRUE(rendering["frame_bins"].is_string()) << rendering.dump();
    const std::vector<uint32_t> bins = DecodeFrameBins(rendering["frame_bins"].get<std::string>());
    ASSERT_EQ(bins.size(), 120u) << rendering.dump();
    EXPECT_EQ(rendering["frame_bins"].get<std::string>().size(), 640u) << "one line of 480 bytes' base64";
    uint64_t weights = 0;
    for (uint32_t count : bins)
        weights += count;
    EXPECT_GT(weights, 0u) << rendering.dump();
    for (const char* count : {"frame_drops", "draw_calls", "batches"})
        EXPECT_TRUE(rendering[count].is_number_unsigned()) << count << " in " << rendering.dump();
    // The scene draws its three cubes every frame, one draw call and one batch each; the frame
    // hook reads the frame rendered last. The reports keep a running average in single precision
    // and send it truncated, so 200 frames of 3 settle where the test's own average does (just
    // below 3, so 2 is sent).
    float average = 0.0f;
    for (int frame = 0; frame < 200; ++frame)
        average = average * 0.899999976f + 3.0f * 0.100000024f;
    const uint32_t settled = uint32_t(average);
    EXPECT_EQ(rendering["draw_calls"], settled) << rendering.dump();
    EXPECT_EQ(rendering["batches"], settled) << rendering.dump();
}

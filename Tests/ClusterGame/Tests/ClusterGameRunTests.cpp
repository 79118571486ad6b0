// A master and two slave players on the cluster game over 127.0.0.1: the three logs show the same
// frames (random value, time, the master's custom input and the device values the master reads
// from the device server) line for line; a slave that dies in frame 300 is dropped by the master
// after the acknowledgement time-out and the others go on. Every process is bounded by its frame
// count or time and by `timeout`.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Networking/Cluster/ClusterInputManager.h"
#include "Runtime/Networking/Transport/Tests/FreeLoopbackPort.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

namespace
{
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> FrameLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream stream(log);
    std::string line;
    while (std::getline(stream, line))
        if (line.rfind("FRAME ", 0) == 0)
            lines.push_back(line);
    return lines;
}


class ClusterGameRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        const bool madeFileSystem = !FileSystemExists();
        if (madeFileSystem)
            CreateFileSystem();
        m_Scratch = std::make_unique<ScratchFolder>("QueltClusterGame");
        m_Folder = m_Scratch->Path();
        SampleGameOptions options;
        options.withScripts = true;
        options.scriptAssembly = QUELT_CLUSTER_GAME_SCRIPT_ASSEMBLY;
        options.scriptClasses = {"ClusterGameProbe"};
        options.productName = "Cluster Game";
        StartDeviceServer();
        ASSERT_NE(m_DevicePort, 0) << ReadWholeFile(m_Folder + "/device.log");
        const core::string deviceServer(("127.0.0.1:" + std::to_string(m_DevicePort)).c_str());
        options.addModuleManagers = [deviceServer](SerializedFileFixture& fixture, std::vector<Object*>& made) {
            auto* inputs = static_cast<ClusterInputManager*>(CreateObjectOfType(ClusterInputManager::GetClassTypeRecord()));
            ClusterInput& shared = inputs->GetInputs().emplace_back();
            shared.m_Name = core::string("Shared");
            shared.m_Type = kClusterInputCustom;
            struct DeviceInput
            {
                const char* name;
                const char* device;
                ClusterInputKind kind;
                int32_t index;
            };
            // Two inputs of one device of different kinds: each kind has its own remote.
            for (const DeviceInput& device : {DeviceInput{"Head", "Head", kClusterInputTracker, 0}, DeviceInput{"Wand", "Wand", kClusterInputAxis, 2},
                     DeviceInput{"Trigger", "Wand", kClusterInputButton, 1}})
            {
                ClusterInput& input = inputs->GetInputs().emplace_back();
                input.m_Name = core::string(device.name);
                input.m_DeviceName = core::string(device.device);
                input.m_ServerUrl = deviceServer;
                input.m_Type = device.kind;
                input.m_Index = device.index;
            }
            made.push_back(inputs);
            AddGlobalManagerToFile(fixture, *inputs, kGlobalManagerClusterInputManager);
        };
        std::string error;
        const bool written = WriteSampleGame(m_Folder + "/QueltPlayer_Data", options, &error);
        if (madeFileSystem)
            DestroyFileSystem();
        ASSERT_TRUE(written) << error;
        ASSERT_EQ(RunCommandLine("cp '" + TestProgramPath("QueltPlayer") + "' '" + m_Folder + "/QueltPlayer'").waitStatus, 0);
        for (const char* node : {"master", "slave0", "slave1"})
            ASSERT_EQ(mkdir((m_Folder + "/" + node).c_str(), 0755), 0);
    }

    void TearDown() override { StopDeviceServer(); }

    // The device server takes a port of the system's choice before the game that names it is
    // written. It outlives every run of the test; TearDown stops it.
    void StartDeviceServer()
    {
        const ProgramRun started = RunCommandLine("cd '" + m_Folder + "' && { timeout -s KILL 400 '" + TestProgramPath("QueltClusterDeviceServer") +
                                                  "' --port 0 --seconds 390 --tracker Head 0 1.5 -2.25 3.125 0 0.6 0 0.8 --axis Wand 2 0.75 "
                                                  "--axis Wand 1 9 --button Wand 1 1 --button Wand 0 1 > device.log 2>&1 & echo $!; }");
        m_DeviceServer = std::atoi(started.output.c_str());
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_DeviceServer > 0 && m_DevicePort == 0 && std::chrono::steady_clock::now() < giveUp)
        {
            if (sscanf(ReadWholeFile(m_Folder + "/device.log").c_str(), "LISTENING %d", &m_DevicePort) != 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void StopDeviceServer()
    {
        if (m_DeviceServer > 0)
            kill(m_DeviceServer, SIGTERM);
        m_DeviceServer = 0;
    }

    // Runs the three players at once and waits for all; "NAME.rc" gets each exit status. The
    // master must bind the port its slaves are told, and the player gives no way to learn a port
    // of its own choice: a master that found the port taken (by a test running beside this one,
    // after it was picked here) logs so, and the run is made again on another port.
    void RunCluster(const std::string& slave0, const std::string& slave1)
    {
        constexpr int kAttempts = 3;
        for (int attempt = 0; attempt < kAttempts; ++attempt)
        {
            const int port = FreeLoopbackPort(SOCK_DGRAM);
            ASSERT_NE(port, 0);
            const bool last = attempt == kAttempts - 1;
            const ProgramRun run = RunPlayers(std::to_string(port), slave0, slave1);
            if (!last && Log("master").find("Master : Failed to open socket.") != std::string::npos)
                continue;
            EXPECT_EQ(run.waitStatus, 0) << run.output;
            break;
        }
        StopDeviceServer();
    }
    ProgramRun RunPlayers(const std::string& portText, const std::string& slave0, const std::string& slave1)
    {
        auto player = [&](const std::string& node, const std::string& options) {
            return "(MONO_DEBUG=no-gdb-backtrace HOME='" + m_Folder + "/" + node + "' XDG_CONFIG_HOME='" + m_Folder + "/" + node +
                   "' timeout -s KILL 100 ./QueltPlayer -batchmode -nographics -logfile " + node + ".log " + options + " & echo $! > " + node +
                   ".pid; wait $!; echo $? > " + node + ".rc) & ";
        };
        // A master without its socket would wait for its slaves until its bound: the attempt ends
        // as soon as it says so. Each `timeout` leads the process group of its player.
        const std::string endWithoutSocket =
            "while kill -0 $p0 2>/dev/null; do if grep -qF 'Master : Failed to open socket.' master.log 2>/dev/null; then "
            "for t in $(cat master.pid slave0.pid slave1.pid 2>/dev/null); do kill -KILL -$t 2>/dev/null; done; break; fi; sleep 0.2; done; ";
        const std::string command = "cd '" + m_Folder + "' || exit 1; rm -f master.log; " + player("master", "-server 2 '*:" + portText + "' 0 1000") +
                                    "p0=$!; " + player("slave0", "-client 0 127.0.0.1:" + portText + " '*:0' " + slave0) + "p1=$!; " +
                                    player("slave1", "-client 1 127.0.0.1:" + portText + " '*:0' " + slave1) + "p2=$!; " + endWithoutSocket +
                                    "wait $p0 $p1 $p2; true";
        return RunCommandLine(command);
    }
    std::string Log(const std::string& node) { return ReadWholeFile(m_Folder + "/" + node + ".log"); }
    int ExitStatus(const std::string& node) { return std::stoi("0" + ReadWholeFile(m_Folder + "/" + node + ".rc")); }

    std::unique_ptr<ScratchFolder> m_Scratch;
    std::string m_Folder;
    int m_DevicePort = 0;
    pid_t m_DeviceServer = 0;
};

// The values the device server sends, as the script logs them.
constexpr const char* kServedDeviceValues = " head 1.5 -2.25 3.125 turn 0 0.6 0 0.8 axis 0.75 button True";

TEST_F(ClusterGameRunTest, AMasterAndTwoSlavesStayFrameLockedFor600Frames)
{
    RunCluster("1000", "1000");
    std::vector<std::string> frames[3];
    const char* nodes[3] = {"master", "slave0", "slave1"};
    for (int i = 0; i < 3; ++i)
    {
        const std::string log = Log(nodes[i]);
        EXPECT_EQ(ExitStatus(nodes[i]), 0) << nodes[i] << "\n" << log;
        EXPECT_NE(log.find("ClusterReady"), std::string::npos) << nodes[i] << "\n" << log.substr(0, 6000);
        frames[i] = FrameLines(log);
        EXPECT_EQ(frames[i].size(), 600u) << nodes[i] << "\n" << log;
    }
    EXPECT_NE(Log("master").find("CLUSTERNODE index -1 master True disconnected False"), std::string::npos);
    EXPECT_NE(Log("slave1").find("CLUSTERNODE index 1 master False disconnected False"), std::string::npos);
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(frames[2], frames[0]);
    // The master's custom input reaches the slaves with the next frame.
    ASSERT_GE(frames[2].size(), 3u);
    EXPECT_NE(frames[2][2].find(" shared 1"), std::string::npos) << frames[2][2];
    // The served device values reach every node in the same frame (the logs are identical), and
    // stay: the master's remotes subscribed once each, the slaves read none.
    const std::string devices = ReadWholeFile(m_Folder + "/device.log");
    for (const char* subscriber : {"SUBSCRIBE Head 2 127.0.0.1:", "SUBSCRIBE Wand 0 127.0.0.1:", "SUBSCRIBE Wand 1 127.0.0.1:"})
        EXPECT_NE(devices.find(subscriber), std::string::npos) << subscriber << "\n" << devices;
    size_t firstServed = frames[0].size();
    for (size_t frame = 0; frame < frames[0].size() && firstServed == frames[0].size(); ++frame)
        if (frames[0][frame].find(kServedDeviceValues) != std::string::npos)
            firstServed = frame;
    ASSERT_LT(firstServed, frames[0].size()) << frames[0].back() << "\n" << devices;
    EXPECT_GT(firstServed, 0u) << "the values arrive through the devices, not with the game";
    for (size_t frame = firstServed; frame < frames[0].size(); ++frame)
        EXPECT_NE(frames[0][frame].find(kServedDeviceValues), std::string::npos) << frames[0][frame];
}

TEST_F(ClusterGameRunTest, ASlaveThatDiesAtFrame300IsDroppedAndTheOthersGoOn)
{
    // The surviving slave waits longer than the master's acknowledgement time-out, so that the
    // master's wait for the dead slave does not time it out as well.
    RunCluster("3000", "1000 -clusterKillAt 300");
    const std::string master = Log("master");
    EXPECT_EQ(ExitStatus("master"), 0) << master;
    EXPECT_EQ(ExitStatus("slave0"), 0) << Log("slave0");
    EXPECT_NE(ExitStatus("slave1"), 0);
    EXPECT_NE(master.find("Server timed out waiting for client's acknowledgement. Waited : "), std::string::npos) << master;
    EXPECT_NE(master.find("and left : 1 clients"), std::string::npos) << master;
    const std::vector<std::string> masterFrames = FrameLines(master);
    const std::vector<std::string> survivor = FrameLines(Log("slave0"));
    const std::vector<std::string> dead = FrameLines(Log("slave1"));
    EXPECT_EQ(masterFrames.size(), 600u);
    EXPECT_EQ(survivor, masterFrames);
    ASSERT_EQ(dead.size(), 299u);
    EXPECT_TRUE(std::equal(dead.begin(), dead.end(), masterFrames.begin()));
}
} // namespace

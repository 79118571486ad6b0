#pragma once
// Test helper of the binding tests' runner: runs the build's player on a drawing check game (the
// binding check assembly as its scripts, the DrawingCheckRunner as the one script of the first
// scene) in a 640 x 480 window of the test X server, on OpenGL (-force-glcore45) or on Vulkan
// (-force-vulkan, the validation layer on with synchronisation validation, any message it prints
// failing the run), and hands back the exit status, the log and the screenshots the checks wrote.
//
//     class GLQuadsDrawing : public GraphicsBindingDrawingRunTest {};
//     TEST_F(GLQuadsDrawing, ...)
//     {
//         const GraphicsDrawingRun run = RunDrawingChecks("gl", kGraphicsDrawingOnVulkan);
//         ExpectEveryDrawingCheckPassed(run);
//         ComparedImage image;
//         ASSERT_TRUE(run.ReadScreenshot("GLQuads.png", image)) << run.Report();
//     }
//
// Test thread; one player at a time per fixture.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/GfxDevice/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

/// The device a drawing run starts the player on.
enum GraphicsDrawingDevice
{
    kGraphicsDrawingOnOpenGL,
    kGraphicsDrawingOnVulkan,
};

struct GraphicsDrawingRun
{
    /// The player's exit status (128 + signal when a signal ended it, -1 when it did not end in time).
    int status = -1;
    std::string log;
    std::string output;
    /// The run's folder; the game's data folder is "QueltPlayer_Data" in it.
    std::string folder;
    /// The PNG files the run left in its folder (the screenshots), by their paths.
    std::vector<std::string> screenshots;

    /// What the player printed and the end of its log, for failure messages.
    std::string Report() const { return output + log.substr(log.size() > 4000 ? log.size() - 4000 : 0); }
    /// The screenshot of that file name.
    bool ReadScreenshot(const std::string& fileName, ComparedImage& image) const
    {
        for (const std::string& path : screenshots)
            if (std::filesystem::path(path).filename() == fileName)
            {
                std::string error;
                return ReadPngImage(path, image, error);
            }
        return false;
    }
};

class GraphicsBindingDrawingRunTest : public testing::Test
{
protected:
    static constexpr double kDrawingRunSeconds = 120.0;

    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_FileSystem.Make();
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && display[0] != '\0')
            << "The drawing checks need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
        m_Display = display;
        char pattern[] = "/tmp/QueltDrawingChecksXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        m_FileSystem.Release();
    }

    /// Writes the drawing check game into a folder `name` of the fixture's scratch folder (after
    /// `adjust` changed its options: the resources a check loads, more script classes) and runs the
    /// player on it.
    GraphicsDrawingRun RunDrawingChecks(const std::string& name, GraphicsDrawingDevice device,
        const std::function<void(SampleGameOptions&)>& adjust = {})
    {
        GraphicsDrawingRun run;
        run.folder = m_Folder + "/" + name;
        const std::string& folder = run.folder;
        std::error_code failure;
        for (const char* sub : {"/config", "/home", "/cache", "/tmp"})
            std::filesystem::create_directories(folder + sub, failure);
        SampleGameOptions options;
        options.withScripts = true;
        options.scriptAssembly = TestProgramPath("BindingChecks/QueltBindingChecks.dll");
        options.scriptClasses = {"DrawingCheckRunner"};
        options.companyName = "Quelt Checks";
        options.productName = "Drawing Checks";
        options.runInBackground = true;
        if (adjust)
            adjust(options);
        std::string error;
        if (!WriteSampleGame(folder + "/QueltPlayer_Data", options, &error))
        {
            ADD_FAILURE() << error;
            return run;
        }
        // The player finds its data folder by its own name, so it runs from a link beside the game.
        if (link(TestPlayerPath("QueltPlayer").c_str(), (folder + "/QueltPlayer").c_str()) != 0)
            std::filesystem::copy_file(TestPlayerPath("QueltPlayer"), folder + "/QueltPlayer", failure);
        EXPECT_FALSE(failure) << failure.message();

        const bool vulkan = device == kGraphicsDrawingOnVulkan;
        std::vector<std::string> texts = {"./QueltPlayer", vulkan ? "-force-vulkan" : "-force-glcore45", "-screen-width", "640",
            "-screen-height", "480", "-logfile", folder + "/Player.log"};
        std::vector<std::string> environment = {"DISPLAY=" + m_Display, "LIBGL_ALWAYS_SOFTWARE=1", "PATH=/usr/bin:/bin",
            "HOME=" + folder + "/home", "XDG_CONFIG_HOME=" + folder + "/config", "XDG_CACHE_HOME=" + folder + "/cache",
            "TMPDIR=" + folder + "/tmp", "LSAN_OPTIONS=suppressions=" + TestSourcePath("Tests/lsan-suppressions.txt")};
        if (vulkan)
        {
            environment.push_back("VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation");
            environment.push_back("VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT");
        }
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& text : environment)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        const std::string program = folder + "/QueltPlayer";
        const std::string outputPath = folder + "/output";

        const pid_t pid = fork();
        if (pid == 0)
        {
            const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0 || chdir(folder.c_str()) != 0)
                _exit(126);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (pid < 0)
        {
            ADD_FAILURE() << "fork failed";
            return run;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kDrawingRunSeconds);
        for (;;)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        run.log = ReadDrawingRunFile(folder + "/Player.log");
        run.output = ReadDrawingRunFile(outputPath);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, failure))
            if (entry.is_regular_file() && entry.path().extension() == ".png")
                run.screenshots.push_back(entry.path().string());
        if (vulkan)
            ExpectNoValidationMessages(run);
        return run;
    }

    /// The run quit with status 0 after every drawing check passed.
    static void ExpectEveryDrawingCheckPassed(const GraphicsDrawingRun& run)
    {
        EXPECT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(run.log.find("FAIL "), std::string::npos) << run.Report();
        size_t passed = 0;
        for (size_t at = run.log.find("PASS "); at != std::string::npos; at = run.log.find("PASS ", at + 1))
            if (at == 0 || run.log[at - 1] == '\n')
                ++passed;
        EXPECT_NE(run.log.find("Drawing checks done: " + std::to_string(passed) + "\n"), std::string::npos) << run.Report();
    }

    /// The validation layer prints what it finds when no messenger listens: any of it fails the run.
    static void ExpectNoValidationMessages(const GraphicsDrawingRun& run)
    {
        const std::string everything = run.output + run.log;
        for (const char* message : {"Validation Error", "Validation Warning", "VUID-", "SYNC-HAZARD"})
            EXPECT_EQ(everything.find(message), std::string::npos) << message << "\n" << run.Report();
    }

private:
    static std::string ReadDrawingRunFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string m_Display;
    std::string m_Folder;
    TestFileSystem m_FileSystem;
};

#pragma once
// Test helper of the binding tests' runner: runs the build's player on a drawing check game (the
// binding check assembly as its scripts, the DrawingCheckRunner as the one script of the first
// scene) in a window of the test X server (640 x 480 unless a test asks for another size), on OpenGL (-force-glcore45) or on Vulkan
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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/GfxScene/Tests/WindowedPlayerRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

/// The device a drawing run starts the player on.
enum GraphicsDrawingDevice
{
    kGraphicsDrawingOnOpenGL,
    kGraphicsDrawingOnVulkan,
};

/// A device and threading a drawing test runs the player with: the threading switch goes after
/// the player's other arguments.
struct DrawingDeviceRun
{
    const char* name;
    GraphicsDrawingDevice device;
    const char* threading;
};
/// OpenGL and Vulkan, each direct and threaded.
inline constexpr DrawingDeviceRun kDrawingDeviceRuns[] = {
    {"glcore-direct", kGraphicsDrawingOnOpenGL, "-force-gfx-direct"},
    {"glcore-threaded", kGraphicsDrawingOnOpenGL, "-force-gfx-mt"},
    {"vulkan-direct", kGraphicsDrawingOnVulkan, "-force-gfx-direct"},
    {"vulkan-threaded", kGraphicsDrawingOnVulkan, "-force-gfx-mt"},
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

/// The resource path of the compute fixture's shader in every drawing game.
inline constexpr const char* kComputeDrawingShaderPath = "checks/compute";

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
    /// player on it, in a window of `width` x `height`, with `extraArguments` after the others;
    /// `whileRunning` is called with the player's process while it runs.
    GraphicsDrawingRun RunDrawingChecks(const std::string& name, GraphicsDrawingDevice device,
        const std::function<void(SampleGameOptions&)>& adjust = {}, int width = 640, int height = 480,
        const std::vector<std::string>& extraArguments = {}, const std::function<void(pid_t)>& whileRunning = {})
    {
        GraphicsDrawingRun run;
        run.folder = m_Folder + "/" + name;
        const std::string& folder = run.folder;
        PrepareWindowedPlayerFolder(folder);
        SampleGameOptions options;
        options.withScripts = true;
        options.scriptAssembly = TestProgramPath("BindingChecks/QueltBindingChecks.dll");
        options.scriptClasses = {"DrawingCheckRunner"};
        options.companyName = "Quelt Checks";
        options.productName = "Drawing Checks";
        options.runInBackground = true;
        // The compute fixture's shader, whose doubling kernel the compute check dispatches.
        options.resources.push_back({kComputeDrawingShaderPath, "", false, 0, true});
        if (adjust)
            adjust(options);
        std::string error;
        if (!WriteSampleGame(folder + "/QueltPlayer_Data", options, &error))
        {
            ADD_FAILURE() << error;
            return run;
        }

        const bool vulkan = device == kGraphicsDrawingOnVulkan;
        WindowedPlayerOptions player;
        player.deviceArguments = {vulkan ? "-force-vulkan" : "-force-glcore45"};
        player.vulkan = vulkan;
        player.seconds = kDrawingRunSeconds;
        player.width = width;
        player.height = height;
        player.extraArguments = extraArguments;
        player.whileRunning = whileRunning;
        const WindowedPlayerRun ran = RunWindowedPlayer(folder, m_Display, player);
        run.status = ran.status;
        run.log = ran.log;
        run.output = ran.output;
        std::error_code failure;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, failure))
            if (entry.is_regular_file() && entry.path().extension() == ".png")
                run.screenshots.push_back(entry.path().string());
        if (vulkan)
            ExpectNoValidationMessages(run);
        return run;
    }

    /// The folder a run of RunDrawingChecks named `name` plays in (its log is "Player.log" there).
    std::string RunFolder(const std::string& name) const { return m_Folder + "/" + name; }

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
    std::string m_Display;
    std::string m_Folder;
    TestFileSystem m_FileSystem;
};

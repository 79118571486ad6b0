#pragma once
// Test helper for the frame tests that run the build's player on a game in a window of the test X
// server and check the screenshots its scripts take: a scratch folder per test, each player run in
// a folder of its own beside a copy of the game's data folder (the screenshots land in the copy),
// every Vulkan run's output free of the validation layer's messages (it prints what it finds when
// no messenger listens), and a screenshot against the scene harness's reference of the frame and
// the pixels the harness names.
//
//     PlayerFrameFolder m_Frames;                                    // the fixture's
//     ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltPhysicsFrame"));    // in SetUp
//     const PlayerFrameRun run = m_Frames.RunPlayer("vulkan", TestProgramPath("PhysicsGame/QueltPlayer_Data"), options);
//     ComparedImage shot;
//     ASSERT_TRUE(run.ReadScreenshot(kPhysicsGameScreenshotName, 640, 480, shot));
//
// Test thread; one player per run folder at a time.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/WindowedPlayerRun.h"

/// What the validation layer prints when it finds something.
inline constexpr const char* kPlayerValidationMessages[] = {"Validation Error", "Validation Warning", "VUID-", "SYNC-HAZARD"};

/// One player run of a PlayerFrameFolder: what RunWindowedPlayer answers, and the run's folder.
struct PlayerFrameRun : WindowedPlayerRun
{
    std::string folder;

    /// What the player printed and its log's end, for failure messages.
    std::string Report() const { return output + log.substr(log.size() > 4000 ? log.size() - 4000 : 0); }
    std::string ScreenshotPath(const std::string& name) const { return folder + "/QueltPlayer_Data/" + name; }
    /// A screenshot the game took, which must be `width` x `height`; false, with the failure added,
    /// when it is missing or of another size.
    bool ReadScreenshot(const std::string& name, uint32_t width, uint32_t height, ComparedImage& image) const
    {
        std::string error;
        if (!ReadPngImage(ScreenshotPath(name), image, error))
        {
            ADD_FAILURE() << "the screenshot " << name << ": " << error << "\n" << Report();
            return false;
        }
        EXPECT_EQ(image.width, width) << name;
        EXPECT_EQ(image.height, height) << name;
        return image.width == width && image.height == height;
    }
};

/// The scratch folder of one frame test, and the display its players open their windows on.
/// Removed with everything in it when it goes, unless Close kept it.
class PlayerFrameFolder
{
public:
    PlayerFrameFolder() = default;
    ~PlayerFrameFolder() { Close(); }
    PlayerFrameFolder(const PlayerFrameFolder&) = delete;
    PlayerFrameFolder& operator=(const PlayerFrameFolder&) = delete;

    /// Fails fatally without an X server or without a folder ("/tmp/<prefix>XXXXXX").
    void Open(const std::string& prefix)
    {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && display[0] != '\0')
            << "A player's frame needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
        m_Display = display;
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        m_Path = pattern;
    }

    /// Removes the folder; when `keep`, leaves it and prints where it is.
    void Close(bool keep = false)
    {
        if (m_Path.empty())
            return;
        if (keep)
            std::printf("the frames are kept in %s\n", m_Path.c_str());
        else
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Path, ignored);
        }
        m_Path.clear();
    }

    const std::string& Path() const { return m_Path; }
    const std::string& Display() const { return m_Display; }
    /// Where RunPlayer runs the player named `name`.
    std::string RunFolder(const std::string& name) const { return m_Path + "/" + name; }

    /// The player in RunFolder(name) on a copy of the game's data folder `gameFolder` (its links stay
    /// links); a Vulkan run (options.vulkan) must print no validation message.
    PlayerFrameRun RunPlayer(const std::string& name, const std::string& gameFolder, const WindowedPlayerOptions& options) const
    {
        PlayerFrameRun run;
        run.folder = RunFolder(name);
        PrepareWindowedPlayerFolder(run.folder, options.jobWorkers >= 0);
        std::error_code failure;
        std::filesystem::copy(gameFolder, run.folder + "/QueltPlayer_Data",
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, failure);
        if (failure)
        {
            ADD_FAILURE() << "the copy of " << gameFolder << ": " << failure.message();
            return run;
        }
        static_cast<WindowedPlayerRun&>(run) = RunWindowedPlayer(run.folder, m_Display, options);
        if (options.vulkan)
        {
            for (const char* message : kPlayerValidationMessages)
                EXPECT_EQ(run.output.find(message), std::string::npos) << name << ": " << message << "\n" << run.output;
        }
        return run;
    }

    /// `image` written as the folder's `name`; answers its path.
    std::string WriteImage(const std::string& name, const ComparedImage& image) const
    {
        std::string error;
        const std::string path = m_Path + "/" + name;
        EXPECT_TRUE(WritePngImage(path, image, error, false)) << error;
        return path;
    }

private:
    std::string m_Display;
    std::string m_Path;
};

/// The pixels the harness's reference of a player's frame names, read once it exited 0: there must
/// be some, and a Vulkan reference must have drawn without a validation message.
inline std::vector<GfxSceneCheckPixel> ReadPlayerFrameReferenceChecks(const GfxSceneRun& reference, bool vulkan)
{
    if (vulkan)
    {
        EXPECT_NE(reference.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << reference.Report();
    }
    const std::vector<GfxSceneCheckPixel> checks = ReadGfxSceneCheckPixels(reference.folder + "/checks.txt");
    EXPECT_FALSE(checks.empty()) << "the harness names no pixel to check\n" << reference.Report();
    return checks;
}

/// A player's screenshot (`shot`, written at `shotPath`) against the harness's reference frame:
/// within `tolerance` a channel outside the reference's edges.png, and at each of `checks` within
/// `tolerance` of the colour the harness names there. The difference image lands beside the shot
/// ("-diff.png" for its ".png").
inline void ExpectPlayerFrameMatchesReference(const std::string& shotPath, const ComparedImage& shot, const GfxSceneRun& reference,
    const std::vector<GfxSceneCheckPixel>& checks, int tolerance)
{
    const std::string diffPath = shotPath.substr(0, shotPath.rfind(".png")) + "-diff.png";
    const ImageCompareResult against = RunImageCompare({shotPath, reference.FramePath(), "--tolerance", std::to_string(tolerance), "--mask",
        reference.folder + "/edges.png", "--diff", diffPath});
    EXPECT_EQ(against.status, kImagesMatch) << against.message << "\n(the frames are " << shotPath << " and " << reference.FramePath()
                                            << ", the difference " << diffPath << ")";
    for (const GfxSceneCheckPixel& check : checks)
    {
        if (check.x >= shot.width || check.y >= shot.height)
        {
            ADD_FAILURE() << "check " << check.node << " at (" << check.x << ", " << check.y << ") lies outside the frame";
            continue;
        }
        SCOPED_TRACE("check " + check.node + " at (" + std::to_string(check.x) + ", " + std::to_string(check.y) + ")");
        const uint8_t* pixel = shot.Pixel(check.x, check.y);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int(pixel[channel]), check.rgba[channel], tolerance) << "channel " << channel;
    }
}

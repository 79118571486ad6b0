// The animated-character scene: the independent reference of a frame of the sample game's animated
// character, drawn from the table the build exported and a player log the test writes (the four
// bones bent about x and z for one frame, at rest for another) by raw GL and by the harness's own
// Vulkan path: each agrees with the harness's CPU rasterization outside the edge mask and the two
// devices agree with each other; the bent frame is not the rest one. A log that lacks a bone of the
// frame, logs one twice or holds a line it cannot read is refused, and so is a run without --frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr const char* kCharacterTable = "SampleGameScene/SampleCharacter.table";
constexpr const char* kBones[] = {"Hip", "Spine", "Chest", "Head"};

class GfxSceneAnimatedCharacterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/QueltCharacterSceneXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // A log as the driver writes it: frame 3 at rest, frame 7 with each bone bent by a few degrees
    // about x and about z (each a step up the chain, 0.5 above its father); `extra` appended.
    std::string WriteLog(const std::string& name, const std::string& extra = "")
    {
        const std::string path = m_Folder + "/" + name;
        std::ofstream log(path);
        for (const int frame : {3, 7})
            for (size_t bone = 0; bone < std::size(kBones); ++bone)
            {
                const double degrees = frame == 3 ? 0.0 : 6.0 + 4.0 * double(bone);
                const double half = 0.5 * degrees * 3.14159265358979323846 / 180.0;
                // About x, then about z: (sin, 0, 0, cos) * (0, 0, sin, cos).
                const double s = std::sin(half), c = std::cos(half);
                char line[200];
                std::snprintf(line, sizeof(line), "pose frame=%d bone=%s pos=(0.000000,0.500000,0.000000) rot=(%.6f,%.6f,%.6f,%.6f)\n",
                    frame, kBones[bone], s * c, -s * s, c * s, c * c);
                log << line;
            }
        log << "pose frame=7 bone=Propeller pos=(0.000000,0.000000,0.000000) rot=(0.000000,0.000000,0.000000,1.000000)\n";
        log << extra;
        return path;
    }

    std::string Arguments(const std::string& log, int frame) const
    {
        return "--table '" + TestProgramPath(kCharacterTable) + "' --poses '" + log + "' --frame " + std::to_string(frame);
    }

    std::string m_Folder;
};
} // namespace

TEST_F(GfxSceneAnimatedCharacterTest, TheBentTubeMatchesItsRasterizationOnGLAndVulkan)
{
    const std::string log = WriteLog("Player.log");
    ComparedImage bent;
    ExpectGfxSceneMatchesOutsideEdgesOnGLAndVulkan("animated-character", "640x480 " + Arguments(log, 7), [&](const GfxSceneRun& run) {
        EXPECT_NE(run.log.find("animated-character: frame 7, 144 vertices, 256 triangles at 640x480"), std::string::npos)
            << run.Report();
        if (bent.rgba.empty())
            run.ReadFrame(bent);
    });
    ASSERT_FALSE(bent.rgba.empty());

    const GfxSceneRun rest = RunGfxScene("animated-character", "--device glcore --size 640x480 " + Arguments(log, 3));
    ASSERT_EQ(rest.status, 0) << rest.Report();
    ComparedImage straight;
    ASSERT_TRUE(rest.ReadFrame(straight));
    ASSERT_EQ(straight.rgba.size(), bent.rgba.size());
    size_t differing = 0;
    for (size_t i = 0; i < bent.rgba.size(); i += 4)
        differing += bent.rgba[i] != straight.rgba[i] ? 1 : 0;
    // The bent chain leans the tube's top well over: thousands of pixels change.
    EXPECT_GT(differing, 2000u) << "the frame does not follow the logged poses";
    RemoveGfxSceneRun(rest);
}

TEST_F(GfxSceneAnimatedCharacterTest, ALogThatDoesNotGiveTheFramesFourBonesOnceIsRefused)
{
    const struct
    {
        const char* name;
        std::string extra;
        int frame;
        const char* message;
    } rows[] = {
        {"a frame not logged", "", 9, "frame 9 logs no pose of Hip"},
        {"a bone twice", "pose frame=7 bone=Chest pos=(0,0.5,0) rot=(0,0,0,1)\n", 7, "frame 7 logs Chest twice"},
        {"a line it cannot read", "pose frame=7 bone=Head pos=(0,0.5,0) rot=(0,0,zero,1)\n", 7, "a pose line it cannot read"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const GfxSceneRun run =
            RunGfxScene("animated-character", "--device glcore --size 64x64 " + Arguments(WriteLog("bad.log", row.extra), row.frame));
        EXPECT_NE(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find(row.message), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
    const GfxSceneRun noFrame = RunGfxScene("animated-character",
        "--device glcore --size 64x64 --table '" + TestProgramPath(kCharacterTable) + "' --poses '" + WriteLog("any.log") + "'");
    EXPECT_NE(noFrame.status, 0) << noFrame.Report();
    EXPECT_NE(noFrame.log.find("wants --table FILE, --poses FILE and --frame N"), std::string::npos) << noFrame.Report();
    RemoveGfxSceneRun(noFrame);
}

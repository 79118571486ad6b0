// The scene harness's "draw" scene on each GL device kind and threading mode: the frame equals the
// raw GL reference exactly and is the same in every threading mode, the reflected tables are those
// the binding rules give for "Test/Lit", the broken variant is reported while the scene goes on,
// the frame statistics count draws, ranges and triangles, and the repeated pass makes no bind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
std::vector<std::string> SceneLogLinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
    {
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines of the first compile report between its two banners.
std::vector<std::string> ReportedSourceLines(const std::string& text)
{
    std::vector<std::string> lines;
    const size_t begin = text.find("-------- Shader compilation failed\n");
    if (begin == std::string::npos)
        return lines;
    std::istringstream stream(text.substr(begin));
    std::string line;
    std::getline(stream, line);
    while (std::getline(stream, line) && line != "-------- failed compiling:")
        lines.push_back(line);
    return lines;
}

// "Test/Lit" by the binding rules: "hlslcc_mtx4x4" vector arrays become 4 x 4 matrices declared as
// vectors (flags: matrix | vectors); the world matrix lives only in its built-in slot, the
// view-projection in its slot and in the value table; the uniform block's members carry std140
// offsets; the one sampler takes unit 0.
std::vector<std::string> ExpectedLitTables(bool uniformBlock)
{
    std::vector<std::string> lines = {
        "params Test/Lit: value _Mode type 1 rows 1 cols 1 array 0 flags 0",
        "params Test/Lit: value _MainTex_ST type 0 rows 1 cols 4 array 0 flags 0",
        "params Test/Lit: value quelt_MatrixVP type 0 rows 4 cols 4 array 0 flags 3",
        "params Test/Lit: texture _MainTex unit 0 sampler -1 dimension 2",
        "params Test/Lit: builtin 0 rows 4 cols 4 key 0 vectors 1",
        "params Test/Lit: builtin 5 rows 4 cols 4 key 0 vectors 1",
    };
    if (uniformBlock)
    {
        lines.push_back("params Test/Lit: block PerMaterial size 32 bind 0");
        lines.push_back("params Test/Lit: block PerMaterial value _Tint offset 0 type 0 rows 1 cols 4 array 0");
        lines.push_back("params Test/Lit: block PerMaterial value _LightDir offset 16 type 0 rows 1 cols 3 array 0");
        lines.push_back("params Test/Lit: block PerMaterial value _Intensity offset 28 type 0 rows 1 cols 1 array 0");
    }
    else
    {
        lines.push_back("params Test/Lit: value _Tint type 0 rows 1 cols 4 array 0 flags 0");
        lines.push_back("params Test/Lit: value _LightDir type 0 rows 1 cols 3 array 0 flags 0");
        lines.push_back("params Test/Lit: value _Intensity type 0 rows 1 cols 1 array 0 flags 0");
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct SceneDrawCase
{
    const char* device;
    bool uniformBlock;
};

TEST(GfxSceneDraw, EveryDeviceAndThreadingDrawsTheReferenceFrame)
{
    const SceneDrawCase cases[] = {{"glcore", true}, {"gles3", true}, {"gles2", false}};
    for (const SceneDrawCase& c : cases)
    {
        std::vector<uint8_t> directFrame;
        for (const char* threading : {"direct", "st", "mt"})
        {
            const std::string arguments = std::string("--device ") + c.device + " --threading " + threading;
            SCOPED_TRACE(arguments);
            const GfxSceneRun run = RunGfxScene("draw", arguments);
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos);
            const ImageCompareResult reference = run.Compare();
            EXPECT_EQ(reference.status, kImagesMatch) << reference.message;

            ComparedImage frame;
            ASSERT_TRUE(run.ReadFrame(frame));
            ASSERT_EQ(64u, frame.width);
            // Rows top first: the near red quad covers the overlap, the far green one shows beside
            // it, the clear colour around both.
            const uint8_t* overlap = frame.Pixel(30, 63 - 30);
            const uint8_t* far = frame.Pixel(50, 63 - 50);
            const uint8_t* clear = frame.Pixel(3, 3);
            EXPECT_EQ((std::vector<uint8_t> {255, 0, 0, 255}), std::vector<uint8_t>(overlap, overlap + 4));
            EXPECT_EQ((std::vector<uint8_t> {0, 255, 0, 255}), std::vector<uint8_t>(far, far + 4));
            EXPECT_EQ((std::vector<uint8_t> {26, 51, 76, 255}), std::vector<uint8_t>(clear, clear + 4));
            if (directFrame.empty())
                directFrame = frame.rgba;
            else
                EXPECT_TRUE(directFrame == frame.rgba) << "the frame differs from the direct one";

            EXPECT_EQ(ExpectedLitTables(c.uniformBlock), SceneLogLinesStartingWith(run.log, "params Test/Lit: "));
            // Two passes of one draw with two ranges, then the quad over the window: four vertices
            // and two triangles a range.
            EXPECT_NE(run.log.find("draw: stats draw calls 3 batches 5 triangles 10 vertices 20"), std::string::npos);

            // The broken variant's report, in order, and the scene went on.
            const char* const report[] = {"-------- Shader compilation failed", "-------- failed compiling:",
                "fragment evaluation shader", "`undeclaredColor' undeclared",
                "Note: Creation of internal variant of shader 'Test/Broken' failed."};
            size_t at = 0;
            for (const char* line : report)
            {
                at = run.log.find(line, at);
                ASSERT_NE(at, std::string::npos) << line;
            }
            EXPECT_NE(run.log.find("draw: Test/Broken supported 0"), std::string::npos);
            // Between the two banners the failing stage's text, every line numbered from 1 on.
            const std::vector<std::string> numbered = ReportedSourceLines(run.log);
            ASSERT_GE(numbered.size(), 5u);
            bool undeclaredShown = false;
            for (size_t i = 0; i < numbered.size(); ++i)
            {
                char prefix[16];
                std::snprintf(prefix, sizeof(prefix), "%4d: ", int(i + 1));
                EXPECT_EQ(0u, numbered[i].rfind(prefix, 0)) << numbered[i];
                undeclaredShown = undeclaredShown || numbered[i].find("= undeclaredColor;") != std::string::npos;
            }
            EXPECT_TRUE(undeclaredShown);

            // The repeated pass binds nothing; the view-projection, a matrix of the value table, is
            // sent with every binding of the program.
            if (std::string(threading) == "direct")
            {
                EXPECT_NE(run.log.find("draw: second pass 1 uniform calls, 0 bind calls"), std::string::npos);
            }
            RemoveGfxSceneRun(run);
        }
    }
}
} // namespace

namespace
{
TEST(GfxSceneImmediate, ImmediateBatchesThroughTransientChunksDrawTheReferenceFrame)
{
    for (const char* device : {"glcore", "gles3", "gles2"})
    {
        std::vector<uint8_t> directFrame;
        for (const char* threading : {"direct", "st", "mt"})
        {
            const std::string arguments = std::string("--device ") + device + " --threading " + threading;
            SCOPED_TRACE(arguments);
            const GfxSceneRun run = RunGfxScene("immediate", arguments);
            ASSERT_EQ(run.status, 0) << run.output;
            const ImageCompareResult reference = run.Compare();
            EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
            ComparedImage frame;
            ASSERT_TRUE(run.ReadFrame(frame));
            // Rows top first: a red triangle, the green strip quad, the blue strip that crossed a chunk.
            const uint8_t* red = frame.Pixel(6, 63 - 6);
            const uint8_t* green = frame.Pixel(54, 63 - 12);
            const uint8_t* blue = frame.Pixel(32, 63 - 34);
            EXPECT_EQ((std::vector<uint8_t> {255, 0, 0, 255}), std::vector<uint8_t>(red, red + 4));
            EXPECT_EQ((std::vector<uint8_t> {0, 255, 0, 255}), std::vector<uint8_t>(green, green + 4));
            EXPECT_EQ((std::vector<uint8_t> {0, 0, 255, 255}), std::vector<uint8_t>(blue, blue + 4));
            if (directFrame.empty())
                directFrame = frame.rgba;
            else
                EXPECT_TRUE(directFrame == frame.rgba) << "the frame differs from the direct one";
            RemoveGfxSceneRun(run);
        }
    }
}
} // namespace

namespace
{
TEST(GfxSceneInstanced, ThousandCubesThroughTheDeviceInstancingDrawTheReferenceFrame)
{
    for (const char* device : {"glcore", "gles3"})
    {
        std::vector<uint8_t> directFrame;
        for (const char* threading : {"direct", "st", "mt"})
        {
            const std::string arguments = std::string("--device ") + device + " --threading " + threading + " --size 96x96";
            SCOPED_TRACE(arguments);
            const GfxSceneRun run = RunGfxScene("instanced", arguments);
            ASSERT_EQ(run.status, 0) << run.output;
            // 1000 instances in batches of the block's 128 matrices.
            EXPECT_NE(run.log.find("instanced: 128 instances a batch"), std::string::npos);
            const ImageCompareResult reference = run.Compare();
            EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
            ComparedImage frame;
            ASSERT_TRUE(run.ReadFrame(frame));
            // Cubes cover most of the window; the corner outside the grid keeps the clear colour.
            size_t covered = 0;
            for (uint32_t y = 0; y < frame.height; ++y)
                for (uint32_t x = 0; x < frame.width; ++x)
                    covered += frame.Pixel(x, y)[0] > 40 ? 1 : 0;
            EXPECT_GT(covered, size_t(frame.width) * frame.height / 2);
            EXPECT_EQ(13, frame.Pixel(0, 0)[0]);
            if (directFrame.empty())
                directFrame = frame.rgba;
            else
                EXPECT_TRUE(directFrame == frame.rgba) << "the frame differs from the direct one";
            RemoveGfxSceneRun(run);
        }
    }
    // ES 2.0 has neither uniform blocks nor instancing: the scene says so and fails.
    const GfxSceneRun es2 = RunGfxScene("instanced", "--device gles2");
    EXPECT_EQ(es2.status, 2);
    EXPECT_NE(es2.log.find("instanced: ES 2.0 has no uniform blocks or instancing"), std::string::npos);
    RemoveGfxSceneRun(es2);
}
} // namespace

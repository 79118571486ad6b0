// The shader scenes. "pass-apply": the fixture pass applied through ShaderPass::ApplyPass with its
// two variants and its material-bound blend factors, three columns equal to the raw GL reference
// (GL) or the harness's own Vulkan reference (Vulkan), every column's colour exact, one set-pass
// call per apply and no API call from a second identical apply. "shader-select": support, queue
// and sub-shader selection of "Test/Color", the other platform's shader refused with its messages
// byte for byte, and the error shader drawing it. "material": a material drawn with
// Material::SetPass in the gamma and the linear colour space (its colour as stored and as drawn, a
// keyword's variant, a blend factor that makes the keys stale, a held state keeping the old
// colour), every tile exact and equal to the reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
std::string ShaderSceneDevice(const char* device)
{
    if (std::string(device) == "vulkan")
    {
        const char* display = std::getenv("DISPLAY");
        EXPECT_TRUE(display != nullptr && display[0] != '\0')
            << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    }
    return std::string("--device ") + device;
}

const char* ShaderSceneCleanLine(const char* device)
{
    return std::string(device) == "vulkan" ? "QueltGfxScene: status 0, 0 validation messages"
                                           : "QueltGfxScene: status 0, 0 GL errors";
}

// Every pixel of the rows [top, bottom) and columns [left, right) of the frame has the colour.
void ExpectShaderSceneRegion(const ComparedImage& frame, uint32_t top, uint32_t bottom, uint32_t left, uint32_t right,
    const uint8_t (&rgba)[4])
{
    for (uint32_t y = top; y < bottom; ++y)
    {
        for (uint32_t x = left; x < right; ++x)
        {
            const uint8_t* pixel = &frame.rgba[(size_t(y) * frame.width + x) * 4];
            ASSERT_TRUE(pixel[0] == rgba[0] && pixel[1] == rgba[1] && pixel[2] == rgba[2] && pixel[3] == rgba[3])
                << "pixel (" << x << ", " << y << ") reads " << int(pixel[0]) << ", " << int(pixel[1]) << ", "
                << int(pixel[2]) << ", " << int(pixel[3]);
        }
    }
}

// Every pixel of the columns [left, right) of the frame has the colour.
void ExpectShaderSceneColumns(const ComparedImage& frame, uint32_t left, uint32_t right, const uint8_t (&rgba)[4])
{
    ExpectShaderSceneRegion(frame, 0, frame.height, left, right, rgba);
}

std::string ReadShaderSceneFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void ExpectPassApply(const char* device)
{
    SCOPED_TRACE(device);
    const GfxSceneRun run = RunGfxScene("pass-apply", ShaderSceneDevice(device));
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(ShaderSceneCleanLine(device)), std::string::npos) << run.Report();
    for (const char* line : {"pass-apply: column 0 variant {}: first apply ", "pass-apply: column 1 variant {RED_ON}: first apply ",
             "pass-apply: column 2 variant {}: first apply ", "pass-apply: set-pass calls 6 for 6 applies\n"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\nin:\n" << run.Report();
    // The second of two identical applies reaches the graphics API not at all; on GL the first
    // apply of the frame does (the counter sees the calls).
    size_t at = 0;
    int columns = 0;
    while ((at = run.log.find(": first apply ", at)) != std::string::npos)
    {
        long long first = -1, second = -1;
        ASSERT_EQ(std::sscanf(run.log.c_str() + at, ": first apply %lld API calls, second apply %lld API calls", &first, &second), 2);
        EXPECT_EQ(second, 0) << "column " << columns;
        if (columns == 0 && std::string(device) == "glcore")
        {
            EXPECT_GT(first, 0);
        }
        ++columns;
        ++at;
    }
    EXPECT_EQ(columns, 3);
    const ImageCompareResult reference = run.Compare();
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;

    ComparedImage frame;
    ASSERT_TRUE(run.ReadFrame(frame));
    ASSERT_EQ(frame.width, 64u);
    ASSERT_EQ(frame.height, 64u);
    ExpectShaderSceneColumns(frame, 0, 21, {0, 0, 255, 255});
    ExpectShaderSceneColumns(frame, 21, 42, {255, 0, 0, 255});
    ExpectShaderSceneColumns(frame, 42, 64, {64, 0, 64, 255});
    RemoveGfxSceneRun(run);
}

void ExpectShaderSelect(const char* device, const std::string& otherLine, const std::string& transcript)
{
    SCOPED_TRACE(device);
    const GfxSceneRun run = RunGfxScene("shader-select", ShaderSceneDevice(device));
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(ShaderSceneCleanLine(device)), std::string::npos) << run.Report();
    for (const std::string& line : {std::string("shader-select: Test/Color supported 1 queue 3001 active sub-shader 1\n"),
             std::string("shader-select: render pipeline Custom: active sub-shader 0\n"),
             std::string("shader-select: maximum LOD 150: active sub-shader 2\n"), otherLine})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\nin:\n" << run.Report();
    EXPECT_EQ(ReadShaderSceneFile(run.folder + "/shader-select.txt"), transcript);
    const ImageCompareResult reference = run.Compare();
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    ComparedImage frame;
    ASSERT_TRUE(run.ReadFrame(frame));
    ExpectShaderSceneColumns(frame, 0, frame.width, {255, 0, 255, 255});
    RemoveGfxSceneRun(run);
}

// The material scene in one colour space: the gray "_Color" 0.6 as the sheet stores it and as an
// RGBA8 target holds it, alone and added to the (0, 0, 64) clear.
struct MaterialSceneSpace
{
    const char* space;
    const char* storedColor;
    uint8_t gray;
    uint8_t grayOverClear;
};
const MaterialSceneSpace kMaterialSceneSpaces[] = {
    {"gamma", "0.60000 0.60000 0.60000 1.00000", 153, 217},
    {"linear", "0.31855 0.31855 0.31855 1.00000", 81, 145},
};

void ExpectMaterialScene(const char* device)
{
    for (const MaterialSceneSpace& space : kMaterialSceneSpaces)
    {
        SCOPED_TRACE(std::string(device) + " " + space.space);
        const GfxSceneRun run = RunGfxScene("material", ShaderSceneDevice(device) + " --color-space " + space.space);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find(ShaderSceneCleanLine(device)), std::string::npos) << run.Report();
        const std::string stored = space.storedColor;
        for (const std::string& line : {"material: Mat/Gray on Test/Pass, \"_Color\" stored " + stored + "\n",
                 std::string("material: keyword string \"RED_ON\"\n"),
                 std::string("material: after SetFloat(_DstBlend, 1) the keys are stale 1, after SetPass stale 0\n"),
                 "material: the held state is the material's 0, held \"_Color\" " + stored +
                     ", the material's 0.00000 1.00000 0.00000 1.00000\n",
                 std::string("material: the global keywords are as before every pass application: 1\n")})
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\nin:\n" << run.Report();
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;

        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        ASSERT_EQ(frame.width, 64u);
        ASSERT_EQ(frame.height, 256u);
        const uint8_t gray = space.gray;
        ExpectShaderSceneRegion(frame, 0, 64, 0, 64, {gray, gray, gray, 255});
        ExpectShaderSceneRegion(frame, 64, 128, 0, 64, {255, 0, 0, 255});
        ExpectShaderSceneRegion(frame, 128, 192, 0, 64, {gray, gray, space.grayOverClear, 255});
        ExpectShaderSceneRegion(frame, 192, 256, 0, 32, {gray, gray, gray, 255});
        ExpectShaderSceneRegion(frame, 192, 256, 32, 64, {0, 255, 0, 255});
        RemoveGfxSceneRun(run);
    }
}
} // namespace

TEST(GfxSceneShaders, PassApplyOnTheGLDeviceDrawsBothVariantsAndTheBoundBlendFactors)
{
    ExpectPassApply("glcore");
}

TEST(GfxSceneShaders, PassApplyOnTheVulkanDeviceDrawsTheSPIRVVariantsAlike)
{
    ExpectPassApply("vulkan");
}

TEST(GfxSceneShaders, ShaderSelectOnTheGLDeviceRefusesTheVulkanOnlyShader)
{
    // Read from its only slice, the Vulkan one, whose programs the GL device cannot run.
    ExpectShaderSelect("glcore", "shader-select: Test/VulkanOnly supported 0\n",
        "[log error] Desired shader compiler platform 15 is not available in shader blob\n"
        "WARNING: Shader Unsupported: 'Test/VulkanOnly' - Pass 'COLOR' has no vertex shader\n"
        "ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
        "WARNING: Shader Unsupported: 'Test/VulkanOnly' - Setting to default shader.\n");
}

TEST(GfxSceneShaders, ShaderSelectOnTheVulkanDeviceRefusesTheGLOnlyShaderWithItsMessages)
{
    ExpectShaderSelect("vulkan", "shader-select: Test/GLOnly supported 0\n",
        "[log error] Desired shader compiler platform 18 is not available in shader blob\n"
        "WARNING: Shader Unsupported: 'Test/GLOnly' - Pass 'P' has no vertex shader\n"
        "ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
        "WARNING: Shader Unsupported: 'Test/GLOnly' - Setting to default shader.\n");
}

TEST(GfxSceneShaders, MaterialOnTheGLDeviceDrawsItsColourKeywordBlendAndHeldStateInBothColourSpaces)
{
    ExpectMaterialScene("glcore");
}

TEST(GfxSceneShaders, MaterialOnTheVulkanDeviceDrawsTheSameWithoutValidationMessages)
{
    ExpectMaterialScene("vulkan");
}

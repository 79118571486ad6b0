// The "ambient-probe" scene: the probe of white one-pass and six-pass skyboxes in linear space is
// about 1 in the constant terms and 0 elsewhere, the six-pass material's faces are drawn with the
// passes of their table entries (each channel lit from its own positive axis), a sky lit above
// the horizon only is read back the right way up (the y term), a tinted sky gives its linear
// colour (the read-back made linear exactly when the target stores sRGB), the 8-bit path
// taken without half-float render textures agrees within 1/255, and a null material gives
// nothing. The same on the GL device and on the Vulkan device with no validation message.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
struct AmbientProbeSceneCase
{
    bool found = false;
    int ok = -1;
    std::string formats;
    std::array<float, 27> sh {};
};

AmbientProbeSceneCase ReadAmbientProbeSceneCase(const std::string& log, const std::string& name)
{
    AmbientProbeSceneCase result;
    const std::string prefix = "ambient-probe: " + name + ": ok ";
    const size_t at = log.find(prefix);
    if (at == std::string::npos)
        return result;
    const char* text = log.c_str() + at + prefix.size();
    char formats[64] = {};
    int consumed = 0;
    if (std::sscanf(text, "%d formats %63s sh%n", &result.ok, formats, &consumed) != 2)
        return result;
    result.formats = formats;
    text += consumed;
    for (float& coefficient : result.sh)
    {
        char* end = nullptr;
        coefficient = std::strtof(text, &end);
        if (end == text)
            return result;
        text = end;
    }
    result.found = true;
    return result;
}

void ExpectWhiteAmbientProbe(const AmbientProbeSceneCase& probe)
{
    for (int index = 0; index < 27; ++index)
    {
        SCOPED_TRACE(index);
        if (index % 9 == 0)
            EXPECT_NEAR(probe.sh[size_t(index)], 0.99998f, 1e-3f);
        else
            EXPECT_LT(std::fabs(probe.sh[size_t(index)]), 1e-3f);
    }
}

// Channel c lit from its own positive axis alone (red +X, green +Y, blue +Z): the face's solid
// angle gives 1/6 in the constant term; the term of that axis is its basis and convolution
// constants (0.488603 x 0.325735) times the integral of the axis over the face, 2 sqrt(2)
// atan(1 / sqrt(2)); the other band-1 terms and the cross terms xy, yz, xz stay 0. A face drawn
// with another pass lights another axis or the negative side.
void ExpectFaceLitAmbientProbe(const AmbientProbeSceneCase& probe)
{
    const int ownAxisTerm[3] = {3, 1, 2};
    const float ownAxisValue = float(0.488603 * 0.325735 * 2.0 * std::sqrt(2.0) * std::atan(1.0 / std::sqrt(2.0)));
    for (int channel = 0; channel < 3; ++channel)
    {
        SCOPED_TRACE(channel);
        const float* sh = probe.sh.data() + channel * 9;
        EXPECT_NEAR(sh[0], 1.0f / 6.0f, 2e-3f);
        for (int term : {1, 2, 3})
            EXPECT_NEAR(sh[term], term == ownAxisTerm[channel] ? ownAxisValue : 0.0f, 2e-3f) << "term " << term;
        for (int term : {4, 5, 7})
            EXPECT_LT(std::fabs(sh[term]), 2e-3f) << "term " << term;
    }
}

// "_Color" (0.5, 0.25, 0.75) set in gamma space is stored linear, and the sky of that colour gives
// those linear values in the constant terms (white's 0.99998 times each): the half-float read-back
// is taken as it is, the 8-bit target's sRGB bytes are made linear again.
void ExpectTintedAmbientProbe(const AmbientProbeSceneCase& probe)
{
    const double gamma[3] = {0.5, 0.25, 0.75};
    for (int index = 0; index < 27; ++index)
    {
        SCOPED_TRACE(index);
        const double linear = std::pow((gamma[index / 9] + 0.055) / 1.055, 2.4);
        EXPECT_NEAR(probe.sh[size_t(index)], index % 9 == 0 ? float(0.99998 * linear) : 0.0f, 1e-3f);
    }
}

// White above the horizon: half the sphere gives 0.282095^2 x 2 pi = 1/2 in the constant term, and
// the y term (basis -0.488603 y, convolution -0.325735) integrates y over the upper half, pi, to
// 1/2 as well; every other term is odd in x or z or, for z^2 - 1/3 and x^2 - y^2, integrates to 0
// over the half. Faces read back upside down would light the sides' lower halves instead.
void ExpectUpperHalfAmbientProbe(const AmbientProbeSceneCase& probe)
{
    for (int index = 0; index < 27; ++index)
    {
        SCOPED_TRACE(index);
        const int term = index % 9;
        EXPECT_NEAR(probe.sh[size_t(index)], term == 0 || term == 1 ? 0.5f : 0.0f, 2e-3f);
    }
}

void ExpectAmbientProbeScene(const char* device)
{
    SCOPED_TRACE(device);
    const bool vulkan = std::string(device) == "vulkan";
    if (vulkan)
    {
        const char* display = std::getenv("DISPLAY");
        EXPECT_TRUE(display != nullptr && display[0] != '\0')
            << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    }
    const GfxSceneRun run = RunGfxScene("ambient-probe", std::string("--device ") + device);
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(vulkan ? "QueltGfxScene: status 0, 0 validation messages" : "QueltGfxScene: status 0, 0 GL errors"),
        std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("ambient-probe: colour space 1, pass counts 1 and 6\n"), std::string::npos) << run.Report();

    struct Pair
    {
        const char* name;
        void (*expect)(const AmbientProbeSceneCase&);
    };
    for (const Pair& pair : {Pair {"one-pass", &ExpectWhiteAmbientProbe}, Pair {"six-pass", &ExpectWhiteAmbientProbe},
             Pair {"six-pass faces", &ExpectFaceLitAmbientProbe}, Pair {"one-pass tinted", &ExpectTintedAmbientProbe},
             Pair {"upper half", &ExpectUpperHalfAmbientProbe}})
    {
        SCOPED_TRACE(pair.name);
        const AmbientProbeSceneCase half = ReadAmbientProbeSceneCase(run.log, pair.name);
        const AmbientProbeSceneCase bytes = ReadAmbientProbeSceneCase(run.log, std::string("argb32 ") + pair.name);
        ASSERT_TRUE(half.found && bytes.found) << run.Report();
        EXPECT_EQ(half.ok, 1);
        EXPECT_EQ(bytes.ok, 1);
        // Half floats (format 2) when the device has them; the 8-bit colour format (0) without.
        EXPECT_EQ(half.formats, "2");
        EXPECT_EQ(bytes.formats, "0");
        pair.expect(half);
        for (size_t index = 0; index < 27; ++index)
            EXPECT_NEAR(bytes.sh[index], half.sh[index], 1.0f / 255.0f) << "coefficient " << index;
    }
    const AmbientProbeSceneCase none = ReadAmbientProbeSceneCase(run.log, "null material");
    ASSERT_TRUE(none.found) << run.Report();
    EXPECT_EQ(none.ok, 0);
    for (const float coefficient : none.sh)
        EXPECT_EQ(coefficient, 0.0f);

    // The frame is cleared to the one-pass probe's constant terms: white.
    ComparedImage frame;
    ASSERT_TRUE(run.ReadFrame(frame));
    for (size_t at = 0; at + 3 < frame.rgba.size(); at += 4)
        ASSERT_TRUE(frame.rgba[at] == 255 && frame.rgba[at + 1] == 255 && frame.rgba[at + 2] == 255 && frame.rgba[at + 3] == 255)
            << "pixel " << at / 4;
    if (!vulkan)
    {
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    }
    RemoveGfxSceneRun(run);
}
} // namespace

TEST(GfxSceneShaders, AmbientProbeOnTheGLDeviceProjectsWhiteSkiesAndTheSixSidedFacesByTheirPasses)
{
    ExpectAmbientProbeScene("glcore");
}

TEST(GfxSceneShaders, AmbientProbeOnTheVulkanDeviceGivesTheSameWithNoValidationMessage)
{
    ExpectAmbientProbeScene("vulkan");
}

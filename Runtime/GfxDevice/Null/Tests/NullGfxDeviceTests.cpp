// The null device: the state it keeps and reads back, the placeholder objects it hands out and the
// capability values and log lines of its creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"

namespace
{
// The capabilities as they were, back after each test: the null device's creation writes them.
class NullGfxDeviceTest : public testing::Test
{
protected:
    // The whole record is copied rather than single fields, so a capability that creation starts
    // to write later is restored without a change here.
    void SetUp() override { m_SavedCaps = GetGpuCapabilities(); }
    void TearDown() override { GetGpuCapabilities() = m_SavedCaps; }

    GpuCapabilities m_SavedCaps;
};

// Builds a target setup from a list. The colours take the entries from 0 in list order and
// colorCount is their number: {&second} with a null depth gives color[0] = &second, colorCount = 1
// and no depth. The list must fit the setup's colour array, as its length is not checked.
RenderTargetSetup NullGfxDeviceTargets(std::initializer_list<RenderSurface*> colors, RenderSurface* depth)
{
    RenderTargetSetup setup{};
    int32_t count = 0;
    for (RenderSurface* color : colors)
        setup.color[count++] = color;
    setup.colorCount = count;
    setup.depth = depth;
    return setup;
}
} // namespace

TEST_F(NullGfxDeviceTest, CreationFillsTheCapabilitiesAndLogsTheDeviceLines)
{
    // The capture has to stand before the device is made, because the lines are logged during
    // creation.
    ConsoleCapture console;
    // The creation function returns a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<NullGfxDevice> device(CreateNullGfxDevice());
    ASSERT_NE(device, nullptr);
    // The whole captured text is compared, so an extra line, a changed indent or a missing final
    // newline fails the test.
    EXPECT_EQ(console.Text(), "NullGfxDevice:\n"
                              "    Version:  NULL 1.0 [1.0]\n"
                              "    Renderer: Null Device\n"
                              "    Vendor:   Quelt Technologies\n");
    EXPECT_EQ(device->GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(device->GetMaxBufferedFrames(), -1);
    EXPECT_TRUE(device->IsStateDirty());
    EXPECT_FALSE(device->IsInsideFrame());

    const GpuCapabilities& caps = GetGpuCapabilities();
    // Wrapped in std::string so that the characters are compared; EXPECT_EQ on two plain char
    // pointers would compare addresses.
    EXPECT_EQ(std::string(caps.versionNumberString.c_str()), "1.0");
    EXPECT_EQ(std::string(caps.extraInfoString.c_str()), "(null)");
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_EQ(GetGraphicsShaderLevel(caps.shaderCaps), 30);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxCubemapSize, 512);
    EXPECT_EQ(caps.maxRenderTextureSize, 4096);
    EXPECT_EQ(caps.maxTextureArraySlices, 0x7FFFFFFF) << "array depth is bounded by the textures' storage alone";
    EXPECT_EQ(caps.npotSupport, 2);
    EXPECT_EQ(caps.renderTextureSupport, 2);
    EXPECT_FALSE(caps.supports3DTextures);
    EXPECT_FALSE(caps.supportsRenderToCubemap);
    // Starts at 1: nothing is expected of format 0 here.
    for (int format = 1; format < kTextureFormatCount; ++format)
        EXPECT_TRUE(caps.supportsTextureFormat[format]) << format;
    // The expected value is worked out per format: true for 0 and false for the rest, so a format
    // that becomes supported by accident fails too, and its number is printed.
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        EXPECT_EQ(caps.supportsRenderTextureFormat[format], format == 0) << format;
}

TEST_F(NullGfxDeviceTest, TheNullDevicePassesTheRequirementsEvenInALinearColourSpace)
{
    // A local record, so the fill function is tested without creating a device or touching the
    // global capabilities.
    GpuCapabilities caps;
    FillNullGpuCapabilities(caps);
    EXPECT_FALSE(caps.supportsLinearRendering);
    // An empty answer means that no requirement was refused. It is the renderer argument that lets
    // the null device through, since the record itself says that linear rendering is missing.
    EXPECT_TRUE(CheckGraphicsRequirements(caps, kGfxRendererNull, 1).empty());
    // The same values on any other device are refused for the missing linear support.
    EXPECT_FALSE(CheckGraphicsRequirements(caps, kGfxRendererVulkan, 1).empty());
}

TEST_F(NullGfxDeviceTest, TheActiveSurfacesAreTheLastTargetsSetElseTheWindowSurfaces)
{
    ConsoleCapture console;
    std::unique_ptr<NullGfxDevice> device(CreateNullGfxDevice());
    // Read before any targets are set, so these are the window's surfaces. The pointers are kept
    // and compared further down, which also requires the device to hand out the same two objects
    // each time.
    RenderSurface* windowColor = device->GetActiveRenderColorSurface(0);
    RenderSurface* windowDepth = device->GetActiveRenderDepthSurface();
    ASSERT_NE(windowColor, nullptr);
    ASSERT_NE(windowDepth, nullptr);
    EXPECT_TRUE(windowColor->m_BackBuffer && windowColor->m_ColorSurface);
    // Both window surfaces are back buffers; the cleared colour flag is what tells the depth
    // surface from the colour one.
    EXPECT_TRUE(windowDepth->m_BackBuffer && !windowDepth->m_ColorSurface);
    EXPECT_EQ(windowColor->m_Samples, 1);
    EXPECT_EQ(windowColor->m_Dimension, 2);
    EXPECT_EQ(device->GetActiveRenderColorSurfaceCount(), 1);

    RenderSurface first{};
    RenderSurface second{};
    RenderSurface depth{};
    // The device answers with the very addresses it was given, so the surfaces are compared by
    // pointer and their contents do not matter.
    device->SetRenderTargets(NullGfxDeviceTargets({&first, &second}, &depth));
    EXPECT_EQ(device->GetActiveRenderColorSurfaceCount(), 2);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), &first);
    EXPECT_EQ(device->GetActiveRenderColorSurface(1), &second);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), &depth);

    // One target after two: the second entry is cleared and falls back to the window.
    device->SetRenderTargets(NullGfxDeviceTargets({&second}, nullptr));
    EXPECT_EQ(device->GetActiveRenderColorSurfaceCount(), 1);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), &second);
    EXPECT_EQ(device->GetActiveRenderColorSurface(1), windowColor);
    // The null depth of the setup falls back on its own, although a colour target is set.
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), windowDepth);
    // An index outside the eight entries is the window too.
    EXPECT_EQ(device->GetActiveRenderColorSurface(8), windowColor);
    // With 8, the first index past entry 7, this probes both ends of the range.
    EXPECT_EQ(device->GetActiveRenderColorSurface(-1), windowColor);
}

TEST_F(NullGfxDeviceTest, ViewportAndScissorAnswerTheUnitRectangleWhateverWasSet)
{
    ConsoleCapture console;
    std::unique_ptr<NullGfxDevice> device(CreateNullGfxDevice());
    const RectInt unit = {0, 0, 1, 1};
    // Asked once before any set, so the unit rectangle is shown to be the starting answer as well
    // as the one after 640 by 480 was set.
    EXPECT_EQ(device->GetViewport(), unit);
    device->SetViewport(RectInt {10, 20, 640, 480});
    EXPECT_EQ(device->GetViewport(), unit);
    device->SetScissorRect(RectInt {5, 5, 50, 50});
    EXPECT_EQ(device->GetScissorRect(), unit);
    // Setting a scissor rectangle does not switch the scissor on.
    EXPECT_FALSE(device->IsScissorEnabled());
}

TEST_F(NullGfxDeviceTest, EveryStateDescriptionGivesTheSameStateObject)
{
    ConsoleCapture console;
    std::unique_ptr<NullGfxDevice> device(CreateNullGfxDevice());
    GfxBlendState blendA{};
    GfxBlendState blendB{};
    // The B description of each pair differs from A in one field. A device that kept one object
    // per distinct description would return two for such a pair, so equal pointers show that the
    // description is ignored.
    blendB.renderTarget[0].writeMask = 0;
    GfxDepthState depthA{};
    GfxDepthState depthB{};
    depthB.depthWrite = false;
    GfxStencilState stencilA{};
    GfxStencilState stencilB{};
    stencilB.stencilEnable = true;
    GfxRasterState rasterA{};
    GfxRasterState rasterB{};
    rasterB.cullMode = 0;
    EXPECT_EQ(device->CreateBlendState(blendA), device->CreateBlendState(blendB));
    EXPECT_EQ(device->CreateDepthState(depthA), device->CreateDepthState(depthB));
    EXPECT_EQ(device->CreateStencilState(stencilA), device->CreateStencilState(stencilB));
    EXPECT_EQ(device->CreateRasterState(rasterA), device->CreateRasterState(rasterB));
    // Without this check the comparisons above would also hold if each call returned null.
    EXPECT_NE(device->CreateBlendState(blendA), nullptr);

    // The one object of each kind holds the defaults, whatever description asked for it.
    const GfxBlendTargetState& target = device->CreateBlendState(blendB)->sourceState.renderTarget[0];
    // The fields are copied in the order of the expected values, so one comparison covers them
    // all. The first is writeMask: blendB asked for 0 and the object holds 15.
    const int blendTarget[] = {target.writeMask, target.sourceBlend, target.destinationBlend,
        target.sourceBlendAlpha, target.destinationBlendAlpha, target.blendOperation,
        target.blendOperationAlpha, target.reserved};
    const int expectedBlendTarget[] = {15, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(blendTarget), std::end(blendTarget), std::begin(expectedBlendTarget)));
    const GfxDepthState& depth = device->CreateDepthState(depthB)->sourceState;
    // depthB asked for no depth writes, yet the shared object still has them on.
    EXPECT_TRUE(depth.depthWrite);
    EXPECT_EQ(depth.depthFunction, 2);
    const GfxStencilState& stencil = device->CreateStencilState(stencilB)->sourceState;
    // stencilB asked for the stencil test to be enabled; the shared object keeps it off.
    EXPECT_FALSE(stencil.stencilEnable);
    EXPECT_EQ(stencil.readMask, 255);
    EXPECT_EQ(stencil.writeMask, 255);
    EXPECT_EQ(stencil.front.compareFunction, 8);
    EXPECT_EQ(stencil.back.compareFunction, 8);
    const GfxRasterState& raster = device->CreateRasterState(rasterB)->sourceState;
    // rasterB asked for cull mode 0 and gets the default 2.
    EXPECT_EQ(raster.cullMode, 2);
    EXPECT_TRUE(raster.depthClip);
}

TEST_F(NullGfxDeviceTest, FramesToggleTheFrameFlagAndTheDeviceIsAlwaysValid)
{
    ConsoleCapture console;
    std::unique_ptr<NullGfxDevice> device(CreateNullGfxDevice());
    // A new device starts out dirty, so the flag is cleared first. Otherwise the check after
    // BeginFrame would pass even if BeginFrame left the flag alone.
    device->SetStateDirty(false);
    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    EXPECT_TRUE(device->IsStateDirty());
    // Cleared again for the same reason: BeginFrame has just set the flag, and EndFrame has to set
    // it by itself.
    device->SetStateDirty(false);
    device->EndFrame();
    EXPECT_FALSE(device->IsInsideFrame());
    EXPECT_TRUE(device->IsStateDirty());
    EXPECT_TRUE(device->IsValidState());
    EXPECT_EQ(device->GetPresentTiming(), 0);

    // EndFrame left the flag set; clearing it ties the next dirty check to the backface mode
    // change.
    device->SetStateDirty(false);
    device->SetUserBackfaceMode(true);
    EXPECT_TRUE(device->GetUserBackfaceMode());
    EXPECT_TRUE(device->IsStateDirty());
}

TEST_F(NullGfxDeviceTest, BuffersKeepTheirDescriptionInTheDeviceListAndHaveNoMemory)
{
    ConsoleCapture console;
    std::unique_ptr<NullGfxDevice> device(CreateNullGfxDevice());
    GfxBufferDesc desc;
    desc.m_Size = 96;
    desc.m_Target = 2;
    desc.m_Stride = 12;
    // No initial data is passed. The 96 bytes at a stride of 12 describe 8 elements.
    GfxBuffer* buffer = device->CreateBuffer(desc, nullptr, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->m_Desc.m_Size, 96u);
    EXPECT_EQ(buffer->m_Desc.m_Target, 2u);
    EXPECT_EQ(buffer->m_Desc.m_Stride, 12u);
    // A new buffer is linked directly behind the list head.
    EXPECT_EQ(device->GetBufferList().m_Next, buffer);
    // A null pointer is the null device's normal answer to a write, so code that fills buffers has
    // to cope with it.
    EXPECT_EQ(device->BeginBufferWrite(buffer, 0, 96), nullptr);
    device->DeleteBuffer(buffer);
    // The list is circular: when it is empty, the head's next pointer leads back to the head. The
    // buffer pointer is dead by now, so only the head is looked at.
    EXPECT_EQ(device->GetBufferList().m_Next, &device->GetBufferList());
    // Screenshots and read-backs succeed without touching the pixels.
    uint8_t pixels[4] = {7, 7, 7, 7};
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, 1, 1, pixels));
    EXPECT_TRUE(device->ReadbackImage(0, 0, 1, 1, pixels, 0));
    // The 7 put in beforehand serves as a marker that a write to the first byte would replace.
    EXPECT_EQ(pixels[0], 7);
    EXPECT_EQ(device->GetRenderSurfaceSize(true), 32u);
}

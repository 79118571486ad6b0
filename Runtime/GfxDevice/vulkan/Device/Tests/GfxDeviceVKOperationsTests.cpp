// The device operations of the Vulkan core device on lavapipe with validation on, through an
// offscreen core device (no window, no swap chain): render textures as targets (bound at a level,
// a face, an array slice or a volume's depth slice, each read straight from the image), clears, read-backs
// and screenshots against the clear colours, grabs, texture uploads of every dimension read back
// through the image manager's own read-back, copies across formats, resolves, compute data with
// counters and dispatches. Rectangles past the target and misaligned indirect offsets are refused
// without a validation message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Services/GfxDevicePlayerServices.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/CoreDeviceTextureReadback.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/PipelineTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanCallSeam.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Loop/PlayerLoopCoreSlots.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/GfxDevice/vulkan/Programs/GpuProgramsVK.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

namespace
{
// The two buffers of the AddTexels kernel: 81 bound whole at binding 0, 82 through the typed view
// its access flags select at binding 1.
void SetAddTexelsBuffers(ComputeKernelResources& resources)
{
    // Slot 0 has no access flags set here, so the buffer kind is told apart from slot 1 by leaving
    // m_InBufferAccessFlags[0] at its default. The ids 81 and 82 are fixed: a test must have made
    // buffers under both before it calls UpdateComputeResources with this record, and both binding
    // words name set 0.
    resources.m_InBufferCount = 2;
    resources.m_InBufferIDs[0] = 81;
    resources.m_InBufferBindPoints[0] = int32_t(MakeBindingWord(0, 0, 0));
    resources.m_InBufferIDs[1] = 82;
    resources.m_InBufferBindPoints[1] = int32_t(MakeBindingWord(0, 1, 0));
    resources.m_InBufferAccessFlags[1] = (1u << 26) | (3u << 28);
}

// Format argument of ReadbackImage. Its value happens to equal the four bytes per pixel the tests
// size their arrays with, but the two are separate: a caller must still provide width * height * 4
// bytes.
constexpr int32_t kOpsRGBA32 = 4;
// Bit for the colour target in the flags of Clear. The stencil test combines it with 4 for the
// stencil, and the depth resolve test passes 2 for depth alone.
constexpr uint32_t kOpsClearColor = 1;

// Owns one offscreen core device per test and what the helpers make on it. Surfaces from
// MakeColorTarget and buffers from MakeBuffer are listed and destroyed in TearDown, which also
// runs after a failed ASSERT. A test that destroys one of them itself must take it out of its list
// first, and a surface made directly on the device has to be pushed onto m_Surfaces or destroyed
// by the test.
class GfxDeviceVKOperationsTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be asked for here. Without the check the device would be built on a context that was
        // never finished. m_Device then stays null, which TearDown allows for.
        if (HasFatalFailure())
            return;
        // The texture id map is shared by the whole process, so it is rebuilt before the device
        // exists. Tests reuse the same ids, for example 60, 61 and 113, and rely on finding them
        // empty.
        DestroyTextureIdMap();
        CreateTextureIdMap();
        InstallVKRenderSurfaceServices();
        m_Device = std::make_unique<VulkanCoreDevice>(kMemGfxDevice, Context(), false);
        // The device handle and the release queue are process-wide settings, not members of the
        // device. The queue belongs to m_Device, so whoever replaces m_Device must set it again,
        // as the recording fixture does, and TearDown clears both.
        SetVulkanDeviceHandle(Device());
        SetPipelineTableReleaseQueue(m_Device->GetReleaseQueue());
    }
    // The order matters: surfaces and buffers go first, then the textures by id, then the
    // outstanding work is finished, and after that the device itself is destroyed. The id loop
    // stops at 127, which covers the uploaded textures (ids 40 to 71). Render surfaces with higher
    // ids, such as 130 or 152, are reached through m_Surfaces instead.
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (RenderSurface*& surface : m_Surfaces)
                m_Device->DestroyRenderSurface(surface);
            m_Surfaces.clear();
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
            m_Buffers.clear();
            // The engine deletes its textures before the device goes.
            for (TextureID id = 1; id < 128; ++id)
                m_Device->DeleteTexture(id);
            // Deleting an object may leave it waiting for recorded commands that still use it, so
            // the work is finished while the device and its queue are alive.
            m_Device->FinishRendering();
            m_Device.reset();
        }
        DestroyTextureIdMap();
        SetPipelineTableReleaseQueue(nullptr);
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
        VulkanValidationTest::TearDown();
    }

    // Makes a 2D colour surface of depth 1 without flags, so without mips or random write, and
    // lists it for TearDown. A null result is handed back unlisted; callers assert on it. The new
    // surface is the last entry of m_Surfaces, which the copy checks rely on when they destroy it
    // early.
    RenderSurface* MakeColorTarget(TextureID id, int32_t width, int32_t height, int32_t samples, int32_t format)
    {
        RenderSurface* surface = m_Device->CreateRenderColorSurface(id, width, height, samples, 1, 2, format, 0);
        if (surface != nullptr)
            m_Surfaces.push_back(surface);
        return surface;
    }
    // Binds one colour surface without depth and sets a viewport of its full size, so the next
    // Clear covers the target whole. The viewport is set after the targets; a test that wants a
    // smaller one sets it after this call. The surface must not be null, since its size is read.
    void Target(RenderSurface* color)
    {
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport({0, 0, color->m_Width, color->m_Height});
    }
    // The buffer's id travels in m_Flags, and the compute and indirect calls later find the buffer
    // by it; vertex and index buffers are passed by pointer and get id 0. The tests pass target
    // 0x01 for vertex data, 0x02 for indices and 0x40 for indirect arguments. Null data makes a
    // buffer without initial contents given.
    GfxBuffer* MakeBuffer(uint32_t size, uint32_t target, uint32_t id, const void* data)
    {
        GfxBufferDesc desc;
        desc.m_Size = size;
        desc.m_Target = target;
        desc.m_Flags = id;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, data, 0);
        if (buffer != nullptr)
            m_Buffers.push_back(buffer);
        return buffer;
    }

    // Mip 0 of layer 0 (every slice of a 3D texture) of a texture, tightly packed.
    std::vector<uint8_t> ReadTexture(TextureID id) { return ReadTextureMip0(*m_Device, id); }
    // One level of one layer (one slice of a 3D level) of a texture's image, by a copy of the
    // image itself into a buffer: nothing of the device's own read-back or copy paths.
    std::vector<uint8_t> ReadSubresource(TextureID id, int32_t layer, int32_t mip, int32_t slice = 0)
    {
        TextureVK* texture = FindTexture<TextureVK>(id);
        VKImage* image = texture != nullptr ? texture->PeekImage() : nullptr;
        // An empty result stands for a missing image, level or layer, and AllTexels fails on it.
        // The slice is not checked: the caller must keep it below the level's depth.
        if (image == nullptr || mip >= image->m_MipCount || layer >= image->m_LayerCount)
            return {};
        const VkExtent3D level = image->GetMipExtent(mip);
        // Four bytes per texel are assumed, so this reader suits the 8-bit four-channel targets
        // and not the float or depth formats. One slice is counted even for a 3D image: a 16 x 16
        // x 4 volume at level 1 gives 8 * 8 * 4 = 256 bytes.
        const uint32_t size = level.width * level.height * 4;
        // A copy command may not be recorded inside a render pass, so the recorder is asked for
        // outside one. This ends a pass that is still open on the last target.
        VKCommandBuffer* recorder = m_Device->EnsureCommandBuffer(kVKRecordingOutsidePass);
        VKBufferResource* buffer =
            m_Device->GetBufferAllocator()->CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        if (recorder == nullptr || buffer == nullptr)
            return {};
        VkBufferImageCopy region = {};
        // Array layers and cube faces are chosen by the base layer, with one layer copied. A 3D
        // image has a single layer, so there the layer stays 0 and the slice is chosen by the z
        // offset below instead.
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(mip), uint32_t(layer), 1};
        region.imageOffset = {0, 0, slice};
        region.imageExtent = {level.width, level.height, 1};
        {
            // The copy needs the image in the transfer source layout while it runs. The inner
            // block keeps that layout scope to the copy alone, so it has ended before the command
            // buffer is submitted by FinishRendering.
            VKImage::ScopedImageLayout scope(*recorder, *image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            recorder->CopyImageToBuffer(image->m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->GetBuffer(), 1, &region);
        }
        ::SetFenceValue(buffer, recorder->GetFenceValue());
        // The copy has merely been recorded up to here. The mapped memory holds the texels once
        // the work has been submitted and has completed, so the bytes are read after this call and
        // copied out before the buffer is released.
        m_Device->FinishRendering();
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->GetMapped());
        std::vector<uint8_t> out(bytes, bytes + size);
        Release(buffer, false);
        return out;
    }
    // Binds one level, face and slice of a colour surface alone and clears it whole.
    void BindTarget(RenderSurface* color, int32_t mip, int32_t face, int32_t slice, RenderSurface* depth = nullptr)
    {
        // Face -1 is passed for targets that are not cubes, and slice -1 names all slices of a
        // level. Depth may be null. All of it goes into one setup, so a later bind with another
        // level replaces the whole selection.
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        setup.mipLevel = mip;
        setup.cubeFace = face;
        setup.depthSlice = slice;
        m_Device->SetRenderTargets(setup);
        // The viewport follows the bound level, not the surface: a 64-wide target at level 5 gets
        // 64 >> 5 = 2. The lower bound of 1 keeps small levels from giving an empty viewport,
        // under which a clear would do nothing.
        m_Device->SetViewport({0, 0, std::max(color->m_Width >> mip, 1), std::max(color->m_Height >> mip, 1)});
    }
    void ClearTarget(RenderSurface* color, int32_t mip, int32_t face, int32_t slice, const ColorRGBAf& colour,
        RenderSurface* depth = nullptr)
    {
        // The bind sets the viewport to the level's full size, so the clear is not cut to a part
        // of it. Depth and stencil values are passed but not selected by the flags, so a bound
        // depth surface is not cleared.
        BindTarget(color, mip, face, slice, depth);
        m_Device->Clear(kOpsClearColor, colour, 1.0f, 0);
    }
    // The device's own read-back of the bound target, bound at a level, face and slice: the
    // whole level.
    std::vector<uint8_t> ReadBound(RenderSurface* color, int32_t mip, int32_t face, int32_t slice)
    {
        // Rebinds the target first, because the read-back has no source argument and takes the
        // bound level. A refused read-back gives an empty vector, so the caller's AllTexels check
        // fails instead of comparing zeros.
        BindTarget(color, mip, face, slice);
        const int32_t width = std::max(color->m_Width >> mip, 1);
        const int32_t height = std::max(color->m_Height >> mip, 1);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
        if (!m_Device->ReadbackImage(0, 0, width, height, pixels.data(), kOpsRGBA32))
            return {};
        return pixels;
    }
    // Ends the pass of the last target by binding a fresh one of its own.
    void ReturnToNoTarget()
    {
        // The 4 x 4 spare target is made once per test under id 127 and kept in m_Surfaces like
        // the others. Binding it ends the pass of the target under test, so that target's clears
        // are carried out before its image is read directly. Tests must leave id 127 free.
        if (m_Spare == nullptr)
            m_Spare = MakeColorTarget(127, 4, 4, 1, 0);
        if (m_Spare != nullptr)
            Target(m_Spare);
        m_Device->FinishRendering();
    }
    static std::vector<uint8_t> Texel(const ColorRGBAf& colour)
    {
        // Rounds to the nearest byte by adding a half before the cast cuts off the fraction: 0.2
        // gives 51.5 and so 51. Components are expected within 0 to 1; there is no clamp.
        return {uint8_t(colour.r * 255.0f + 0.5f), uint8_t(colour.g * 255.0f + 0.5f), uint8_t(colour.b * 255.0f + 0.5f),
            uint8_t(colour.a * 255.0f + 0.5f)};
    }
    static std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
    {
        // The factor 13 is odd, so 256 neighbouring bytes take 256 different values before the
        // step through i * 13 repeats. The term i >> 7 shifts the repeat: with seed 3 byte 0 is
        // 213 and byte 256 is 215. A read from the wrong row or layer therefore shows up, and
        // another seed gives other bytes at the same place.
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 13 + seed * 71 + (i >> 7));
        return bytes;
    }
    bool AllTexels(const std::vector<uint8_t>& pixels, std::vector<uint8_t> texel, int tolerance = 0)
    {
        // Compares byte i with channel i % 4, so the pixels must begin at a texel and the texel
        // must hold four values. The tolerance applies to each channel on its own. Empty input
        // counts as a failure, which makes a refused read-back fail the check.
        for (size_t i = 0; i < pixels.size(); ++i)
            if (std::abs(int(pixels[i]) - int(texel[i % 4])) > tolerance)
                return false;
        return !pixels.empty();
    }

    std::unique_ptr<VulkanCoreDevice> m_Device;
    // Pointers into objects of m_Device, valid until they are destroyed through it. TearDown walks
    // both lists, so an entry must leave its list when a test destroys the object earlier.
    std::vector<RenderSurface*> m_Surfaces;
    std::vector<GfxBuffer*> m_Buffers;
    // Made on first use by ReturnToNoTarget. It is also listed in m_Surfaces and is destroyed from
    // there, not through this pointer.
    RenderSurface* m_Spare = nullptr;
};

// Reads the cleared target once whole and once as a small screenshot, then tries rectangles that
// leave it. With 16 x 8 texels and colour (0.2, 0.4, 0.6, 1) the bytes are 0.2 * 255 = 51, 102,
// 153 and 255, compared exactly.
TEST_F(GfxDeviceVKOperationsTest, ACleared16By8TargetReadsBackItsColourAndRefusesRectanglesPastIt)
{
    RenderSurface* target = MakeColorTarget(11, 16, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    Target(target);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);

    std::vector<uint8_t> pixels(16 * 8 * 4, 0);
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 16, 8, pixels.data(), kOpsRGBA32));
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4), (std::vector<uint8_t> {51, 102, 153, 255}))
            << "pixel " << i / 4;
    std::vector<uint8_t> screenshot(4 * 2 * 4, 0);
    // The rectangle covers columns 3 to 6 and rows 5 and 6, inside the 16 x 8 target. The first
    // byte is the red of the first pixel and the last byte the alpha of the last one, so both ends
    // of the array must have been written.
    ASSERT_TRUE(m_Device->CaptureScreenshot(3, 5, 4, 2, screenshot.data()));
    EXPECT_EQ(screenshot[0], 51);
    EXPECT_EQ(screenshot[screenshot.size() - 1], 255);

    struct Case
    {
        const char* name;
        int32_t x, y, width, height;
    };
    // Each rectangle is 4 x 2 and breaks one bound: rows 7 and 8 of an 8-row target, columns 14 to
    // 17 of a 16-column one, and a corner below zero. The device must refuse these as a whole and
    // not cut them to the part inside.
    const Case cases[] = {
        {"above the top: y' would be negative", 0, 7, 4, 2},
        {"past the right edge", 14, 0, 4, 2},
        {"negative corner", -1, -1, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fill 0xAB occurs in neither the clear colour nor a zeroed array, so a write by the
        // refused calls would be seen in the first byte.
        std::vector<uint8_t> refused(size_t(c.width) * c.height * 4, 0xAB);
        ScopedVulkanEntry<vkCmdCopyImageToBuffer> copies;
        EXPECT_FALSE(m_Device->ReadbackImage(c.x, c.y, c.width, c.height, refused.data(), kOpsRGBA32));
        EXPECT_FALSE(m_Device->CaptureScreenshot(c.x, c.y, c.width, c.height, refused.data()));
        // Commands can be recorded for a later replay, and the call counter sees them when they
        // are replayed. The work is finished first, so that a count of zero really means no copy
        // was recorded.
        m_Device->FinishRendering();
        EXPECT_EQ(copies.Calls(), 0);
        EXPECT_EQ(refused[0], 0xAB) << "the caller's pixels stay as they were";
    }
}

// Writes 32 values into buffer 21 and reads them back, whole and in part, then copies the counter
// of buffer 22 into it. Because the counter overwrites one known element, the good copy and the
// refused ones can be told apart.
TEST_F(GfxDeviceVKOperationsTest, ComputeDataRoundTripsAndCountersCopy)
{
    std::vector<uint32_t> values(32);
    for (uint32_t i = 0; i < values.size(); ++i)
        values[i] = i * 3 + 1;
    ASSERT_NE(MakeBuffer(128, 0x04, 21, nullptr), nullptr);
    ASSERT_NE(MakeBuffer(64, 0x10, 22, nullptr), nullptr);
    m_Device->SetComputeBufferData(21, values.data(), 128, 0);
    std::vector<uint32_t> read(32, 0);
    m_Device->GetComputeBufferData(21, read.data(), 128, 0);
    EXPECT_EQ(read, values);
    // A range at an offset.
    std::vector<uint32_t> part(4, 0);
    // The size comes before the offset: 16 bytes from byte 40, which is element 40 / 4 = 10, so
    // elements 10 to 13 are returned.
    m_Device->GetComputeBufferData(21, part.data(), 16, 40);
    EXPECT_EQ(part, (std::vector<uint32_t> {values[10], values[11], values[12], values[13]}));

    // Byte 12 is element 3, which held 3 * 3 + 1 = 10 before and must read 7 afterwards.
    m_Device->SetComputeBufferCounterValue(22, 7);
    m_Device->CopyComputeBufferCount(22, 21, 12);
    m_Device->GetComputeBufferData(21, read.data(), 128, 0);
    EXPECT_EQ(read[3], 7u);
    // Misaligned or past the end: nothing copied.
    m_Device->SetComputeBufferCounterValue(22, 9);
    // The counter is 9 by now, so a copy that went through would change what is read. Byte 13 is
    // not a multiple of four, and byte 128 is the first one past the buffer. Element 3 must go on
    // holding the 7 of the earlier copy.
    m_Device->CopyComputeBufferCount(22, 21, 13);
    m_Device->CopyComputeBufferCount(22, 21, 128);
    m_Device->GetComputeBufferData(21, read.data(), 128, 0);
    EXPECT_EQ(read[3], 7u);

    // Ids that name no buffer change nothing and read nothing.
    std::vector<uint32_t> untouched(4, 0xEEEEEEEE);
    // The array is filled with a marker first: a read from an unknown id has to leave the caller's
    // memory alone, not fill it with zeros.
    m_Device->GetComputeBufferData(99, untouched.data(), 16, 0);
    m_Device->SetComputeBufferData(99, values.data(), 16, 0);
    EXPECT_EQ(untouched[0], 0xEEEEEEEEu);
    EXPECT_EQ(m_Device->GetNativeComputeBufferPointer(99), nullptr);
    EXPECT_NE(m_Device->GetNativeComputeBufferPointer(21), nullptr);
}

// A buffer, an uploaded texture and a render texture are each set as random write targets and then
// destroyed. HasActiveRandomWriteTarget tells whether some slot is still occupied, so the test
// arranges the slots so that its answer has to change at the right deletion.
TEST_F(GfxDeviceVKOperationsTest, ADeletedBufferOrTextureLeavesTheRandomWriteTargetsItWasSetAt)
{
    GfxBuffer* first = MakeBuffer(64, 0x04, 41, nullptr);
    GfxBuffer* second = MakeBuffer(64, 0x04, 42, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Buffer 41 sits in two slots on purpose: its deletion has to clear both. Buffer 42 lies
    // between them in slot 2 and must survive the first deletion.
    m_Device->SetRandomWriteTargetBuffer(1, 41);
    m_Device->SetRandomWriteTargetBuffer(3, 41);
    m_Device->SetRandomWriteTargetBuffer(2, 42);
    ASSERT_TRUE(m_Device->HasActiveRandomWriteTarget());

    // A later draw would bind the freed record of a slot left naming it.
    std::erase(m_Buffers, first);
    // The pointer has left m_Buffers before this call, since TearDown deletes what is still listed
    // there. Slots 1 and 3 are freed, and slot 2 with buffer 42 keeps the answer true.
    m_Device->DeleteBuffer(first);
    EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget()) << "the other buffer's slot stays";
    std::erase(m_Buffers, second);
    m_Device->DeleteBuffer(second);
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget()) << "no slot names a deleted buffer";

    // The same for a texture deleted while it is a target.
    const std::vector<uint8_t> pixels(8 * 8 * 4, 7);
    // A single level of 8 x 8 texels at four bytes, 256 bytes in all, matches the data given. Id
    // 61 now has an image that can be set as a target.
    m_Device->UploadTexture2D(61, 2, pixels.data(), pixels.size(), 8, 8, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    ASSERT_NE(FindTexture<TextureVK>(61), nullptr);
    m_Device->SetRandomWriteTargetTexture(4, 61);
    ASSERT_TRUE(m_Device->HasActiveRandomWriteTarget());
    m_Device->DeleteTexture(61);
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget()) << "no slot names a deleted texture";

    // And for a render texture destroyed while it is a target.
    RenderSurface* surface = m_Device->CreateRenderColorSurface(62, 8, 8, 1, 1, 2, 0, kVKSurfaceRandomWrite);
    // This surface is created directly, because MakeColorTarget passes no flags and a random write
    // target needs kVKSurfaceRandomWrite. It is not put into m_Surfaces, as the test destroys it
    // itself.
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(FindTexture<TextureVK>(62), nullptr);
    m_Device->SetRandomWriteTargetTexture(5, 62);
    ASSERT_TRUE(m_Device->HasActiveRandomWriteTarget());
    m_Device->DestroyRenderSurface(surface);
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget()) << "no slot names a destroyed render texture";
}

TEST_F(GfxDeviceVKOperationsTest, ComputeConstantBufferIdsCountFromOne)
{
    ConstantBufferHandle ids[3] = {};
    const uint32_t sizes[3] = {16, 32, 64};
    // The handles are written to ids in the order of the sizes. On a device that has made none
    // before they are 1, 2 and 3, so a handle left at zero names none of these buffers.
    m_Device->CreateComputeConstantBuffers(3, sizes, ids);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 2u);
    EXPECT_EQ(ids[2], 3u);
}

// Clears a target of each format with one colour and asks for the same 8-bit result. The formats
// marked not readable must make ReadbackImage return false; their pixels are not looked at.
TEST_F(GfxDeviceVKOperationsTest, ReadBackConvertsFourTargetFormatsAndRefusesTheOthers)
{
    struct Case
    {
        int32_t renderTextureFormat;
        const char* name;
        bool readable;
    };
    const Case cases[] = {
        {0, "RGBA8", true}, {20, "BGRA8", true}, {2, "RGBA16F", true}, {11, "RGBA32F", true},
        {16, "R8", false}, {14, "R32F", false},
    };
    TextureID id = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every format gets an id of its own, since the surfaces made before stay alive until
        // TearDown.
        RenderSurface* target = MakeColorTarget(id++, 8, 8, 1, c.renderTextureFormat);
        ASSERT_NE(target, nullptr);
        Target(target);
        m_Device->Clear(kOpsClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        std::vector<uint8_t> pixels(8 * 8 * 4, 0);
        ASSERT_EQ(m_Device->ReadbackImage(0, 0, 8, 8, pixels.data(), kOpsRGBA32), c.readable);
        if (c.readable)
        {
            // The float formats keep 0.2, 0.4 and 0.6 as rounded fractions and are converted to
            // bytes on reading, so a channel may differ by one step from 51, 102 or 153.
            EXPECT_TRUE(AllTexels(pixels, {51, 102, 153, 255}, 1));
        }
    }
}

// Uploads one level of a different pattern per dimension, seeded by the id, and checks the image's
// shape and its first layer. Ids 40 to 44 are used; the 2D texture under 40 is needed again by the
// sub-region part after the loop.
TEST_F(GfxDeviceVKOperationsTest, UploadsOfEveryDimensionHoldTheirData)
{
    struct Case
    {
        const char* name;
        int32_t dimension;
        uint32_t width, height, depth, layers;
    };
    const Case cases[] = {
        {"2D", kVKImageDimension2D, 8, 4, 1, 1},
        {"cube", kVKImageDimensionCube, 4, 4, 1, 6},
        {"3D", kVKImageDimension3D, 4, 4, 3, 1},
        {"2D array", kVKImageDimension2DArray, 4, 2, 1, 3},
        {"cube array", kVKImageDimensionCubeArray, 2, 2, 1, 12},
    };
    TextureID id = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The bytes of one layer, where the slices of a 3D texture count as part of its single
        // layer: 4 * 4 * 3 * 4 = 192. The cube has six layers of 64 bytes and the cube array
        // twelve of 16.
        const size_t layerBytes = size_t(c.width) * c.height * c.depth * 4;
        const std::vector<uint8_t> data = Pattern(layerBytes * c.layers, id);
        const int32_t format = kFormatR8G8B8A8_UNorm;
        // The upload calls take their sizes differently. The 2D and 3D forms get the total, the
        // cube form gets the total and the bytes per face, and the array forms get the bytes per
        // layer. The cube array counts cubes, so its twelve layers are passed as 12 / 6 = 2.
        switch (c.dimension)
        {
            case kVKImageDimension2D: m_Device->UploadTexture2D(id, 2, data.data(), data.size(), c.width, c.height, format, 1, 0, 0); break;
            case kVKImageDimensionCube: m_Device->UploadTextureCube(id, data.data(), data.size(), layerBytes, c.width, format, 1, 0); break;
            case kVKImageDimension3D: m_Device->UploadTexture3D(id, data.data(), data.size(), c.width, c.height, c.depth, format, 1, 0); break;
            case kVKImageDimension2DArray: m_Device->UploadTexture2DArray(id, data.data(), layerBytes, c.width, c.height, c.layers, format, 1, 0); break;
            default: m_Device->UploadTextureCubeArray(id, data.data(), layerBytes, c.width, c.layers / 6, format, 1, 0); break;
        }
        TextureVK* texture = FindTexture<TextureVK>(id);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->PeekImage(), nullptr);
        EXPECT_EQ(texture->PeekImage()->m_Dimension, c.dimension);
        EXPECT_EQ(uint32_t(texture->PeekImage()->m_LayerCount), c.layers);
        EXPECT_EQ(texture->PeekImage()->m_Extent.depth, c.depth);
        const std::vector<uint8_t> read = ReadTexture(id);
        // ReadTexture returns layer 0 alone, so just the first layerBytes of the data are
        // compared. For the 3D texture that is the whole upload.
        EXPECT_EQ(read, std::vector<uint8_t>(data.begin(), data.begin() + layerBytes));
        ++id;
    }

    // A sub-region of the 2D texture: a 3 x 2 box at (4, 1).
    const std::vector<uint8_t> before = ReadTexture(40);
    const std::vector<uint8_t> patch = Pattern(3 * 2 * 4, 99);
    // The arguments after the size are level 0, the corner (4, 1) and the extent 3 x 2. The patch
    // rows are packed tightly at three texels, not at the texture's width of eight.
    m_Device->UploadTextureSubData2D(40, patch.data(), patch.size(), 0, 4, 1, 3, 2, kFormatR8G8B8A8_UNorm);
    const std::vector<uint8_t> after = ReadTexture(40);
    ASSERT_EQ(after.size(), before.size());
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            const bool inside = x >= 4 && x < 7 && y >= 1 && y < 3;
            // Inside the box the index is taken within the patch: texel (5, 2) comes from ((2 - 1)
            // * 3 + (5 - 4)) * 4 = byte 16. Outside it the byte must be the one read before the
            // update, so a patch written with the wrong row pitch fails on either side.
            const uint8_t* expected = inside ? &patch[((y - 1) * 3 + (x - 4)) * 4] : &before[(y * 8 + x) * 4];
            ASSERT_EQ(0, std::memcmp(&after[(y * 8 + x) * 4], expected, 4)) << x << ", " << y;
        }
}

// Gives each upload less data than its shape needs and expects no image. Afterwards sub-region
// updates and copies with an unknown texture or a box past the edge must leave texture 54 as it
// was read before.
TEST_F(GfxDeviceVKOperationsTest, UploadsWithTooLittleDataOrUnknownIdsDoNothing)
{
    const std::vector<uint8_t> data = Pattern(8 * 8 * 4, 1);
    // The 256 bytes of data fall short in three ways: by one byte for 8 x 8, by a whole level
    // where two levels need 256 + 64 = 320, and by two faces where a cube of side 4 needs 6 * 64 =
    // 384.
    m_Device->UploadTexture2D(50, 2, data.data(), data.size() - 1, 8, 8, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Device->UploadTexture2D(51, 2, data.data(), data.size(), 8, 8, kFormatR8G8B8A8_UNorm, 2, 0, 0);
    m_Device->UploadTextureCube(52, data.data(), data.size(), 64, 4, kFormatR8G8B8A8_UNorm, 1, 0);
    for (TextureID id : {50u, 51u, 52u})
    {
        TextureVK* texture = FindTexture<TextureVK>(id);
        // Both outcomes are accepted: no texture object under the id, or an object without an
        // image. What must not exist is an image with contents that were never supplied.
        EXPECT_TRUE(texture == nullptr || texture->PeekImage() == nullptr) << id;
    }
    // A sub-region of a texture that does not exist, and one past the image: nothing happens.
    m_Device->UploadTextureSubData2D(53, data.data(), data.size(), 0, 0, 0, 2, 2, kFormatR8G8B8A8_UNorm);
    m_Device->UploadTexture2D(54, 2, data.data(), data.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    const std::vector<uint8_t> before = ReadTexture(54);
    // A 2 x 2 box at (3, 3) would cover columns and rows 3 and 4 of a 4 x 4 texture. It is refused
    // whole; texel (3, 3), which lies inside, is not written either.
    m_Device->UploadTextureSubData2D(54, data.data(), data.size(), 0, 3, 3, 2, 2, kFormatR8G8B8A8_UNorm);
    EXPECT_EQ(ReadTexture(54), before);
    // The unknown id 53 is once the source and once the destination, so both ends of the copy have
    // to be looked up before anything is recorded.
    m_Device->CopyTexture(53, 54);
    m_Device->CopyTexture(54, 53);
    EXPECT_EQ(ReadTexture(54), before);
}

// A render texture bound at a level, face or slice and cleared: the clear reaches that
// subresource of the texture's image and no other, read straight from the image.
struct TargetBind
{
    // The order is face, slice, level. Face is -1 where the texture is no cube, and slice -1
    // stands for all slices of a level.
    int32_t face, slice, mip;
};
// The dimension numbers are the ones CreateRenderColorSurface takes; the rows use 2 for 2D, 4 for
// a cube and 5 for a 2D array. Depth is the number of array slices, and a cube leaves it at 1
// though it has six layers.
struct ClearedTargetCase
{
    const char* name;
    int32_t dimension, size, depth;
    std::vector<TargetBind> binds;
};

// Clears some subresources of a mipmapped target in different colours, then reads all layers and
// levels from the image itself. The same colours are next checked through a texture copy and
// through the device's read-back, so an error in one path does not hide behind the same error in
// another.
TEST_F(GfxDeviceVKOperationsTest, AClearOfABoundLevelFaceOrSliceReachesThatSubresourceOnlyAndItsCopyTakesTheWholeLevel)
{
    const ClearedTargetCase cases[] = {
        {"2D, levels 0 to 5", 2, 64, 1, {{-1, 0, 0}, {-1, 0, 1}, {-1, 0, 2}, {-1, 0, 3}, {-1, 0, 4}, {-1, 0, 5}}},
        {"cube, faces at levels 1 and 2", 4, 32, 1, {{3, 0, 2}, {0, 0, 1}, {5, 0, 0}}},
        {"2D array, slices at levels 1 and 3", 5, 32, 3, {{-1, 2, 1}, {-1, 0, 3}, {-1, 1, 0}}},
    };
    TextureID id = 20;
    for (const ClearedTargetCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        RenderSurface* target =
            m_Device->CreateRenderColorSurface(id, test.size, test.size, 1, test.depth, test.dimension, 0, kVKSurfaceMipmapped);
        ASSERT_NE(target, nullptr);
        m_Surfaces.push_back(target);
        const int32_t layers = test.dimension == 4 ? 6 : test.depth;
        // Keyed by layer and level. A subresource that is not in the map was not cleared by the
        // test and is expected to read zero.
        std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> expected;
        for (size_t n = 0; n < test.binds.size(); ++n)
        {
            const TargetBind& bind = test.binds[n];
            // The channels are whole numbers over 255, so Texel gives back the same bytes: the
            // second clear, n = 1, is (50, 175, 8). The colours differ between the binds, which
            // shows when a clear lands on another bind's level.
            const ColorRGBAf colour(float(20 + 30 * n) / 255.0f, float(200 - 25 * n) / 255.0f, float(7 * n + 1) / 255.0f, 1.0f);
            ClearTarget(target, bind.mip, bind.face, bind.slice, colour);
            // A cube's layer is its face, while an array's layer is its slice. For the 2D texture
            // the slice is 0 and so is the layer.
            expected[{test.dimension == 4 ? bind.face : bind.slice, bind.mip}] = Texel(colour);
        }
        // Binding the next target ends the last pass.
        ReturnToNoTarget();
        const int32_t mips = FindTexture<TextureVK>(id)->PeekImage()->m_MipCount;
        for (int32_t layer = 0; layer < layers; ++layer)
            for (int32_t mip = 0; mip < mips; ++mip)
            {
                const auto cleared = expected.find({layer, mip});
                const std::vector<uint8_t> texel = cleared != expected.end() ? cleared->second : std::vector<uint8_t> {0, 0, 0, 0};
                const std::vector<uint8_t> pixels = ReadSubresource(id, layer, mip);
                ASSERT_FALSE(pixels.empty());
                EXPECT_TRUE(AllTexels(pixels, texel)) << "layer " << layer << " level " << mip << " reads " << int(pixels[0]) << " "
                                                      << int(pixels[1]) << " " << int(pixels[2]) << " " << int(pixels[3]);
            }
        // The element and mip copy takes the whole level into a texture of the level's size.
        for (const auto& [where, texel] : expected)
        {
            const int32_t side = std::max(test.size >> where.second, 1);
            RenderSurface* copy = MakeColorTarget(100, side, side, 1, 0);
            ASSERT_NE(copy, nullptr);
            // Source layer and level are named by the map's key. The destination was made with the
            // level's size, for example 64 >> 3 = 8, and its single level is expected to be filled
            // to the edge.
            m_Device->CopyTexture(id, where.first, where.second, 1, 100, 0, 0, 1);
            EXPECT_TRUE(AllTexels(ReadSubresource(100, 0, 0), texel)) << "copy of layer " << where.first << " level " << where.second;
            // MakeColorTarget appended the copy, and nothing was appended since, so back() is that
            // surface. It is destroyed here because the next round makes another one of a
            // different size under the same id 100, and it is popped so that TearDown does not
            // meet it again.
            m_Device->DestroyRenderSurface(m_Surfaces.back());
            m_Surfaces.pop_back();
            // So does the read-back of the target bound there.
            const bool cube = test.dimension == 4;
            // The layer goes back into the argument it came from: the face for a cube, with slice
            // 0, and the slice with face -1 otherwise.
            EXPECT_TRUE(AllTexels(ReadBound(target, where.second, cube ? where.first : -1, cube ? 0 : where.first), texel))
                << "read-back of layer " << where.first << " level " << where.second;
        }
        // A rectangle is inside the bound level: past the top of level 1 (32 rows) it is refused.
        if (test.dimension == 2)
        {
            BindTarget(target, 1, -1, 0);
            std::vector<uint8_t> pixels(4 * 2 * 4, 0);
            // Rows 30 and 31 are the last two of level 1 and are accepted. Starting at 31 the box
            // would need row 32, which exists in the 64 rows of level 0 but not in the bound
            // level.
            EXPECT_TRUE(m_Device->ReadbackImage(0, 30, 4, 2, pixels.data(), kOpsRGBA32));
            EXPECT_FALSE(m_Device->ReadbackImage(0, 31, 4, 2, pixels.data(), kOpsRGBA32));
        }
        ++id;
    }
}

// A volume target is bound one depth slice of one level at a time, with its depth surface as a 3D
// render texture has one: the clear reaches that slice alone, whether the volume is a storage image
// too (random write) or a colour target only (a custom render texture's volume).
TEST_F(GfxDeviceVKOperationsTest, AClearOfABoundDepthSliceOfAVolumeReachesThatSliceOnly)
{
    const struct
    {
        int32_t volumeID;
        uint32_t flags;
    } volumes[] = {{30, kVKSurfaceRandomWrite | kVKSurfaceMipmapped}, {31, kVKSurfaceMipmapped}};
    for (const auto& [volumeID, flags] : volumes)
    {
        SCOPED_TRACE(flags);
        RenderSurface* volume = m_Device->CreateRenderColorSurface(volumeID, 16, 16, 1, 4, 3, 0, flags);
        ASSERT_NE(volume, nullptr);
        m_Surfaces.push_back(volume);
        // The depth surface has id 0, so it is not reachable as a texture; it is used through its
        // pointer alone. One pair of 16 x 16 surfaces serves all levels below.
        RenderSurface* depth = m_Device->CreateRenderDepthSurface(0, 16, 16, 1, 3, 2, 0);
        ASSERT_NE(depth, nullptr);
        m_Surfaces.push_back(depth);
        const VKImage* image = FindTexture<TextureVK>(volumeID)->PeekImage();
        ASSERT_EQ(image->m_ImageType, VK_IMAGE_TYPE_3D);
        ASSERT_TRUE(image->HasSliceViews()) << "a framebuffer takes its slices through 2D views";
        // A side of 16 halves through 16, 8, 4, 2 and 1, five levels. The depth of 4 reaches 1
        // sooner, at level 2, and stays there.
        ASSERT_EQ(image->m_MipCount, 5);

        // Slice and level of each clear; a slice past a level's depth names its last one. Slice -1
        // is every slice of the level, bound without the depth buffer, which has one layer.
        const TargetBind binds[] = {{-1, -1, 0}, {-1, 1, 0}, {-1, 3, 0}, {-1, 1, 1}, {-1, 0, 2}, {-1, 7, 1}, {-1, 0, 3}};
        std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> expected;
        for (size_t n = 0; n < std::size(binds); ++n)
        {
            const ColorRGBAf colour(float(10 + 30 * n) / 255.0f, float(230 - 25 * n) / 255.0f, float(3 * n + 1) / 255.0f, 1.0f);
            ClearTarget(volume, binds[n].mip, -1, binds[n].slice, colour, binds[n].slice == -1 ? nullptr : depth);
            // Level 0 has 4 slices, level 1 has 2 and the levels from 2 on have 1. The loop below
            // marks the slices this clear reaches, and a later clear of the same slice replaces
            // the earlier colour in the map.
            const int32_t levelSlices = std::max(4 >> binds[n].mip, 1);
            for (int32_t slice = 0; slice < levelSlices; ++slice)
                if (binds[n].slice == -1 || slice == std::min(binds[n].slice, levelSlices - 1))
                    expected[{slice, binds[n].mip}] = Texel(colour);
        }
        ReturnToNoTarget();
        for (int32_t mip = 0; mip < image->m_MipCount; ++mip)
            for (int32_t slice = 0; slice < std::max(4 >> mip, 1); ++slice)
            {
                const auto cleared = expected.find({slice, mip});
                const std::vector<uint8_t> texel = cleared != expected.end() ? cleared->second : std::vector<uint8_t> {0, 0, 0, 0};
                // The layer stays 0 for a volume; the slice is passed as the z offset. Slices that
                // were not cleared, such as slice 0 of level 1, must read zero.
                const std::vector<uint8_t> pixels = ReadSubresource(volumeID, 0, mip, slice);
                ASSERT_FALSE(pixels.empty());
                EXPECT_TRUE(AllTexels(pixels, texel)) << "slice " << slice << " level " << mip << " reads " << int(pixels[0]) << " "
                                                      << int(pixels[1]) << " " << int(pixels[2]) << " " << int(pixels[3]);
            }
        // The element copy takes a volume's element as a depth slice, into a 2D texture and back.
        for (const auto& [where, texel] : expected)
        {
            const int32_t side = std::max(16 >> where.second, 1);
            RenderSurface* copy = MakeColorTarget(100, side, side, 1, 0);
            ASSERT_NE(copy, nullptr);
            // For a volume the element argument is the depth slice, and the 2D destination has the
            // level's width, so the slice must arrive whole.
            m_Device->CopyTexture(volumeID, where.first, where.second, 1, 100, 0, 0, 1);
            EXPECT_TRUE(AllTexels(ReadSubresource(100, 0, 0), texel)) << "copy of slice " << where.first << " level " << where.second;
            m_Device->DestroyRenderSurface(m_Surfaces.back());
            m_Surfaces.pop_back();
            EXPECT_TRUE(AllTexels(ReadBound(volume, where.second, -1, where.first), texel))
                << "read-back of slice " << where.first << " level " << where.second;
        }
        // Source and destination are the same image and level. Slices 0 and 3 were cleared in
        // different colours, by the first and the third entry, so the comparison would fail if
        // nothing had been copied.
        m_Device->CopyTexture(volumeID, 0, 0, 1, volumeID, 3, 0, 1);
        EXPECT_TRUE(AllTexels(ReadSubresource(volumeID, 0, 0, 3), expected.at({0, 0}))) << "slice 0 copied over slice 3";
    }
}

// Covers the two ways a copy is made: directly between equal formats, and as a blit where the
// destination is sRGB. Textures 60 and 61 share a format and 62 does not, and the two patterns
// differ in every byte, so texels left alone can be told from copied ones.
TEST_F(GfxDeviceVKOperationsTest, CopyTextureWholeAndByRegionAcrossFormats)
{
    const std::vector<uint8_t> source = Pattern(8 * 8 * 4, 3);
    const std::vector<uint8_t> other = Pattern(8 * 8 * 4, 4);
    m_Device->UploadTexture2D(60, 2, source.data(), source.size(), 8, 8, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Device->UploadTexture2D(61, 2, other.data(), other.size(), 8, 8, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Device->UploadTexture2D(62, 2, other.data(), other.size(), 8, 8, kFormatR8G8B8A8_SRGB, 1, 0, 0);

    m_Device->CopyTexture(60, 61);
    EXPECT_EQ(ReadTexture(61), source);

    ASSERT_NE(FindTexture<TextureVK>(62), nullptr);
    ASSERT_EQ(FindTexture<TextureVK>(62)->PeekImage()->m_Format, VK_FORMAT_R8G8B8A8_SRGB);
    // A 4 x 3 box of the linear source at (1, 2) into the sRGB texture at (3, 4): a blit, which
    // encodes the colour channels.
    // Recording goes into secondaries the executor replays: the blit is counted once the work ran.
    ScopedVulkanEntry<vkCmdBlitImage> blits;
    // In order: texture 60, element 0 and level 0, then the corner (1, 2) and extent 4 x 3, then
    // texture 62 and its corner (3, 4). The read-back that follows finishes the work, and the blit
    // counter is looked at after it for that reason.
    m_Device->CopyTexture(60, 0, 0, 1, 1, 2, 4, 3, 62, 0, 0, 1, 3, 4);
    const std::vector<uint8_t> converted = ReadTexture(62);
    EXPECT_EQ(blits.Calls(), 1);
    ASSERT_EQ(converted.size(), other.size());
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            const uint8_t* got = &converted[(y * 8 + x) * 4];
            if (x >= 3 && x < 7 && y >= 4 && y < 7)
            {
                // Undoes the shift between the two corners: destination texel (3, 4) comes from
                // source texel (1, 2), byte (2 * 8 + 1) * 4 = 68.
                const uint8_t* from = &source[((y - 4 + 2) * 8 + (x - 3 + 1)) * 4];
                for (int c = 0; c < 4; ++c)
                {
                    const double linear = from[c] / 255.0;
                    // The sRGB transfer curve, with alpha left linear. A linear byte of 128 is
                    // 0.502, which encodes to about 0.737 and so to 188. One step of tolerance
                    // allows for the rounding of the blit.
                    const double encoded = c == 3 ? linear
                        : linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
                    ASSERT_NEAR(got[c], encoded * 255.0, 1.0) << x << ", " << y << " channel " << c;
                }
            }
            else
                ASSERT_EQ(0, std::memcmp(got, &other[(y * 8 + x) * 4], 4)) << x << ", " << y;
        }
    // The element and mip form copies the whole mip.
    m_Device->CopyTexture(61, 0, 0, 1, 60, 0, 0, 1);
    EXPECT_EQ(ReadTexture(60), source);

    // A region of level 1 is named in that level's texels, whether it is copied or blitted: a
    // 2 x 3 box at (1, 1) of the 4 x 4 level lands at (5, 4) of each 8 x 8 destination.
    const std::vector<uint8_t> chain = Pattern(8 * 8 * 4 + 4 * 4 * 4, 5);
    m_Device->UploadTexture2D(63, 2, chain.data(), chain.size(), 8, 8, kFormatR8G8B8A8_UNorm, 2, 0, 0);
    m_Device->UploadTexture2D(64, 2, other.data(), other.size(), 8, 8, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Device->UploadTexture2D(65, 2, other.data(), other.size(), 8, 8, kFormatR8G8B8A8_SRGB, 1, 0, 0);
    // The box starts at (1, 1) of level 1, and its two columns and three rows end exactly at the
    // level's edge in y. Taken as texels of level 0, the same numbers would fetch other bytes,
    // which the comparison with level1 below would show.
    m_Device->CopyTexture(63, 0, 1, 2, 1, 1, 2, 3, 64, 0, 0, 1, 5, 4);
    m_Device->CopyTexture(63, 0, 1, 2, 1, 1, 2, 3, 65, 0, 0, 1, 5, 4);
    // Wider than the level: refused, not wrapped into a box that fits.
    m_Device->CopyTexture(63, 0, 1, 2, 0, 0, 0x40000001, 1, 64, 0, 0, 1, 0, 0);
    // The refused copy was aimed at texel (0, 0) of texture 64, which lies outside the copied box.
    // That texel is compared with the old contents below, so a copy that did go through would be
    // noticed.
    const std::vector<uint8_t> copied = ReadTexture(64);
    const std::vector<uint8_t> blitted = ReadTexture(65);
    ASSERT_EQ(copied.size(), other.size());
    ASSERT_EQ(blitted.size(), other.size());
    const uint8_t* level1 = chain.data() + 8 * 8 * 4;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            const bool inside = x >= 5 && x < 7 && y >= 4 && y < 7;
            // Texel (5, 4) of a destination comes from texel (1, 1) of level 1, byte (1 * 4 + 1) *
            // 4 = 20. The row pitch is 4 for the level and 8 for the destination.
            const uint8_t* want = inside ? &level1[((y - 4 + 1) * 4 + (x - 5 + 1)) * 4] : &other[(y * 8 + x) * 4];
            EXPECT_EQ(0, std::memcmp(&copied[(y * 8 + x) * 4], want, 4)) << "copied " << x << ", " << y;
            // The blit into the sRGB texture encodes the colours: inside the box only alpha is kept as it is.
            if (inside)
                EXPECT_EQ(blitted[(y * 8 + x) * 4 + 3], want[3]) << "blitted " << x << ", " << y;
            else
                EXPECT_EQ(0, std::memcmp(&blitted[(y * 8 + x) * 4], want, 4)) << "blitted " << x << ", " << y;
        }
}

// Destination and source are cleared in different colours, so the grabbed rows stand out from the
// ones not reached. The second half resolves a target with four samples into a single-sample one
// and reads that.
TEST_F(GfxDeviceVKOperationsTest, GrabsAndColourResolvesLandInTheDestination)
{
    RenderSurface* source = MakeColorTarget(70, 8, 8, 1, 0);
    RenderSurface* destination = MakeColorTarget(71, 4, 4, 1, 0);
    RenderSurface* multisampled = MakeColorTarget(72, 8, 8, 4, 0);
    RenderSurface* resolved = MakeColorTarget(73, 8, 8, 1, 0);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    ASSERT_NE(multisampled, nullptr);
    ASSERT_NE(resolved, nullptr);
    Target(destination);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    // The source is bound last because the grab is not given one: it reads the bound target. The
    // rectangle starts at column 2 and row 6 of an 8-row source, so of its four rows 6 to 9 just
    // two exist.
    Target(source);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
    // Reaching past the source's top: the rows inside land at the destination's top.
    m_Device->GrabIntoRenderTexture(destination, nullptr, 2, 6, 4, 4);
    Target(destination);
    std::vector<uint8_t> grabbed(4 * 4 * 4, 0);
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 4, 4, grabbed.data(), kOpsRGBA32));
    // Read-back rows run from the top: rows 0-1 grabbed, rows 2-3 still green.
    std::vector<uint8_t> top(grabbed.begin(), grabbed.begin() + 32), bottom(grabbed.begin() + 32, grabbed.end());
    EXPECT_TRUE(AllTexels(top, {51, 102, 153, 255}));
    EXPECT_TRUE(AllTexels(bottom, {0, 255, 0, 255}));

    Target(multisampled);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.6f, 0.4f, 0.2f, 1.0f), 1.0f, 0);
    m_Device->ResolveColorSurface(multisampled, resolved);
    Target(resolved);
    std::vector<uint8_t> pixels(8 * 8 * 4, 0);
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 8, 8, pixels.data(), kOpsRGBA32));
    EXPECT_TRUE(AllTexels(pixels, {153, 102, 51, 255}));
}
// Runs the kernel directly and through arguments in a buffer, then with arguments that must be
// refused. Both the recorded commands and the buffer's contents are checked, so a skipped dispatch
// must leave no command and no change.
TEST_F(GfxDeviceVKOperationsTest, DispatchesAndIndirectDispatchesRunAndBadIndirectOffsetsAreSkipped)
{
    const std::vector<uint32_t> code = LoadTestShaderModule("AddTexels.comp");
    ASSERT_FALSE(code.empty());
    ComputeProgramHandle program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size() * 4);
    ASSERT_NE(program, 0u);
    // The kernel adds the element's index and the addend to what is there. From zero, element i
    // ends at i + i * 100 = i * 101.
    std::vector<uint32_t> addends(64);
    for (uint32_t i = 0; i < 64; ++i)
        addends[i] = i * 100;
    // Seven values, 28 bytes. The group counts 4, 1, 1 start at byte 16, behind four zeros that
    // would dispatch nothing if the offset were ignored. At offset 20 the three counts would end
    // at byte 32, past the buffer.
    const uint32_t arguments[] = {0, 0, 0, 0, 4, 1, 1};
    ASSERT_NE(MakeBuffer(256, 0x04, 81, nullptr), nullptr);
    ASSERT_NE(MakeBuffer(256, 0x08, 82, addends.data()), nullptr);
    ASSERT_NE(MakeBuffer(sizeof(arguments), 0x40, 83, arguments), nullptr);
    ComputeKernelResources resources;
    SetAddTexelsBuffers(resources);

    struct Case
    {
        const char* name;
        bool indirect;
        ComputeBufferID argumentBuffer;
        uint32_t offset;
        bool runs;
    };
    const Case cases[] = {
        {"direct", false, 0, 0, true},
        {"indirect", true, 83, 16, true},
        {"misaligned offset", true, 83, 2, false},
        {"no room for the counts", true, 83, 20, false},
        {"an id that names no buffer", true, 99, 0, false},
    };
    const std::vector<uint32_t> zeros(64, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The kernel adds to buffer 81, so it is zeroed before each case; otherwise a skipped
        // dispatch would show the sums of the one before.
        m_Device->SetComputeBufferData(81, zeros.data(), 256, 0);
        m_Device->UpdateComputeResources(resources);
        ScopedVulkanEntry<vkCmdDispatch> dispatches;
        ScopedVulkanEntry<vkCmdDispatchIndirect> indirect;
        if (c.indirect)
            m_Device->DispatchComputeProgramIndirect(program, c.argumentBuffer, c.offset);
        else
            m_Device->DispatchComputeProgram(program, 4, 1, 1);
        // The marker is replaced by the read-back in every case, also when nothing ran: then the
        // zeros written above are expected. The read-back completes the work, which is why the
        // command counters are looked at after it.
        std::vector<uint32_t> values(64, 0xDEADBEEF);
        m_Device->GetComputeBufferData(81, values.data(), 256, 0);
        EXPECT_EQ(dispatches.Calls() + indirect.Calls(), c.runs ? 1 : 0);
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_EQ(values[i], c.runs ? i * 101 : 0u) << i;
    }
    // Destroying the program sets the caller's handle to 0, the value that also stands for a
    // failed creation.
    m_Device->DestroyComputeProgram(program);
    EXPECT_EQ(program, 0u);
}

// The vertex shader makes its own positions, so no vertex buffer is set. Each case clears a new
// target to blue and looks at two opposite corners: the triangle colours the first one, and the
// second shows that the draw did not cover the whole target.
TEST_F(GfxDeviceVKOperationsTest, NullGeometryDrawsDrawWithoutVertexBuffersAndBadIndirectOffsetsAreSkipped)
{
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "CornerTriangle.vert", "SolidColor.frag");
    ASSERT_NE(program, nullptr);
    // One plain indirect record of 16 bytes: three vertices, one instance, first vertex 0 and
    // first instance 0. At offset 4 it would end at byte 20, so that case is refused although the
    // offset is aligned.
    const uint32_t arguments[] = {3, 1, 0, 0};
    ASSERT_NE(MakeBuffer(sizeof(arguments), 0x40, 91, arguments), nullptr);
    struct Case
    {
        const char* name;
        int kind;
        uint32_t offset;
        bool draws;
    };
    const Case cases[] = {
        {"direct", 0, 0, true},
        {"indirect", 1, 0, true},
        {"indirect at a misaligned offset", 1, 2, false},
        {"indirect with no room for the record", 1, 4, false},
    };
    TextureID id = 92;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurface* target = MakeColorTarget(id++, 8, 8, 1, 0);
        ASSERT_NE(target, nullptr);
        Target(target);
        m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        ShaderStagePrograms programs;
        programs.programs[0] = program.get();
        m_Device->SetShadersThreadable(programs, PreparedShaderValues());
        if (c.kind == 0)
            m_Device->DrawNullGeometry(0, 3, 1);
        else
            m_Device->DrawNullGeometryIndirect(0, 91, c.offset);
        std::vector<uint8_t> pixels(8 * 8 * 4, 0);
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 8, 8, pixels.data(), kOpsRGBA32));
        // The triangle covers the top-left corner; the bottom-right one keeps the clear colour.
        const std::vector<uint8_t> corner(pixels.begin(), pixels.begin() + 4);
        const std::vector<uint8_t> far(pixels.end() - 4, pixels.end());
        EXPECT_EQ(corner, c.draws ? (std::vector<uint8_t> {255, 128, 64, 255}) : (std::vector<uint8_t> {0, 0, 255, 255}));
        EXPECT_EQ(far, (std::vector<uint8_t> {0, 0, 255, 255}));
    }
    // The program is a local and is destroyed when the test body ends, before TearDown. The device
    // is therefore given an empty program set, and the recorded draws are finished, while the
    // program is still alive.
    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    m_Device->FinishRendering();
}

// An empty viewport covers no pixel, as on the GL device: draws and clears under it leave the
// target as it was, with no validation message, and the draw after it under a real viewport
// draws as usual.
TEST_F(GfxDeviceVKOperationsTest, DrawsAndClearsUnderAnEmptyViewportDrawNothingAndTheNextViewportDraws)
{
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "CornerTriangle.vert", "SolidColor.frag");
    ASSERT_NE(program, nullptr);
    const uint32_t arguments[] = {3, 1, 0, 0};
    ASSERT_NE(MakeBuffer(sizeof(arguments), 0x40, 95, arguments), nullptr);
    struct Case
    {
        const char* name;
        RectInt empty;
        bool drawnBefore; // a draw under the full viewport comes first, so a pipeline is bound
    };
    // An empty viewport may have one or both sides at zero and may lie anywhere. The rows with an
    // earlier draw meet a pipeline and a dynamic viewport already set, while the others reach the
    // empty viewport with nothing drawn in the pass yet.
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0}, false},
        {"zero height", {0, 0, 8, 0}, false},
        {"zero width, after a draw", {0, 0, 0, 8}, true},
        {"all zero off the origin, after a draw", {3, 5, 0, 0}, true},
    };
    const std::vector<uint8_t> blue = {0, 0, 255, 255};
    const std::vector<uint8_t> orange = {255, 128, 64, 255};
    TextureID id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurface* target = MakeColorTarget(id++, 8, 8, 1, 0);
        ASSERT_NE(target, nullptr);
        Target(target);
        m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        ShaderStagePrograms programs;
        programs.programs[0] = program.get();
        m_Device->SetShadersThreadable(programs, PreparedShaderValues());
        if (c.drawnBefore)
        {
            // Drawn into the bottom-right quarter only, which the checks below leave out.
            m_Device->SetViewport({4, 4, 4, 4});
            m_Device->DrawNullGeometry(0, 3, 1);
        }
        m_Device->SetViewport(c.empty);
        m_Device->DrawNullGeometry(0, 3, 1);
        m_Device->DrawNullGeometryIndirect(0, 95, 0);
        // The red of this clear appears nowhere else in the test, so a clear that ignored the
        // empty viewport would be seen in the blue area.
        m_Device->Clear(kOpsClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        std::vector<uint8_t> pixels(8 * 8 * 4, 0);
        // Just 4 x 4 texels are read into the larger array. It is cut to those 64 bytes next,
        // since the zeros behind them would fail the comparison with blue.
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 4, 4, pixels.data(), kOpsRGBA32));
        pixels.resize(4 * 4 * 4);
        EXPECT_TRUE(AllTexels(pixels, blue)) << "nothing drawn or cleared under the empty viewport";

        m_Device->SetViewport({0, 0, 8, 8});
        m_Device->DrawNullGeometry(0, 3, 1);
        // The array was cut to 64 bytes for the partial check and must be brought back to the full
        // 256 before the whole target is read into it.
        pixels.assign(8 * 8 * 4, 0);
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 8, 8, pixels.data(), kOpsRGBA32));
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), orange) << "the draw after it draws";
        EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), blue);
    }
    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    // The validation layer, which fails the test on any message, sees every command recorded.
    m_Device->FinishRendering();
}

// A texture set for a draw stays written for it when the target's render pass begins after it,
// at a clear that comes between or on the way to the draw itself: the draw's set is bound again
// in the begun pass, with the texture in it.
TEST_F(GfxDeviceVKOperationsTest, ATextureSetBeforeItsPassBeginsStaysBoundForTheDraw)
{
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "CornerTriangle.vert", "SolidColor.frag");
    ASSERT_NE(program, nullptr);
    const std::vector<uint8_t> data = Pattern(4 * 4 * 4, 9);
    m_Device->UploadTexture2D(60, 2, data.data(), data.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    struct Case
    {
        const char* name;
        bool clearFirst;
    };
    const Case cases[] = {{"nothing cleared before the draw", false}, {"a clear begins the pass", true}};
    TextureID id = 61;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurface* target = MakeColorTarget(id++, 8, 8, 1, 0);
        ASSERT_NE(target, nullptr);
        // Binding the target does not begin its pass yet. The pass begins at the clear or at the
        // draw, and in both cases that is after SetTextures, which is the order under test.
        Target(target);
        ShaderStagePrograms programs;
        programs.programs[0] = program.get();
        m_Device->SetShadersThreadable(programs, PreparedShaderValues());
        GfxTextureBinding texture;
        texture.textureIndex = int32_t(MakeBindingWord(1, 0, kBindingStageFragment));
        texture.texture = 60;
        // The binding word names the set and binding; this device reads no stage argument.
        m_Device->SetTextures(1, 1, &texture);
        const VKDescriptorState& descriptors = m_Device->GetRenderState().GetDescriptorState();
        // Bit 0 of the mask of set 1 stands for binding 0, the binding named by the word above.
        // The same bit is asked for again after the draw, to show that beginning the pass did not
        // drop it.
        ASSERT_EQ(descriptors.GetBoundMask(1), 1u);
        if (c.clearFirst)
            m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        m_Device->DrawNullGeometry(0, 3, 1);
        EXPECT_EQ(descriptors.GetBoundMask(1), 1u);
        EXPECT_EQ(descriptors.GetCurrentSet(1), VK_NULL_HANDLE) << "the set is bound again in the begun pass";
        ShaderStagePrograms none;
        m_Device->SetShadersThreadable(none, PreparedShaderValues());
    }
    m_Device->FinishRendering();
}

// A texture the device has no image for (never uploaded, or released) binds the device's blank
// texture in its slot: the draw must not sample the texture an earlier draw left there.
TEST_F(GfxDeviceVKOperationsTest, ATextureWithoutAnImageBindsTheBlankTextureInsteadOfKeepingTheLastOne)
{
    ASSERT_NE(m_Device->GetBlankTexture(), nullptr);
    const std::vector<uint8_t> data = Pattern(4 * 4 * 4, 9);
    m_Device->UploadTexture2D(60, 2, data.data(), data.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    RenderSurface* target = MakeColorTarget(61, 8, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    Target(target);
    const VKDescriptorState& descriptors = m_Device->GetRenderState().GetDescriptorState();
    GfxTextureBinding texture;
    texture.textureIndex = int32_t(MakeBindingWord(1, 0, kBindingStageFragment));
    texture.texture = 60;
    m_Device->SetTextures(1, 1, &texture);
    // The view of the uploaded texture is kept for comparison; the slot must hold a different one
    // once an id without an image is set.
    const VkImageView uploaded = descriptors.GetBinding(1, 0).descriptor.image.imageView;
    ASSERT_NE(uploaded, VK_NULL_HANDLE);
    for (TextureID unknown : {TextureID(0), TextureID(99)})
    {
        SCOPED_TRACE(unknown);
        // Texture 60 is bound again at the start of each round. Without this the second id would
        // find the blank texture of the first round in the slot and would pass even if setting it
        // changed nothing.
        texture.texture = 60;
        m_Device->SetTextures(1, 1, &texture);
        texture.texture = unknown;
        m_Device->SetTextures(1, 1, &texture);
        EXPECT_EQ(descriptors.GetBoundMask(1), 1u);
        const VkImageView bound = descriptors.GetBinding(1, 0).descriptor.image.imageView;
        EXPECT_NE(bound, uploaded);
        EXPECT_EQ(bound, m_Device->GetBlankTexture()->PeekImage()->GetView(kVKImageViewDepthOnly, -1, -1, -1));
        EXPECT_EQ(descriptors.GetBinding(1, 0).descriptor.image.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    m_Device->FinishRendering();
}

// Device rectangles count rows from the bottom, as the read-backs (and the GL device) count them: a
// viewport along the bottom edge covers the bottom rows whatever the target's height, also when it
// was set while another target of another height was bound.
TEST_F(GfxDeviceVKOperationsTest, AViewportCountsItsRowsFromTheBottomAsTheReadBackDoes)
{
    struct Case
    {
        const char* name;
        bool viewportBeforeTarget;
    };
    const Case cases[] = {{"viewport set on the bound target", false}, {"viewport set before the target", true}};
    TextureID id = 60;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The heights 16 and 40 differ so that a row flip worked out for the wrong target shows.
        // Counted from the top, the bottom four rows are 12 to 15 in the first target but 36 to 39
        // in the taller one, which lie wholly outside the first.
        RenderSurface* target = MakeColorTarget(id++, 8, 16, 1, 0);
        RenderSurface* taller = MakeColorTarget(id++, 8, 40, 1, 0);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(taller, nullptr);
        Target(target);
        m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        const RectInt bottomRows = {0, 0, 8, 4};
        if (c.viewportBeforeTarget)
        {
            Target(taller);
            m_Device->SetViewport(bottomRows);
            // The target is bound by hand here because Target would also set a full viewport and
            // so replace the one this case wants to carry over.
            RenderTargetSetup setup;
            setup.color[0] = target;
            setup.colorCount = 1;
            m_Device->SetRenderTargets(setup);
        }
        else
            m_Device->SetViewport(bottomRows);
        // The clear is limited to the viewport, which turns four rows red and leaves the other
        // twelve blue. The viewport is then set back to the full target before the read-backs.
        m_Device->Clear(kOpsClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Device->SetViewport({0, 0, 8, 16});

        std::vector<uint8_t> bottom(8 * 4 * 4, 0);
        std::vector<uint8_t> top(8 * 4 * 4, 0);
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 8, 4, bottom.data(), kOpsRGBA32));
        // Rows 12 to 15 counted from the bottom are the top four rows. They must have stayed blue,
        // while the read from row 0 finds the red ones.
        ASSERT_TRUE(m_Device->ReadbackImage(0, 12, 8, 4, top.data(), kOpsRGBA32));
        for (size_t i = 0; i < bottom.size(); i += 4)
        {
            ASSERT_EQ(std::vector<uint8_t>(bottom.begin() + i, bottom.begin() + i + 4), (std::vector<uint8_t> {255, 0, 0, 255}))
                << "bottom pixel " << i / 4;
            ASSERT_EQ(std::vector<uint8_t>(top.begin() + i, top.begin() + i + 4), (std::vector<uint8_t> {0, 0, 255, 255}))
                << "top pixel " << i / 4;
        }
    }
    ReturnToNoTarget();
}

// Makes the creation of the framebuffer fail, so the render pass cannot begin, and checks that
// neither a clear nor a draw is recorded without it. The two viewport sizes lead through the two
// ways a clear is carried out.
TEST_F(GfxDeviceVKOperationsTest, APassThatFailsToBeginSkipsItsClearsAndDraws)
{
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "CornerTriangle.vert", "SolidColor.frag");
    ASSERT_NE(program, nullptr);
    struct Case
    {
        const char* name;
        int32_t viewportSize; // of the 8x8 target: 8 folds the clear into the load, 4 clears in the pass
    };
    const Case cases[] = {{"clear folded into the load", 8}, {"clear inside the pass", 4}};
    TextureID id = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurface* target = MakeColorTarget(id++, 8, 8, 1, 0);
        ASSERT_NE(target, nullptr);
        {
            // The pass cannot begin: its framebuffer is refused.
            ScopedVulkanEntry<vkCreateFramebuffer> framebuffers;
            // From here to the end of the inner block the creation returns this error. The block
            // ends with each case, so the next target and the teardown meet the real entry again.
            framebuffers.Inject(VK_ERROR_OUT_OF_HOST_MEMORY);
            ScopedVulkanEntry<vkCmdClearAttachments> inPassClears;
            ScopedVulkanEntry<vkCmdDraw> draws;
            LogCapture capture;
            Target(target);
            // Set after Target, which has just set a full viewport. With 8 the clear covers the
            // target, and with 4 it covers a quarter and cannot become the pass's load operation.
            m_Device->SetViewport({0, 0, c.viewportSize, c.viewportSize});
            m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
            ShaderStagePrograms programs;
            programs.programs[0] = program.get();
            m_Device->SetShadersThreadable(programs, PreparedShaderValues());
            m_Device->DrawNullGeometry(0, 3, 1);
            // Shows that the refused call was in fact reached. Without it the two zero counts
            // below could also come from a pass that was never attempted.
            EXPECT_GT(framebuffers.Calls(), 0);
            EXPECT_EQ(inPassClears.Calls(), 0);
            EXPECT_EQ(draws.Calls(), 0);
            ShaderStagePrograms none;
            m_Device->SetShadersThreadable(none, PreparedShaderValues());
            // The validation layer, which fails the test on any message, sees nothing recorded
            // outside a pass.
            m_Device->FinishRendering();
        }
    }
}

// A second device on the same context, joined to the core device by CopySharedReferences. The
// operations that belong to the core device report failure on it, while buffers, vertex
// declarations and the dynamic vertex buffer are the core device's own objects.
TEST_F(GfxDeviceVKOperationsTest, AJobDeviceLeavesOutTheCoreOperationsAndForwardsBuffers)
{
    GfxDeviceVK job(kMemGfxDevice, Context());
    job.CopySharedReferences(*m_Device);
    std::vector<uint8_t> pixels(16, 0);
    EXPECT_FALSE(job.ReadbackImage(0, 0, 2, 2, pixels.data(), kOpsRGBA32));
    EXPECT_FALSE(job.CaptureScreenshot(0, 0, 2, 2, pixels.data()));
    const std::vector<uint32_t> code = LoadTestShaderModule("AddTexels.comp");
    // The module is the one the dispatch tests create a program from, so the handle 0 comes from
    // the kind of device and not from the code.
    EXPECT_EQ(job.CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size() * 4), 0u);
    EXPECT_FALSE(job.CreateColorSurfacePlatform(nullptr, 0));

    // Buffers are the core device's: made and deleted there, found by id through it.
    GfxBufferDesc desc;
    desc.m_Size = 64;
    desc.m_Target = 0x04;
    desc.m_Flags = 101;
    // The buffer is made and deleted through the job device and is not put into m_Buffers. The
    // lookups by id 101 on m_Device before and after show where it is kept.
    GfxBuffer* buffer = job.CreateBuffer(desc, nullptr, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(m_Device->FindGpuBuffer(101), buffer);
    job.DeleteBuffer(buffer);
    EXPECT_EQ(m_Device->FindGpuBuffer(101), nullptr);

    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    // Compares pointers: both devices must return the same declaration object for one layout, not
    // two equal ones.
    EXPECT_EQ(job.GetVertexDeclaration(layout), m_Device->GetVertexDeclaration(layout));
    EXPECT_EQ(job.CreateDynamicVBO(), m_Device->CreateDynamicVBO());
}
// A new reference alone: the stencil object, its equal comparison and its masks stay in the
// pipeline, so the corner triangle passes only where the masked reference meets the masked
// stencil value, and only the dynamic reference changes between the draws.
TEST_F(GfxDeviceVKOperationsTest, AStencilReferenceAloneDecidesTheDrawUnderTheObjectsComparisonAndMasks)
{
    // The colour bit and the stencil bit of the clear flags. The depth bit is left out.
    constexpr uint32_t kStencilTestClearColorAndStencil = 1 | 4;
    constexpr int32_t kStencilTestDepthWithStencil = 2;
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "CornerTriangle.vert", "SolidColor.frag");
    ASSERT_NE(program, nullptr);
    RenderSurface* color = MakeColorTarget(113, 8, 8, 1, 0);
    RenderSurface* depth = m_Device->CreateRenderDepthSurface(114, 8, 8, 1, 2, kStencilTestDepthWithStencil, 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    m_Surfaces.push_back(depth);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;

    GfxDepthState anyDepth;
    // Depth writes are off and the depth comparison is set not to reject, so the stencil test
    // alone decides whether the triangle appears.
    anyDepth.depthWrite = false;
    anyDepth.depthFunction = 8;
    GfxStencilState descriptor;
    descriptor.stencilEnable = true;
    // The stencil is cleared to 0x35, and under the read mask that is 5. Reference 0x25 gives 5 as
    // well and draws, 0x06 gives 6 and does not, and 0x15 gives 5 and draws.
    descriptor.readMask = 0x0F;
    descriptor.writeMask = 0xF0;
    descriptor.front.compareFunction = 3; // equal
    descriptor.back.compareFunction = 3;
    const DeviceStencilState* equalLowBits = m_Device->CreateStencilState(descriptor);
    ShaderStagePrograms programs;
    programs.programs[0] = program.get();

    struct Row
    {
        int32_t reference;
        bool drawn;
    };
    const Row rows[] = {
        {0x25, true},  // 5 under the read mask, as the stencil: unmasked the two differ
        {0x06, false}, // the equal comparison stays: the default one would draw
        {0x15, true},
    };
    // Both counters span the whole loop. A pipeline that held the reference would have to be
    // created again for the changed values, while here one creation and one dynamic reference per
    // draw are expected.
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    ScopedVulkanEntry<vkCmdSetStencilReference> references;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.reference);
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport({0, 0, 8, 8});
        m_Device->Clear(kStencilTestClearColorAndStencil, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0x35);
        m_Device->SetDepthState(m_Device->CreateDepthState(anyDepth));
        // The object is bound with reference 0x06, which would reject the triangle, and the next
        // call replaces the reference. The first and third rows can therefore draw only if
        // SetStencilRef takes effect.
        m_Device->SetStencilState(equalLowBits, 0x06);
        m_Device->SetStencilRef(row.reference);
        const VKDrawState& recorded = m_Device->GetRenderState().GetDrawState();
        // The recorded state must still name the same stencil object after SetStencilRef: the
        // reference is kept beside the pipeline key and is not part of it.
        EXPECT_EQ(recorded.key.stencilState, equalLowBits);
        EXPECT_EQ(recorded.stencilReference, row.reference);
        m_Device->SetShadersThreadable(programs, PreparedShaderValues());
        m_Device->DrawNullGeometry(0, 3, 1);
        std::vector<uint8_t> pixels(8 * 8 * 4, 0);
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 8, 8, pixels.data(), kOpsRGBA32));
        const std::vector<uint8_t> corner(pixels.begin(), pixels.begin() + 4);
        EXPECT_EQ(corner, row.drawn ? (std::vector<uint8_t> {255, 128, 64, 255}) : (std::vector<uint8_t> {0, 0, 255, 255}));
    }
    EXPECT_EQ(creates.Calls(), 1) << "one pipeline serves every reference";
    EXPECT_EQ(references.Calls(), 3);
    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    ReturnToNoTarget();
}

// Clears the bound depth target to a known value, resolves it into a second depth surface and
// reads that one's texture. The source is passed as null, which stands for the active depth
// target.
TEST_F(GfxDeviceVKOperationsTest, ADepthResolveCopiesTheActiveDepthTarget)
{
    RenderSurface* color = MakeColorTarget(110, 8, 8, 1, 0);
    RenderSurface* depth = m_Device->CreateRenderDepthSurface(111, 8, 8, 1, 2, 1, 0);
    RenderSurface* copy = m_Device->CreateRenderDepthSurface(112, 8, 8, 1, 2, 1, 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(copy, nullptr);
    m_Surfaces.push_back(depth);
    m_Surfaces.push_back(copy);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    m_Device->SetRenderTargets(setup);
    m_Device->SetViewport({0, 0, 8, 8});
    // Depth is kept reversed: a clear to 0.25 stores 0.75.
    m_Device->Clear(2, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0.25f, 0);
    m_Device->ResolveDepthSurface(nullptr, copy);
    m_Device->ResolveDepthSurface(nullptr, color); // a colour destination is not resolved into
    const std::vector<uint8_t> read = ReadTexture(112);
    // This depth format takes two bytes per texel, unlike the colour targets, so 8 x 8 texels give
    // 128 bytes.
    ASSERT_EQ(read.size(), 8u * 8u * 2u);
    for (size_t i = 0; i < read.size(); i += 2)
    {
        // The low byte comes first. The stored 0.75 is about 49151 of 65535, or 0xBFFF, read as
        // the bytes 0xFF and 0xBF. The tolerance of 1 / 4096 is about 16 steps of the 16-bit
        // value.
        const uint16_t value = uint16_t(read[i] | (read[i + 1] << 8));
        ASSERT_NEAR(value / 65535.0, 0.75, 1.0 / 4096.0) << "texel " << i / 2;
    }
}
// The shader wants a colour that the mesh does not have. The device has to feed it from its
// default vertex buffer, whose value arrives as white, and the blue clear colour shows through
// wherever the triangle is not drawn.
TEST_F(GfxDeviceVKOperationsTest, ABufferDrawFeedsAChannelTheMeshLacksFromTheDefaultVertexBuffer)
{
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "PositionColor.vert", "VertexColor.frag");
    ASSERT_NE(program, nullptr);
    // The program reads position (channel 0, location 0) and colour (channel 2, location 1).
    program->m_InputChannelMask = 0x5;
    program->m_InputLocations[0] = 0;
    program->m_InputLocations[2] = 1;
    // One triangle over the whole target; the mesh has positions only.
    const float positions[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 3.0f, 0.0f, 1.0f, 3.0f, -1.0f, 0.0f, 1.0f};
    // The first three entries name vertices that do not exist. They are skipped by the byte offset
    // 6, three 16-bit indices, and the base vertex -1 turns 1, 2, 3 into 0, 1, 2. If either value
    // were ignored, other vertices would be fetched.
    const uint16_t indices[] = {9, 9, 9, 1, 2, 3};
    GfxBuffer* vertices = MakeBuffer(sizeof(positions), 0x01, 0, positions);
    GfxBuffer* indexBuffer = MakeBuffer(sizeof(indices), 0x02, 0, indices);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indexBuffer, nullptr);
    VertexChannelLayout layout;
    // Four components for the position, starting at the beginning of the vertex, which fits the
    // stride of 16 bytes set on the stream below. The colour channel 2 is left undeclared on
    // purpose.
    layout.channels[0] = {0, 0, 0, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);

    RenderSurface* target = MakeColorTarget(120, 8, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    Target(target);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    ShaderStagePrograms programs;
    programs.programs[0] = program.get();
    m_Device->SetShadersThreadable(programs, PreparedShaderValues());
    VertexStreamSource stream;
    stream.m_Buffer = vertices;
    stream.m_Stride = 16;
    DrawBuffersRange range;
    range.m_FirstIndexByte = 6; // index 3 on: 1, 2, 3
    range.m_IndexCount = 3;
    range.m_BaseVertex = -1;    // ... drawing vertices 0, 1, 2
    ScopedVulkanEntry<vkCmdBindVertexBuffers> bindings;
    // The last argument is the mask 0x5 of the channels the program reads, bits 0 and 2, though
    // the declaration supplies channel 0 alone.
    m_Device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, 0x5);
    std::vector<uint8_t> pixels(8 * 8 * 4, 0);
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 8, 8, pixels.data(), kOpsRGBA32));
    EXPECT_EQ(bindings.Calls(), 2) << "the mesh's stream, then the default buffer after it";
    EXPECT_TRUE(AllTexels(pixels, {255, 255, 255, 255})) << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);
    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    m_Device->FinishRendering();
}
// The player's frame: its statistics reset comes at the frame's start or end, as the device's
// present mode says, the performance reports read the counts early in the frame, the render draws
// later. Either way the reader gets the frame rendered last, which the reset kept, and the draws
// are counted without anyone else starting the collection.
TEST_F(GfxDeviceVKOperationsTest, ThePlayerLoopsResetKeepsEachRenderedFramesDrawCountsForTheNextFramesReader)
{
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "PositionColor.vert", "VertexColor.frag");
    ASSERT_NE(program, nullptr);
    program->m_InputChannelMask = 0x5;
    program->m_InputLocations[0] = 0;
    program->m_InputLocations[2] = 1;
    const float positions[] = {-1.0f, -1.0f, 0.0f, 1.0f, 3.0f, -1.0f, 0.0f, 1.0f, -1.0f, 3.0f, 0.0f, 1.0f};
    const uint16_t indices[] = {0, 1, 2};
    GfxBuffer* vertices = MakeBuffer(sizeof(positions), 0x01, 0, positions);
    GfxBuffer* indexBuffer = MakeBuffer(sizeof(indices), 0x02, 0, indices);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indexBuffer, nullptr);
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    RenderSurface* target = MakeColorTarget(121, 8, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    Target(target);
    ShaderStagePrograms programs;
    programs.programs[0] = program.get();
    m_Device->SetShadersThreadable(programs, PreparedShaderValues());
    VertexStreamSource stream;
    stream.m_Buffer = vertices;
    stream.m_Stride = 16;
    DrawBuffersRange ranges[2];
    for (DrawBuffersRange& range : ranges)
        range.m_IndexCount = 3;

    // The frame functions reach the device through process-wide services and the thread's current
    // device. Both are set for the loop and put back after it, because the services object is a
    // local and the device ends with the test.
    GfxDeviceFrameServices services;
    SetFrameDeviceServices(&services);
    GfxDevice* const previous = GetGfxDevice();
    SetThreadGfxDevice(m_Device.get());
    // Draw calls per frame; each call draws two ranges: two draw calls, one batch.
    const int32_t calls[] = {2, 0, 3, 1};
    std::vector<std::pair<int32_t, int32_t>> read;
    for (int32_t frameCalls : calls)
    {
        // Stands for the start of a frame. The saved counts are read right after it, before this
        // frame draws, so what is read belongs to the frame before.
        PlayerLoopFrameStatsEarly();
        const GfxDeviceStatCounters& kept = m_Device->GetSavedFrameStats().GetCounters();
        read.emplace_back(kept.m_DrawCalls, kept.m_Batches);
        for (int32_t call = 0; call < frameCalls; ++call)
            m_Device->DrawBuffers(indexBuffer, &stream, 1, ranges, 2, declaration, 0x5);
        PlayerLoopFrameStatsLate();
    }
    // One more frame start, to read the counts of the last frame in the list. The five results are
    // one frame behind the calls: nothing at first, then 2, 0, 3 and 1 calls with two ranges each,
    // giving 4, 0, 6 and 2 draw calls and one batch per call.
    PlayerLoopFrameStatsEarly();
    read.emplace_back(m_Device->GetSavedFrameStats().GetCounters().m_DrawCalls, m_Device->GetSavedFrameStats().GetCounters().m_Batches);
    EXPECT_EQ(read, (std::vector<std::pair<int32_t, int32_t>> {{0, 0}, {4, 2}, {0, 0}, {6, 3}, {2, 1}}));
    EXPECT_TRUE(m_Device->GetFrameStats().IsTiming()) << "the next frame is collected";
    SetThreadGfxDevice(previous);
    SetFrameDeviceServices(nullptr);

    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    m_Device->FinishRendering();
}

// The chain is asked for while the target's pass is still open, twice, and is checked afterwards
// by the number of blits and by the contents of a lower level. A second listing of the image would
// double the blits.
TEST_F(GfxDeviceVKOperationsTest, GenerateMipsFillsTheLowerLevelsOfAMipmappedRenderTexture)
{
    RenderSurface* target = m_Device->CreateRenderColorSurface(130, 8, 8, 1, 1, 2, 0, kVKSurfaceMipmapped);
    ASSERT_NE(target, nullptr);
    m_Surfaces.push_back(target);
    Target(target);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
    ScopedVulkanEntry<vkCmdBlitImage> blits;
    // Inside the pass the chain waits for the pass's end; asking twice lists the image once.
    m_Device->GenerateMips(target);
    m_Device->GenerateMips(target);
    m_Device->FinishRendering();
    TextureVK* texture = FindTexture<TextureVK>(130);
    ASSERT_NE(texture, nullptr);
    VKImage* image = texture->PeekImage();
    ASSERT_NE(image, nullptr);
    // A side of 8 has the levels 8, 4, 2 and 1. Each level below the first is filled by one blit,
    // hence three.
    ASSERT_EQ(image->m_MipCount, 4);
    EXPECT_EQ(blits.Calls(), 3) << "one blit per lower level";

    // Level 2 (2 x 2) holds the clear colour.
    VKCommandBuffer* recorder = m_Device->EnsureCommandBuffer(kVKRecordingOutsidePass);
    // Level 2 has 2 x 2 texels of four bytes, 16 in all. The image is copied directly, so the
    // result does not depend on the device's own read-back of a level.
    VKBufferResource* buffer =
        m_Device->GetBufferAllocator()->CreateBuffer(16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    ASSERT_NE(buffer, nullptr);
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 2, 0, 1};
    region.imageExtent = {2, 2, 1};
    {
        VKImage::ScopedImageLayout scope(*recorder, *image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        recorder->CopyImageToBuffer(image->m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->GetBuffer(), 1, &region);
    }
    ::SetFenceValue(buffer, recorder->GetFenceValue());
    m_Device->FinishRendering();
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer->GetMapped());
    // The filter mixes equal texels, and a step of rounding in either direction is allowed.
    EXPECT_TRUE(AllTexels(std::vector<uint8_t>(bytes, bytes + 16), {51, 102, 153, 255}, 1));
    Release(buffer, false);
}
} // namespace

namespace
{
// A compute kernel that adds buffer 82 into buffer 81, ready to dispatch.
struct AddTexelsKernel
{
    // Zero until the creation succeeds. The fixtures do not track it, so the test that made the
    // kernel destroys the program itself.
    ComputeProgramHandle program = 0;
    ComputeKernelResources resources;
};

// The observer is a plain function without a user pointer, so its input and results live here. A
// test sets the buffer and resets both results before it installs the observer, or it would see
// the counts of an earlier run.
VkBuffer g_WatchedBuffer = VK_NULL_HANDLE;
int g_WatchedBufferBarriers = 0;
VkPipelineStageFlags g_WatchedDestinationStages = 0;

// Counts the barriers that name the watched buffer and gathers their destination stages. Global
// memory barriers and image barriers are passed over, so other transitions in the same command do
// not disturb the count.
void WatchBufferBarriers(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags dstStages, VkDependencyFlags, uint32_t,
    const VkMemoryBarrier*, uint32_t bufferCount, const VkBufferMemoryBarrier* buffers, uint32_t, const VkImageMemoryBarrier*)
{
    for (uint32_t i = 0; i < bufferCount; ++i)
        if (buffers[i].buffer == g_WatchedBuffer)
        {
            ++g_WatchedBufferBarriers;
            g_WatchedDestinationStages |= dstStages;
        }
}
} // namespace

class GfxDeviceVKOperationsComputeTest : public GfxDeviceVKOperationsTest
{
protected:
    // Creates the program and the buffers 81 and 82, with 7 in each of the 64 addends, and fills
    // in the resources. It returns false if one of them could not be made. The buffers go into
    // m_Buffers, and the fixed ids mean one kernel per test.
    bool MakeKernel(AddTexelsKernel& kernel)
    {
        const std::vector<uint32_t> code = LoadTestShaderModule("AddTexels.comp");
        kernel.program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size() * 4);
        std::vector<uint32_t> addends(64, 7);
        if (kernel.program == 0 || MakeBuffer(256, 0x04, 81, nullptr) == nullptr || MakeBuffer(256, 0x08, 82, addends.data()) == nullptr)
            return false;
        SetAddTexelsBuffers(kernel.resources);
        return true;
    }
};

// Destroys the program between recording its dispatch and submitting it. The read of buffer 81
// then completes the work, so a pipeline freed too early would show in the result or as a
// validation message.
TEST_F(GfxDeviceVKOperationsComputeTest, AProgramDestroyedRightAfterItsDispatchLivesUntilTheWorkIsDone)
{
    AddTexelsKernel kernel;
    ASSERT_TRUE(MakeKernel(kernel));
    m_Device->UpdateComputeResources(kernel.resources);
    m_Device->DispatchComputeProgram(kernel.program, 4, 1, 1);
    // The dispatch is still in the unsubmitted command buffer: its pipeline must outlive it.
    m_Device->DestroyComputeProgram(kernel.program);
    EXPECT_EQ(kernel.program, 0u);
    std::vector<uint32_t> values(64, 0);
    m_Device->GetComputeBufferData(81, values.data(), 256, 0);
    // Buffer 81 is expected to start from zero, so the last element is 63 + 7 = 70.
    EXPECT_EQ(values[63], 63u + 7u) << "each element gains its index and the addend";
    m_Device->FinishRendering();
}

// Recording straight into the frame's primary command buffer, and into secondaries for replay.
class GfxDeviceVKOperationsRecordingTest : public GfxDeviceVKOperationsComputeTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        // Saved before the base SetUp, which may fail, because TearDown writes the value back in
        // any case.
        m_SavedSecondaries = GetVulkanCapabilities().recordIntoSecondaryCommandBuffers;
        GfxDeviceVKOperationsComputeTest::SetUp();
        if (HasFatalFailure())
            return;
        // The device made by the base fixture was created under the old setting. It is finished
        // and destroyed, and a new one is made after the setting has changed, so that it records
        // in the mode under test from its first command.
        m_Device->FinishRendering();
        m_Device.reset();
        GetVulkanCapabilities().recordIntoSecondaryCommandBuffers = GetParam();
        m_Device = std::make_unique<VulkanCoreDevice>(kMemGfxDevice, Context(), false);
        // The base SetUp had registered the queue of the device that is gone now, so the new
        // device's queue has to take its place.
        SetPipelineTableReleaseQueue(m_Device->GetReleaseQueue());
    }
    void TearDown() override
    {
        // The device is destroyed first, while the mode it was made with is still set. Restoring
        // the setting afterwards keeps it from leaking into the tests that follow.
        GfxDeviceVKOperationsComputeTest::TearDown();
        GetVulkanCapabilities().recordIntoSecondaryCommandBuffers = m_SavedSecondaries;
    }
    bool m_SavedSecondaries = true;
};

// The cases are named after the mode. The prefix is left empty, since a single instantiation
// exists.
INSTANTIATE_TEST_SUITE_P(, GfxDeviceVKOperationsRecordingTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Secondaries" : "Primary"; });

// A dispatch writes buffer 81, a pass is begun by a clear, and the buffer is then bound for the
// fragment stage inside it. The barrier this calls for must be recorded, and the pass has to keep
// its clear colour even though it is interrupted.
TEST_P(GfxDeviceVKOperationsRecordingTest, ABufferBoundInsideAPassAfterAComputeWriteWaitsForIt)
{
    AddTexelsKernel kernel;
    ASSERT_TRUE(MakeKernel(kernel));
    m_Device->UpdateComputeResources(kernel.resources);
    m_Device->DispatchComputeProgram(kernel.program, 4, 1, 1);

    RenderSurface* target = MakeColorTarget(140, 8, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    Target(target);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);

    ScopedVulkanEntry<vkCmdPipelineBarrier> barriers;
    // The native pointer of a compute buffer is its Vulkan buffer, which is what the barriers
    // name. The observer is installed after the dispatch and the clear, so commands already passed
    // on are not counted.
    g_WatchedBuffer = reinterpret_cast<VkBuffer>(m_Device->GetNativeComputeBufferPointer(81));
    g_WatchedBufferBarriers = 0;
    g_WatchedDestinationStages = 0;
    barriers.Observe(&WatchBufferBarriers);
    ASSERT_NE(m_Device->GetCurrentCommandBuffer(), nullptr);
    ASSERT_EQ(m_Device->GetCurrentCommandBuffer()->GetMode(), GetParam() ? kVKCommandBufferSecondaryRecorded : kVKCommandBufferPrimary);
    // The result is 1 for a buffer that was bound and 0 for an id without one, so the second call
    // must neither bind nor add a barrier.
    EXPECT_EQ(m_Device->BindGpuBuffer(0, 81, MakeBindingWord(0, 0, kBindingStageFragment)), 1u);
    EXPECT_EQ(m_Device->BindGpuBuffer(0, 999, MakeBindingWord(0, 1, kBindingStageFragment)), 0u) << "an id naming no buffer";
    // With secondaries the barrier reaches the Vulkan entry when the recording is replayed.
    // Finishing here lets both modes be checked by the same count.
    m_Device->FinishRendering();
    EXPECT_EQ(g_WatchedBufferBarriers, 1) << "the fragment reads wait for the dispatch's writes";
    EXPECT_NE(g_WatchedDestinationStages & VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0u);
    // The pass left for the barrier goes on loading what it held.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0);
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 8, 8, pixels.data(), kOpsRGBA32));
    EXPECT_TRUE(AllTexels(pixels, {0, 0, 255, 255}));
    m_Device->DestroyComputeProgram(kernel.program);
}

// Draws the same triangle from an indexed and from a plain argument record, then goes through
// offsets and buffers that must be refused. A refused draw records no indirect command and leaves
// the blue clear colour.
TEST_P(GfxDeviceVKOperationsRecordingTest, IndirectBufferDrawsReadTheirArgumentsAndSkipBadOnes)
{
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "PositionColor.vert", "VertexColor.frag");
    ASSERT_NE(program, nullptr);
    program->m_InputChannelMask = 0x5;
    program->m_InputLocations[0] = 0;
    program->m_InputLocations[2] = 1;
    const float positions[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 3.0f, 0.0f, 1.0f, 3.0f, -1.0f, 0.0f, 1.0f};
    const uint16_t indices[] = {9, 9, 9, 1, 2, 3};
    // Indexed arguments at 0 (three indices from index 3, vertex offset -1), plain ones at 20.
    const uint32_t arguments[] = {3, 1, 3, uint32_t(-1), 0, 3, 1, 0, 0};
    GfxBuffer* vertices = MakeBuffer(sizeof(positions), 0x01, 0, positions);
    GfxBuffer* indexBuffer = MakeBuffer(sizeof(indices), 0x02, 0, indices);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indexBuffer, nullptr);
    ASSERT_NE(MakeBuffer(sizeof(arguments), 0x40, 150, arguments), nullptr);
    // Large enough to hold a record, so that its kind alone is the reason for refusing it as an
    // argument buffer.
    ASSERT_NE(MakeBuffer(64, 0x04, 151, nullptr), nullptr);
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    VertexStreamSource stream;
    stream.m_Buffer = vertices;
    stream.m_Stride = 16;

    struct Case
    {
        const char* name;
        bool indexed;
        ComputeBufferID argumentBuffer;
        uint32_t offset;
        bool draws;
    };
    const Case cases[] = {
        {"indexed at 0", true, 150, 0, true},
        {"not indexed at 20", false, 150, 20, true},
        {"misaligned offset", true, 150, 2, false},
        {"indexed record running past the end", true, 150, 20, false},
        {"offset past the buffer", false, 150, 64, false},
        {"a buffer not of the indirect kind", false, 151, 0, false},
        {"an id that names no buffer", true, 999, 0, false},
    };
    TextureID id = 152;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurface* target = MakeColorTarget(id++, 8, 8, 1, 0);
        ASSERT_NE(target, nullptr);
        Target(target);
        m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        ShaderStagePrograms programs;
        programs.programs[0] = program.get();
        m_Device->SetShadersThreadable(programs, PreparedShaderValues());
        ScopedVulkanEntry<vkCmdDrawIndirect> plain;
        ScopedVulkanEntry<vkCmdDrawIndexedIndirect> indexed;
        // A null index buffer selects the plain form of the draw, and the record at the offset
        // must then be of that form.
        m_Device->DrawBuffersIndirect(c.indexed ? indexBuffer : nullptr, &stream, 1, 0, c.argumentBuffer, c.offset, declaration, 0x5);
        std::vector<uint8_t> pixels(8 * 8 * 4, 0);
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 8, 8, pixels.data(), kOpsRGBA32));
        EXPECT_EQ(plain.Calls() + indexed.Calls(), c.draws ? 1 : 0);
        // Tells the two commands apart: the plain case must count under vkCmdDrawIndirect and not
        // here, though the sum above would accept either.
        EXPECT_EQ(indexed.Calls(), c.draws && c.indexed ? 1 : 0);
        // The draw covers the target with the default colour channel's 1.0.
        EXPECT_TRUE(AllTexels(pixels, c.draws ? std::vector<uint8_t> {255, 255, 255, 255} : std::vector<uint8_t> {0, 0, 255, 255}))
            << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);
    }
    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    m_Device->FinishRendering();
}

namespace
{
// Holds a copy of the latest creation info. The structure belongs to the caller and is valid just
// during the call, so the observer must not keep its address.
VkSamplerCreateInfo g_LastSamplerInfo = {};
VkResult WatchSamplerCreation(VkDevice, const VkSamplerCreateInfo* info, const VkAllocationCallbacks*, VkSampler*)
{
    g_LastSamplerInfo = *info;
    return VK_SUCCESS;
}
} // namespace

TEST_F(GfxDeviceVKOperationsTest, TextureParamsMakeTheTexturesSamplerAndIdsNamingNoTextureAreIgnored)
{
    const std::vector<uint8_t> data = Pattern(4 * 4 * 4, 3);
    m_Device->UploadTexture2D(70, 2, data.data(), data.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    TextureVK* texture = FindTexture<TextureVK>(70);
    ASSERT_NE(texture, nullptr);

    struct Case
    {
        const char* name;
        int32_t filter, wrapU, wrapV, wrapW;
        uint8_t hasMipmaps;
        int32_t shadow;
        VkFilter magFilter;
        VkSamplerMipmapMode mipmapMode;
        VkSamplerAddressMode addressU, addressV, addressW;
        VkBool32 compare;
    };
    // One filter setting decides both magnification and minification. Levels are blended for the
    // trilinear filter with mips alone: the same filter with hasMipmaps 0 gives the nearest mipmap
    // mode. The three wrap modes differ within a row, so mixed-up axes would show.
    const Case cases[] = {
        {"point, clamped in U and V", kTexFilterNearest, kTexWrapClamp, kTexWrapClamp, kTexWrapRepeat, 0, kShadowSamplingNone,
            VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
            VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_FALSE},
        {"trilinear with mips, mirrored", kTexFilterTrilinear, kTexWrapMirror, kTexWrapRepeat, kTexWrapClamp, 1,
            kShadowSamplingNone, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT,
            VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_FALSE},
        {"trilinear without mips blends no levels", kTexFilterTrilinear, kTexWrapRepeat, kTexWrapMirror, kTexWrapRepeat, 0,
            kShadowSamplingNone, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_REPEAT,
            VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_FALSE},
        {"comparing depths", kTexFilterBilinear, kTexWrapClamp, kTexWrapRepeat, kTexWrapRepeat, 0,
            kShadowSamplingCompareDepths, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST,
            VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_TRUE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GfxTextureSamplerSettings settings;
        settings.filterMode = c.filter;
        settings.wrapU = c.wrapU;
        settings.wrapV = c.wrapV;
        settings.wrapW = c.wrapW;
        settings.hasMipmaps = c.hasMipmaps;
        settings.shadowSamplingMode = c.shadow;
        ScopedVulkanEntry<vkCreateSampler> creates;
        creates.Observe(&WatchSamplerCreation);
        // Taken before the call, so the check below sees that the texture now holds another
        // sampler and not just that one was created somewhere.
        const VKSampler* before = texture->GetSampler();
        m_Device->SetTextureParams(70, 2, settings);
        // Each row differs from the ones before it, so each must lead to one creation. The
        // assertion also protects the checks below, which would otherwise read the info of an
        // earlier row.
        ASSERT_EQ(creates.Calls(), 1);
        EXPECT_NE(texture->GetSampler(), before);
        EXPECT_EQ(g_LastSamplerInfo.magFilter, c.magFilter);
        EXPECT_EQ(g_LastSamplerInfo.minFilter, c.magFilter);
        EXPECT_EQ(g_LastSamplerInfo.mipmapMode, c.mipmapMode);
        EXPECT_EQ(g_LastSamplerInfo.addressModeU, c.addressU);
        EXPECT_EQ(g_LastSamplerInfo.addressModeV, c.addressV);
        EXPECT_EQ(g_LastSamplerInfo.addressModeW, c.addressW);
        EXPECT_EQ(g_LastSamplerInfo.compareEnable, c.compare);
    }

    // An id seen for the first time gets its texture object, holding the parameters for the upload.
    GfxTextureSamplerSettings point;
    point.filterMode = kTexFilterNearest;
    m_Device->SetTextureParams(71, 2, point);
    ASSERT_NE(FindTexture<TextureVK>(71), nullptr);
    EXPECT_NE(FindTexture<TextureVK>(71)->GetSampler(), nullptr);

    // Id 0 names nothing; a job device leaves the parameters to the core device.
    ScopedVulkanEntry<vkCreateSampler> none;
    m_Device->SetTextureParams(0, 2, point);
    EXPECT_EQ(FindTexture<TextureVK>(0), nullptr);
    GfxDeviceVK job(kMemGfxDevice, Context());
    job.CopySharedReferences(*m_Device);
    GfxTextureSamplerSettings mirrorOnce;
    // A wrap mode that no row above uses, so serving this request would need a new sampler, and
    // the counter would show it.
    mirrorOnce.wrapU = kTexWrapMirrorOnce;
    job.SetTextureParams(72, 2, mirrorOnce);
    EXPECT_EQ(FindTexture<TextureVK>(72), nullptr);
    EXPECT_EQ(none.Calls(), 0);
}

// Describes a constant buffer to the device by hand and compares its bytes after PrepareDraw with
// the matrices that were set. The second half changes the stored view matrices without telling the
// device, which makes an unneeded write visible.
TEST_F(GfxDeviceVKOperationsTest, PrepareDrawWritesTheBuiltInMatricesTheProgramReadsAndTheViewOnesOnlyWhenChanged)
{
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "CornerTriangle.vert", "SolidColor.frag");
    ASSERT_NE(program, nullptr);
    // One constant buffer holding world, inverse world, view, inverse view, projection and
    // view-projection in that order, and the world matrix once more at its end.
    constexpr uint32_t kMatrixCount = 6;
    GpuProgramParameters parameters;
    ConstantBuffer buffer;
    buffer.m_NameID = 77;
    // Seven matrices of 64 bytes: six in their order and the repeated world matrix, 448 bytes
    // together. The projection, number 4, starts at byte 256.
    buffer.m_Size = int32_t((kMatrixCount + 1) * 64);
    buffer.m_BindIndex = int32_t(MakeBindingWord(0, 0, kBindingStageVertex));
    parameters.m_ConstantBuffers.push_back(buffer);
    // Matrices name their buffer by its whole key, size and name.
    const uint32_t kBufferKey = buffer.GetKey();
    for (uint32_t k = 0; k < kMatrixCount; ++k)
    {
        parameters.m_BuiltinMatrices[k].m_Index = int32_t(k * 64);
        parameters.m_BuiltinMatrices[k].m_RowCount = 4;
        parameters.m_BuiltinMatrices[k].m_ColCount = 4;
        parameters.m_BuiltinMatrices[k].m_BufferKey = kBufferKey;
    }
    // A further place for matrix 0, the world matrix, at byte 6 * 64 = 384. PrepareDraw must keep
    // it in step with the first one.
    parameters.m_BuiltinMatrixExtras[0][0] = {int32_t(kMatrixCount * 64), kBufferKey};
    program->m_Parameters = &parameters;
    program->m_PerDrawConstantSize = 1024;

    RenderSurface* target = MakeColorTarget(75, 8, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    Target(target);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    ShaderStagePrograms programs;
    programs.programs[0] = program.get();
    programs.parameters[0] = &parameters;
    m_Device->SetShadersThreadable(programs, PreparedShaderValues());

    // Elements 12, 13 and 14 are the translation, since the matrices are stored column by column.
    // The inverse of such a matrix is the same one with the signs turned, which gives the expected
    // values below.
    auto translation = [](float x, float y, float z) {
        Matrix4x4f m;
        m.SetIdentity();
        m.m_Data[12] = x;
        m.m_Data[13] = y;
        m.m_Data[14] = z;
        return m;
    };
    // Reads matrix k from the constant data of entry 0, the one buffer the program has, without
    // waiting for the GPU.
    auto slot = [&](uint32_t k) {
        Matrix4x4f m;
        const VKConstantBufferSet& constants = m_Device->GetRenderState().GetConstantBuffers();
        std::memcpy(m.m_Data, constants.GetEntry(0).data + k * 64, 64);
        return m;
    };
    auto same = [](const Matrix4x4f& a, const Matrix4x4f& b) {
        for (int i = 0; i < 16; ++i)
            if (std::fabs(a.m_Data[i] - b.m_Data[i]) > 1e-6f)
                return false;
        return true;
    };
    ASSERT_EQ(m_Device->GetRenderState().GetConstantBuffers().GetCount(), 1u);

    const Matrix4x4f view = translation(0.0f, 0.0f, -5.0f);
    Matrix4x4f projection;
    projection.SetIdentity();
    projection.m_Data[0] = 0.5f;
    m_Device->SetViewMatrix(view);
    m_Device->SetProjectionMatrix(projection);
    m_Device->UpdateViewProjectionMatrix();
    m_Device->SetWorldMatrix(translation(1.0f, 2.0f, 3.0f));
    m_Device->PrepareDraw();
    const BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    EXPECT_TRUE(same(slot(0), translation(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(same(slot(1), translation(-1.0f, -2.0f, -3.0f))) << "the inverse world matrix";
    EXPECT_TRUE(same(slot(2), view));
    EXPECT_TRUE(same(slot(3), translation(0.0f, 0.0f, 5.0f)));
    // The projections are compared with the device's stored values and not with the input, because
    // the device may keep a projection in a form of its own.
    EXPECT_TRUE(same(slot(4), builtins.GetMatrixParam(kShaderMatProj)));
    EXPECT_TRUE(same(slot(5), builtins.GetMatrixParam(kShaderMatViewProj)));
    EXPECT_TRUE(same(slot(6), translation(1.0f, 2.0f, 3.0f))) << "the world matrix's second place";
    // PrepareDraw has to clear the change bits once it has written the matrices; the second half
    // of the test depends on starting without changes.
    EXPECT_EQ(m_Device->GetTransformChangedBits(), 0u);

    // With no view or projection change since, only the world matrices are written again.
    const Matrix4x4f viewProjection = builtins.GetMatrixParam(kShaderMatViewProj);
    // These writes go straight into the stored values and set no change bit. If PrepareDraw wrote
    // the view matrices again, the translations by 9 and 8 would appear in slots 2 and 5.
    m_Device->GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatView) = translation(9.0f, 9.0f, 9.0f);
    m_Device->GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatViewProj) = translation(8.0f, 8.0f, 8.0f);
    m_Device->SetWorldMatrix(translation(4.0f, 0.0f, 0.0f));
    m_Device->PrepareDraw();
    EXPECT_TRUE(same(slot(0), translation(4.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(same(slot(1), translation(-4.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(same(slot(6), translation(4.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(same(slot(2), view));
    EXPECT_TRUE(same(slot(5), viewProjection));

    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    // The parameters are declared after the program and so are destroyed before it. The pointer is
    // taken back so that the program does not hold it when its own turn comes.
    program->m_Parameters = nullptr;
    m_Device->FinishRendering();
}

// What a camera's draws of one mesh and one material record once the first has bound the
// pipeline, the buffers and the set: per draw only the set again at its world matrix's new
// dynamic offset and the draw itself; no set written or allocated, nothing pushed, no state set
// again. A draw whose constants did not change binds nothing at all.
namespace
{
struct RecordedSetBind
{
    // The arguments of one vkCmdBindDescriptorSets call that the test looks at, with the offsets
    // copied into the record.
    uint32_t firstSet;
    uint32_t setCount;
    std::vector<uint32_t> offsets;
};
// Filled by a plain callback function and therefore global; the test clears it before it starts to
// watch.
std::vector<RecordedSetBind> g_RecordedSetBinds;

void RecordSetBind(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, uint32_t firstSet, uint32_t setCount,
    const VkDescriptorSet*, uint32_t offsetCount, const uint32_t* offsets)
{
    // The offsets are copied because the caller's array is valid just during the call.
    g_RecordedSetBinds.push_back({firstSet, setCount, std::vector<uint32_t>(offsets, offsets + offsetCount)});
}
} // namespace

TEST_F(GfxDeviceVKOperationsTest, DrawsOfOneMeshAndMaterialRecordOnlyTheWorldMatrixOffsetAndTheDraw)
{
    // The vertex stage's block in set 0 holds the world matrix.
    GpuProgramParameters tables;
    ConstantBuffer object;
    InternPropertyName(object.m_NameID, "ObjectParams");
    object.m_Size = 64;
    object.m_BindIndex = int32_t(MakeBindingWord(0, 0, kBindingStageVertex));
    tables.m_ConstantBuffers.push_back(object);
    tables.m_BuiltinMatrices[0].m_Index = 0;
    tables.m_BuiltinMatrices[0].m_RowCount = 4;
    tables.m_BuiltinMatrices[0].m_ColCount = 4;
    tables.m_BuiltinMatrices[0].m_BufferKey = object.GetKey();
    tables.MakeReady();
    ProgramBlobStages stages;
    stages[0] = LoadTestShaderModule("WorldPosition.vert");
    stages[1] = LoadTestShaderModule("SolidColor.frag");
    const std::vector<uint8_t> blob = WriteProgramBlob(0, stages);
    GpuProgram* program = CreateVulkanGpuProgram(blob.data(), blob.size(), tables);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());

    const float positions[] = {-1.0f, -1.0f, 0.0f, 1.0f, 3.0f, -1.0f, 0.0f, 1.0f, -1.0f, 3.0f, 0.0f, 1.0f};
    const uint16_t indices[] = {0, 1, 2};
    GfxBuffer* vertices = MakeBuffer(sizeof(positions), 0x01, 0, positions);
    GfxBuffer* indexBuffer = MakeBuffer(sizeof(indices), 0x02, 0, indices);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indexBuffer, nullptr);
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);

    RenderSurface* target = MakeColorTarget(79, 8, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    Target(target);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    ShaderStagePrograms programs;
    programs.programs[0] = program;
    programs.parameters[0] = &tables;
    m_Device->SetShadersThreadable(programs, PreparedShaderValues());
    VertexStreamSource stream;
    stream.m_Buffer = vertices;
    stream.m_Stride = 16;
    DrawBuffersRange range;
    range.m_IndexCount = 3;
    // Draws the triangle with the world matrix moved by x. Calls with different x need new
    // constant data, and a call with the same x needs none, which is the difference the counts
    // below measure.
    auto draw = [&](float x) {
        Matrix4x4f world;
        world.SetIdentity();
        world.m_Data[12] = x;
        m_Device->SetWorldMatrix(world);
        m_Device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, 0x1);
    };
    // The first draw binds the pipeline, the streams and the set.
    draw(0.0f);

    constexpr int kDraws = 4;
    g_RecordedSetBinds.clear();
    {
        // Two seams are used together: this one keeps the arguments of the set binds, while the
        // counter adds up the commands by name and in total.
        ScopedVulkanEntry<vkCmdBindDescriptorSets> binds;
        binds.Observe(RecordSetBind);
        ScopedVulkanCallCounter calls;
        for (int i = 1; i <= kDraws; ++i)
            draw(float(i));
        EXPECT_EQ(calls.Calls("vkCmdDrawIndexed"), kDraws);
        EXPECT_EQ(calls.Calls("vkCmdBindDescriptorSets"), kDraws);
        // Four draws give four binds and four draws, eight commands. A repeated pipeline, viewport
        // or vertex buffer bind would raise the total even though it is not named here.
        EXPECT_EQ(calls.CommandCalls(), 2 * kDraws) << "a bind and a draw each, nothing else recorded";
        EXPECT_EQ(calls.Calls("vkUpdateDescriptorSets"), 0);
        EXPECT_EQ(calls.Calls("vkAllocateDescriptorSets"), 0);

        // The same world matrix again: the constants, the set and its offset are as bound.
        draw(float(kDraws));
        EXPECT_EQ(calls.Calls("vkCmdDrawIndexed"), kDraws + 1);
        EXPECT_EQ(calls.CommandCalls(), 2 * kDraws + 1) << "only the draw";
    }
    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    // The program is destroyed while its draws may still be unfinished, after the device has been
    // given an empty set; finishing follows.
    m_Device->DestroyGpuProgram(program);
    m_Device->FinishRendering();

    // The repeated draw ran while the binds were still being watched, so the number staying at
    // four also shows that it bound nothing.
    EXPECT_EQ(g_RecordedSetBinds.size(), size_t(kDraws));
    std::vector<uint32_t> seen;
    for (const RecordedSetBind& bind : g_RecordedSetBinds)
    {
        EXPECT_EQ(bind.firstSet, 0u);
        EXPECT_EQ(bind.setCount, 1u);
        ASSERT_EQ(bind.offsets.size(), 1u) << "one dynamic offset: the world matrix's block";
        // Two draws with the same offset would read the same matrix, so an offset must not have
        // been seen before.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), bind.offsets[0]), 0) << "each draw reads its own copy";
        seen.push_back(bind.offsets[0]);
    }
}

// Begins a render pass with one or two sub-passes on the same colour target and asks for the next
// one a varying number of times. The commands that reach Vulkan can be at most the number of
// sub-passes minus one.
TEST_P(GfxDeviceVKOperationsRecordingTest, NextSubPassAdvancesWithinThePassAndNotPastItsLastSubPass)
{
    RenderSurface* target = MakeColorTarget(76, 8, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    RenderPassAttachment attachment;
    attachment.surface = target;
    // The target is cleared on load to blue, channel 2, with alpha in channel 3; the other two are
    // left at their default.
    attachment.loadAction = kRenderLoadActionClear;
    attachment.clearColor[2] = 1.0f;
    attachment.clearColor[3] = 1.0f;
    RenderSubPass subPasses[2];
    subPasses[0].colorAttachments.push_back(0);
    subPasses[1].colorAttachments.push_back(0);

    struct Case
    {
        const char* name;
        int32_t subPassCount;
        int advances;
        int recorded;
    };
    const Case cases[] = {
        {"two sub-passes, one advance", 2, 1, 1},
        {"two sub-passes, advanced three times", 2, 3, 1},
        {"one sub-pass", 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The -1 stands for no depth attachment. The array holds two sub-passes, and the count
        // passed decides how many of them are used.
        m_Device->BeginRenderPass(8, 8, 1, &attachment, 1, -1, subPasses, c.subPassCount);
        ScopedVulkanEntry<vkCmdNextSubpass> advances;
        for (int i = 0; i < c.advances; ++i)
            m_Device->NextSubPass();
        m_Device->EndRenderPass();
        // In the secondary mode the advances are seen when the recording is replayed, so they are
        // counted after the work is done.
        m_Device->FinishRendering();
        EXPECT_EQ(advances.Calls(), c.recorded);
        EXPECT_EQ(m_Device->GetRenderState().GetDrawState().key.GetSubpassIndex(), 0) << "the back buffer's pass starts at 0";
    }
}

// The limits are asked from the physical device, so the cases hold on any driver. Each of the
// first three goes one past a single axis with 1 on the others, which shows that the axes are
// checked separately.
TEST_F(GfxDeviceVKOperationsComputeTest, DispatchesPastTheDevicesGroupCountLimitAreSkipped)
{
    AddTexelsKernel kernel;
    ASSERT_TRUE(MakeKernel(kernel));
    VkPhysicalDeviceProperties properties = {};
    vkGetPhysicalDeviceProperties(Context().physicalDevice, &properties);
    const uint32_t* limit = properties.limits.maxComputeWorkGroupCount;
    struct Case
    {
        const char* name;
        uint32_t x, y, z;
    };
    const Case cases[] = {
        {"x past the limit", limit[0] + 1, 1, 1},
        {"y past the limit", 1, limit[1] + 1, 1},
        {"z past the limit", 1, 1, limit[2] + 1},
        {"every count at its largest", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device->UpdateComputeResources(kernel.resources);
        ScopedVulkanEntry<vkCmdDispatch> dispatches;
        m_Device->DispatchComputeProgram(kernel.program, c.x, c.y, c.z);
        // Finished before counting, since a recorded dispatch would reach the counter no later
        // than here.
        m_Device->FinishRendering();
        EXPECT_EQ(dispatches.Calls(), 0);
    }
    m_Device->DestroyComputeProgram(kernel.program);
}

// Passes two streams where the second has no buffer. Binding a null handle as a vertex buffer is
// not valid without an optional device feature, so the validation layer would report it; the draw
// must still give the white triangle.
TEST_P(GfxDeviceVKOperationsRecordingTest, AStreamWithoutABufferDrawsWithoutBindingANullBuffer)
{
    std::unique_ptr<GraphicsProgramVK> program = MakeTestGraphicsProgram(Device(), "PositionColor.vert", "VertexColor.frag");
    ASSERT_NE(program, nullptr);
    program->m_InputChannelMask = 0x5;
    program->m_InputLocations[0] = 0;
    program->m_InputLocations[2] = 1;
    const float positions[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 3.0f, 0.0f, 1.0f, 3.0f, -1.0f, 0.0f, 1.0f};
    GfxBuffer* vertices = MakeBuffer(sizeof(positions), 0x01, 0, positions);
    ASSERT_NE(vertices, nullptr);
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    RenderSurface* target = MakeColorTarget(77, 8, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    Target(target);
    m_Device->Clear(kOpsClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    ShaderStagePrograms programs;
    programs.programs[0] = program.get();
    m_Device->SetShadersThreadable(programs, PreparedShaderValues());
    // The second stream feeds no channel and has no buffer.
    VertexStreamSource streams[2];
    streams[0].m_Buffer = vertices;
    streams[0].m_Stride = 16;
    streams[1].m_Buffer = nullptr;
    streams[1].m_Stride = 0;
    DrawBuffersRange range;
    // Three vertices and no index buffer: the range is used in its non-indexed form, with the
    // vertices taken in the order they are stored.
    range.m_VertexCount = 3;
    m_Device->DrawBuffers(nullptr, streams, 2, &range, 1, declaration, 0x5);
    std::vector<uint8_t> pixels(8 * 8 * 4, 0);
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 8, 8, pixels.data(), kOpsRGBA32));
    EXPECT_TRUE(AllTexels(pixels, {255, 255, 255, 255}));
    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    m_Device->FinishRendering();
}

// A sheet applied to the bound program (an instancing batch's matrices, a node's properties) goes
// into the constant data the program has: the values it does not name keep theirs, and the
// expressions are evaluated against the new values.
TEST_F(GfxDeviceVKOperationsTest, PropertiesAppliedToTheCurrentProgramKeepTheValuesTheyDoNotName)
{
    // Two blocks: a 16-byte one for the vertex stage and a 20-byte one for the fragment stage. In
    // the second, tint takes bytes 0 to 15 and threshold the four bytes from 16. The index 0 or 1
    // passed with each vector names the block in the order they were added.
    GpuProgramParameters tables;
    ConstantBuffer vertex;
    InternPropertyName(vertex.m_NameID, "VertexParams");
    vertex.m_Size = 16;
    vertex.m_BindIndex = int32_t(MakeBindingWord(0, 0, kBindingStageVertex));
    tables.m_ConstantBuffers.push_back(vertex);
    tables.AddVectorParam("offset", 0, 0, kShaderParamDataFloat, 4, 0, nullptr);
    ConstantBuffer fragment;
    InternPropertyName(fragment.m_NameID, "FragmentParams");
    fragment.m_Size = 20;
    fragment.m_BindIndex = int32_t(MakeBindingWord(2, 0, kBindingStageFragment));
    tables.m_ConstantBuffers.push_back(fragment);
    tables.AddVectorParam("tint", 0, 0, kShaderParamDataFloat, 4, 1, nullptr);
    tables.AddVectorParam("threshold", 16, 0, kShaderParamDataFloat, 1, 1, nullptr);
    ShaderExpressionParameter expression;
    // The expression is stored under a name made from its encoded text. Its result becomes bit 0
    // of the specialization bits, so a change of threshold can call for another pipeline.
    InternPropertyName(expression.m_NameID, EncodeExpressionText("threshold > 0.5").c_str());
    expression.m_Word = 0u | (kBindingStageFragment << kBindingWordStageShift);
    tables.m_ExpressionParams.push_back(expression);
    tables.MakeReady();
    ProgramBlobStages stages;
    stages[0] = LoadTestShaderModule("ProgramVertex.vert");
    stages[1] = LoadTestShaderModule("ProgramFragment.frag");
    const std::vector<uint8_t> blob = WriteProgramBlob(0, stages);
    GpuProgram* program = CreateVulkanGpuProgram(blob.data(), blob.size(), tables);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());

    int32_t tintName = -1, thresholdName = -1;
    InternPropertyName(tintName, "tint");
    InternPropertyName(thresholdName, "threshold");
    ShaderParameterSheet both;
    both.SetVector(tintName, Vector4f(1.0f, 0.5f, 0.25f, 1.0f));
    both.SetFloat(thresholdName, 0.75f);
    dynamic_array<uint8_t> values(kMemTempAlloc);
    // Turns the sheet into the value stream that SetShadersThreadable reads. Both properties are
    // set here, so the first binding gives the block complete contents.
    WriteValues(tables, &both, nullptr, values, 0, nullptr, nullptr, nullptr);
    RenderSurface* target = MakeColorTarget(121, 8, 8, 1, 0);
    ASSERT_NE(target, nullptr);
    Target(target);
    ShaderStagePrograms programs;
    programs.programs[0] = program;
    programs.parameters[0] = &tables;
    PreparedShaderValues prepared;
    prepared.values[0] = values.data();
    prepared.sizes[0] = uint32_t(values.size());
    m_Device->SetShadersThreadable(programs, prepared);
    // The threshold of 0.75 is above 0.5, so the expression holds and its bit is set.
    EXPECT_EQ(m_Device->GetRenderState().GetDrawState().key.specializationBits, 1u);

    ShaderParameterSheet thresholdOnly;
    thresholdOnly.SetFloat(thresholdName, 0.25f);
    // The sheet names the threshold alone. The tint must keep the four values written at binding
    // time, and the expression has to be worked out again.
    m_Device->ApplyPropertiesToCurrentProgram(thresholdOnly);
    // Entry 1 is the fragment block, the second one added. Its 20 bytes are read as five floats:
    // the tint in the first four and the threshold, now 0.25, in the last.
    const VKConstantBufferEntry& entry = m_Device->GetRenderState().GetConstantBuffers().GetEntry(1);
    float data[5] = {};
    ASSERT_NE(entry.data, nullptr);
    std::memcpy(data, entry.data, sizeof(data));
    EXPECT_EQ(std::vector<float>(data, data + 5), (std::vector<float> {1.0f, 0.5f, 0.25f, 1.0f, 0.25f}));
    EXPECT_EQ(m_Device->GetRenderState().GetDrawState().key.specializationBits, 0u) << "threshold > 0.5 no longer holds";

    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues());
    m_Device->DestroyGpuProgram(program);
    m_Device->FinishRendering();
}

// Binds the same pairs of targets again and again and counts the allocations of this thread. The
// second pair changes the number of attachments at each call, so the device's arrays must keep
// their room when they shrink.
TEST_F(GfxDeviceVKOperationsTest, SettingTargetsAgainAfterAWarmUpAllocatesNothing)
{
    RenderSurface* color = MakeColorTarget(113, 8, 8, 1, 0);
    RenderSurface* depth = m_Device->CreateRenderDepthSurface(114, 8, 8, 1, 2, 1, 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    m_Surfaces.push_back(depth);
    RenderTargetSetup withDepth;
    withDepth.color[0] = color;
    withDepth.colorCount = 1;
    withDepth.depth = depth;
    RenderTargetSetup colorOnly;
    colorOnly.color[0] = color;
    colorOnly.colorCount = 1;

    struct Row
    {
        const char* name;
        const RenderTargetSetup* first;
        const RenderTargetSetup* second;
    };
    const Row rows[] = {
        {"the same colour and depth targets", &withDepth, &withDepth},
        {"a depth target added and dropped in turn", &withDepth, &colorOnly},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Two rounds are run before the count starts, so that arrays and cached objects have
        // reached their final size. Both setups of the row are part of the warm-up.
        for (int i = 0; i < 2; ++i)
        {
            m_Device->SetRenderTargets(*row.first);
            m_Device->SetRenderTargets(*row.second);
        }
        // The difference is taken over 16 calls without other work between, so a single allocation
        // in any of them fails the test.
        const uint64_t before = GetThreadAllocationCount();
        for (int i = 0; i < 8; ++i)
        {
            m_Device->SetRenderTargets(*row.first);
            m_Device->SetRenderTargets(*row.second);
        }
        EXPECT_EQ(GetThreadAllocationCount() - before, 0u);
        // The setup bound last is the row's second one. Its colour target is attachment 0 and the
        // depth target, where there is one, attachment 1; without it the index is -1 and the list
        // has shrunk to one entry. This shows that the calls did take effect.
        const RenderPassSetup& bound = m_Device->GetRenderState().GetDrawState().renderTargets.setup;
        ASSERT_EQ(bound.subPasses.size(), 1u);
        ASSERT_EQ(bound.subPasses[0].colorAttachments.size(), 1u);
        EXPECT_EQ(bound.depthAttachment, row.second->depth != nullptr ? 1 : -1);
        EXPECT_EQ(bound.attachments.size(), row.second->depth != nullptr ? 2u : 1u);
    }
    m_Device->FinishRendering();
}

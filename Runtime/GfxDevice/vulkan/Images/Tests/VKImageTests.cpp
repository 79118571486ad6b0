/*
 * Checks the views, barriers, tracked layouts and pixels of images made through VKImageManager.
 * Most tests record image operations into the fixture's m_CommandBuffer, let the GPU run them, and
 * compare the bytes read back with a reference made by direct Vulkan calls or with values worked
 * out in the test. ScopedVulkanEntry hooks count, observe or fail single Vulkan entry points for
 * the length of a block. The observers are plain functions that append to file-level vectors, so a
 * test clears the vector before it hooks one. Wherever a test uses an image behind VKImage's back,
 * it must leave m_Layout agreeing with the real layout, because later barriers start from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ColorRenderPass.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SquareTargetPipelineState.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanImageTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKResourceEvents.h"

namespace
{
// One row of the index table: the first four fields describe an image, the next three the request
// made of it. In a request, a negative face or slice means all layers.
struct SubViewCase
{
    int32_t dimension;
    int32_t layers;
    int32_t mips;
    // Decides whether there are sub-views at all: 0x10 and 0x20 are Vulkan's color and
    // depth-stencil attachment bits, while 0x4 is the sampled bit, which gives none.
    VkImageUsageFlags usage;
    int32_t face;
    int32_t slice;
    int32_t mip;
    // Position in m_SubViews, or -1 when no sub-view fits and the caller has to fall back to the
    // main view.
    int32_t expected;
};

// Pins the order of m_SubViews. With several layers and several mips, one all-layer view per mip
// comes first, then the single views, all mips of layer 0 before those of layer 1. With L layers
// and M mips, a single view sits at M + layer x M + mip. When there is just one layer or one mip,
// the leading group is absent.
TEST(VKImageSubViews, IndexingFollowsLayersThenMipsAndAnythingOutsideGivesTheMainView)
{
    const SubViewCase cases[] = {
        {5, 4, 3, 0x10, -1, 2, 1, 10},  // after the 3 per-mip views: 3 + 2 x 3 + 1
        {5, 4, 3, 0x10, -1, -1, 1, 1},  // all layers of mip 1
        {5, 4, 3, 0x10, -1, 3, 2, 14},
        {5, 4, 3, 0x10, -1, 4, 0, -1},  // past the layers
        {5, 4, 3, 0x10, -1, 0, 3, -1},  // past the mips
        {5, 4, 3, 0x10, -1, -2, 0, -1},
        {5, 4, 3, 0x10, -1, 1, -1, -1},
        {2, 1, 1, 0x10, 3, 5, 7, -1},   // one mip, one layer: never a sub-view
        {4, 6, 1, 0x10, 3, 0, 0, 3},    // a cube picks by face
        {4, 6, 1, 0x10, -1, 3, 0, -1},  // ... not by slice
        {2, 1, 4, 0x20, 0, 0, 2, 2},    // 2D depth with mips: layer 0
        {2, 1, 4, 0x4, 0, 0, 2, -1},    // not an attachment: no sub-views
        {3, 1, 3, 0x10, 0, 0, 1, 1},    // a 3D image has one layer
        {3, 1, 3, 0x10, 0, 1, 1, -1},
    };
    for (const SubViewCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "dimension " << test.dimension << " layers " << test.layers << " mips "
                                        << test.mips << " face " << test.face << " slice " << test.slice << " mip " << test.mip);
        // No device is involved: the image gets null arguments and just the four fields below, so
        // the index has to follow from those fields and the request. A new image per row keeps one
        // row's values out of the next.
        VKImage image(nullptr, nullptr, nullptr);
        image.m_Dimension = test.dimension;
        image.m_LayerCount = test.layers;
        image.m_MipCount = test.mips;
        image.m_Usage = test.usage;
        EXPECT_EQ(image.GetSubViewIndex(test.face, test.slice, test.mip), test.expected);
    }
    // The counts match the index rules: 4 layers and 3 mips give 3 + 4 x 3 = 15. With 6 layers of
    // one mip, or one layer of 4 mips, there is no leading group, so the counts are 6 and 4. One
    // layer of one mip gives 0, since the main view already covers it.
    EXPECT_EQ(VKImage::SubViewCount(4, 3, 0x10), 15u);
    EXPECT_EQ(VKImage::SubViewCount(6, 1, 0x10), 6u);
    EXPECT_EQ(VKImage::SubViewCount(1, 4, 0x20), 4u);
    EXPECT_EQ(VKImage::SubViewCount(1, 1, 0x10), 0u);
    EXPECT_EQ(VKImage::SubViewCount(4, 3, 0x4), 0u);
}

// Subresource ranges of the observed image barriers, in recording order. It is global because the
// observer has the plain signature of vkCmdPipelineBarrier and so has no argument through which a
// test could pass its own storage.
std::vector<VkImageSubresourceRange> g_BarrierRanges;

// Keeps the ranges of the image barriers and ignores memory and buffer barriers. One call may
// carry several image barriers, so the vector's size counts barriers, not calls. It appends
// without clearing, which is why tests empty the vector first.
void ObserveImageBarriers(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags, VkDependencyFlags, uint32_t,
    const VkMemoryBarrier*, uint32_t, const VkBufferMemoryBarrier*, uint32_t count, const VkImageMemoryBarrier* barriers)
{
    for (uint32_t i = 0; i < count; ++i)
        g_BarrierRanges.push_back(barriers[i].subresourceRange);
}

// Stands in for the framebuffer cache and records each view it is told to forget, in order and
// with duplicates, so that comparing the vector also catches a view reported twice or out of turn.
class CountingFramebufferCache final : public VKFramebufferViewListener
{
public:
    void RemoveFramebuffersUsing(VkImageView view) override { removed.push_back(view); }
    std::vector<VkImageView> removed;
};

// Records destroyed images and views as the resource event registry reports them. Images and views
// go into separate vectors, so the order between an image and its views is not recorded.
class CountingViewListener final : public VKResourceListener
{
public:
    // The mask has one bit per event kind, at the position given by the enum value. The test hands
    // the same mask to Register, so these two kinds are the ones it asks to hear about.
    CountingViewListener() : VKResourceListener((1u << kVKEventImageDestroyed) | (1u << kVKEventImageViewDestroyed)) {}
    void OnImageDestroyed(VkImage image) override { images.push_back(image); }
    void OnImageViewDestroyed(VkImageView view) override { views.push_back(view); }
    std::vector<VkImage> images;
    std::vector<VkImageView> views;
};

// Adds two image makers to the Vulkan fixture. Both create through the fixture's m_Manager and
// pass the result through Keep, whereas images from a test's own manager are destroyed by that
// test.
class VKImageTest : public VulkanImageTest
{
protected:
    /// A texture of `layers` layers of a pattern at level 0 (lower levels zero), every level in the data.
    VKImage* MakePatternTexture(int32_t dimension, uint32_t layers, VkExtent3D extent, int32_t mips, std::vector<uint8_t>& levelZero)
    {
        // Bytes of one layer's whole mip chain at 4 bytes a texel, each side halved per level and
        // held at 1 or more. For 8 x 8 with 2 mips that is 256 + 64 = 320. Depth is left out, so
        // the helper suits extents with a depth of 1.
        uint64_t perLayer = 0;
        for (int32_t mip = 0; mip < mips; ++mip)
            perLayer += uint64_t(std::max(extent.width >> mip, 1u)) * std::max(extent.height >> mip, 1u) * 4;
        // The data holds one layer's complete chain after another, so layer n starts at n x
        // perLayer. levelZero is packed differently, with the level 0 pixels alone, so layer n
        // starts there at n x levelBytes.
        std::vector<uint8_t> data(perLayer * layers, 0);
        const size_t levelBytes = size_t(extent.width) * extent.height * 4;
        levelZero.assign(levelBytes * layers, 0);
        for (uint32_t layer = 0; layer < layers; ++layer)
            for (size_t i = 0; i < levelBytes; ++i)
            {
                // The value changes with byte, texel and layer, so swapped channels, shifted rows
                // or a wrong layer show up in a comparison. Byte 40 of layer 1 is 1480 + 110 + 71
                // = 1661, XOR 1 gives 1660, and the cast keeps the low 8 bits: 124.
                const uint8_t value = uint8_t((i * 37 + (i / 4) * 11 + layer * 71) ^ (i >> 5));
                data[layer * perLayer + i] = value;
                levelZero[layer * levelBytes + i] = value;
            }
        // The source description points into the local data vector, which is gone when the helper
        // returns. The upload itself goes through m_CommandBuffer and runs later, so this relies
        // on CreateTextureImage taking the bytes during the call.
        const VKTextureSourceData source = {data.data(), perLayer, layers};
        return Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, dimension, source, extent, 4, 0, mips, 0));
    }

    // A 2D color target with one layer and one mip, so it has no sub-views and attachment requests
    // get its main view. Its contents are undefined until a test clears it or draws into it.
    VKImage* MakeColorTarget(VkExtent3D extent, VkSampleCountFlagBits samples)
    {
        return Keep(m_Manager->CreateRenderColorImage(2, 1, extent, 0, 0, 1, 0, samples));
    }
};

// Follows views from creation to destruction: which exist, which one GetView picks, and who hears
// of their end. Destroying an attachment must reach both the resource listeners and the
// framebuffer cache, whereas a sampled texture's views need not be looked up in any framebuffer.
TEST_F(VKImageTest, AnAttachmentArrayHasItsSubViewsAndTellsTheCachesAboutEachOneItDestroys)
{
    CountingFramebufferCache cache;
    CountingViewListener listener;
    // Registered before the inner block and unregistered after it, so the listener covers the
    // whole life of the manager and its images. It lives on this stack frame, so the registry must
    // not keep it past the end of the test.
    GetResourceEventRegistry().Register(&listener, listener.GetEventMask());
    {
        // The test builds its own manager because the framebuffer listener is handed over in the
        // constructor, and this cache has to be the one that is told.
        VKImageManager manager(Context().physicalDevice, Device(), *m_Allocator, &cache, *m_Queue);
        VKImage* array = manager.CreateRenderColorImage(5, 4, {32, 32, 1}, 0, 0, 3, 0, VK_SAMPLE_COUNT_1_BIT);
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(array->m_SubViews.size(), 15u);
        // The expected order of destruction reports: the main view first, then the sub-views by
        // index. Collected now, because the array cannot be read after Destroy.
        std::vector<VkImageView> views = {array->m_MainView};
        for (VkImageView view : array->m_SubViews)
        {
            EXPECT_NE(view, VK_NULL_HANDLE);
            views.push_back(view);
        }
        // Slice 2 of mip 1 is index 3 + 2 x 3 + 1 = 10. With slice -1 the request is for all
        // layers of the mip, which is one of the three leading views, here index 1.
        EXPECT_EQ(array->GetView(kVKImageViewSampleOrAttachment, -1, 2, 1), array->m_SubViews[10]);
        EXPECT_EQ(array->GetView(kVKImageViewSampleOrAttachment, -1, -1, 1), array->m_SubViews[1]);
        EXPECT_EQ(array->GetView(kVKImageViewSampleOrAttachment, -1, 9, 0), array->m_MainView);
        EXPECT_EQ(array->GetView(kVKImageViewSampleOrAttachment, -1, 0, 5), array->m_MainView);
        EXPECT_EQ(array->GetView(kVKImageViewDepthOnly, -1, 2, 1), array->m_MainView) << "no depth: the main view";
        // A storage view is not replaced by the main view as a missing depth-only view is. The
        // image was not made with one, so the result is a null handle that a caller has to expect.
        EXPECT_EQ(array->GetView(kVKImageViewStorage, -1, 0, 0), VkImageView(VK_NULL_HANDLE));
        const VkImage handle = array->m_Image;
        // Nothing has been recorded for this image, so it can be destroyed without waiting for the
        // GPU. The lists are compared right after, so the notifications have to arrive within the
        // call.
        VKReleasable::Destroy(array);
        EXPECT_EQ(listener.views, views);
        EXPECT_EQ(cache.removed, views) << "the main view and every sub-view of an attachment";
        EXPECT_EQ(listener.images, std::vector<VkImage>{handle});

        // A texture is no attachment: its views die without the framebuffer cache.
        cache.removed.clear();
        std::vector<uint8_t> pixels(16 * 16 * 4, 9);
        VKImage* texture = manager.CreateTextureImage(*m_CommandBuffer, 2, {pixels.data(), pixels.size(), 1}, {16, 16, 1}, 4, 0, 1, 0);
        ASSERT_NE(texture, nullptr);
        // The texture's upload sits in m_CommandBuffer, and Vulkan forbids destroying an image
        // that pending commands still use. The wait lets that upload finish first.
        SubmitAndWait();
        VKReleasable::Destroy(texture);
        EXPECT_TRUE(cache.removed.empty());

        // Depth: a combined depth-stencil image has a depth-only view, 16-bit depth has none.
        VKImage* combined = manager.CreateRenderDepthImage(2, 1, {16, 16, 1}, 2, 1, 0, VK_SAMPLE_COUNT_1_BIT);
        ASSERT_NE(combined, nullptr);
        // Whether this request yields a format with stencil depends on the device, so the
        // depth-only view is checked just where the chosen format has both aspects.
        if (FormatIsDepthStencil(combined->m_Format))
        {
            EXPECT_NE(combined->m_DepthOnlyView, VK_NULL_HANDLE);
            EXPECT_EQ(combined->GetView(kVKImageViewDepthOnly, 0, 0, 0), combined->m_DepthOnlyView);
        }
        VKImage* depth16 = manager.CreateRenderDepthImage(2, 1, {16, 16, 1}, 1, 2, 0, VK_SAMPLE_COUNT_1_BIT);
        ASSERT_NE(depth16, nullptr);
        EXPECT_EQ(depth16->m_Format, VK_FORMAT_D16_UNORM);
        EXPECT_EQ(depth16->m_DepthOnlyView, VK_NULL_HANDLE);
        // One layer with 2 mips has no leading all-layer group, so there are exactly 2 sub-views,
        // one per mip.
        ASSERT_EQ(depth16->m_SubViews.size(), 2u);
        // A depth-only request without a dedicated view gives the main view and ignores the mip
        // asked for: mip 1 has a sub-view of its own here, yet it is not the one returned.
        EXPECT_EQ(depth16->GetView(kVKImageViewDepthOnly, 0, 0, 1), depth16->m_MainView) << "also with sub-views";
        // Both images come from the manager of this block, so they are destroyed before it goes
        // out of scope.
        VKReleasable::Destroy(combined);
        VKReleasable::Destroy(depth16);
    }
    GetResourceEventRegistry().Unregister(&listener);
}

// Checks how face, slice and mip turn into a barrier's subresource range. A cube uses the face and
// an array the slice, the other value being ignored. An index that is negative or past the end
// widens the barrier to all layers, and mip -1 widens it to all mips.
TEST_F(VKImageTest, ASubRangeBarrierNamesOneMipAndTheLayerOfItsFaceOrSlice)
{
    struct RangeCase
    {
        int32_t dimension;
        int32_t layers;
        int32_t mips;
        int32_t face;
        int32_t slice;
        int32_t mip;
        // In Vulkan's field order: aspect, first mip, mip count, first layer, layer count. The
        // first row asks for slice 1 of mip 1 and so expects 1, 1, 1, 1 after the aspect.
        VkImageSubresourceRange expected;
    };
    const RangeCase cases[] = {
        {5, 3, 2, -1, 1, 1, {VK_IMAGE_ASPECT_COLOR_BIT, 1, 1, 1, 1}},
        {5, 3, 2, 2, -1, 0, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 3}},  // an array picks by slice
        {5, 3, 2, -1, 5, -1, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 2, 0, 3}}, // a slice it lacks: all of them
        {4, 6, 1, 2, 0, -1, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 2, 1}},  // a cube picks by face
        {2, 1, 1, 3, 3, 0, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}},
    };
    for (const RangeCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "dimension " << test.dimension << " face " << test.face << " slice " << test.slice
                                        << " mip " << test.mip);
        VKImage* image = Keep(m_Manager->CreateRenderColorImage(test.dimension, test.layers, {8, 8, 1}, 0, 0, test.mips, 0,
            VK_SAMPLE_COUNT_1_BIT));
        ASSERT_NE(image, nullptr);
        // Puts the whole image into the layout that the barrier below names as its old one. A
        // barrier whose old layout differs from the real one is invalid. It runs before the hook
        // is set, so its own barrier is not collected.
        image->TransitionTo(*m_CommandBuffer, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
        g_BarrierRanges.clear();
        {
            ScopedVulkanEntry<vkCmdPipelineBarrier> barriers;
            ScopedVulkanEntry<vkCmdPipelineBarrier>::Observe(&ObserveImageBarriers);
            // Old and new layout are equal, so the real layout stays what m_Layout says even
            // though this call does not update the tracked state. The return value is an access
            // mask, here shader read.
            EXPECT_EQ(VKImage::RecordBarrierRange(*m_CommandBuffer, *image, VK_ACCESS_SHADER_READ_BIT,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, test.face, test.slice, test.mip),
                VkAccessFlags(VK_ACCESS_SHADER_READ_BIT));
        }
        // Exactly one image barrier is expected; stopping here otherwise also keeps the index 0
        // below valid.
        ASSERT_EQ(g_BarrierRanges.size(), 1u);
        const VkImageSubresourceRange& range = g_BarrierRanges[0];
        EXPECT_EQ(range.baseMipLevel, test.expected.baseMipLevel);
        EXPECT_EQ(range.levelCount, test.expected.levelCount);
        EXPECT_EQ(range.baseArrayLayer, test.expected.baseArrayLayer);
        EXPECT_EQ(range.layerCount, test.expected.layerCount);
        EXPECT_EQ(image->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << "the tracked state is not touched";
    }
}

// Create infos of the observed views in the order they were requested. These are shallow copies,
// so the values may be read later but pointers inside them, such as pNext, may not.
std::vector<VkImageViewCreateInfo> g_CreatedViews;

// Stores the request and leaves the output handle alone. The test still finds a usable handle in
// the image afterwards, so under Observe the driver's own function runs as well.
VkResult ObserveCreatedView(VkDevice, const VkImageViewCreateInfo* info, const VkAllocationCallbacks*, VkImageView*)
{
    g_CreatedViews.push_back(*info);
    return VK_SUCCESS;
}

// A framebuffer takes no 3D view: a volume target is seen as an array of its depth slices, one
// 2D-array view per level over the slices that level has, then a 2D view of each slice of each
// level (none where the slice is past the level's depth). Its barriers still name its one layer.
TEST_F(VKImageTest, AVolumeTargetHasAViewOfEachDepthSliceOfEachLevel)
{
    // Cleared before the hook goes in, since the expected list starts with the volume's main view
    // at index 0.
    g_CreatedViews.clear();
    VKImage* volume = nullptr;
    {
        ScopedVulkanEntry<vkCreateImageView> views;
        ScopedVulkanEntry<vkCreateImageView>::Observe(&ObserveCreatedView);
        volume = Keep(m_Manager->CreateRenderColorImage(3, 1, {8, 8, 4}, 0, 0, 3, 0, VK_SAMPLE_COUNT_1_BIT));
    }
    ASSERT_NE(volume, nullptr);
    // Vulkan allows 2D and 2D-array views of a 3D image just when the image was created with this
    // flag, so without it none of the slice views could be made.
    EXPECT_NE(volume->m_CreateFlags & VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT_KHR, 0u);
    ASSERT_TRUE(volume->HasSliceViews());
    // Slots are reserved for 4 slices on each of 3 levels, going by level 0's depth. Depths are 4,
    // 2 and 1, so 4 + 2 + 1 = 7 single views exist and 5 of the 12 slots stay null. That keeps the
    // index formula the same for each level.
    ASSERT_EQ(volume->m_SubViews.size(), 3u + 4u * 3u);

    struct ViewCase
    {
        VkImageViewType type;
        uint32_t mip, layer, layers;
    };
    // The order is creation order: the main 3D view, the three per-level arrays with 4, 2 and 1
    // slices, then the slices one by one. Slice 1 ends at level 1, and slices 2 and 3 exist on
    // level 0 alone, so 1 + 3 + 7 = 11 views are made.
    const ViewCase expected[] = {
        {VK_IMAGE_VIEW_TYPE_3D, 0, 0, 1},
        {VK_IMAGE_VIEW_TYPE_2D_ARRAY, 0, 0, 4}, {VK_IMAGE_VIEW_TYPE_2D_ARRAY, 1, 0, 2}, {VK_IMAGE_VIEW_TYPE_2D_ARRAY, 2, 0, 1},
        {VK_IMAGE_VIEW_TYPE_2D, 0, 0, 1}, {VK_IMAGE_VIEW_TYPE_2D, 1, 0, 1}, {VK_IMAGE_VIEW_TYPE_2D, 2, 0, 1},
        {VK_IMAGE_VIEW_TYPE_2D, 0, 1, 1}, {VK_IMAGE_VIEW_TYPE_2D, 1, 1, 1},
        {VK_IMAGE_VIEW_TYPE_2D, 0, 2, 1},
        {VK_IMAGE_VIEW_TYPE_2D, 0, 3, 1},
    };
    ASSERT_EQ(g_CreatedViews.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(testing::Message() << "view " << i);
        const VkImageViewCreateInfo& view = g_CreatedViews[i];
        EXPECT_EQ(view.viewType, expected[i].type);
        EXPECT_EQ(view.subresourceRange.baseMipLevel, expected[i].mip);
        // The main view spans all 3 levels. A view used as a framebuffer attachment must cover a
        // single level, so the others have a count of 1.
        EXPECT_EQ(view.subresourceRange.levelCount, expected[i].type == VK_IMAGE_VIEW_TYPE_3D ? 3u : 1u);
        EXPECT_EQ(view.subresourceRange.baseArrayLayer, expected[i].layer);
        EXPECT_EQ(view.subresourceRange.layerCount, expected[i].layers);
    }

    EXPECT_EQ(volume->GetView(kVKImageViewSampleOrAttachment, -1, 2, 0), volume->m_SubViews[3 + 2 * 3 + 0]);
    EXPECT_NE(volume->m_SubViews[3 + 2 * 3 + 0], VK_NULL_HANDLE);
    EXPECT_EQ(volume->GetView(kVKImageViewSampleOrAttachment, -1, -1, 1), volume->m_SubViews[1]);
    // Slice 3 is within the 4 slices of level 0, so the index is valid: 3 + 3 x 3 + 1 = 13. That
    // slot is empty, and the null handle is returned as it is. Slice 4, in the next check, has no
    // index at all and therefore gives the main view.
    EXPECT_EQ(volume->GetView(kVKImageViewSampleOrAttachment, -1, 3, 1), VkImageView(VK_NULL_HANDLE)) << "level 1 has 2 slices";
    EXPECT_EQ(volume->GetView(kVKImageViewSampleOrAttachment, -1, 4, 0), volume->m_MainView) << "a slice it lacks";

    g_BarrierRanges.clear();
    {
        ScopedVulkanEntry<vkCmdPipelineBarrier> barriers;
        ScopedVulkanEntry<vkCmdPipelineBarrier>::Observe(&ObserveImageBarriers);
        // Asks for slice 2 of level 1. A 3D image has one array layer in Vulkan, and its depth
        // slices are not layers, so the range must name layer 0 with a count of 1 while the mip is
        // still honoured.
        VKImage::RecordBarrierRange(*m_CommandBuffer, *volume, 0, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, -1, 2, 1);
    }
    ASSERT_EQ(g_BarrierRanges.size(), 1u);
    EXPECT_EQ(g_BarrierRanges[0].baseMipLevel, 1u);
    EXPECT_EQ(g_BarrierRanges[0].baseArrayLayer, 0u);
    EXPECT_EQ(g_BarrierRanges[0].layerCount, 1u);

    // A volume texture is no attachment: one 3D view.
    const std::vector<uint8_t> texels(4 * 4 * 4 * 4, 7);
    VKImage* texture =
        Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 3, {texels.data(), texels.size(), 1}, {4, 4, 4}, 4, 0, 1, 0));
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->HasSliceViews());
    EXPECT_TRUE(texture->m_SubViews.empty());
}

// Compares the image's own clear and read-back with a clear issued straight to the driver. Both
// operations need a transfer layout for a moment, so it also checks that they put back the layout
// and access mask the image had before.
TEST_F(VKImageTest, AClearReadsBackAsTheDriversOwnClearAndTransfersKeepTheTrackedLayout)
{
    const VkClearColorValue color = {{0.25f, 0.5f, 0.75f, 1.0f}};
    VKImage* image = MakeColorTarget({64, 64, 1}, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(image, nullptr);
    image->TransitionTo(*m_CommandBuffer, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
        VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    // TransitionTo updates the tracked access mask along with the layout. The same mask is
    // expected again after the clear, so this fixes the starting point.
    EXPECT_EQ(image->m_AccessMask, VkAccessFlags(VK_ACCESS_SHADER_READ_BIT));
    image->ClearColor(*m_CommandBuffer, color);
    EXPECT_EQ(image->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(image->m_AccessMask, VkAccessFlags(VK_ACCESS_SHADER_READ_BIT));
    // ReadBack records a copy and returns the buffer that will receive it. The buffer has no valid
    // contents until the command buffer has been submitted and waited for, so TakeBuffer comes
    // after SubmitAndWait.
    VKBufferResource* staging = image->ReadBack(*m_CommandBuffer, *m_Allocator, {0, 0, 0}, {64, 64, 1});
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(image->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    SubmitAndWait();
    const std::vector<uint8_t> product = TakeBuffer(staging, 64 * 64 * 4);
    // The color as 8-bit values: 0.25 x 255 = 63.75 becomes 64, 0.5 x 255 = 127.5 becomes 128,
    // 0.75 x 255 = 191.25 becomes 191.
    EXPECT_EQ(std::vector<uint8_t>(product.begin(), product.begin() + 4), (std::vector<uint8_t>{64, 128, 191, 255}));

    VkImage reference = MakeRawImage(VK_FORMAT_R8G8B8A8_UNORM, {64, 64, 1}, 1, 1, VK_SAMPLE_COUNT_1_BIT,
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    VkCommandBuffer raw = BeginRaw();
    RawBarrier(raw, reference, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, 1, 1);
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(raw, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
    // The reference has to be in the transfer source layout before ReadRawLevel copies from it,
    // which is why each reference in these tests ends with this transition.
    RawBarrier(raw, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, 1, 1);
    RunRaw(raw);
    EXPECT_TRUE(SameRGBA8(product, ReadRawLevel(reference, VK_FORMAT_R8G8B8A8_UNORM, {64, 64, 1}, 0, 0), 64, 64));

    // No staging buffer, no read-back: nothing is recorded, not even the barriers around it.
    {
        ScopedVulkanEntry<vkCreateBuffer> buffers;
        ScopedVulkanEntry<vkCmdPipelineBarrier> barriers;
        // From here to the end of the block, buffer creation fails. The barrier counter shows that
        // the buffer is created before anything is recorded, so a failure leaves neither half a
        // transition nor a changed layout behind.
        ScopedVulkanEntry<vkCreateBuffer>::Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        EXPECT_EQ(image->ReadBack(*m_CommandBuffer, *m_Allocator, {0, 0, 0}, {64, 64, 1}), nullptr);
        EXPECT_EQ(barriers.Calls(), 0);
    }

    // A fresh image cannot go back to UNDEFINED: it keeps the layout the clear left it in.
    VKImage* fresh = MakeColorTarget({8, 8, 1}, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(fresh, nullptr);
    fresh->ClearColor(*m_CommandBuffer, color);
    // Vulkan does not accept UNDEFINED as the new layout of a barrier, so the usual return to the
    // previous layout is impossible here. The tracked state must then name the transfer
    // destination layout, or the next barrier would start from a wrong one.
    EXPECT_EQ(fresh->m_Layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(fresh->m_AccessMask, VkAccessFlags(VK_ACCESS_TRANSFER_WRITE_BIT));
    const std::vector<uint8_t> freshPixels = ReadLevel(*fresh, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(freshPixels.begin(), freshPixels.begin() + 4), (std::vector<uint8_t>{64, 128, 191, 255}));
}

// Checks mip generation pixel by pixel against a hand-written chain of linear blits, recorded once
// straight into the primary command buffer and once into a secondary that is executed afterwards.
// Both ways must leave the same pixels and the same tracked layout.
TEST_F(VKImageTest, GeneratedMipsEqualTheDriversBlitChainRecordedDirectlyOrReplayed)
{
    // The sides are not powers of two, so halving has to round down: 37 x 20, 18 x 10, 9 x 5, 4 x
    // 2, 2 x 1. Rounding up anywhere would give other sizes and other pixels.
    const VkExtent3D extent = {37, 20, 1};
    const int32_t mips = 5;
    const uint32_t layers = 2;
    for (int32_t mode : {int32_t(kVKCommandBufferPrimary), int32_t(kVKCommandBufferSecondaryRecorded)})
    {
        SCOPED_TRACE(mode);
        std::vector<uint8_t> levelZero;
        VKImage* image = MakePatternTexture(kVKImageDimension2DArray, layers, extent, mips, levelZero);
        ASSERT_NE(image, nullptr);
        // Runs the upload first, so that the mip chain starts from finished level 0 pixels
        // whichever command buffer records it.
        SubmitAndWait();
        if (mode == kVKCommandBufferPrimary)
            image->GenerateMips(*m_CommandBuffer, -1);
        else
        {
            // The job is made outside any render pass, hence the two null handles in Begin,
            // because blits are not allowed inside one. Reset gives it the primary's fence value,
            // so what it uses is tied to the submission that will execute it.
            VKCommandBuffer job(Device(), Context().queueFamilyIndex);
            job.Reset(m_CommandBuffer->GetFenceValue());
            job.Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
            image->GenerateMips(job, -1);
            job.End();
            VKCommandBuffer* jobs[] = {&job};
            // Puts the job's commands into the primary, which is then submitted and waited for.
            // The wait has to happen inside this block, because the job is a local object that
            // must outlive its execution.
            m_Executor->ExecuteCommandBuffers(jobs, 1);
            SubmitAndWait();
        }
        EXPECT_EQ(image->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

        // The reference: level 0 from the test's own staging buffer, then one blit per level.
        VkImage reference = MakeRawImage(VK_FORMAT_R8G8B8A8_UNORM, extent, mips, layers, VK_SAMPLE_COUNT_1_BIT,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
        Raw staging = MakeRawBuffer(levelZero.size());
        std::memcpy(staging.mapped, levelZero.data(), levelZero.size());
        VkCommandBuffer raw = BeginRaw();
        // Moves all levels to the transfer destination layout at once. In the loop, each level
        // then changes to transfer source just before the next one is blitted from it.
        RawBarrier(raw, reference, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, mips, layers);
        VkBufferImageCopy upload = {};
        upload.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, layers};
        upload.imageExtent = extent;
        vkCmdCopyBufferToImage(raw, staging.buffer, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &upload);
        for (int32_t level = 1; level < mips; ++level)
        {
            // The barrier also makes the previous level's write visible to the blit that reads it.
            // Without it, the chain could read a level that is still being written.
            RawBarrier(raw, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, level - 1, 1, layers);
            VkImageBlit blit = {};
            blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level - 1), 0, layers};
            // A side that has shrunk to 0 is held at 1, since a blit box must not be empty. The
            // first corner stays at the origin from the zero initialisation.
            blit.srcOffsets[1] = {int32_t(std::max(extent.width >> (level - 1), 1u)), int32_t(std::max(extent.height >> (level - 1), 1u)), 1};
            blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level), 0, layers};
            blit.dstOffsets[1] = {int32_t(std::max(extent.width >> level, 1u)), int32_t(std::max(extent.height >> level, 1u)), 1};
            vkCmdBlitImage(raw, reference, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                &blit, VK_FILTER_LINEAR);
        }
        // The last level is not the source of any blit, so the loop leaves it in the destination
        // layout. After this barrier the whole chain can be read back.
        RawBarrier(raw, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, mips - 1, 1, layers);
        RunRaw(raw);

        for (uint32_t layer = 0; layer < layers; ++layer)
            for (int32_t level = 0; level < mips; ++level)
            {
                // Level 0 is compared too, which shows that generating mips leaves the source
                // level as it was uploaded.
                SCOPED_TRACE(testing::Message() << "layer " << layer << " mip " << level);
                const VkExtent3D size = image->GetMipExtent(level);
                EXPECT_TRUE(SameRGBA8(ReadLevel(*image, int32_t(layer), level),
                    ReadRawLevel(reference, VK_FORMAT_R8G8B8A8_UNORM, extent, layer, uint32_t(level)), size.width, size.height));
            }
    }
}

// The test's own pipeline that draws the corner triangle into a 4-sample target.
struct CornerTrianglePass
{
    // Owned by the pass and released in Destroy, which must be called by hand because there is no
    // destructor. They start null, and Vulkan's destroy calls ignore null handles.
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkShaderModule modules[2] = {};

    // Builds everything for a square 4-sample target. The render pass comes first because both
    // framebuffer and pipeline refer to it. Format and sample count must match those of the view,
    // and size has to be the same value that is later given to Record.
    void Create(VkDevice device, VkFormat format, VkImageView view, uint32_t size)
    {
        renderPass = CreateColorRenderPass(device, format, VK_SAMPLE_COUNT_4_BIT);
        VkFramebufferCreateInfo framebufferInfo = {};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        framebufferInfo.attachmentCount = 1;
        framebufferInfo.pAttachments = &view;
        framebufferInfo.width = framebufferInfo.height = size;
        framebufferInfo.layers = 1;
        vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer);

        // The order matters: index 0 becomes the vertex stage and index 1 the fragment stage in
        // the loop below.
        const char* names[2] = {"CornerTriangle.vert", "SolidColor.frag"};
        VkPipelineShaderStageCreateInfo stages[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            const std::vector<uint32_t> words = LoadTestShaderModule(names[i]);
            VkShaderModuleCreateInfo module = {};
            module.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            // Vulkan wants the code size in bytes, while the loaded module is a vector of 32-bit
            // words. The words live for one pass of the loop, which is long enough because
            // vkCreateShaderModule has consumed them when it returns.
            module.codeSize = words.size() * 4;
            module.pCode = words.data();
            vkCreateShaderModule(device, &module, nullptr, &modules[i]);
            stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[i].module = modules[i];
            stages[i].pName = "main";
        }
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout);
        const SquareTargetPipelineState state(size, VK_SAMPLE_COUNT_4_BIT);
        VkGraphicsPipelineCreateInfo pipelineInfo = {};
        // Supplies the parts of the pipeline that do not depend on this pass. The stages, the
        // layout and the render pass are filled in after it.
        state.Fill(pipelineInfo);
        pipelineInfo.pStages = stages;
        pipelineInfo.layout = layout;
        pipelineInfo.renderPass = renderPass;
        vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline);
    }

    // Draws three vertices without binding a vertex buffer or descriptors, which fits the empty
    // pipeline layout. It goes around VKImage, so the caller has to update the target's tracked
    // layout afterwards.
    void Record(VkCommandBuffer commandBuffer, uint32_t size) const
    {
        BeginColorRenderPass(commandBuffer, renderPass, framebuffer, size);
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdDraw(commandBuffer, 3, 1, 0, 0);
        vkCmdEndRenderPass(commandBuffer);
    }

    // The GPU must have finished with the recorded draw before this runs, as Vulkan forbids
    // destroying objects that are still in use. The test calls it last, after reading the results
    // back.
    void Destroy(VkDevice device)
    {
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        for (VkShaderModule module : modules)
            vkDestroyShaderModule(device, module, nullptr);
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        vkDestroyRenderPass(device, renderPass, nullptr);
    }
};

// Draws a triangle with a slanted edge into a 4-sample image, resolves it through VKImage, and
// compares the result with the driver's own vkCmdResolveImage. It then resolves a box with an
// offset and checks that it equals the same area of the full resolve.
TEST_F(VKImageTest, AFourSampleResolveEqualsTheDriversResolve)
{
    constexpr uint32_t kSize = 32;
    VKImage* multisampled = MakeColorTarget({kSize, kSize, 1}, VK_SAMPLE_COUNT_4_BIT);
    ASSERT_NE(multisampled, nullptr);
    ASSERT_EQ(multisampled->m_Samples, VK_SAMPLE_COUNT_4_BIT);
    CornerTrianglePass pass;
    pass.Create(Device(), multisampled->m_Format, multisampled->GetView(kVKImageViewSampleOrAttachment, -1, -1, 0), kSize);
    // Recorded straight into the raw command buffer, so the image object does not know that the
    // render pass has changed its layout.
    pass.Record(m_CommandBuffer->GetCommandBuffer(), kSize);
    // What the render pass leaves, as the device's render-pass code records it.
    multisampled->m_Layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The resolve starts its barriers from this tracked state. Had it kept the value from before
    // the render pass, the barrier would name a wrong old layout and the drawn pixels could be
    // lost.
    multisampled->m_AccessMask = VKImage::AccessMaskForLayout(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);

    VKImage* resolved = Keep(m_Manager->CreateResolveImage(*multisampled, {0, 0, 0}, false));
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->m_Extent.width, kSize) << "an all-zero extent takes the source's";
    EXPECT_EQ(resolved->m_Samples, VK_SAMPLE_COUNT_1_BIT);
    // Slice -1 stands for all layers, here a single one, and 0 is the mip. The source must come
    // back to the attachment layout afterwards, as the next check shows.
    VKImage::ResolveMip(*m_CommandBuffer, *multisampled, *resolved, -1, 0);
    EXPECT_EQ(multisampled->m_Layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    const std::vector<uint8_t> product = ReadLevel(*resolved, 0, 0);

    VkImage reference = MakeRawImage(multisampled->m_Format, {kSize, kSize, 1}, 1, 1, VK_SAMPLE_COUNT_1_BIT,
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    VkCommandBuffer raw = BeginRaw();
    // These raw barriers do not touch m_Layout. The image is therefore taken from the layout the
    // object tracks and returned to it further down, which keeps the later ResolveRegion correct.
    RawBarrier(raw, multisampled->m_Image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, 1, 1);
    RawBarrier(raw, reference, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, 1, 1);
    VkImageResolve region = {};
    region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = {kSize, kSize, 1};
    vkCmdResolveImage(raw, multisampled->m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, reference,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    RawBarrier(raw, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, 1, 1);
    RawBarrier(raw, multisampled->m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0, 1, 1);
    RunRaw(raw);
    EXPECT_TRUE(SameRGBA8(product, ReadRawLevel(reference, multisampled->m_Format, {kSize, kSize, 1}, 0, 0), kSize, kSize));

    // A 16 x 16 box from (8, 8) resolved to the corner of another image.
    VKImage* corner = Keep(m_Manager->CreateResolveImage(*multisampled, {16, 16, 1}, false));
    ASSERT_NE(corner, nullptr);
    VKImage::ResolveRegion(*m_CommandBuffer, *multisampled, 0, 0, {8, 8, 0}, {16, 16, 1}, *corner, 0, 0, {0, 0, 0});
    const std::vector<uint8_t> box = ReadLevel(*corner, 0, 0);
    const std::vector<uint8_t> whole = ReadRawLevel(reference, multisampled->m_Format, {kSize, kSize, 1}, 0, 0);
    // Row y of the box is row y + 8 of the whole image, starting at column 8. For y = 0 the whole
    // image is read from byte (8 x 32 + 8) x 4 = 1056. Each row is compared separately because the
    // two images differ in width.
    for (uint32_t y = 0; y < 16; ++y)
        EXPECT_TRUE(std::equal(box.begin() + y * 16 * 4, box.begin() + (y + 1) * 16 * 4, whole.begin() + ((y + 8) * kSize + 8) * 4))
            << "row " << y;

    // The slanted edge covers some pixels only partly: the resolve averaged their samples.
    int partial = 0;
    // Counts pixels whose first channel is neither 0 nor 255. Without any, the comparison above
    // would pass just as well for a resolve that took one sample per pixel, so this shows that the
    // scene really tests averaging.
    for (size_t i = 0; i < product.size(); i += 4)
        partial += product[i] != 0 && product[i] != 255;
    EXPECT_GT(partial, 0);
    pass.Destroy(Device());
}

// Covers three ways of moving pixels: CopyRegion, whose extent is given in mip-0 texels, the
// converting copies, which choose between copy, blit and nothing by format, and BlitRegion, which
// takes two corners per box.
TEST_F(VKImageTest, CopiesShiftTheRegionByTheSourceMipAndConvertingCopiesBlitOnlyWhatCanBeBlitted)
{
    std::vector<uint8_t> levelZero;
    VKImage* source = MakePatternTexture(kVKImageDimension2D, 1, {8, 8, 1}, 2, levelZero);
    ASSERT_NE(source, nullptr);
    source->GenerateMips(*m_CommandBuffer, -1);
    // Taken from the image itself, so the check of the copy below does not depend on how the mip
    // was filtered.
    const std::vector<uint8_t> sourceMip1 = ReadLevel(*source, 0, 1);

    // Mip 1 of the source, named by the mip-0 extent 8 x 8, lands as 4 x 4 at (2, 2).
    VKImage* target = MakeColorTarget({8, 8, 1}, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(target, nullptr);
    target->ClearColor(*m_CommandBuffer, {{0.0f, 0.0f, 1.0f, 1.0f}});
    VKImage::CopyRegion(*m_CommandBuffer, *source, 0, 1, {0, 0, 0}, {8, 8, 1}, *target, 0, 0, {2, 2, 0});
    const std::vector<uint8_t> copied = ReadLevel(*target, 0, 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            // The target area is 8 >> 1 = 4 texels wide and high and starts at (2, 2). Pixel (3,
            // 2) comes from texel (1, 0) of mip 1, at byte 4, and pixels outside keep the blue
            // clear color.
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            const uint8_t* pixel = &copied[(y * 8 + x) * 4];
            const std::vector<uint8_t> expected = inside
                ? std::vector<uint8_t>(sourceMip1.begin() + ((y - 2) * 4 + (x - 2)) * 4, sourceMip1.begin() + ((y - 2) * 4 + (x - 2)) * 4 + 4)
                : std::vector<uint8_t>{0, 0, 255, 255};
            EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), expected) << x << ", " << y;
        }

    // RGBA to BGRA blits (both can blit); depth to colour records nothing.
    ASSERT_TRUE(CanBlitBetween(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM));
    VKImage* bgra = Keep(m_Manager->CreatePlainImage(VK_FORMAT_B8G8R8A8_UNORM, 2, 1, {8, 8, 1}, false,
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_SAMPLE_COUNT_1_BIT));
    ASSERT_NE(bgra, nullptr);
    EXPECT_EQ(bgra->m_MainView, VK_NULL_HANDLE) << "plain images have no views";
    bgra->ClearColor(*m_CommandBuffer, {{0.0f, 1.0f, 0.0f, 1.0f}});
    {
        ScopedVulkanEntry<vkCmdBlitImage> blits;
        VKImage::CopyAllConverting(*m_CommandBuffer, *source, *bgra);
        // One blit shows that the formats were converted. A plain copy would move the bytes
        // unchanged and leave red and blue swapped.
        EXPECT_EQ(blits.Calls(), 1);
    }
    const std::vector<uint8_t> swapped = ReadLevel(*bgra, 0, 0);
    for (size_t i = 0; i < swapped.size(); i += 4)
    {
        // In memory BGRA stores blue first, so bytes 0 and 2 change places. The first source texel
        // is 0, 37, 74, 111 and has to read back as 74, 37, 0, 111.
        const uint8_t expected[4] = {levelZero[i + 2], levelZero[i + 1], levelZero[i], levelZero[i + 3]};
        ASSERT_EQ(std::vector<uint8_t>(swapped.begin() + i, swapped.begin() + i + 4), std::vector<uint8_t>(expected, expected + 4)) << i / 4;
    }

    VKImage* depth = Keep(m_Manager->CreateRenderDepthImage(2, 1, {8, 8, 1}, 1, 1, 0, VK_SAMPLE_COUNT_1_BIT));
    ASSERT_NE(depth, nullptr);
    // Gives the depth image defined contents and a real layout, so that the refusal below is due
    // to the formats and not to an unused image.
    depth->ClearDepthStencil(*m_CommandBuffer, 0, 0.5f);
    {
        ScopedVulkanEntry<vkCmdBlitImage> blits;
        ScopedVulkanEntry<vkCmdCopyImage> copies;
        VKImage::CopyAllConverting(*m_CommandBuffer, *depth, *bgra);
        VKImage::CopyRegionConverting(*m_CommandBuffer, *depth, 0, 0, {0, 0, 0}, {8, 8, 1}, *bgra, 0, 0, {0, 0, 0});
        EXPECT_EQ(blits.Calls(), 0);
        EXPECT_EQ(copies.Calls(), 0);
        // Equal formats copy, whatever they are.
        VKImage::CopyRegionConverting(*m_CommandBuffer, *source, 0, 0, {0, 0, 0}, {2, 2, 1}, *target, 0, 0, {0, 0, 0});
        // The counter was still 0 after the two depth calls, so this 1 belongs to the call between
        // equal formats. It went through vkCmdCopyImage, not through a blit.
        EXPECT_EQ(copies.Calls(), 1);
    }
    EXPECT_EQ(ReadLevel(*bgra, 0, 0), swapped) << "nothing reached the colour image";

    // A blit between equal boxes is a copy, filtered or not.
    VKImage* blitted = MakeColorTarget({8, 8, 1}, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(blitted, nullptr);
    // A blit box is given by two corners, the second one exclusive, unlike the offset and extent
    // that the copies take.
    const VkOffset3D box[2] = {{0, 0, 0}, {8, 8, 1}};
    VKImage::BlitRegion(*m_CommandBuffer, *target, 0, 0, box, *blitted, 0, 0, box);
    EXPECT_TRUE(SameRGBA8(ReadLevel(*blitted, 0, 0), ReadLevel(*target, 0, 0), 8, 8));
}
} // namespace

namespace
{
// Uses one image as source and destination. Its subresources then need different treatment at the
// same time, although the object tracks a single layout, so each step checks pixels and also that
// the image returns to the layout it started in.
TEST_F(VKImageTest, ACopyInsideOneImageMovesLayersAndMipsAndKeepsTheTrackedLayout)
{
    std::vector<uint8_t> levelZero;
    VKImage* array = MakePatternTexture(kVKImageDimension2DArray, 2, {8, 8, 1}, 2, levelZero);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The pixels of layer 0 as uploaded. Layer 1 holds another pattern, so finding these bytes
    // there proves that the copy took place.
    const std::vector<uint8_t> layer0(levelZero.begin(), levelZero.begin() + 8 * 8 * 4);

    VKImage::CopyRegion(*m_CommandBuffer, *array, 0, 0, {0, 0, 0}, {8, 8, 1}, *array, 1, 0, {0, 0, 0});
    EXPECT_EQ(array->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(array->m_AccessMask, VkAccessFlags(VK_ACCESS_SHADER_READ_BIT));
    EXPECT_TRUE(SameRGBA8(ReadLevel(*array, 1, 0), layer0, 8, 8));

    // Mip 0 of layer 1 blitted down into its own mip 1, then resolved-size copied back up as a box.
    const VkOffset3D whole[2] = {{0, 0, 0}, {8, 8, 1}};
    const VkOffset3D half[2] = {{0, 0, 0}, {4, 4, 1}};
    // Halves the 8 x 8 level 0 into the 4 x 4 level 1 of the same layer. The upload left that
    // level zero, so its contents now come from this blit.
    VKImage::BlitRegion(*m_CommandBuffer, *array, 1, 0, whole, *array, 1, 1, half);
    const std::vector<uint8_t> mip1 = ReadLevel(*array, 1, 1);
    VKImage::CopyRegionConverting(*m_CommandBuffer, *array, 1, 1, {0, 0, 0}, {8, 8, 1}, *array, 0, 0, {4, 4, 0});
    EXPECT_EQ(array->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    const std::vector<uint8_t> moved = ReadLevel(*array, 0, 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            // The copy named mip 1 with the mip-0 extent 8 x 8, which shrinks to 4 x 4 and lands
            // at (4, 4). Pixel (5, 4) therefore equals texel (1, 0) of mip 1, and the other three
            // quarters still hold the old layer 0.
            const bool inside = x >= 4 && y >= 4;
            const uint8_t* expected = inside ? &mip1[((y - 4) * 4 + x - 4) * 4] : &layer0[(y * 8 + x) * 4];
            EXPECT_TRUE(std::equal(expected, expected + 4, moved.begin() + (y * 8 + x) * 4)) << x << ", " << y;
        }
}
} // namespace

namespace
{
// Sends regions that do not fit to the copy, resolve and blit functions. Vulkan leaves the effect
// of such commands undefined, so they must be turned down before anything is recorded, transitions
// included.
TEST_F(VKImageTest, RegionsOutsideEitherImageRecordNothing)
{
    // An 8 x 8 array of 2 layers and 2 mips against a 4 x 4 single-layer target.
    VKImage* array = Keep(m_Manager->CreateRenderColorImage(kVKImageDimension2DArray, 2, {8, 8, 1}, 0, 0, 2, 0, VK_SAMPLE_COUNT_1_BIT));
    VKImage* small = MakeColorTarget({4, 4, 1}, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(array, nullptr);
    ASSERT_NE(small, nullptr);
    array->ClearColor(*m_CommandBuffer, {{1.0f, 0.0f, 0.0f, 1.0f}});
    small->ClearColor(*m_CommandBuffer, {{0.0f, 1.0f, 0.0f, 1.0f}});
    // The target's pixels before the refused calls, compared again at the end. This would also
    // reveal a write made through an entry point that is not counted.
    const std::vector<uint8_t> before = ReadLevel(*small, 0, 0);
    struct RegionCase
    {
        const char* name;
        int32_t sourceSlice;
        int32_t sourceMip;
        VkOffset3D sourceOffset;
        VkExtent3D extent;
        int32_t destinationSlice;
        int32_t destinationMip;
        VkOffset3D destinationOffset;
    };
    // Each row breaks one rule and is otherwise valid. The source edge row reaches 6 + 4 = 10 on
    // an 8 wide image, and the target edge row 1 + 4 = 5 on a 4 wide one. In the last row, slice
    // -1 means both source layers, while slice 0 names one layer.
    const RegionCase cases[] = {
        {"a source layer past the array", 2, 0, {0, 0, 0}, {4, 4, 1}, 0, 0, {0, 0, 0}},
        {"a source mip past the chain", 0, 2, {0, 0, 0}, {4, 4, 1}, 0, 0, {0, 0, 0}},
        {"a negative source mip", 0, -1, {0, 0, 0}, {4, 4, 1}, 0, 0, {0, 0, 0}},
        {"a destination layer the target lacks", 0, 0, {0, 0, 0}, {4, 4, 1}, 1, 0, {0, 0, 0}},
        {"a destination mip the target lacks", 0, 0, {0, 0, 0}, {4, 4, 1}, 0, 1, {0, 0, 0}},
        {"a box past the source's edge", 0, 0, {6, 0, 0}, {4, 4, 1}, 0, 0, {0, 0, 0}},
        {"a box past the target's edge", 0, 0, {0, 0, 0}, {4, 4, 1}, 0, 0, {1, 0, 0}},
        {"a negative offset", 0, 0, {0, -1, 0}, {4, 4, 1}, 0, 0, {0, 0, 0}},
        {"all layers into one", -1, 0, {0, 0, 0}, {4, 4, 1}, 0, 0, {0, 0, 0}},
    };
    for (const RegionCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Created anew for each row, so the counters start at 0 and a failure is reported under
        // the row that caused it.
        ScopedVulkanEntry<vkCmdCopyImage> copies;
        ScopedVulkanEntry<vkCmdResolveImage> resolves;
        ScopedVulkanEntry<vkCmdBlitImage> blits;
        ScopedVulkanEntry<vkCmdPipelineBarrier> barriers;
        // The copy names its box in mip-0 texels and shifts it by the source mip: a 4 x 4 box of mip 1 is 8 x 8 here.
        const VkExtent3D copyExtent = test.sourceMip == 1 ? VkExtent3D{8, 8, 1} : test.extent;
        VKImage::CopyRegion(*m_CommandBuffer, *array, test.sourceSlice, test.sourceMip, test.sourceOffset, copyExtent, *small,
            test.destinationSlice, test.destinationMip, test.destinationOffset);
        VKImage::ResolveRegion(*m_CommandBuffer, *array, test.sourceSlice, test.sourceMip, test.sourceOffset, test.extent, *small,
            test.destinationSlice, test.destinationMip, test.destinationOffset);
        // Turns offset and extent into the two corners that a blit takes, so that all three
        // functions see the same region. For the source edge row that is (6, 0, 0) to (10, 4, 1).
        const VkOffset3D sourceBox[2] = {test.sourceOffset, {test.sourceOffset.x + int32_t(test.extent.width),
            test.sourceOffset.y + int32_t(test.extent.height), test.sourceOffset.z + 1}};
        const VkOffset3D destinationBox[2] = {test.destinationOffset, {test.destinationOffset.x + int32_t(test.extent.width),
            test.destinationOffset.y + int32_t(test.extent.height), test.destinationOffset.z + 1}};
        VKImage::BlitRegion(*m_CommandBuffer, *array, test.sourceSlice, test.sourceMip, sourceBox, *small, test.destinationSlice,
            test.destinationMip, destinationBox);
        // Calls cannot be negative, so a sum of 0 means that each of the three is 0.
        EXPECT_EQ(copies.Calls() + resolves.Calls() + blits.Calls(), 0);
        EXPECT_EQ(barriers.Calls(), 0);
    }
    {
        ScopedVulkanEntry<vkCmdBlitImage> blits;
        ScopedVulkanEntry<vkCmdResolveImage> resolves;
        ScopedVulkanEntry<vkCmdCopyImage> copies;
        // The array has layers 0 and 1, so slice 2 does not exist. The resolve after it asks for
        // mip 1, which the one-mip target lacks.
        array->GenerateMips(*m_CommandBuffer, 2);
        VKImage::ResolveMip(*m_CommandBuffer, *array, *small, 0, 1);
        // Whole images: two layers into one, 8 x 8 into 4 x 4.
        VKImage::CopyAll(*m_CommandBuffer, *array, *small);
        VKImage::CopyAllConverting(*m_CommandBuffer, *array, *small);
        EXPECT_EQ(blits.Calls() + resolves.Calls() + copies.Calls(), 0);
        // The box runs from 4 to 4 + 8 = 12 on an 8 wide level. Both this case and the empty box
        // give a null pointer, which a caller must check before using the buffer.
        EXPECT_EQ(array->ReadBack(*m_CommandBuffer, *m_Allocator, {4, 4, 0}, {8, 8, 1}), nullptr) << "past mip 0";
        EXPECT_EQ(array->ReadBack(*m_CommandBuffer, *m_Allocator, {0, 0, 0}, {0, 8, 1}), nullptr) << "an empty box";
    }
    EXPECT_EQ(ReadLevel(*small, 0, 0), before);
    // The inside corner still copies.
    VKImage::CopyRegion(*m_CommandBuffer, *array, 1, 1, {0, 0, 0}, {8, 8, 1}, *small, 0, 0, {0, 0, 0});
    // Counterpart to the refusals: mip 1 of the last layer, named as 8 x 8, is 4 x 4 and fills the
    // target exactly. Its red comes from the array's clear, which therefore has to reach all
    // layers and mips.
    const std::vector<uint8_t> after = ReadLevel(*small, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
}
} // namespace

namespace
{
// Fails the second view an image asks for, so that the views after it show whether creation went on.
VkResult FailSecondImageView(VkDevice device, const VkImageViewCreateInfo* info, const VkAllocationCallbacks* callbacks,
    VkImageView* view)
{
    // Kept between calls because a Vulkan entry point has no room for a test's own state. It
    // counts view requests from 0 and has to be reset before use.
    static int calls = 0;
    // A null create info is invalid in a real call, so it can serve as the test's signal to start
    // counting again.
    if (info == nullptr)
    {
        calls = 0;
        return VK_SUCCESS;
    }
    // The count is compared before it is raised, so the request that finds 1, the second, fails.
    // Later ones find 2 or more and go through.
    if (calls++ == 1)
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    // Goes to the saved driver function. Calling vkCreateImageView by name would enter this
    // replacement again, since the pointer now leads here.
    return ScopedVulkanEntry<vkCreateImageView>::Original()(device, info, callbacks, view);
}

// One failed view must not bring down the image: it is reported once on the console, its slot
// stays null, and the views after it are still created in their usual places.
TEST_F(VKImageTest, AViewThatFailsIsReportedAndLeftNullWhileTheOtherViewsAreMade)
{
    // Set up before the image is created, so that the error line printed during creation is
    // captured.
    ConsoleCapture console;
    VKImage* array = nullptr;
    {
        ScopedVulkanEntry<vkCreateImageView> views;
        // Resets the counter, which would otherwise keep its value if the test ran again in the
        // same process.
        FailSecondImageView(VK_NULL_HANDLE, nullptr, nullptr, nullptr);
        vkCreateImageView = &FailSecondImageView;
        // Main view, 2 per-mip views, 2 x 2 single views: the first per-mip view fails.
        array = Keep(m_Manager->CreateRenderColorImage(kVKImageDimension2DArray, 2, {8, 8, 1}, 0, 0, 2, 0, VK_SAMPLE_COUNT_1_BIT));
    }
    ASSERT_NE(array, nullptr);
    EXPECT_NE(array->m_MainView, VK_NULL_HANDLE);
    // 2 leading views and 2 x 2 single ones. The failed view keeps its slot, because dropping it
    // would shift all later indices.
    ASSERT_EQ(array->m_SubViews.size(), 6u);
    // The first request is the main view, so the second, which fails, is sub-view 0, the view of
    // all layers of mip 0.
    EXPECT_EQ(array->m_SubViews[0], VK_NULL_HANDLE);
    for (size_t i = 1; i < array->m_SubViews.size(); ++i)
        EXPECT_NE(array->m_SubViews[i], VK_NULL_HANDLE) << "sub-view " << i;
    const std::string text = console.Text();
    // Searching backwards from position 0 can match at the very start alone, so this checks the
    // beginning of the text. The expected part stops before the line number, which may change
    // without breaking the test.
    EXPECT_EQ(text.rfind("Vulkan error VK_ERROR_OUT_OF_HOST_MEMORY (-1) file: Runtime/GfxDevice/vulkan/Images/VKImage, line: ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line for the one view";
}

// Adds a raw reader for single aspects, needed because depth and stencil of a combined image
// cannot be copied to a buffer in one region.
class VKImageDepthTest : public VKImageTest
{
protected:
    // Reads one aspect of mip 0, layer 0 of a depth image in `layout` through the test's own buffer
    // and barriers, leaving the image in that layout.
    std::vector<uint8_t> ReadRawAspect(VkImage image, VkImageLayout layout, VkImageAspectFlags imageAspects,
        VkImageAspectFlagBits aspect, VkExtent3D extent, uint32_t texelBytes)
    {
        // texelBytes is the size of the chosen aspect in the buffer, not of the whole format: 2
        // for 16-bit depth, 1 for stencil.
        const uint64_t size = uint64_t(extent.width) * extent.height * texelBytes;
        Raw buffer = MakeRawBuffer(size);
        VkCommandBuffer commandBuffer = BeginRaw();
        // The barrier names all aspects of the image, while the copy below names one. For a
        // combined format, a plain layout transition has to cover depth and stencil together,
        // whereas a buffer copy region takes a single aspect.
        auto barrier = [&](VkImageLayout from, VkImageLayout to) {
            RawBarrier(commandBuffer, image, from, to, 0, 1, 1, imageAspects);
        };
        if (layout != VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL)
            barrier(layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkBufferImageCopy region = {};
        region.imageSubresource = {VkImageAspectFlags(aspect), 0, 0, 1};
        region.imageExtent = extent;
        vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1, &region);
        // Returns the image to the layout it came in, so that the layout a VKImage tracks for it
        // is still true after this detour.
        if (layout != VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL)
            barrier(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layout);
        RunRaw(commandBuffer);
        // The mapped memory is read after RunRaw, because the copy has to be finished on the GPU
        // first. The bytes are returned as a copy of their own.
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer.mapped);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
};

// The depth counterpart of the color clear test: the bytes of a 16-bit clear must equal those of
// the driver's own clear, layout and access mask must return, and on a combined format the stencil
// must be cleared as well.
TEST_F(VKImageDepthTest, ADepthClearReadsBackAsTheDriversDepthClearAndKeepsTheTrackedLayout)
{
    constexpr VkExtent3D kExtent = {16, 16, 1};
    const VkClearDepthStencilValue value = {0.25f, 7};

    // 16-bit depth, read back through the image's own read-back.
    VKImage* depth16 = Keep(m_Manager->CreateRenderDepthImage(2, 1, kExtent, 1, 1, 0, VK_SAMPLE_COUNT_1_BIT));
    ASSERT_NE(depth16, nullptr);
    depth16->TransitionTo(*m_CommandBuffer, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
        VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    // Ends the submission that contains the transition. The command buffer's fence value then
    // moves on, so the fence check below can be met by the clear alone and not by the transition
    // before it.
    SubmitAndWait();
    // Stencil comes before depth here, the reverse of the order in VkClearDepthStencilValue.
    depth16->ClearDepthStencil(*m_CommandBuffer, value.stencil, value.depth);
    EXPECT_EQ(depth16->GetFenceValue(), m_CommandBuffer->GetFenceValue()) << "the clear is a use of the image";
    EXPECT_EQ(depth16->m_Layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(depth16->m_AccessMask, VKImage::AccessMaskForLayout(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL));
    VKBufferResource* staging = depth16->ReadBack(*m_CommandBuffer, *m_Allocator, {0, 0, 0}, kExtent);
    ASSERT_NE(staging, nullptr);
    SubmitAndWait();
    const std::vector<uint8_t> product = TakeBuffer(staging, 16 * 16 * 2);

    VkImage reference = MakeRawImage(VK_FORMAT_D16_UNORM, kExtent, 1, 1, VK_SAMPLE_COUNT_1_BIT,
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    VkCommandBuffer raw = BeginRaw();
    VkImageMemoryBarrier toDestination = {};
    toDestination.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    toDestination.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // The new reference has nothing worth keeping, so UNDEFINED is right as the old layout, and
    // the barrier has no earlier access to wait for.
    toDestination.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    toDestination.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    toDestination.srcQueueFamilyIndex = toDestination.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toDestination.image = reference;
    toDestination.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(raw, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
        &toDestination);
    vkCmdClearDepthStencilImage(raw, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &toDestination.subresourceRange);
    RunRaw(raw);
    // The clear left the reference in the transfer destination layout, so that is the layout the
    // reader is told to start from.
    EXPECT_EQ(product, ReadRawAspect(reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_ASPECT_DEPTH_BIT,
                           VK_IMAGE_ASPECT_DEPTH_BIT, kExtent, 2));
    uint16_t first = 0;
    std::memcpy(&first, product.data(), 2);
    // 0.25 x 65535 = 16383.75, which a driver may store as 16383 or 16384. The tolerance of 1
    // accepts both.
    EXPECT_NEAR(first, 0.25 * 65535, 1.0);

    // A combined depth-stencil image clears both aspects.
    VKImage* combined = Keep(m_Manager->CreateRenderDepthImage(2, 1, kExtent, 2, 1, 0, VK_SAMPLE_COUNT_1_BIT));
    ASSERT_NE(combined, nullptr);
    // Has to hold before going on: without a stencil aspect, the copy below would be invalid.
    ASSERT_TRUE(FormatIsDepthStencil(combined->m_Format)) << "the default depth format of the test device has stencil";
    combined->TransitionTo(*m_CommandBuffer, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
        VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    combined->ClearDepthStencil(*m_CommandBuffer, value.stencil, value.depth);
    // The reader uses a command buffer of its own, so the transition and the clear have to be
    // executed before it starts.
    SubmitAndWait();
    const std::vector<uint8_t> stencil = ReadRawAspect(combined->m_Image, combined->m_Layout, combined->m_AspectMask,
        VK_IMAGE_ASPECT_STENCIL_BIT, kExtent, 1);
    // One byte per texel for stencil, each holding the cleared value 7.
    EXPECT_EQ(stencil, std::vector<uint8_t>(16 * 16, 7));
}

// Generates mips for one layer of an array and checks both sides: layer 1 matches a blit chain
// made from its own level 0, and layer 0 keeps the zeros it was uploaded with. An image with one
// mip must cause no commands at all.
TEST_F(VKImageTest, MipsOfOneSliceLeaveTheOtherSlicesAndAOneMipImageRecordsNothing)
{
    constexpr VkExtent3D kExtent = {16, 8, 1};
    constexpr int32_t kMips = 3;
    std::vector<uint8_t> levelZero;
    VKImage* array = MakePatternTexture(kVKImageDimension2DArray, 2, kExtent, kMips, levelZero);
    ASSERT_NE(array, nullptr);
    array->GenerateMips(*m_CommandBuffer, 1);
    EXPECT_EQ(array->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // The reference: layer 1's level 0 in a one-layer image of the test's own, one blit per level.
    const size_t levelBytes = size_t(kExtent.width) * kExtent.height * 4;
    VkImage reference = MakeRawImage(VK_FORMAT_R8G8B8A8_UNORM, kExtent, kMips, 1, VK_SAMPLE_COUNT_1_BIT,
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    Raw staging = MakeRawBuffer(levelBytes);
    // levelZero holds the two layers back to back, so layer 1 begins after one level: 16 x 8 x 4 =
    // 512 bytes in.
    std::memcpy(staging.mapped, levelZero.data() + levelBytes, levelBytes);
    VkCommandBuffer raw = BeginRaw();
    RawBarrier(raw, reference, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, kMips, 1);
    VkBufferImageCopy upload = {};
    upload.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    upload.imageExtent = kExtent;
    vkCmdCopyBufferToImage(raw, staging.buffer, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &upload);
    for (uint32_t level = 1; level < uint32_t(kMips); ++level)
    {
        RawBarrier(raw, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, level - 1, 1, 1);
        VkImageBlit blit = {};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, 1};
        // No lower limit of 1 is needed with these sizes: 16 x 8, 8 x 4 and 4 x 2 do not shrink to
        // 0 within 3 mips.
        blit.srcOffsets[1] = {int32_t(kExtent.width >> (level - 1)), int32_t(kExtent.height >> (level - 1)), 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        blit.dstOffsets[1] = {int32_t(kExtent.width >> level), int32_t(kExtent.height >> level), 1};
        vkCmdBlitImage(raw, reference, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
            &blit, VK_FILTER_LINEAR);
    }
    RawBarrier(raw, reference, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kMips - 1, 1, 1);
    RunRaw(raw);
    for (int32_t level = 1; level < kMips; ++level)
    {
        SCOPED_TRACE(testing::Message() << "mip " << level);
        const VkExtent3D size = array->GetMipExtent(level);
        EXPECT_TRUE(SameRGBA8(ReadLevel(*array, 1, level), ReadRawLevel(reference, VK_FORMAT_R8G8B8A8_UNORM, kExtent, 0, uint32_t(level)),
            size.width, size.height));
        // Zeros here show that neither the blits nor the transitions for slice 1 disturbed the
        // other layer's lower levels.
        EXPECT_EQ(ReadLevel(*array, 0, level), std::vector<uint8_t>(size_t(size.width) * size.height * 4, 0))
            << "layer 0 keeps the zero levels it was uploaded with";
    }

    VKImage* single = MakeColorTarget({8, 8, 1}, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(single, nullptr);
    // The counters start after the target has been created, so they see GenerateMips alone.
    // Barriers are counted too, since transitions without a blit would be wasted work.
    ScopedVulkanEntry<vkCmdBlitImage> blits;
    ScopedVulkanEntry<vkCmdPipelineBarrier> barriers;
    single->GenerateMips(*m_CommandBuffer, -1);
    EXPECT_EQ(blits.Calls() + barriers.Calls(), 0);
}

// Checks box arithmetic with offsets that differ in x and y, so that swapped axes or a wrong row
// length cannot go unnoticed, first for a read-back and then for a converting copy between RGBA
// and BGRA.
TEST_F(VKImageTest, AReadBackOfABoxHoldsItsTexelsAndARegionConvertingCopyBlitsItsBoxAcrossFormats)
{
    constexpr uint32_t kSize = 16;
    std::vector<uint8_t> levelZero;
    VKImage* source = MakePatternTexture(kVKImageDimension2D, 1, {kSize, kSize, 1}, 1, levelZero);
    ASSERT_NE(source, nullptr);
    SubmitAndWait();
    // Gives the position of a texel's first byte in the 16 wide pattern. Texel (4, 6) is at (6 x
    // 16 + 4) x 4 = 400.
    auto texel = [&](uint32_t x, uint32_t y) { return levelZero.begin() + (y * kSize + x) * 4; };

    // A 5 x 3 box from (4, 6): tightly packed rows of those texels.
    VKBufferResource* staging = source->ReadBack(*m_CommandBuffer, *m_Allocator, {4, 6, 0}, {5, 3, 1});
    ASSERT_NE(staging, nullptr);
    // The buffer carries the fence value of the command buffer that writes to it, which ties its
    // lifetime to that submission.
    EXPECT_EQ(staging->GetFenceValue(), m_CommandBuffer->GetFenceValue()) << "released only once the copy has run";
    EXPECT_EQ(source->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    SubmitAndWait();
    const std::vector<uint8_t> box = TakeBuffer(staging, 5 * 3 * 4);
    // Rows in the buffer are 5 x 4 = 20 bytes apart, while those in the source are 64 apart, so
    // each row is compared separately.
    for (uint32_t y = 0; y < 3; ++y)
        EXPECT_TRUE(std::equal(box.begin() + y * 5 * 4, box.begin() + (y + 1) * 5 * 4, texel(4, 6 + y))) << "row " << y;

    // The 4 x 4 box at (2, 2) of the RGBA source into a green BGRA image at (1, 3).
    VKImage* bgra = Keep(m_Manager->CreatePlainImage(VK_FORMAT_B8G8R8A8_UNORM, 2, 1, {8, 8, 1}, false,
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_SAMPLE_COUNT_1_BIT));
    ASSERT_NE(bgra, nullptr);
    bgra->ClearColor(*m_CommandBuffer, {{0.0f, 1.0f, 0.0f, 1.0f}});
    {
        ScopedVulkanEntry<vkCmdBlitImage> blits;
        VKImage::CopyRegionConverting(*m_CommandBuffer, *source, 0, 0, {2, 2, 0}, {4, 4, 1}, *bgra, 0, 0, {1, 3, 0});
        EXPECT_EQ(blits.Calls(), 1);
    }
    EXPECT_EQ(source->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    const std::vector<uint8_t> converted = ReadLevel(*bgra, 0, 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            // The 4 x 4 box covers columns 1 to 4 and rows 3 to 6 of the destination. Everything
            // else must still be the green of the clear.
            const bool inside = x >= 1 && x < 5 && y >= 3 && y < 7;
            std::vector<uint8_t> expected = {0, 255, 0, 255};
            if (inside)
            {
                // Undoes the destination offset (1, 3) and adds the source offset (2, 2), so pixel
                // (1, 3) comes from texel (2, 2). The next line swaps red and blue for the BGRA
                // byte order.
                const auto from = texel(x - 1 + 2, y - 3 + 2);
                expected = {from[2], from[1], from[0], from[3]};
            }
            EXPECT_EQ(std::vector<uint8_t>(converted.begin() + (y * 8 + x) * 4, converted.begin() + (y * 8 + x) * 4 + 4), expected)
                << x << ", " << y;
        }
}
} // namespace

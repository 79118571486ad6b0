// The Vulkan render surfaces, texture records and attachment bindings on lavapipe: which image a
// surface renders into and resolves into, memoryless and depth surfaces, the back buffer's own
// multisampled image, layouts put back after the pass, copy-on-write texture updates and the
// point-filter fall-back. Pixels are read back with the test's own copies.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/vulkan/RenderPasses/Tests/RenderSurfaceTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanImageTestSupport.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKAttachmentBinding.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurfaceServices.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerCache.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"

namespace
{
constexpr float kSurfaceClearColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};
// The clear colour as 8-bit values: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153 and 1.0 * 255
// = 255. Each product is a whole number, so the tests can compare exactly. A change to one
// constant needs the same change in the other.
const std::vector<uint8_t> kSurfaceClearTexel = {51, 102, 153, 255};
constexpr int32_t kSurfaceSize = 32;
// Engine texture format 4 holds RGBA8 texels.
constexpr int32_t kSurfaceTextureRGBA32 = 4;

class VKRenderSurfaceTest : public RenderSurfaceDeviceTest
{
protected:
    VKCommandBuffer& Recorder() { return *m_CommandBuffer; }

    /// Begins the surface's pass cleared to the test colour and ends it with the store action.
    void ClearThroughPass(RenderSurfaceVK* surface, int32_t storeAction)
    {
        RenderPassSetup setup;
        FillSetup(setup, surface, nullptr, storeAction);
        m_Switcher->SetSetup(Recorder(), setup);
        // The viewport is set to the whole surface before Begin, since the switcher reads it from
        // the draw state.
        SetViewport(0, 0, surface->m_Width, surface->m_Height);
        // The clear is handed over before the pass begins and nothing is drawn, so the clear alone
        // has to produce the texels the tests read.
        ASSERT_TRUE(m_Switcher->DeferClear(kVKClearColor, kSurfaceClearColor, 0, 1.0f));
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails on its
        // pixels.
        ASSERT_TRUE(m_Switcher->Begin(Recorder()));
        m_Switcher->Finish(Recorder(), true, 0, 3, false);
    }
};

VKImage* OwnImageOf(const RenderSurfaceVK& surface)
{
    // There are two ways to have no own image, a missing holder and a holder with null in it, and
    // both come back as null.
    return surface.ownImage != nullptr ? *surface.ownImage : nullptr;
}

// A single-sampled surface draws straight into its texture's image. With four samples it draws
// into an image of its own, and the pass resolves that into the texture, so in both cases the
// texture ends up with the clear colour.
TEST_F(VKRenderSurfaceTest, RenderTexturesRenderIntoTheirTextureImageOrAnOwnImageResolvedIntoIt)
{
    const struct
    {
        int32_t samples;
        int32_t storeAction;
        // The resolve target counts as an attachment of its own: one for the plain surface, two
        // for four samples. The count of two goes with the render-pass resolve capability that the
        // fixture turns on.
        uint32_t keyAttachments;
    } cases[] = {
        {1, kRenderStoreActionStore, 1},
        {4, kRenderStoreActionResolve, 2},
    };
    // The id is raised before use, so the cases get 1001 and 1002. Earlier surfaces live until
    // ReleaseAll, and a shared id could make FindTexture return the wrong one.
    uint32_t id = 1000;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.samples);
        RenderSurfaceVK* surface = MakeColorSurface(++id, kSurfaceSize, kSurfaceSize, test.samples);
        ASSERT_NE(surface->texture, nullptr);
        VKImage* texture = surface->texture->PeekImage();
        ASSERT_NE(texture, nullptr);
        // The texture has one sample even when the surface asks for four, because the samples live
        // in the own image.
        EXPECT_EQ(texture->m_Samples, VK_SAMPLE_COUNT_1_BIT);
        EXPECT_EQ(FindTexture<TextureVK>(id), surface->texture);
        if (test.samples == 1)
        {
            EXPECT_EQ(OwnImageOf(*surface), nullptr);
            // The last argument chooses a swap-chain image, so -1 serves for a surface backed by a
            // texture.
            EXPECT_EQ(SurfaceImage(*surface, Recorder(), -1), texture);
            EXPECT_EQ(SurfaceResolveImage(*surface, Recorder(), -1), nullptr);
            EXPECT_FALSE(SurfaceNeedsResolve(*surface));
        }
        else
        {
            VKImage* own = OwnImageOf(*surface);
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(own->m_Samples, VK_SAMPLE_COUNT_4_BIT);
            EXPECT_EQ(SurfaceImage(*surface, Recorder(), -1), own);
            EXPECT_EQ(SurfaceResolveImage(*surface, Recorder(), -1), texture);
            EXPECT_TRUE(SurfaceNeedsResolve(*surface));
        }
        EXPECT_EQ(SurfaceFormat(*surface), VK_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(SurfaceExtent(*surface).width, uint32_t(kSurfaceSize));
        // Reading zeros first proves that the colour found later comes from the pass and was not
        // there before.
        EXPECT_EQ(Texel(ReadNow(*texture), kSurfaceSize, 5, 5), std::vector<uint8_t>(4, 0)) << "made cleared to zero";
        ClearThroughPass(surface, test.storeAction);
        // The key is read after Finish, so it has to go on describing the pass that just ended.
        EXPECT_EQ(m_Switcher->GetKey().attachmentCount, test.keyAttachments);
        const std::vector<uint8_t> pixels = ReadNow(*texture);
        EXPECT_EQ(Texel(pixels, kSurfaceSize, 0, 0), kSurfaceClearTexel);
        // Texel (31, 7) sits on the right edge; together with the corner at (0, 0) it shows the
        // clear reached the full width.
        EXPECT_EQ(Texel(pixels, kSurfaceSize, kSurfaceSize - 1, 7), kSurfaceClearTexel);
    }
}

TEST_F(VKRenderSurfaceTest, MemorylessAndStoragelessColourSurfaces)
{
    // Memoryless contents do not outlive the pass, so a single-sampled surface gets no texture,
    // only its own image. With four samples there is a texture as well, as the place to resolve
    // into. Without storage there is neither.
    const struct
    {
        const char* name;
        int32_t samples;
        uint32_t flags;
        bool texture;
        bool own;
    } cases[] = {
        {"memoryless single-sampled", 1, kVKSurfaceMemoryless, false, true},
        {"memoryless multisampled", 4, kVKSurfaceMemoryless, true, true},
        {"no storage", 1, kVKSurfaceNoStorage, false, false},
    };
    uint32_t id = 1100;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        RenderSurfaceVK* surface = MakeColorSurface(++id, kSurfaceSize, kSurfaceSize, test.samples, test.flags);
        // A texture record without an image counts as no texture here.
        EXPECT_EQ(surface->texture != nullptr && surface->texture->PeekImage() != nullptr, test.texture);
        EXPECT_EQ(FindTexture<TextureVK>(id) != nullptr, test.texture);
        EXPECT_EQ(OwnImageOf(*surface) != nullptr, test.own);
    }
    RunAndWait();
    // A memoryless attachment is flagged in its binding.
    AttachmentView view;
    // Index 0 is the surface of the first case, the memoryless single-sampled one, so this check
    // depends on the order of the table.
    MakeAttachmentBinding(view, *m_Surfaces[0], Recorder(), -1, 0, -1, 0);
    EXPECT_NE(view.view, VK_NULL_HANDLE);
    EXPECT_EQ(view.memoryless, 1);
    // Each binding made by hand is paired with a restore, which the switcher otherwise takes care
    // of in Finish.
    RestoreAfterPass(view, Recorder());
}

TEST_F(VKRenderSurfaceTest, DepthSurfacesAndTheirShadowSampling)
{
    RenderSurfaceVK* shadow = MakeDepthSurface(1201, kSurfaceSize, kSurfaceSize, 1, kVKSurfaceShadowMap);
    RenderSurfaceVK* raw = MakeDepthSurface(1202, kSurfaceSize, kSurfaceSize);
    // Texture id 0 means the surface has no texture, so its depth has to live in an image of its
    // own.
    RenderSurfaceVK* own = MakeDepthSurface(0, kSurfaceSize, kSurfaceSize);
    ASSERT_NE(shadow->texture, nullptr);
    ASSERT_NE(raw->texture, nullptr);
    // Bits 10 and 11 of the sampler key hold the shadow mode. The shadow-map flag selects depth
    // comparison, and a depth surface without the flag is sampled as raw depth.
    EXPECT_EQ((shadow->texture->GetSamplerKey().bits >> 10) & 3, uint64_t(kVKShadowCompareDepths));
    EXPECT_EQ((raw->texture->GetSamplerKey().bits >> 10) & 3, uint64_t(kVKShadowRawDepth));
    EXPECT_EQ(OwnImageOf(*shadow), nullptr);
    EXPECT_TRUE(FormatHasDepth(SurfaceFormat(*shadow)));
    ASSERT_NE(OwnImageOf(*own), nullptr);
    // Nothing samples a depth image without a texture, so it rests in the attachment layout.
    // m_Layout follows the recorded commands, which is why it can be checked before anything has
    // run.
    EXPECT_EQ(OwnImageOf(*own)->m_Layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);

    // The back buffer's depth is made again at another size, or not at all without a format.
    ASSERT_TRUE(RecreateDepthSurface(*own, Recorder(), *m_Images, 16, 8, kTestDepthFormat, 4));
    ASSERT_NE(OwnImageOf(*own), nullptr);
    EXPECT_EQ(SurfaceExtent(*own).width, 16u);
    EXPECT_EQ(SurfaceExtent(*own).height, 8u);
    EXPECT_EQ(OwnImageOf(*own)->m_Samples, VK_SAMPLE_COUNT_4_BIT);
    // For depth, format 0 means no depth buffer at all. The call still succeeds, drops the old
    // image and leaves the surface with an undefined format.
    ASSERT_TRUE(RecreateDepthSurface(*own, Recorder(), *m_Images, 16, 8, 0, 1));
    EXPECT_EQ(OwnImageOf(*own), nullptr);
    EXPECT_EQ(SurfaceFormat(*own), VK_FORMAT_UNDEFINED);
}

// A swap chain of one image the test made.
class TestBackBuffer final : public VKBackBufferImages
{
public:
    // The test sets this before any surface asks for the format or extent, since both getters
    // dereference it. The class does not own the image.
    VKImage* image = nullptr;
    // Every index but 0 gives null, which the test below uses to ask for an image the swap chain
    // does not have.
    VKImage* GetBackBufferImage(int32_t index) const override { return index == 0 ? image : nullptr; }
    VkFormat GetBackBufferFormat() const override { return image->m_Format; }
    VkExtent2D GetBackBufferExtent() const override { return {image->m_Extent.width, image->m_Extent.height}; }
};

TEST_F(VKRenderSurfaceTest, MultisampledBackBufferResolvesIntoTheSwapChainImage)
{
    TestBackBuffer swapChain;
    swapChain.image = m_Images->CreateRenderColorImage(kVKImageDimension2D, 1, {kSurfaceSize, kSurfaceSize, 1},
        kTestColorFormat, 0, 1, 0, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(swapChain.image, nullptr);
    // The surface starts with id 0 and one sample; MakeBackBufferColor then ties it to the swap
    // chain, and SetBackBufferSamples makes the multisampled image.
    RenderSurfaceVK* color = NewSurface(0, kSurfaceSize, kSurfaceSize, 1, 0, true);
    MakeBackBufferColor(*color, &swapChain);
    SetBackBufferSamples(*color, Recorder(), *m_Images, 0, 4);
    ASSERT_NE(OwnImageOf(*color), nullptr);
    EXPECT_EQ(OwnImageOf(*color)->m_Samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(SurfaceResolveImage(*color, Recorder(), 0), swapChain.image);
    EXPECT_TRUE(SurfaceNeedsResolve(*color));
    // The switcher has to know which swap-chain image is current before the pass begins, because
    // that image is the resolve target.
    m_Switcher->SetBackBufferIndex(0);
    ClearThroughPass(color, kRenderStoreActionResolve);
    EXPECT_EQ(Texel(ReadNow(*swapChain.image), kSurfaceSize, 3, 30), kSurfaceClearTexel);

    // Going back to one sample drops the own image, and the surface draws directly into the
    // swap-chain image again.
    SetBackBufferSamples(*color, Recorder(), *m_Images, 0, 1);
    EXPECT_EQ(OwnImageOf(*color), nullptr);
    EXPECT_EQ(SurfaceImage(*color, Recorder(), 0), swapChain.image);
    EXPECT_EQ(SurfaceImage(*color, Recorder(), 1), nullptr);
    EXPECT_EQ(SurfaceFormat(*color), VK_FORMAT_R8G8B8A8_UNORM);
    // The recorded commands may still name the image, so they have to finish before it is
    // released.
    RunAndWait();
    // No surface owns the swap-chain image, so the test that made it gives it back itself.
    Release(swapChain.image, false);
}

TEST_F(VKRenderSurfaceTest, BindingsPutLayoutsBackAndBindForSamplingAndStorage)
{
    // The random-write flag is needed for the storage binding further down.
    RenderSurfaceVK* color = MakeColorSurface(1301, kSurfaceSize, kSurfaceSize, 1, kVKSurfaceRandomWrite);
    ASSERT_NE(color->texture, nullptr);
    VKImage* image = color->texture->PeekImage();
    ASSERT_NE(image, nullptr);
    // Between passes a colour texture rests in the shader-read layout, and Finish has to bring it
    // back there.
    EXPECT_EQ(image->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    RunAndWait();

    RenderPassSetup setup;
    FillSetup(setup, color);
    m_Switcher->SetSetup(Recorder(), setup);
    SetViewport(0, 0, kSurfaceSize, kSurfaceSize);
    ASSERT_TRUE(m_Switcher->DeferClear(kVKClearColor, kSurfaceClearColor, 0, 1.0f));
    ASSERT_TRUE(m_Switcher->Begin(Recorder()));
    // This refers to the switcher's live binding, so it is only good until Finish, which empties
    // the binding.
    const AttachmentView& bound = m_Switcher->GetFramebufferBinding().views[0];
    EXPECT_EQ(bound.image, image) << "the texture's sub-range is bound";
    EXPECT_EQ(bound.layout, uint32_t(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL));
    // The surface has one level and one layer, so the main view can serve as the attachment view.
    // The test of faces and slices covers the case where it cannot.
    EXPECT_EQ(BindingView(bound), image->m_MainView);
    m_Switcher->Finish(Recorder(), true, 0, 3, false);
    EXPECT_EQ(m_Switcher->GetFramebufferBinding().attachmentCount, 0u);
    EXPECT_EQ(image->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    const VkDescriptorImageInfo sampled = BindForSampling(*color->texture, Recorder(), VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, nullptr);
    EXPECT_NE(sampled.sampler, VK_NULL_HANDLE);
    EXPECT_EQ(sampled.imageView, image->m_MainView);
    EXPECT_EQ(sampled.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    const VkDescriptorImageInfo storage = BindForStorage(*color->texture, Recorder(), VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    // A storage image descriptor carries no sampler, and Vulkan wants the image in the general
    // layout for shader writes.
    EXPECT_EQ(storage.sampler, VK_NULL_HANDLE);
    EXPECT_NE(storage.imageView, VK_NULL_HANDLE);
    EXPECT_EQ(storage.imageView, image->m_StorageView);
    EXPECT_EQ(storage.imageLayout, VK_IMAGE_LAYOUT_GENERAL);
    // The storage binding left the image in the general layout, so sampling it again has to move
    // it back and cannot rely on the layout it had earlier.
    const VkDescriptorImageInfo again = BindForSampling(*color->texture, Recorder(), VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, nullptr);
    EXPECT_EQ(again.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The clear colour must survive all these transitions; one that started from the undefined
    // layout would be free to drop the contents.
    EXPECT_EQ(Texel(ReadNow(*image), kSurfaceSize, 9, 9), kSurfaceClearTexel);

    // A sub-range's mip is clamped into the image.
    AttachmentView view;
    // Mip 7 is asked of an image with a single level, so the binding falls back to mip 0.
    BindTextureSubRange(view, *image, Recorder(), -1, 0, 7);
    EXPECT_EQ(view.mip, 0);
    RestoreAfterPass(view, Recorder());
    EXPECT_EQ(view.image, nullptr);
    // A texture record that never got an image yields a null view when it is bound.
    TextureVK empty(*m_Images);
    EXPECT_EQ(BindForSampling(empty, Recorder(), VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, nullptr).imageView, VK_NULL_HANDLE);
}

std::vector<uint8_t> FilledTexels(uint32_t width, uint32_t height, uint8_t value)
{
    // All four channels get the same value, alpha included. An 8x8 fill is 8 * 8 * 4 = 256 bytes.
    return std::vector<uint8_t>(size_t(width) * height * 4, value);
}

// While the current frame samples an image, an update must not change it, so the texture moves to
// a new image with the update applied. An image no frame uses is updated in place and keeps its
// pointer.
TEST_F(VKRenderSurfaceTest, SubUpdatesOfATextureTheLastFrameSamplesCopyOnWrite)
{
    const struct
    {
        const char* name;
        bool sampledByTheFrame;
        VkOffset2D offset;
        VkExtent3D extent;
        bool newImage;
    } cases[] = {
        {"region of an image in use", true, {2, 2}, {4, 4, 1}, true},
        {"whole image in use", true, {0, 0}, {8, 8, 1}, true},
        {"region of an image no frame uses", false, {2, 2}, {4, 4, 1}, false},
    };
    uint32_t id = 1400;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        TextureVK* texture = GetOrCreateTexture<TextureVK>(++id, *m_Images);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint8_t> original = FilledTexels(8, 8, 10);
        ASSERT_TRUE(texture->CreateFromData(Recorder(), kVKImageDimension2D, {original.data(), original.size(), 1}, {8, 8, 1},
            kSurfaceTextureRGBA32, 0, 1));
        VKImage* before = texture->PeekImage();
        ASSERT_EQ(before->m_Format, VK_FORMAT_R8G8B8A8_UNORM);
        // This finishes the upload, so the creation commands no longer count as a use of the
        // image; only the binding below can make it busy.
        RunAndWait();
        // The binding is recorded but not run, so the image is still in use when the update
        // arrives.
        if (test.sampledByTheFrame)
            BindForSampling(*texture, Recorder(), VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, nullptr);

        const std::vector<uint8_t> patch = FilledTexels(test.extent.width, test.extent.height, 200);
        ASSERT_TRUE(texture->UpdateSubData(Recorder(), {patch.data(), patch.size(), 1}, 0, test.offset, test.extent));
        VKImage* after = texture->PeekImage();
        EXPECT_EQ(after != before, test.newImage);
        // Both images are read in the same command buffer as the update. The replaced one may be
        // released once that has run, so its pointer is not used again after RunAndWait.
        VKBufferResource* oldPixels = test.newImage ? RecordRead(*before) : nullptr;
        VKBufferResource* newPixels = RecordRead(*after);
        RunAndWait();
        const std::vector<uint8_t> updated = Pixels(newPixels);
        // The region covers texels 2 to 5 on both axes, so (3, 3) is inside it in each case.
        EXPECT_EQ(Texel(updated, 8, 3, 3), std::vector<uint8_t>(4, 200));
        // Texel (0, 0) lies outside the 4x4 region and keeps its 10, which for a new image proves
        // the old texels were copied across first. When the box is 8 wide it covers everything,
        // and the texel becomes 200.
        EXPECT_EQ(Texel(updated, 8, 0, 0), std::vector<uint8_t>(4, test.extent.width == 8 ? 200 : 10));
        if (oldPixels != nullptr)
        {
            EXPECT_EQ(Pixels(oldPixels), original) << "the frame that samples it keeps its image";
        }
        RemoveTexture<TextureVK>(id);
    }
}

TEST_F(VKRenderSurfaceTest, UpdatesOfImagesTheDeviceMadeOrMissingOnesAreRefused)
{
    TextureVK texture(*m_Images);
    // The patch is 4 * 4 * 4 = 64 bytes, the right size for a 4x4 box, so a refusal cannot come
    // from the amount of data.
    const std::vector<uint8_t> patch = FilledTexels(4, 4, 1);
    // The record has no image yet, so there is nothing to update.
    EXPECT_FALSE(texture.UpdateSubData(Recorder(), {patch.data(), patch.size(), 1}, 0, {0, 0}, {4, 4, 1}));
    // This image is made by the device as a render target and not from texel data, and such images
    // take no sub-updates.
    ASSERT_TRUE(texture.CreateColorImage(Recorder(), kVKImageDimension2D, 1, {8, 8, 1}, kTestColorFormat, 0, 1, false));
    EXPECT_FALSE(texture.UpdateSubData(Recorder(), {patch.data(), patch.size(), 1}, 0, {0, 0}, {4, 4, 1}));
    // A box outside the image is refused and the image stays.
    const std::vector<uint8_t> original = FilledTexels(8, 8, 10);
    ASSERT_TRUE(texture.CreateFromData(Recorder(), kVKImageDimension2D, {original.data(), original.size(), 1}, {8, 8, 1},
        kSurfaceTextureRGBA32, 0, 1));
    RunAndWait();
    VKImage* image = texture.PeekImage();
    // The box would reach 6 + 4 = 10 on an image 8 wide.
    EXPECT_FALSE(texture.UpdateSubData(Recorder(), {patch.data(), patch.size(), 1}, 0, {6, 6}, {4, 4, 1}));
    EXPECT_EQ(texture.PeekImage(), image);
    RunAndWait();
}

TEST_F(VKRenderSurfaceTest, FormatsWithoutLinearFilteringSampleWithPointFilteringUnlessTheyCompareDepths)
{
    // Only the linear-filter bit is taken out of the format's real features, so everything else
    // about the format stays as the device reports it.
    const VkFormatFeatureFlags withoutLinear = GetVulkanFormatDescForFill(VK_FORMAT_R8G8B8A8_UNORM)->properties.optimalTilingFeatures &
        ~VkFormatFeatureFlags(VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT);
    // Bilinear and trilinear both drop to point when the format cannot filter linearly. A sampler
    // that compares depths is the exception and keeps its filter.
    const struct
    {
        const char* name;
        bool linearFiltering;
        int filter;
        int compare;
        int expected;
    } cases[] = {
        {"bilinear on a filterable format", true, kVKSamplerFilterBilinear, kVKSamplerNoCompare, kVKSamplerFilterBilinear},
        {"bilinear without linear filtering", false, kVKSamplerFilterBilinear, kVKSamplerNoCompare, kVKSamplerFilterPoint},
        {"trilinear without linear filtering", false, kVKSamplerFilterTrilinear, kVKSamplerNoCompare, kVKSamplerFilterPoint},
        {"depth comparison without linear filtering", false, kVKSamplerFilterBilinear, kVKSamplerCompareDepth,
            kVKSamplerFilterBilinear},
        {"point stays point", false, kVKSamplerFilterPoint, kVKSamplerNoCompare, kVKSamplerFilterPoint},
    };
    const std::vector<uint8_t> texels = FilledTexels(4, 4, 7);
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        TextureVK texture(*m_Images);
        ASSERT_TRUE(texture.CreateFromData(Recorder(), kVKImageDimension2D, {texels.data(), texels.size(), 1}, {4, 4, 1},
            kSurfaceTextureRGBA32, 0, 1));
        ASSERT_EQ(texture.PeekImage()->m_Format, VK_FORMAT_R8G8B8A8_UNORM);
        // The override is made after the texture, so the image is created with the real features.
        // It ends with the iteration, and the next case starts from the device's own values.
        std::unique_ptr<ScopedFormatFeatures> features;
        if (!test.linearFiltering)
            features = std::make_unique<ScopedFormatFeatures>(VK_FORMAT_R8G8B8A8_UNORM, withoutLinear);
        SamplerDescription description;
        description.filterMode = test.filter;
        description.depthCompareMode = test.compare;
        texture.SetSamplerState(description);
        ASSERT_NE(texture.GetSampler(), nullptr);
        // Bits 8 and 9 of the key hold the filter mode. The sampler's key shows the filter really
        // used, while the texture's key below shows the one requested, so the fall-back does not
        // overwrite the request.
        EXPECT_EQ(int((texture.GetSampler()->GetKey().bits >> 8) & 3), test.expected);
        EXPECT_EQ(int((texture.GetSamplerKey().bits >> 8) & 3), test.filter) << "the texture keeps what it asked for";
        RunAndWait();
    }
}
} // namespace

struct SurfaceLayerCase
{
    const char* name;
    int32_t dimension;
    int32_t depth;
    int32_t face;
    int32_t slice;
    int32_t expectedLayer;
};

// A face or slice the texture does not have (a script's index) must still name one layer of one
// mip: the whole image, every mip of it, is no attachment.
TEST_F(VKRenderSurfaceTest, FacesAndSlicesPastTheTextureBindItsLastLayerAtOneMip)
{
    // Three slices are numbered 0 to 2, so slice 9 becomes 2 and slice -5 becomes 0. A cube has
    // faces 0 to 5, so face 7 becomes 5. Slice 1 exists and is left alone.
    const SurfaceLayerCase cases[] = {
        {"array slice past the end", kVKImageDimension2DArray, 3, -1, 9, 2},
        {"array slice below all", kVKImageDimension2DArray, 3, -1, -5, 0},
        {"cube face past the end", kVKImageDimensionCube, 1, 7, 0, 5},
        {"array slice in range", kVKImageDimension2DArray, 3, -1, 1, 1},
    };
    uint32_t id = 1700;
    for (const SurfaceLayerCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // NewSurface is used here because the dimension and depth must be set before
        // CreateColorSurface makes the image.
        RenderSurfaceVK* color = NewSurface(++id, kSurfaceSize, kSurfaceSize, 1, kVKSurfaceMipmapped, true);
        color->m_Dimension = test.dimension;
        color->m_VolumeDepth = test.depth;
        ASSERT_TRUE(CreateColorSurface(*color, Recorder(), *m_Images, kTestColorFormat));
        ASSERT_NE(color->texture, nullptr);
        VKImage* image = color->texture->PeekImage();
        ASSERT_NE(image, nullptr);
        // The pass below draws into mip 1, so the image needs at least two levels.
        ASSERT_GT(image->m_MipCount, 1);

        RenderPassSetup setup;
        // The target packs mip 1 with the face and slice of the case, out-of-range values
        // included; the clamping is left to the code under test.
        FillSetup(setup, color, nullptr, kRenderStoreActionStore, PackAttachmentTarget(1, test.face, test.slice));
        m_Switcher->SetSetup(Recorder(), setup);
        // Mip 1 of a 32x32 surface is 16x16.
        SetViewport(0, 0, kSurfaceSize / 2, kSurfaceSize / 2);
        ASSERT_TRUE(m_Switcher->DeferClear(kVKClearColor, kSurfaceClearColor, 0, 1.0f));
        ASSERT_TRUE(m_Switcher->Begin(Recorder()));
        const AttachmentView& bound = m_Switcher->GetFramebufferBinding().views[0];
        // Handles are compared, so the binding has to use the very view GetView returns for that
        // one layer and mip 1.
        EXPECT_EQ(BindingView(bound), image->GetView(kVKImageViewSampleOrAttachment, test.expectedLayer, test.expectedLayer, 1));
        // The main view covers more than one mip here, which an attachment view may not.
        EXPECT_NE(BindingView(bound), image->m_MainView);
        m_Switcher->Finish(Recorder(), true, 0, 3, false);
        EXPECT_EQ(image->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        RunAndWait();
    }
}

// Making a surface's storage again (a colour or depth surface whose images are made anew) hands
// the images it replaces to the release queue; the layer reports any it never sees destroyed.
TEST_F(VKRenderSurfaceTest, MakingASurfaceAgainReleasesTheOwnImageItReplaces)
{
    // These three surfaces all have an image of their own, each for a different reason: four
    // samples, depth without a texture, and memoryless storage.
    RenderSurfaceVK* color = MakeColorSurface(1801, kSurfaceSize, kSurfaceSize, 4);
    RenderSurfaceVK* depth = MakeDepthSurface(0, kSurfaceSize, kSurfaceSize, 4);
    RenderSurfaceVK* memoryless = MakeColorSurface(1802, kSurfaceSize, kSurfaceSize, 1, kVKSurfaceMemoryless);
    VKImage* firstColor = OwnImageOf(*color);
    VKImage* firstDepth = OwnImageOf(*depth);
    ASSERT_NE(firstColor, nullptr);
    ASSERT_NE(firstDepth, nullptr);
    ASSERT_NE(OwnImageOf(*memoryless), nullptr);
    // The first images' creation commands finish here, before the images are replaced.
    RunAndWait();
    // The surfaces still hold their images when they are made again, so each call has to give up
    // the old image as well as make the new one.
    EXPECT_TRUE(CreateColorSurface(*color, Recorder(), *m_Images, kTestColorFormat));
    EXPECT_TRUE(CreateDepthSurface(*depth, Recorder(), *m_Images, kTestDepthFormat));
    EXPECT_TRUE(CreateColorSurface(*memoryless, Recorder(), *m_Images, kTestColorFormat));
    EXPECT_NE(OwnImageOf(*color), nullptr);
    EXPECT_NE(OwnImageOf(*depth), nullptr);
    RunAndWait();

    // With one sample the colour surface draws into its texture again, not into the old image.
    color->m_Samples = 1;
    EXPECT_TRUE(CreateColorSurface(*color, Recorder(), *m_Images, kTestColorFormat));
    // Making the surface with one sample must clear the own image as well. If the old one stayed,
    // SurfaceImage would go on returning it and the texture would never be drawn into.
    EXPECT_EQ(OwnImageOf(*color), nullptr);
    ASSERT_NE(color->texture, nullptr);
    EXPECT_EQ(SurfaceImage(*color, Recorder(), -1), color->texture->PeekImage());
    RunAndWait();
}

// A refused update of a texture the last frame samples changes nothing: no copy replaces its
// image, and the image keeps its texels.
TEST_F(VKRenderSurfaceTest, RefusedUpdatesOfATextureInUseKeepItsImage)
{
    // Each case breaks one thing. The 4x4 boxes come with the 64 bytes they need, so only their
    // position is wrong. Mip 3 of an 8x8 image would be 1x1 and take 4 bytes, but the texture was
    // made with one level. The whole image needs 256 bytes and gets 16.
    const struct
    {
        const char* name;
        int32_t mip;
        VkOffset2D offset;
        VkExtent3D extent;
        size_t bytes;
    } cases[] = {
        {"box past the edge", 0, {6, 6}, {4, 4, 1}, 64},
        {"negative offset", 0, {-2, 0}, {4, 4, 1}, 64},
        {"mip the texture lacks", 3, {0, 0}, {1, 1, 1}, 4},
        {"empty box", 0, {0, 0}, {0, 4, 1}, 64},
        {"whole image with too few bytes", 0, {0, 0}, {8, 8, 1}, 16},
    };
    uint32_t id = 1900;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        TextureVK* texture = GetOrCreateTexture<TextureVK>(++id, *m_Images);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint8_t> original = FilledTexels(8, 8, 10);
        ASSERT_TRUE(texture->CreateFromData(Recorder(), kVKImageDimension2D, {original.data(), original.size(), 1}, {8, 8, 1},
            kSurfaceTextureRGBA32, 0, 1));
        VKImage* before = texture->PeekImage();
        RunAndWait();
        // The image is put in use so that a valid update would replace it. A copy made before the
        // arguments were checked would then show up as a changed pointer.
        BindForSampling(*texture, Recorder(), VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, nullptr);

        const std::vector<uint8_t> patch(test.bytes, 200);
        EXPECT_FALSE(texture->UpdateSubData(Recorder(), {patch.data(), patch.size(), 1}, test.mip, test.offset, test.extent));
        EXPECT_EQ(texture->PeekImage(), before);
        ASSERT_NE(texture->PeekImage(), nullptr);
        // All 256 bytes are compared, so a partial write anywhere in the image would be noticed.
        EXPECT_EQ(ReadNow(*texture->PeekImage()), original);
        RemoveTexture<TextureVK>(id);
    }
}

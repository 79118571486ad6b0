#pragma once
// One VkImage of the Vulkan device with its memory, its views and the layout the device believes
// it to be in. Textures, render surfaces, swap-chain images and staging images are all VKImages.
// The image manager creates the VkImage, binds its memory, fills the fields and calls CreateViews;
// the image is released through its release queue and destroyed once the GPU is done with it.
//
// Layout tracking: m_Layout and m_AccessMask change only through TransitionTo. Every clear, copy,
// blit, resolve and read-back moves the image into the transfer layout it needs and back into the
// tracked one around its command (ScopedImageLayout), so afterwards the tracked state still holds.
// An image that is still UNDEFINED cannot go back there (its contents would be discarded, and no
// barrier may name UNDEFINED as its new layout): such an image keeps the transfer layout, and the
// tracked state says so.
//
//     VKImage::ScopedImageLayout source(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
//     recorder.CopyImageToBuffer(image.m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, ...);
//     // leaving the scope records the barrier back to image.m_Layout
//
// Commands are recorded by the one thread that owns the recorder; tracking takes no lock.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Memory/VKMemoryAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class VKBufferAllocator;
class VKBufferResource;
class VKCommandBuffer;

/// What an image tells the framebuffer cache when one of its attachment views dies: every cached
/// framebuffer that uses the view is destroyed. The cache locks itself.
class VKFramebufferViewListener
{
public:
    virtual void RemoveFramebuffersUsing(VkImageView view) = 0;

protected:
    ~VKFramebufferViewListener() = default;
};

/// The kinds of view GetView hands out.
enum VKImageViewKind : int32_t
{
    kVKImageViewSampleOrAttachment = 0,
    kVKImageViewDepthOnly = 1,
    kVKImageViewStorage = 2,
};

/// The engine's texture dimensions as images carry them.
enum VKImageDimension : int32_t
{
    kVKImageDimensionUnknown = -1,
    kVKImageDimension2D = 2,
    kVKImageDimension3D = 3,
    kVKImageDimensionCube = 4,
    kVKImageDimension2DArray = 5,
    kVKImageDimensionCubeArray = 6,
};

class VKImage final : public VKReleasable
{
public:
    VKImage(VKReleaseQueue* queue, VKFramebufferViewListener* framebufferCache, VKMemoryAllocator* memoryAllocator);
    /// Destroys the views (telling the listeners and the framebuffer cache), the VkImage and
    /// returns the memory; runs when the release queue frees the image.
    ~VKImage() override;

    /// The access mask that goes with a layout: the destination mask of every barrier recorded here.
    static VkAccessFlags AccessMaskForLayout(VkImageLayout layout);
    static VkImageViewType ViewTypeForDimension(int32_t dimension);
    /// Entries of the sub-view array an image of these counts and usage gets.
    static uint32_t SubViewCount(uint32_t layerCount, uint32_t mipCount, VkImageUsageFlags usage);

    /// Creates the main view, the storage view (usage STORAGE), the depth-only view (combined
    /// depth-stencil formats) and the sub-views of an attachment image. A mapping of all zero is
    /// the identity. A view that fails is reported and stays null.
    void CreateViews(VkDevice device, const VkComponentMapping& mapping, VkFormat storageFormat);
    /// Kind 0 a sampling or attachment view by face (cube), slice (3D and arrays) and mip; -1
    /// selects all layers. A layer or mip outside the image gives the main view. A 3D attachment
    /// image made 2D-array compatible is seen as an array of its depth slices: slice s of mip m
    /// is a 2D view (null where s is past that level's depth), slice -1 a 2D-array view of all
    /// of that level's slices.
    VkImageView GetView(int32_t kind, int32_t face, int32_t slice, int32_t mip) const;
    /// The sub-view entry GetView of kind 0 picks, or -1 for the main view.
    int32_t GetSubViewIndex(int32_t face, int32_t slice, int32_t mip) const;
    void SetDebugName(const char*) {}

    /// One image barrier over every mip and layer; the tracked state is not touched. Returns the
    /// destination access mask (the new layout's), the source mask of the next barrier.
    static VkAccessFlags RecordBarrier(VKCommandBuffer& recorder, const VKImage& image, VkAccessFlags sourceAccess,
        VkImageLayout oldLayout, VkImageLayout newLayout, VkPipelineStageFlags sourceStages,
        VkPipelineStageFlags destinationStages);
    /// The same over one mip (mip >= 0) and one layer chosen by the face (cube) or the slice.
    static VkAccessFlags RecordBarrierRange(VKCommandBuffer& recorder, const VKImage& image, VkAccessFlags sourceAccess,
        VkImageLayout oldLayout, VkImageLayout newLayout, VkPipelineStageFlags sourceStages,
        VkPipelineStageFlags destinationStages, int32_t face, int32_t slice, int32_t mip);
    /// Records the barrier from the tracked state and tracks the new layout.
    void TransitionTo(VKCommandBuffer& recorder, VkImageLayout newLayout, VkPipelineStageFlags sourceStages,
        VkPipelineStageFlags destinationStages);

    /// Holds the image in a transfer layout for one scope.
    class ScopedImageLayout
    {
    public:
        ScopedImageLayout(VKCommandBuffer& recorder, VKImage& image, VkImageLayout layout);
        ~ScopedImageLayout();
        ScopedImageLayout(const ScopedImageLayout&) = delete;
        ScopedImageLayout& operator=(const ScopedImageLayout&) = delete;

    private:
        VKCommandBuffer& m_Recorder;
        VKImage& m_Image;
        VkImageLayout m_Layout;
        VkAccessFlags m_Access;
    };

    void ClearColor(VKCommandBuffer& recorder, const VkClearColorValue& color);
    void ClearDepthStencil(VKCommandBuffer& recorder, uint32_t stencil, float depth);
    /// Each level from the one above by a linear blit; slice < 0 all layers. Nothing below 2 mips.
    void GenerateMips(VKCommandBuffer& recorder, int32_t slice);

    /// The region operations record nothing when a slice, mip or box lies outside either image or
    /// the two sides name different numbers of layers. The copies (converting or not) name their
    /// extent in mip-0 texels and shift it to the source mip; the resolve and the blit take theirs
    /// as it stands.
    static void CopyRegion(VKCommandBuffer& recorder, VKImage& source, int32_t sourceSlice, int32_t sourceMip,
        VkOffset3D sourceOffset, VkExtent3D extent, VKImage& destination, int32_t destinationSlice,
        int32_t destinationMip, VkOffset3D destinationOffset);
    static void CopyAll(VKCommandBuffer& recorder, VKImage& source, VKImage& destination);
    /// A copy when the formats match, a nearest blit when they differ and both can blit; else nothing.
    static void CopyAllConverting(VKCommandBuffer& recorder, VKImage& source, VKImage& destination);
    static void CopyRegionConverting(VKCommandBuffer& recorder, VKImage& source, int32_t sourceSlice,
        int32_t sourceMip, VkOffset3D sourceOffset, VkExtent3D extent, VKImage& destination, int32_t destinationSlice,
        int32_t destinationMip, VkOffset3D destinationOffset);
    /// A linear blit between two boxes (two corners each).
    static void BlitRegion(VKCommandBuffer& recorder, VKImage& source, int32_t sourceSlice, int32_t sourceMip,
        const VkOffset3D sourceBox[2], VKImage& destination, int32_t destinationSlice, int32_t destinationMip,
        const VkOffset3D destinationBox[2]);
    static void ResolveMip(VKCommandBuffer& recorder, VKImage& source, VKImage& destination, int32_t slice, int32_t mip);
    static void ResolveRegion(VKCommandBuffer& recorder, VKImage& source, int32_t sourceSlice, int32_t sourceMip,
        VkOffset3D sourceOffset, VkExtent3D extent, VKImage& destination, int32_t destinationSlice,
        int32_t destinationMip, VkOffset3D destinationOffset);
    /// Copies a box of one level of one layer (mip 0 of layer 0 unless named; a depth slice of a
    /// 3D image is the box's z) into a new host-visible buffer stamped with the recorder's fence
    /// value; null (nothing recorded) when the box is not inside that level or the buffer cannot be made.
    VKBufferResource* ReadBack(VKCommandBuffer& recorder, VKBufferAllocator& buffers, VkOffset3D offset,
        VkExtent3D extent, int32_t layer = 0, int32_t mip = 0);

    /// Layers a slice argument selects: < 0 all of them from 0, else that one.
    VkImageSubresourceLayers SubresourceLayers(int32_t slice, int32_t mip) const;
    /// Size of a mip in texels, each axis at least 1 (a block format's level may be smaller than
    /// a block: Vulkan copies such a level by its own size).
    VkExtent3D GetMipExtent(int32_t mip) const;

    VkDevice m_Device = VK_NULL_HANDLE;
    VkImage m_Image = VK_NULL_HANDLE;
    /// All zero is the null block: no memory of the image's own (swap-chain images).
    VKMemoryAllocation m_Memory;
    VkImageLayout m_Layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageAspectFlags m_AspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    VkImageUsageFlags m_Usage = 0;
    VkAccessFlags m_AccessMask = 0;
    /// The format of the main view (the view format of a mutable-format image).
    VkFormat m_Format = VK_FORMAT_UNDEFINED;
    VkExtent3D m_Extent = {0, 0, 0};
    VkImageTiling m_Tiling = VK_IMAGE_TILING_OPTIMAL;
    VkImageType m_ImageType = VK_IMAGE_TYPE_2D;
    VkImageCreateFlags m_CreateFlags = 0;
    VkSampleCountFlagBits m_Samples = VK_SAMPLE_COUNT_1_BIT;
    int32_t m_LayerCount = 1;
    int32_t m_MipCount = 1;
    int32_t m_Dimension = kVKImageDimensionUnknown;
    VkImageView m_MainView = VK_NULL_HANDLE;
    VkImageView m_StorageView = VK_NULL_HANDLE;
    VkImageView m_DepthOnlyView = VK_NULL_HANDLE;
    dynamic_array<VkImageView> m_SubViews;
    VKFramebufferViewListener* m_FramebufferCache;
    VKMemoryAllocator* m_MemoryAllocator;

    /// A 3D attachment image whose depth slices have views of their own.
    bool HasSliceViews() const;

private:
    bool IsAttachment() const;
    /// Layers the sub-views count: the depth slices of a slice-viewed 3D image, else the layers.
    uint32_t ViewLayerCount() const;
    uint32_t SubViewEntries() const;
    VkImageView CreateView(VkImageViewType type, VkFormat format, const VkComponentMapping& mapping,
        VkImageAspectFlags aspect, uint32_t baseMip, uint32_t mipCount, uint32_t baseLayer, uint32_t layerCount) const;
    void DestroyView(VkImageView& view, bool tellFramebufferCache);
};

/*
 * Packs a render pass setup into a small byte key and turns such a key into a Vulkan render pass.
 * BuildRenderPassKey checks counts and indices, fills the attachment records, appends a
 * single-sampled twin for each resolving attachment and then writes the subpasses; a failed check
 * clears the key and returns false. BuildCompatibleRenderPassKey runs the same build and then
 * evens out the load operations. CreateRenderPass reads nothing but the key, so setups with equal
 * keys can share one render pass, and its bit positions must agree with those the builder writes.
 */
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassKey.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatTable.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurfaceServices.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
const char kRenderPassKeyUnit[] = "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassKey";

// Stores a sample count as its power of two: a count of 4 is halved to 2 and then to 1, giving 2,
// and CreateRenderPass gets 4 back with 1 << 2. Counts of 0 and 1 both give 0.
uint8_t SampleBits(int32_t samples)
{
    uint8_t bits = 0;
    for (uint32_t count = SampleCountBits(samples); count > 1; count >>= 1)
        ++bits;
    return bits;
}

// An action that is neither clear nor don't-care falls back to load, which keeps the image's
// contents.
uint8_t LoadOperation(int32_t loadAction)
{
    if (loadAction == kRenderLoadActionClear)
        return VK_ATTACHMENT_LOAD_OP_CLEAR;
    if (loadAction == kRenderLoadActionDontCare)
        return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    return VK_ATTACHMENT_LOAD_OP_LOAD;
}

// Resolving alone keeps nothing of the samples; store-and-resolve keeps them.
bool StoreIsDontCare(int32_t storeAction)
{
    return storeAction == kRenderStoreActionResolve || storeAction == kRenderStoreActionDontCare;
}

// Clears the key so that a caller ignoring the result sees no half-written records, and returns
// false so that a check can refuse in one statement.
bool Refuse(RenderPassKey& key, const core::string& message)
{
    key.Clear();
    ReportError(message.c_str());
    return false;
}

bool IndexInRange(int32_t index, int32_t count)
{
    return index >= 0 && index < count;
}

// Index lists and counts of every subpass, checked before anything is written.
bool CheckSubpasses(const RenderPassSetup& setup, RenderPassKey& key)
{
    const int32_t attachmentCount = int32_t(setup.attachments.size());
    if (setup.subPasses.size() > size_t(kRenderPassKeyMaxSubpasses))
        return Refuse(key, FormatString("Render pass refused: %d subpasses, a render pass key holds at most %d",
            int32_t(setup.subPasses.size()), kRenderPassKeyMaxSubpasses));
    // A setup with no attachments, no subpasses and no depth index passes and gives a key with
    // both counts at zero.
    if (attachmentCount > 0 && setup.subPasses.empty())
        return Refuse(key, FormatString("Render pass refused: %d attachments and no subpass", attachmentCount));
    if (setup.depthAttachment != -1 && !IndexInRange(setup.depthAttachment, attachmentCount))
        return Refuse(key, FormatString("Render pass refused: depth attachment %d is outside its %d attachments",
            setup.depthAttachment, attachmentCount));
    for (size_t s = 0; s < setup.subPasses.size(); ++s)
    {
        const RenderSubPass& subpass = setup.subPasses[s];
        if (subpass.colorAttachments.size() > size_t(kRenderPassKeyMaxSubpassAttachments) ||
            subpass.inputAttachments.size() > size_t(kRenderPassKeyMaxSubpassAttachments))
            return Refuse(key, FormatString("Render pass refused: subpass %d names %d colour and %d input attachments, "
                "at most %d of each", int32_t(s), int32_t(subpass.colorAttachments.size()),
                int32_t(subpass.inputAttachments.size()), kRenderPassKeyMaxSubpassAttachments));
        for (const dynamic_array<int32_t>* list : {&subpass.colorAttachments, &subpass.inputAttachments})
        {
            // BuildRenderPassKey later addresses lastColorUse with the colour indices, so a
            // negative or too large one would write outside that array.
            for (int32_t index : *list)
            {
                if (!IndexInRange(index, attachmentCount))
                    return Refuse(key, FormatString("Render pass refused: subpass %d names attachment %d, outside its %d "
                        "attachments", int32_t(s), index, attachmentCount));
            }
        }
        // One attachment cannot be in a colour and a depth layout within the same subpass. Input
        // lists are not tested for this, since depth may be read as an input.
        for (int32_t index : subpass.colorAttachments)
        {
            if (index == setup.depthAttachment)
                return Refuse(key, FormatString("Render pass refused: subpass %d draws the depth attachment %d as a colour "
                    "attachment", int32_t(s), index));
        }
    }
    return true;
}

// False when the surface's format does not fit the record's byte: cut to it, it would name
// another format.
bool FillAttachment(const RenderPassAttachment& source, RenderPassKeyAttachment& record)
{
    record = RenderPassKeyAttachment();
    if (source.surface != nullptr)
    {
        const RenderSurface& surface = *source.surface;
        const VkFormat format = GetVKRenderSurfaceServices().surfaceFormat(surface);
        if (!IsVulkanTableFormat(format))
            return false;
        record.format = uint8_t(format);
        record.samples = SampleBits(surface.m_Samples);
        // Set from the surface alone, whatever the store action; AttachmentResolvesInPass decides
        // whether a twin is appended.
        if (RenderSurfaceHasResolve(surface))
            record.samples |= kRenderPassKeyNeedsResolve;
        if (FormatHasDepth(format))
            record.samples |= kRenderPassKeyDepth;
    }
    const uint8_t load = LoadOperation(source.loadAction);
    // The load operation is stored twice, in bits 0-1 for colour or depth and in bits 2-3 for
    // stencil. Clear is 1 in Vulkan and becomes 1 | 4 = 5; don't-care is 2 and becomes 2 | 8 = 10.
    record.operations = uint8_t(load | (load << 2));
    if (StoreIsDontCare(source.storeAction))
        record.operations |= kRenderPassKeyStoreDontCare;
    // The bits from 28 up go to the face and the low 16 bits to the slice, low byte first:
    // 0x20000105 gives face 2 and slice bytes 0x05, 0x01. Bits 16 to 27, which include the mip
    // level, are left out, so targets that differ only there give the same record.
    record.targetFace = uint8_t(source.target >> 28);
    record.targetSlice[0] = uint8_t(source.target);
    record.targetSlice[1] = uint8_t(source.target >> 8);
    return true;
}

} // namespace

// FramebufferCache appends resolve views by this same test, which keeps their number and order in
// step with the twins in the key. The store action and the surface must both call for a resolve,
// and the null test comes first because the surface is dereferenced last.
bool AttachmentResolvesInPass(const RenderPassAttachment& attachment)
{
    return attachment.surface != nullptr &&
        (attachment.storeAction == kRenderStoreActionResolve || attachment.storeAction == kRenderStoreActionStoreAndResolve) &&
        RenderSurfaceHasResolve(*attachment.surface);
}

bool BuildRenderPassKey(const RenderPassSetup& setup, RenderPassKey& key)
{
    key.Clear();
    const int32_t attachmentCount = int32_t(setup.attachments.size());
    if (attachmentCount > kRenderPassKeyMaxAttachments)
        return Refuse(key, FormatString("Render pass refused: %d attachments, a render pass key holds at most %d",
            attachmentCount, kRenderPassKeyMaxAttachments));
    if (!CheckSubpasses(setup, key))
        return false;

    for (int32_t i = 0; i < attachmentCount; ++i)
    {
        if (!FillAttachment(setup.attachments[i], key.attachments[i]))
            return Refuse(key, FormatString("Render pass refused: attachment %d has format %d, which a render pass key "
                "cannot hold", i, int32_t(GetVKRenderSurfaceServices().surfaceFormat(*setup.attachments[i].surface))));
    }

    // Each resolved attachment gets a single-sampled twin after the others.
    int32_t total = attachmentCount;
    // This pass only numbers the twins: with three attachments of which 0 and 2 resolve, resolveOf
    // becomes 3, -1, 4 and total ends at 5. No twin is written until total is known to fit.
    int32_t resolveOf[kRenderPassKeyMaxAttachments];
    for (int32_t i = 0; i < attachmentCount; ++i)
    {
        resolveOf[i] = -1;
        if (AttachmentResolvesInPass(setup.attachments[i]))
            resolveOf[i] = total++;
    }
    if (total > kRenderPassKeyMaxAttachments)
        return Refuse(key, FormatString("Render pass refused: %d attachments with their resolve targets, a render pass "
            "key holds at most %d", total, kRenderPassKeyMaxAttachments));
    for (int32_t i = 0; i < attachmentCount; ++i)
    {
        if (resolveOf[i] < 0)
            continue;
        RenderPassKeyAttachment& resolve = key.attachments[resolveOf[i]];
        // The twin inherits format, depth flag, load operations and target. Its sample bits go to
        // 0, which means one sample, and the don't-care store is removed: a source that is only
        // resolved discards its samples, but the resolved image has to be kept.
        resolve = key.attachments[i];
        resolve.samples &= uint8_t(~(kRenderPassKeySampleBitsMask | kRenderPassKeyNeedsResolve));
        resolve.operations = uint8_t((resolve.operations & ~kRenderPassKeyStoreDontCare) | kRenderPassKeyResolveTarget);
    }
    key.attachmentCount = uint8_t(total);

    const int32_t subpassCount = int32_t(setup.subPasses.size());
    key.subpassCount = uint8_t(subpassCount);
    // Subpasses are visited in ascending order, so each entry ends as the highest subpass that
    // draws the attachment, or stays -1 for one never drawn as colour.
    int32_t lastColorUse[kRenderPassKeyMaxAttachments];
    for (int32_t& use : lastColorUse)
        use = -1;
    for (int32_t s = 0; s < subpassCount; ++s)
    {
        const RenderSubPass& source = setup.subPasses[s];
        RenderPassKeySubpass& subpass = key.subpasses[s];
        subpass.colorCount = uint8_t(source.colorAttachments.size());
        for (size_t c = 0; c < source.colorAttachments.size(); ++c)
        {
            subpass.colors[c] = uint8_t(source.colorAttachments[c]);
            lastColorUse[source.colorAttachments[c]] = s;
        }
        subpass.inputCount = uint8_t(source.inputAttachments.size());
        for (size_t c = 0; c < source.inputAttachments.size(); ++c)
            subpass.inputs[c] = uint8_t(source.inputAttachments[c]);
        // One depth attachment serves all subpasses of the setup; only its read-only state varies
        // between them.
        if (setup.depthAttachment != -1)
        {
            subpass.preserveCountAndDepth = kRenderPassKeySubpassHasDepth;
            subpass.depth = uint8_t(setup.depthAttachment);
        }
        subpass.depthReadOnly = source.readOnlyDepth != 0 ? 1 : 0;
        // Zero would name attachment 0, so an empty resolve slot needs the explicit unused value.
        for (uint8_t& slot : subpass.resolves)
            slot = kRenderPassKeyUnused;
        subpass.resolvesEnd = kRenderPassKeyUnused;
    }

    // A resolve target is written by the last subpass that draws its source, in the colour slot
    // that draws it (resolve slots pair with colour slots). A depth attachment is never in a
    // colour slot: its resolve target stays unreferenced.
    for (int32_t i = 0; i < attachmentCount; ++i)
    {
        // If attachment 0 is drawn in subpasses 0 and 1, its twin is entered in subpass 1 alone. A
        // twin without a drawing subpass stays in the attachment list, so the indices after it do
        // not move.
        if (resolveOf[i] < 0 || lastColorUse[i] < 0)
            continue;
        RenderPassKeySubpass& subpass = key.subpasses[lastColorUse[i]];
        for (uint8_t c = 0; c < subpass.colorCount; ++c)
        {
            if (subpass.colors[c] == i)
                subpass.resolves[c] = uint8_t(resolveOf[i]);
        }
    }
    return true;
}

bool BuildCompatibleRenderPassKey(const RenderPassSetup& setup, RenderPassKey& key)
{
    if (!BuildRenderPassKey(setup, key))
        return false;
    // Covers the twins as well. The low six bits, which include the load operations, take one
    // fixed value, so setups that differ only in load actions give equal keys. Vulkan ignores load
    // and store operations when it decides whether render passes are compatible.
    for (uint8_t i = 0; i < key.attachmentCount; ++i)
    {
        uint8_t& operations = key.attachments[i].operations;
        operations = uint8_t((operations & ~0x3F) | kRenderPassKeyCompatibleOperations);
    }
    return true;
}

VkRenderPass CreateRenderPass(VkDevice device, const RenderPassKey& key)
{
    VkAttachmentDescription attachments[kRenderPassKeyMaxAttachments] = {};
    // The key is a plain struct that other code can fill, so its counts are clamped to the local
    // arrays.
    const uint32_t attachmentCount = key.attachmentCount < kRenderPassKeyMaxAttachments ? key.attachmentCount
                                                                                        : kRenderPassKeyMaxAttachments;
    // The driver cannot describe an attachment without a format (a surface that has no image).
    for (uint32_t i = 0; i < attachmentCount; ++i)
    {
        if (key.attachments[i].format == VK_FORMAT_UNDEFINED)
        {
            ReportError(FormatString("Render pass refused: attachment %d has no image format", int32_t(i)).c_str());
            return VK_NULL_HANDLE;
        }
    }
    // The bound is tested first because kRenderPassKeyUnused is passed in too and must not index
    // the array.
    auto isDepth = [&](uint8_t index) {
        return index < attachmentCount && (key.attachments[index].samples & kRenderPassKeyDepth) != 0;
    };
    auto isUsed = [&](uint8_t index) { return index < attachmentCount && key.attachments[index].format != 0; };
    for (uint32_t i = 0; i < attachmentCount; ++i)
    {
        const RenderPassKeyAttachment& record = key.attachments[i];
        VkAttachmentDescription& description = attachments[i];
        description.format = VkFormat(record.format);
        // Undoes SampleBits: 2 in the low bits becomes 1 << 2, Vulkan's flag for four samples.
        description.samples = VkSampleCountFlagBits(1u << (record.samples & kRenderPassKeySampleBitsMask));
        // Undoes the packing in FillAttachment: 5 gives 5 & 3 = 1 and (5 >> 2) & 3 = 1, a clear in
        // both places.
        description.loadOp = VkAttachmentLoadOp(record.operations & 0x3);
        description.stencilLoadOp = VkAttachmentLoadOp((record.operations >> 2) & 0x3);
        const VkAttachmentStoreOp store = (record.operations & kRenderPassKeyStoreDontCare) != 0
            ? VK_ATTACHMENT_STORE_OP_DONT_CARE
            : VK_ATTACHMENT_STORE_OP_STORE;
        description.storeOp = store;
        description.stencilStoreOp = store;
        const VkImageLayout layout = (record.samples & kRenderPassKeyDepth) != 0
            ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
            : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Equal initial and final layouts leave no transition at the borders of the pass: an image
        // must already be in its attachment layout when the pass begins, and is in it again when
        // the pass ends.
        description.initialLayout = layout;
        description.finalLayout = layout;
    }

    // The subpass descriptions point into these arrays, so they stay at function scope until
    // vkCreateRenderPass has read them. Each subpass has a row of its own.
    constexpr int kSlots = kRenderPassKeyMaxSubpassAttachments;
    VkAttachmentReference colors[kRenderPassKeyMaxSubpasses][kSlots] = {};
    VkAttachmentReference inputs[kRenderPassKeyMaxSubpasses][kSlots] = {};
    VkAttachmentReference resolves[kRenderPassKeyMaxSubpasses][kSlots] = {};
    uint32_t preserves[kRenderPassKeyMaxSubpasses][kSlots] = {};
    VkAttachmentReference depths[kRenderPassKeyMaxSubpasses] = {};
    VkSubpassDescription subpasses[kRenderPassKeyMaxSubpasses] = {};
    VkSubpassDependency dependencies[kRenderPassKeyMaxSubpasses] = {};
    const uint32_t subpassCount = key.subpassCount < kRenderPassKeyMaxSubpasses ? key.subpassCount
                                                                              : kRenderPassKeyMaxSubpasses;
    auto reference = [&](uint8_t index, VkImageLayout layout) {
        return VkAttachmentReference {isUsed(index) ? uint32_t(index) : VK_ATTACHMENT_UNUSED, layout};
    };
    for (uint32_t s = 0; s < subpassCount; ++s)
    {
        const RenderPassKeySubpass& record = key.subpasses[s];
        VkSubpassDescription& description = subpasses[s];
        description.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        const uint32_t colorCount = record.colorCount < kSlots ? record.colorCount : kSlots;
        bool anyResolve = false;
        for (uint32_t c = 0; c < colorCount; ++c)
        {
            colors[s][c] = reference(record.colors[c], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            const uint8_t resolve = record.resolves[c];
            // Vulkan reads one resolve reference per colour slot when the array is given, so slots
            // without a target are filled in as unused.
            resolves[s][c] = reference(resolve, isDepth(resolve) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                                                 : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            anyResolve = anyResolve || resolve != kRenderPassKeyUnused;
        }
        description.colorAttachmentCount = colorCount;
        description.pColorAttachments = colors[s];
        description.pResolveAttachments = anyResolve ? resolves[s] : nullptr;

        const uint32_t inputCount = record.inputCount < kSlots ? record.inputCount : kSlots;
        for (uint32_t c = 0; c < inputCount; ++c)
        {
            const uint8_t input = record.inputs[c];
            // The shader only reads inputs, hence the read-only layouts; Vulkan changes the layout
            // between subpasses where the references differ.
            inputs[s][c] = reference(input, isDepth(input) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                           : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        }
        description.inputAttachmentCount = inputCount;
        description.pInputAttachments = inputs[s];

        const bool hasDepth = (record.preserveCountAndDepth & kRenderPassKeySubpassHasDepth) != 0;
        // The pointer below is set for every subpass, so one without depth needs an unused
        // reference. The read-only layout lets a shader read the same depth as an input while it
        // is being tested.
        depths[s] = reference(hasDepth ? record.depth : kRenderPassKeyUnused,
            record.depthReadOnly != 0 ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                      : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
        description.pDepthStencilAttachment = &depths[s];

        // The low seven bits hold the count and share the byte with the depth flag: 0x82 gives 2.
        uint32_t preserveCount = record.preserveCountAndDepth & 0x7F;
        preserveCount = preserveCount < uint32_t(kSlots) ? preserveCount : uint32_t(kSlots);
        for (uint32_t c = 0; c < preserveCount; ++c)
            preserves[s][c] = isUsed(record.preserves[c]) ? record.preserves[c] : VK_ATTACHMENT_UNUSED;
        description.preserveAttachmentCount = preserveCount;
        description.pPreserveAttachments = preserves[s];

        if (s >= 1)
        {
            // Links neighbours only: three subpasses give two dependencies, 0 to 1 and 1 to 2.
            // Colour and depth writes of the earlier subpass become visible to input reads and
            // early depth tests of the next. The by-region flag limits the wait to the same
            // framebuffer region, which lets tiled GPUs stay within a tile.
            VkSubpassDependency& dependency = dependencies[s - 1];
            dependency.srcSubpass = s - 1;
            dependency.dstSubpass = s;
            dependency.srcStageMask = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
            dependency.dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
            dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            dependency.dstAccessMask = VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
            dependency.dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
        }
    }

    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = attachmentCount;
    info.pAttachments = attachments;
    info.subpassCount = subpassCount;
    info.pSubpasses = subpasses;
    // The count is unsigned: without the test, zero subpasses would give 0 - 1 = 4294967295
    // dependencies.
    info.dependencyCount = subpassCount > 1 ? subpassCount - 1 : 0;
    info.pDependencies = dependencies;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    if (CheckVkResult(vkCreateRenderPass(device, &info, nullptr, &renderPass), kRenderPassKeyUnit, __LINE__) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return renderPass;
}

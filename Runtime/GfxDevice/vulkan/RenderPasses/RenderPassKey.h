#pragma once
// The fixed-size byte record that names a Vulkan render pass. It is built from the device
// layer's render-pass setup, zero-filled first, so two setups that describe the same pass give
// the same bytes (clear values never enter it) and keys compare and order with memcmp. The same
// key with its load and store choices neutralised names the render pass that pipelines and
// framebuffers are made compatible with.
//
//     RenderPassKey key;
//     if (BuildRenderPassKey(setup, key))
//         VkRenderPass pass = cache.GetOrCreate(key);
//
// Pure functions over the setup and the surfaces' formats (VKRenderSurfaceServices.h); any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

struct RenderPassAttachment;
struct RenderPassSetup;

/// Attachments a key holds, appended resolve targets included.
constexpr int kRenderPassKeyMaxAttachments = 9;
constexpr int kRenderPassKeyMaxSubpasses = 8;
/// Colour, input, resolve and preserve indices one subpass holds.
constexpr int kRenderPassKeyMaxSubpassAttachments = 8;
/// An index slot that names no attachment.
constexpr uint8_t kRenderPassKeyUnused = 255;

/// Byte 1 of an attachment record.
constexpr uint8_t kRenderPassKeySampleBitsMask = 0x07;
constexpr uint8_t kRenderPassKeyNeedsResolve = 0x08;
constexpr uint8_t kRenderPassKeyDepth = 0x10;
/// Byte 2 of an attachment record: load op in bits 0-1, stencil load op in bits 2-3.
constexpr uint8_t kRenderPassKeyStoreDontCare = 0x10;
constexpr uint8_t kRenderPassKeyResolveTarget = 0x20;
/// Byte 2 of every attachment of a compatible key: load and stencil load DONT_CARE, store STORE.
constexpr uint8_t kRenderPassKeyCompatibleOperations = 0x0A;
/// Byte 2 of a subpass record: bit 7 says the subpass has a depth attachment.
constexpr uint8_t kRenderPassKeySubpassHasDepth = 0x80;

struct RenderPassKeyAttachment
{
    /// VkFormat; 0 for an attachment that is not used.
    uint8_t format;
    /// Sample count as a power of two, the resolve and the depth bit.
    uint8_t samples;
    /// Load, stencil load and store choices and the resolve-target bit.
    uint8_t operations;
    /// Bits 28-31 of the setup's packed attachment word (the cube face).
    uint8_t targetFace;
    /// Bits 0-15 of the packed word, low byte first (the depth slice).
    uint8_t targetSlice[2];
};

struct RenderPassKeySubpass
{
    uint8_t colorCount;
    uint8_t inputCount;
    /// Preserve count in bits 0-6 (0 when built from a setup), kRenderPassKeySubpassHasDepth.
    uint8_t preserveCountAndDepth;
    uint8_t colors[kRenderPassKeyMaxSubpassAttachments];
    uint8_t unused0;
    uint8_t inputs[kRenderPassKeyMaxSubpassAttachments];
    uint8_t unused1;
    /// Per colour slot, the attachment its samples resolve into (kRenderPassKeyUnused for none).
    uint8_t resolves[kRenderPassKeyMaxSubpassAttachments];
    /// Always kRenderPassKeyUnused.
    uint8_t resolvesEnd;
    uint8_t preserves[kRenderPassKeyMaxSubpassAttachments];
    uint8_t unused2;
    uint8_t depth;
    /// 1 when the subpass only reads its depth attachment.
    uint8_t depthReadOnly;
};

struct RenderPassKey
{
    uint8_t attachmentCount;
    uint8_t unused0;
    RenderPassKeyAttachment attachments[kRenderPassKeyMaxAttachments];
    uint8_t subpassCount;
    RenderPassKeySubpass subpasses[kRenderPassKeyMaxSubpasses];
    uint8_t unused1;

    void Clear() { std::memset(this, 0, sizeof(*this)); }

    friend bool operator==(const RenderPassKey& a, const RenderPassKey& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
    friend bool operator<(const RenderPassKey& a, const RenderPassKey& b) { return std::memcmp(&a, &b, sizeof(a)) < 0; }
};

static_assert(sizeof(RenderPassKeyAttachment) == 6);
static_assert(sizeof(RenderPassKeySubpass) == 41);
static_assert(sizeof(RenderPassKey) == 386);
static_assert(offsetof(RenderPassKey, subpassCount) == 56);
static_assert(offsetof(RenderPassKeySubpass, resolves) == 21);
static_assert(offsetof(RenderPassKeySubpass, depth) == 39);

/// Whether the pass resolves the attachment into an appended target (and its framebuffer binds
/// the resolve view): a surface that resolves in render passes, stored with resolve or with
/// store-and-resolve.
bool AttachmentResolvesInPass(const RenderPassAttachment& attachment);

/// Fills `key` from the setup. A setup the key cannot hold (more than 9 attachments with their
/// resolve targets, more than 8 subpasses, more than 8 colour or input attachments in a subpass,
/// a surface format outside the core formats, attachments without a subpass)
/// or one whose subpasses or depth index name an attachment outside its list, or that draws its
/// depth attachment as a colour, is reported and refused: false, and `key` is left all zero (it
/// names no render pass).
bool BuildRenderPassKey(const RenderPassSetup& setup, RenderPassKey& key);
/// BuildRenderPassKey, then every attachment's load, store and resolve-target choices set to the
/// neutral ones, so setups that differ only in them share one key.
bool BuildCompatibleRenderPassKey(const RenderPassSetup& setup, RenderPassKey& key);
/// Creates the render pass a key describes; VK_NULL_HANDLE (reported) when an attachment has no
/// format or the driver fails.
VkRenderPass CreateRenderPass(VkDevice device, const RenderPassKey& key);

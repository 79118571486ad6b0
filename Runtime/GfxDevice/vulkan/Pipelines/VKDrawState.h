#pragma once
// The draw-state record of a Vulkan device: everything the next draw turns into a pipeline and
// dynamic state. Its head is the pipeline key, the fixed-size record that names a pipeline of
// the bound program; it is hashed over all its bytes and compared byte for byte, so every byte
// no field covers is an explicit zero field and equal state always gives identical keys. State
// objects are interned (DeviceStateCache.h), so the key compares them by address.
//
//     VKDrawState state;                        // key zero-filled, cull override 255
//     SetBlendState(state, blend);              // key writers change one field each
//     SetVertexStreams(state, strides, 2, layout);
//     applied.ApplyStateAndPipeline(commandBuffer, state, renderPassCache);
//
// One record belongs to one recording thread; pipeline creation on other threads reads only keys.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassKey.h"

class GraphicsProgramVK;
class RenderPassCache;
class VKCommandBuffer;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
struct VertexChannelLayout;

/// Vertex streams a draw may use.
constexpr int kPipelineKeyMaxStreams = 8;
/// The cull override that defers to the raster state.
constexpr uint8_t kPipelineKeyNoCullOverride = 255;

/// Flag bits of the key.
constexpr uint8_t kPipelineKeySubpassMask = 0x0F;
constexpr uint8_t kPipelineKeyUserBackface = 0x10;
constexpr uint8_t kPipelineKeyOddNegativeScale = 0x20;
constexpr uint8_t kPipelineKeyProjectionFlip = 0x40;
constexpr uint8_t kPipelineKeyWireframe = 0x80;

struct VKPipelineKey
{
    GraphicsProgramVK* program;
    uint16_t vertexStrides[kPipelineKeyMaxStreams];
    /// Null for draws without vertex buffers.
    const VertexChannelLayout* vertexLayout;
    const DeviceBlendState* blendState;
    const DeviceRasterState* rasterState;
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    /// The compatible key of the current render pass.
    RenderPassKey renderPass;
    uint8_t unused0[2];
    float depthBias;
    float slopeDepthBias;
    uint8_t unused1[4];
    /// Value i of the program's specialization constants in bit i.
    uint64_t specializationBits;
    /// kPipelineKeyNoCullOverride, or 0 none, 1 front, 2 back.
    uint8_t cullOverride;
    /// 0 triangles, 1 triangle strip, 2 quads, 3 lines, 4 line strip, 5 points.
    uint8_t topology;
    uint8_t flags;
    uint8_t unused2[5];

    void Clear() { std::memset(this, 0, sizeof(*this)); }
    int GetSubpassIndex() const { return flags & kPipelineKeySubpassMask; }

    friend bool operator==(const VKPipelineKey& a, const VKPipelineKey& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
};
static_assert(offsetof(VKPipelineKey, renderPass) == 64 && offsetof(VKPipelineKey, depthBias) == 452 &&
        offsetof(VKPipelineKey, specializationBits) == 464 && sizeof(VKPipelineKey) == 480,
    "every byte of the key is a field, so equal state hashes alike");

/// Kinds of a random-write target.
enum VKRandomWriteKind : uint8_t
{
    kVKRandomWriteNone = 0,
    kVKRandomWriteTexture = 1,
    kVKRandomWriteBuffer = 2,
};

struct VKRandomWriteTarget
{
    uint8_t kind = kVKRandomWriteNone;
    /// The device's texture or compute-buffer record.
    const void* resource = nullptr;
};
constexpr int kVKRandomWriteTargetCount = 8;

/// Where the draws go: the current render pass (its attachments with the facts the viewport
/// needs) and the subpass in the key's flags.
struct VKRenderTargetState
{
    RenderPassSetup setup;
    /// Attachments whose surface is drawn upside down (bit i: attachment i).
    uint32_t flippedMask = 0;
};

/// Draw-state flags outside the key.
constexpr uint8_t kDrawStateScissorEnabled = 0x01;
constexpr uint8_t kDrawStateSRGBWrite = 0x02;

/// The count of a record's key changes. Each record counts in a range of its own (2^32 changes
/// before the next record's first value), so a record made at a freed one's address is not
/// mistaken for it; a copy gets a new range, and an assigned record counts the assignment as a
/// change, so a record that bound the original or the assigned one does not take the key as
/// the one it bound.
struct VKKeyChangeCount
{
    VKKeyChangeCount();
    VKKeyChangeCount(const VKKeyChangeCount&) : VKKeyChangeCount() {}
    VKKeyChangeCount& operator=(const VKKeyChangeCount&)
    {
        ++value;
        return *this;
    }

    uint64_t value;
};

struct VKDrawState
{
    /// Key zero-filled, cull override 255, nothing sent.
    VKDrawState();
    VKDrawState(const VKDrawState&) = default;
    VKDrawState& operator=(const VKDrawState&) = default;

    /// Forgets the program, the four state objects, the biases and the topology (cull override
    /// back to 255); the vertex fields, the render pass, the specialization bits and the flags
    /// stay, as does everything outside the key.
    void ResetKey();
    /// Forgets what was sent to a command buffer: the next apply sends viewport, scissor,
    /// stencil reference and the pipeline again. The record that tracks a command buffer starts
    /// with it, and again whenever a render pass begins.
    void ResetSentState();

    /// Records the dynamic state that differs from what this record holds as sent, then finds
    /// or creates the pipeline of `wanted`'s key and binds it unless it is bound already. False
    /// (nothing bound) when no pipeline exists for the key, or (nothing recorded) when `wanted`'s
    /// viewport is empty: the draw must be skipped. Called on the record that tracks the command
    /// buffer.
    bool ApplyStateAndPipeline(VKCommandBuffer& commandBuffer, const VKDrawState& wanted, RenderPassCache& renderPasses);

    /// Written only through the key writers below (or with MarkKeyChanged after it): each of them
    /// counts a change in keyChanges, and a draw that finds the count as it was when it bound its
    /// pipeline skips comparing the key.
    VKPipelineKey key;
    VKKeyChangeCount keyChanges;
    VKRenderTargetState renderTargets;
    VKRandomWriteTarget randomWrites[kVKRandomWriteTargetCount];
    bool hasRandomWrites = false;
    RectInt viewport = {};
    RectInt scissor = {};
    /// -1 = none sent.
    int32_t stencilReference = 0;
    uint8_t flags = 0;
    VkPipeline boundPipeline = VK_NULL_HANDLE;
    /// The key boundPipeline was found for, and the count of pipeline destructions then: a draw
    /// whose key is the same, with no pipeline destroyed since, binds the same pipeline without
    /// hashing the key again.
    VKPipelineKey boundKey;
    uint64_t boundDestructions = 0;
    /// The record boundKey came from and its count of key changes then.
    const VKDrawState* boundSource = nullptr;
    uint64_t boundKeyChanges = 0;
};

/// Counts a change of `state`'s key made other than through a writer below.
inline void MarkKeyChanged(VKDrawState& state) { ++state.keyChanges.value; }

/// Key writers: each changes its field of the key and nothing else, and counts the change when the
/// value differs.
void SetProgram(VKDrawState& state, GraphicsProgramVK* program);
void SetSpecializationBits(VKDrawState& state, uint64_t bits);
void SetBlendState(VKDrawState& state, const DeviceBlendState* blend);
void SetRasterState(VKDrawState& state, const DeviceRasterState* raster);
void SetDepthState(VKDrawState& state, const DeviceDepthState* depth);
/// The reference goes to the record, outside the key (it is dynamic state).
void SetStencilState(VKDrawState& state, const DeviceStencilState* stencil, int32_t reference);
/// Only the record's reference: the key, and with it the pipeline, stays.
void SetStencilReference(VKDrawState& state, int32_t reference);
void SetForceCullMode(VKDrawState& state, uint8_t mode);
void SetUserBackfaceMode(VKDrawState& state, bool enable);
void SetOddNegativeScale(VKDrawState& state, bool enable);
/// Ignored unless the device fills polygons other than solid.
void SetWireframe(VKDrawState& state, bool enable);
void SetGlobalDepthBias(VKDrawState& state, float bias, float slopeBias);
void SetProjectionFlip(VKDrawState& state, bool flip);
void SetTopology(VKDrawState& state, uint8_t topology);
/// Strides of `count` streams (0-8) stored as 16 bits, the rest zero; a count below 1 zeroes all.
void SetVertexStreams(VKDrawState& state, const uint32_t* strides, int count, const VertexChannelLayout* layout);
/// Takes the render pass the draws go to and rebuilds the key's description from it (all zero
/// when the pass cannot be described); the subpass index returns to 0.
void UpdateRenderTargetState(VKDrawState& state, const RenderPassSetup& setup, uint32_t flippedMask);
void SetSubpassIndex(VKDrawState& state, int subpass);

/// Random-write target 0-7; a null resource leaves the has-targets flag as it is.
void SetRandomWriteTexture(VKDrawState& state, int index, const void* texture);
void SetRandomWriteBuffer(VKDrawState& state, int index, const void* buffer);
void ClearRandomWrites(VKDrawState& state);
/// Empties every target slot holding `resource` (a record about to be freed); the has-targets
/// flag stays set only while another slot holds something.
void ForgetRandomWriteResource(VKDrawState& state, const void* resource);

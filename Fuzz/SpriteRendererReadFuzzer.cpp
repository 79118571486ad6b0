// The stored forms of sprite renderers (class 212), sprite masks (class 331) and sorting groups
// (class 210) from untrusted bytes, read by the binary read or type-checked under the current
// layout. A renderer is then drawn on the null device in every draw mode with a bordered sprite of
// the target's own (the size, tile mode and threshold the bytes give shape the sliced and tiled
// meshes); a mask makes its two nodes with that sprite; a group is refreshed. Checked on every
// input:
// - no read runs past its bytes, and an accepted record written back reads again to the same bytes;
// - every generated mesh is within the generator's vertex and index limits, its indices reach
//   only its vertices, and its one sub-mesh covers exactly its indices;
// - the renderer's node lies in the queue, carries node data from the queue's pages that holds
//   the drawn geometry, and the queue's clean-up drops every reference the node took;
// - a mask's back end never sorts in front of its front end, and its cutoff is inside [0, 1]
//   after its consistency check;
// - a group's order is the 16 bits it reads, and an unregistered group stays unregistered.
//
// Input: byte 0 picks the read (bit 1: type-checked) and the class (bits 2-3: 0 renderer, 1 mask,
// 2 group); the rest is the object's bytes.
// QUELT_FUZZ_WRITE_SEEDS=<folder> writes the seeds from the class's own writer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteMask.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderNodes/SpriteRenderNodeData.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"

namespace
{
constexpr uint8_t kSelectTypeChecked = 2;
constexpr uint8_t kSelectClassShift = 2;
constexpr uint8_t kSelectMask = 1;
constexpr uint8_t kSelectGroup = 2;

struct SpriteRendererFuzzState
{
    SpriteRendererFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        SpriteRenderer::InitializeClass();
        SpriteMask::InitializeClass();
        texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        texture->Reset();
        QUELT_FUZZ_CHECK(texture->CreatePixelStorage(64, 64, kTexFormatRGBA32, 0, 1, 1, 0), "the sprite's texture");
        sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
        sprite->Reset();
        sprite->ApplyLoadedState(4);
        sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f, Vector4f(16, 8, 16, 8));
    }

    NullGfxDevice* device = nullptr;
    Texture2D* texture = nullptr;
    Sprite* sprite = nullptr;
    FuzzObjectTarget<SpriteRenderer> renderer{"SpriteRenderer", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<SpriteMask> mask{"SpriteMask", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<SortingGroup> group{"SortingGroup", FuzzObjectReset::kBeforeEachRead};
    RenderNodeQueue queue;
};

void CheckGeometry(const SharedMeshGeometry& geometry)
{
    const uint32_t vertices = geometry.m_VertexData.GetVertexCount();
    const size_t indices = geometry.m_IndexBuffer.size() / 2;
    QUELT_FUZZ_CHECK(vertices <= kSpriteTilingMaxVertices, "a sprite mesh past the vertex limit");
    QUELT_FUZZ_CHECK(indices <= kSpriteTilingMaxIndices, "a sprite mesh past the index limit");
    QUELT_FUZZ_CHECK(geometry.m_SubMeshes.size() == 1, "a sprite mesh of more than one sub-mesh");
    QUELT_FUZZ_CHECK(geometry.m_SubMeshes[0].indexCount == indices, "the sub-mesh does not cover the indices");
    const auto* index = reinterpret_cast<const uint16_t*>(geometry.m_IndexBuffer.data());
    for (size_t i = 0; i < indices; ++i)
        QUELT_FUZZ_CHECK(index[i] < vertices, "an index past the vertices");
}

void DrawInEveryMode(SpriteRendererFuzzState& state, SpriteRenderer& renderer)
{
    // Through no sprite first: a read reference naming the target's sprite is not linked yet.
    renderer.SetSprite(0);
    renderer.SetSprite(state.sprite->GetInstanceID());
    for (int32_t mode : {kSpriteDrawModeSliced, kSpriteDrawModeTiled, kSpriteDrawModeSimple})
    {
        renderer.SetDrawMode(mode);
        SpriteRenderData* data = renderer.GetRenderData();
        QUELT_FUZZ_CHECK(data != nullptr, "a renderer with a sprite has no render data");
        CheckGeometry(data->GetGeometry());
        renderer.PrepareRenderData(false);
        const int32_t first = state.queue.AddNode();
        QUELT_FUZZ_CHECK(first >= 0, "the queue could not grow");
        RenderNodeFlattenContext context;
        context.m_Renderer = &renderer;
        context.m_NodeIndex = uint32_t(first);
        const uint32_t index = renderer.AddAsRenderNode(state.queue, context);
        if (index != kNoRenderNode)
        {
            QUELT_FUZZ_CHECK(index < state.queue.GetNodeCount(), "a node outside the queue");
            const auto* node = static_cast<const SpriteRenderNodeData*>(state.queue.GetNode(index).m_CustomData);
            QUELT_FUZZ_CHECK(node != nullptr && node->m_Geometry == &data->GetGeometry(), "a node without its geometry");
        }
        SharedMeshGeometry& geometry = data->GetGeometry();
        state.queue.Cleanup();
        QUELT_FUZZ_CHECK(geometry.GetRefCount() == 1, "the clean-up left a reference on the geometry");
    }
    renderer.SetSprite(0);
}

void CheckMask(SpriteRendererFuzzState& state, SpriteMask& mask)
{
    mask.CheckConsistency();
    QUELT_FUZZ_CHECK(mask.GetAlphaCutoff() >= 0.0f && mask.GetAlphaCutoff() <= 1.0f, "a cutoff outside [0, 1]");
    mask.UpdateSortingKey();
    QUELT_FUZZ_CHECK(uint32_t(mask.GetSortingData(SpriteMask::kBackEnd)) <= uint32_t(mask.GetSortingData(SpriteMask::kFrontEnd)),
        "the back end sorts in front of the front end");
    mask.SetSprite(0);
    mask.SetSprite(state.sprite->GetInstanceID());
    const int32_t first = state.queue.AddNodes(2);
    QUELT_FUZZ_CHECK(first >= 0, "the queue could not grow");
    RenderBatchItem item;
    item.m_Renderer = &mask;
    RenderBatchBuilder builder;
    builder.m_Queue = &state.queue;
    builder.m_FirstNode = uint32_t(first);
    builder.m_PageCursor = &state.queue.GetPageCursor(0);
    builder.m_Items = &item;
    builder.m_ItemCount = 1;
    builder.m_NodeCapacity = 2;
    BuildSpriteMaskNodes(builder);
    QUELT_FUZZ_CHECK(builder.m_NodeCount == 2, "a mask with a sprite did not make its two nodes");
    SharedMeshGeometry& geometry = state.sprite->GetRenderData().GetGeometry();
    state.queue.Cleanup();
    QUELT_FUZZ_CHECK(geometry.GetRefCount() == 1, "the clean-up left a reference on the mask's geometry");
    mask.SetSprite(0);
}

void CheckGroup(SortingGroup& group)
{
    group.Refresh();
    QUELT_FUZZ_CHECK(group.GetIndex() == kSortingGroupNone, "a group outside the scene was registered");
    const int16_t order = group.GetSortingOrder();
    group.SetSortingOrder(int32_t(order) + 65536);
    QUELT_FUZZ_CHECK(group.GetSortingOrder() == order, "an order of the same 16 bits changed the group");
}

void WriteSeeds(SpriteRendererFuzzState& state, const std::string& folder)
{
    SpriteRenderer& renderer = *state.renderer.read;
    renderer.Reset();
    WriteFuzzSeedFile(folder, "default-binary", 0, WriteFuzzRoot(renderer, "SpriteRenderer"));
    WriteFuzzSeedFile(folder, "default-type-checked", kSelectTypeChecked, WriteFuzzRoot(renderer, "SpriteRenderer"));
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    renderer.SetSize(Vector2f(2.5f, 1.0f));
    renderer.SetSpriteTileMode(kSpriteTileModeAdaptive);
    renderer.SetAdaptiveModeThreshold(0.2f);
    renderer.SetFlipX(true);
    renderer.SetMaskInteraction(kSpriteMaskInteractionVisibleInsideMask);
    WriteFuzzSeedFile(folder, "tiled-adaptive-binary", 0, WriteFuzzRoot(renderer, "SpriteRenderer"));
    WriteFuzzSeedFile(folder, "tiled-adaptive-type-checked", kSelectTypeChecked, WriteFuzzRoot(renderer, "SpriteRenderer"));
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    renderer.SetSize(Vector2f(-0.2f, 3.0f));
    WriteFuzzSeedFile(folder, "sliced-negative-binary", 0, WriteFuzzRoot(renderer, "SpriteRenderer"));

    const uint8_t maskSelector = kSelectMask << kSelectClassShift;
    SpriteMask& mask = *state.mask.read;
    mask.Reset();
    WriteFuzzSeedFile(folder, "mask-default-binary", maskSelector, WriteFuzzRoot(mask, "SpriteMask"));
    mask.SetCustomRangeActive(true);
    mask.SetRangeSortingOrder(SpriteMask::kFrontEnd, 12);
    mask.SetRangeSortingOrder(SpriteMask::kBackEnd, -3);
    mask.SetAlphaCutoff(0.6f);
    WriteFuzzSeedFile(folder, "mask-range-binary", maskSelector, WriteFuzzRoot(mask, "SpriteMask"));
    WriteFuzzSeedFile(folder, "mask-range-type-checked", maskSelector | kSelectTypeChecked, WriteFuzzRoot(mask, "SpriteMask"));

    const uint8_t groupSelector = kSelectGroup << kSelectClassShift;
    SortingGroup& group = *state.group.read;
    group.Reset();
    group.SetSortingOrder(-40);
    WriteFuzzSeedFile(folder, "group-binary", groupSelector, WriteFuzzRoot(group, "SortingGroup"));
    WriteFuzzSeedFile(folder, "group-type-checked", groupSelector | kSelectTypeChecked, WriteFuzzRoot(group, "SortingGroup"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SpriteRendererFuzzState& state = FuzzObjectState<SpriteRendererFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & kSelectTypeChecked) != 0;
    switch ((data[0] >> kSelectClassShift) & 3)
    {
    case kSelectMask:
        if (state.mask.RoundTrip(typeChecked, data + 1, size - 1))
            CheckMask(state, *state.mask.read);
        break;
    case kSelectGroup:
        if (state.group.RoundTrip(typeChecked, data + 1, size - 1))
            CheckGroup(*state.group.read);
        break;
    default:
        if (state.renderer.RoundTrip(typeChecked, data + 1, size - 1))
            DrawInEveryMode(state, *state.renderer.read);
        break;
    }
    return 0;
}

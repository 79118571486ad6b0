// The stored forms of mesh renderers (class 23), mesh filters (class 33) and GUI textures
// (class 131) from untrusted bytes, each read by the binary read or type-checked under its current
// layout. Checked on every input:
// - no read runs past its bytes or leaves a field open, and an accepted record written back reads
//   again to the same bytes;
// - an accepted renderer given the target's mesh (two sub-meshes) holds a static-batch range
//   inside that mesh, and its node, flattened on the null device, carries one material entry
//   per slot and draws, for every slot, only sub-meshes the mesh has;
// - an accepted GUI texture, its stored reference pointed by its low two bits at nothing, the
//   mesh, a texture or the renderer and its load hook run, answers the texture for the texture
//   and none for every other object.
//
// Input: byte 0 picks the class (bit 2 set: the GUI texture; else bit 0: 0 the renderer, 1 the
// filter) and the read (bit 1: type-checked); the rest is the object's bytes.
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTwoTriangleMesh.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Every channel a draw may ask for.
constexpr uint32_t kRendererFuzzAllChannels = 0xFFu;

struct RendererFuzzState
{
    RendererFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        SetWorldPlaying(true);
        mesh = MakeFuzzTwoTriangleMesh(*device);
        texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(texture->CreatePixelStorage(4, 4, 4, 0, 1, 1, 0), "the target's texture could not be made");
        texture->Apply(false, false);
    }

    NullGfxDevice* device = nullptr;
    Mesh* mesh = nullptr;
    Texture2D* texture = nullptr;
    FuzzObjectTarget<MeshRenderer> renderer{"MeshRenderer", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<MeshFilter> filter{"MeshFilter", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<GUITexture> guiTexture{"GUITexture", FuzzObjectReset::kBeforeEachRead};
    RenderNodeQueue queue;
};

void FlattenFuzzedRenderer(RendererFuzzState& state, MeshRenderer& renderer)
{
    // A read reference may name any object: the renderer is kept off every GameObject.
    renderer.SetGameObjectInternal(nullptr);
    renderer.SetCachedMeshID(state.mesh->GetInstanceID());
    const uint32_t subMeshCount = uint32_t(state.mesh->GetSubMeshCount());
    const StaticBatchInfo range = renderer.GetStaticBatchInfo();
    QUELT_FUZZ_CHECK(range.subMeshCount == 0 || uint32_t(range.firstSubMesh) + range.subMeshCount <= subMeshCount,
        "a static-batch range passes the mesh's sub-meshes");

    RenderBatchItem item;
    item.m_Renderer = &renderer;
    RenderBatchBuilder builder;
    builder.m_Queue = &state.queue;
    builder.m_FirstNode = uint32_t(state.queue.AddNodes(1));
    builder.m_PageCursor = &state.queue.GetPageCursor(0);
    builder.m_Items = &item;
    builder.m_ItemCount = 1;
    MeshRenderer::FlattenNodesMainThread(builder);
    QUELT_FUZZ_CHECK(builder.m_NodeCount == 1 && builder.m_Deferred.empty(), "a renderer with a mesh got no node");
    const RenderNode* nodes = state.queue.GetNodes();
    const RenderNode& node = nodes[builder.m_FirstNode];
    const int32_t materials = renderer.GetMaterialCount();
    QUELT_FUZZ_CHECK(node.m_MaterialCount == materials, "a node carries another material count");
    QUELT_FUZZ_CHECK((materials == 0) == (node.m_Materials == nullptr), "a node's material entries do not match its count");
    for (int32_t slot = 0; slot < materials; ++slot)
    {
        const int32_t subMesh = renderer.GetSubMeshForMaterial(slot);
        QUELT_FUZZ_CHECK(subMesh >= 0, "a material slot maps to a negative sub-mesh");
        QUELT_FUZZ_CHECK(range.subMeshCount == 0 || uint32_t(subMesh) < subMeshCount,
            "a statically batched slot maps past the mesh's sub-meshes");
        // The draw holds every other index inside the mesh; the sanitizers see any read past it.
        node.m_DrawCallback(nodes, builder.m_FirstNode, kRendererFuzzAllChannels, subMesh);
    }
    state.queue.Cleanup();
    renderer.SetCachedMeshID(0);
}

void ApplyFuzzedGUITexture(RendererFuzzState& state, GUITexture& gui)
{
    // The read IDs name nothing here: the low bits pick one of the target's objects instead.
    const int32_t named[] = {0, state.mesh->GetInstanceID(), state.texture->GetInstanceID(),
        state.renderer.read->GetInstanceID()};
    const int32_t id = named[uint32_t(gui.GetTextureID()) & 3u];
    gui.SetTextureID(id);
    // Off every GameObject, the behaviour's part of the hook joins no list.
    gui.SetGameObjectInternal(nullptr);
    gui.ApplyLoadedState(0);
    const Texture* expected = id == state.texture->GetInstanceID() ? state.texture : nullptr;
    QUELT_FUZZ_CHECK(gui.GetTexture() == expected, "a GUI texture took another object for its texture, or lost it");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RendererFuzzState& state = FuzzObjectState<RendererFuzzState>();
    if (size == 0)
        return 0;
    const bool filter = (data[0] & 1) != 0;
    const bool typeChecked = (data[0] & 2) != 0;
    if ((data[0] & 4) != 0)
    {
        if (state.guiTexture.RoundTrip(typeChecked, data + 1, size - 1))
            ApplyFuzzedGUITexture(state, *state.guiTexture.read);
        state.guiTexture.read->SetGameObjectInternal(nullptr);
        state.guiTexture.again->SetGameObjectInternal(nullptr);
        return 0;
    }
    if (filter)
    {
        if (state.filter.RoundTrip(typeChecked, data + 1, size - 1))
            state.filter.read->SetGameObjectInternal(nullptr);
        return 0;
    }
    if (state.renderer.RoundTrip(typeChecked, data + 1, size - 1))
        FlattenFuzzedRenderer(state, *state.renderer.read);
    state.renderer.read->SetGameObjectInternal(nullptr);
    state.renderer.again->SetGameObjectInternal(nullptr);
    return 0;
}

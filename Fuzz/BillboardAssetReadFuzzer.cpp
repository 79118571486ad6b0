// The stored form of billboard assets (class 226) from untrusted bytes, read by the binary read,
// type-checked under the current layout (version 2) or type-checked under the layout of version 1
// (the "rotated" bytes after the image rectangles), then drawn on the null device as the nodes of
// billboard renderers draw it: alone and as a batch of three. Checked on every input:
// - no read runs past its bytes, and an accepted record written back reads again to the same bytes;
// - a shape the draws accept (1 to 65535 vertices, whole triangles, indices below the vertex count)
//   is drawn, others are not, and every index drawn lies inside the vertices drawn with it;
// - the draws' geometry jobs leave no references and no "TempJobAlloc" memory behind.
// The stored form of billboard renderers (class 227) the same two ways, checked on every input:
// - no read runs past its bytes, and an accepted record written back reads again to the same bytes;
// - an accepted renderer, its stored asset reference pointed by its low two bits at nothing, an
//   asset, an object of another class or the renderer itself and its load hook run, holds that
//   asset and its bounds, and no asset and zero bounds for every other object; holding the asset
//   it follows the asset's size changes.
//
// Input: byte 0 picks the class and the read (bit 1: type-checked; bit 2: under the asset's
// version 1 layout, always type-checked; bit 3: the renderer instead of the asset); the rest is
// the object's bytes. QUELT_FUZZ_WRITE_SEEDS=<folder> writes the seeds from the asset's own writer,
// from the version 1 layout's writer and from the renderer's writer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardDrawing.h"
#include "Runtime/Rendering/Billboards/Tests/BillboardTestSupport.h"
#include "Runtime/Rendering/Billboards/Tests/StoredBillboardLayouts.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
constexpr uint8_t kSelectTypeChecked = 2;
constexpr uint8_t kSelectVersion1 = 4;
constexpr uint8_t kSelectRenderer = 8;

struct BillboardFuzzState
{
    BillboardFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        SetGfxDevice(&device);
        SetExecutingGfxDevice(&device);
        StoredBillboardAssetVersion1 old;
        TypeTreeBuildTransfer build;
        build.Init(&version1, 0, &old, int32_t(sizeof(old)));
        build.TransferRoot(old, "BillboardAsset");
        pointed = BillboardAsset::Create();
        pointed->SetWidth(2.0f);
        pointed->SetHeight(4.0f);
        pointed->SetBottom(1.0f);
        other = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    }

    BillboardRecordingDevice device;
    FuzzObjectTarget<BillboardAsset> asset{"BillboardAsset", FuzzObjectReset::kBeforeEachRead};
    TypeTree version1{kMemTempAlloc};
    FuzzObjectTarget<BillboardRenderer> renderer{"BillboardRenderer", FuzzObjectReset::kBeforeEachRead};
    /// What a renderer's reference may be pointed at besides nothing and itself.
    BillboardAsset* pointed = nullptr;
    Texture2D* other = nullptr;
};

bool ReadVersion1(BillboardFuzzState& state, const uint8_t* data, size_t size)
{
    FuzzObjectTarget<BillboardAsset>& target = state.asset;
    BillboardAsset& asset = *target.read;
    asset.Reset();
    if (!ReadTypeCheckedFuzzRoot(state.version1, asset, target.rootName, data, size, 0))
        return false;
    const std::vector<uint8_t> written = WriteFuzzRoot(asset, target.rootName);
    target.again->Reset();
    QUELT_FUZZ_CHECK(ReadTypeCheckedFuzzRoot(target.layout, *target.again, target.rootName, written.data(), written.size(), 0),
        "converted old data was refused in its current form");
    QUELT_FUZZ_CHECK(WriteFuzzRoot(*target.again, target.rootName) == written, "converted old data read back as another");
    return true;
}

// Draws the asset as one node, then as three, and checks every draw's indices against its vertices.
void DrawAndCheck(BillboardFuzzState& state, const BillboardAsset& asset)
{
    BillboardRecordingDevice& device = state.device;
    AdvanceMainThreadFrame();
    device.m_Draws.clear();
    const bool drawable = IsBillboardShapeDrawable(asset.GetData());
    for (const uint32_t count : {1u, 3u})
    {
        BillboardNodes nodes;
        for (uint32_t i = 0; i < count; ++i)
        {
            BillboardAssetData* data = asset.GetSharedData();
            nodes.Add(*data, Vector3f(float(i), 0, 0), 1.0f + float(i), 1.0f);
            data->Release();
        }
        const std::vector<RenderNodeQueueEntry> entries = nodes.Entries();
        RenderNodeList list;
        list.m_Entries = entries.data();
        list.m_Count = count;
        DrawBillboardNodes(nodes.Nodes(), list, kBillboardVertexChannels);
        device.SyncAllGeometryJobs();
    }
    QUELT_FUZZ_CHECK(drawable ? !device.m_Draws.empty() : device.m_Draws.empty(),
        drawable ? "a sound shape was not drawn" : "a shape the draws refuse was drawn");
    for (const RecordedBillboardDraw& draw : device.m_Draws)
    {
        if (draw.indices == nullptr)
            continue;
        for (int32_t k = 0; k < draw.indexCount; ++k)
            QUELT_FUZZ_CHECK(draw.indices[k] < draw.vertexCount, "a drawn index lies outside its vertices");
    }
    QUELT_FUZZ_CHECK(asset.GetData().GetRefCount() == 1, "a node or job kept the asset's block");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == 0, "a batch left its job memory behind");
}

bool SameBounds(const AABB& a, const AABB& b)
{
    return a.m_Center == b.m_Center && a.m_Extent == b.m_Extent;
}

void PointAndCheck(BillboardFuzzState& state, BillboardRenderer& renderer)
{
    // The read IDs name nothing here: the low bits pick one of the target's objects instead.
    const int32_t named[] = {0, state.pointed->GetInstanceID(), state.other->GetInstanceID(), renderer.GetInstanceID()};
    const int32_t id = named[uint32_t(renderer.GetBillboard()) & 3u];
    renderer.SetBillboard(id);
    renderer.ApplyLoadedState(0);
    BillboardAsset* expected = id == state.pointed->GetInstanceID() ? state.pointed : nullptr;
    QUELT_FUZZ_CHECK(renderer.GetCachedAsset() == expected, "a renderer took another object for its asset, or lost it");
    QUELT_FUZZ_CHECK(renderer.GetMaterialCount() == 0, "a renderer counts a material its asset does not name");
    const AABB zero(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    QUELT_FUZZ_CHECK(SameBounds(renderer.GetRendererData().m_LocalBounds, expected != nullptr ? expected->GetBounds() : zero),
        "a renderer's bounds are not its asset's");
    if (expected == nullptr)
        return;
    // The loaded reference listens to the asset as a set one does.
    expected->SetHeight(6.0f);
    const bool followed = SameBounds(renderer.GetRendererData().m_LocalBounds, expected->GetBounds());
    expected->SetHeight(4.0f);
    QUELT_FUZZ_CHECK(followed, "a renderer's bounds did not follow its asset's size");
}

void WriteSeeds(BillboardFuzzState& state, const std::string& folder)
{
    BillboardAsset& asset = *state.asset.read;
    asset.Reset();
    WriteFuzzSeedFile(folder, "asset-empty-binary", 0, WriteFuzzRoot(asset, "BillboardAsset"));
    WriteFuzzSeedFile(folder, "asset-empty-type-checked", kSelectTypeChecked, WriteFuzzRoot(asset, "BillboardAsset"));
    asset.SetName("Tree");
    asset.SetWidth(2.0f);
    asset.SetHeight(4.0f);
    asset.SetBottom(0.5f);
    const Vector4f images[2] = {Vector4f(0, 0, 0.5f, 1), Vector4f(0.5f, 0, -0.5f, -1)};
    asset.SetImageTexCoords(images, 2);
    const Vector2f quad[4] = {Vector2f(-0.5f, 0), Vector2f(0.5f, 0), Vector2f(0.5f, 1), Vector2f(-0.5f, 1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    asset.SetVertices(quad, 4);
    asset.SetIndices(indices, 6);
    WriteFuzzSeedFile(folder, "asset-quad-binary", 0, WriteFuzzRoot(asset, "BillboardAsset"));
    WriteFuzzSeedFile(folder, "asset-quad-type-checked", kSelectTypeChecked, WriteFuzzRoot(asset, "BillboardAsset"));
    StoredBillboardAssetVersion1 old = StoredRotatedQuadVersion1();
    WriteFuzzSeedFile(folder, "asset-v1-rotated", kSelectTypeChecked | kSelectVersion1, WriteFuzzRoot(old, "BillboardAsset"));
    BillboardRenderer& renderer = *state.renderer.read;
    renderer.Reset();
    renderer.SetGameObjectInternal(nullptr);
    WriteFuzzSeedFile(folder, "renderer-empty-binary", kSelectRenderer, WriteFuzzRoot(renderer, "BillboardRenderer"));
    // References whose low bits pick the asset and the object of another class.
    for (const int32_t reference : {5, 6})
    {
        renderer.SetBillboard(reference);
        const std::string name = reference == 5 ? "renderer-asset" : "renderer-texture";
        WriteFuzzSeedFile(folder, (name + "-binary").c_str(), kSelectRenderer, WriteFuzzRoot(renderer, "BillboardRenderer"));
        WriteFuzzSeedFile(folder, (name + "-type-checked").c_str(), kSelectRenderer | kSelectTypeChecked,
            WriteFuzzRoot(renderer, "BillboardRenderer"));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BillboardFuzzState& state = FuzzObjectState<BillboardFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & kSelectTypeChecked) != 0;
    const bool version1 = (data[0] & kSelectVersion1) != 0;
    if ((data[0] & kSelectRenderer) != 0)
    {
        // A read reference may name any object: the renderer is kept off every GameObject.
        if (state.renderer.RoundTrip(typeChecked, data + 1, size - 1))
        {
            state.renderer.read->SetGameObjectInternal(nullptr);
            PointAndCheck(state, *state.renderer.read);
        }
        state.renderer.read->SetGameObjectInternal(nullptr);
        state.renderer.again->SetGameObjectInternal(nullptr);
        return 0;
    }
    if (version1 ? ReadVersion1(state, data + 1, size - 1) : state.asset.RoundTrip(typeChecked, data + 1, size - 1))
        DrawAndCheck(state, *state.asset.read);
    return 0;
}

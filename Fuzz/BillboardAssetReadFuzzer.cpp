// The stored form of billboard assets (class 226) from untrusted bytes, read by the binary read,
// type-checked under the current layout (version 2) or type-checked under the layout of version 1
// (the "rotated" bytes after the image rectangles), then drawn on the null device as the nodes of
// billboard renderers draw it: alone and as a batch of three. Checked on every input:
// - no read runs past its bytes, and an accepted record written back reads again to the same bytes;
// - a shape the draws accept (1 to 65535 vertices, whole triangles, indices below the vertex count)
//   is drawn, others are not, and every index drawn lies inside the vertices drawn with it;
// - the draws' geometry jobs leave no references and no "TempJobAlloc" memory behind.
//
// Input: byte 0 picks the read (bit 1: type-checked; bit 2: under the version 1 layout, always
// type-checked); the rest is the asset's bytes. QUELT_FUZZ_WRITE_SEEDS=<folder> writes the seeds
// from the asset's own writer and from the version 1 layout's writer.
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

namespace
{
constexpr uint8_t kSelectTypeChecked = 2;
constexpr uint8_t kSelectVersion1 = 4;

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
    }

    BillboardRecordingDevice device;
    FuzzObjectTarget<BillboardAsset> asset{"BillboardAsset", FuzzObjectReset::kBeforeEachRead};
    TypeTree version1{kMemTempAlloc};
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
    if (version1 ? ReadVersion1(state, data + 1, size - 1) : state.asset.RoundTrip(typeChecked, data + 1, size - 1))
        DrawAndCheck(state, *state.asset.read);
    return 0;
}

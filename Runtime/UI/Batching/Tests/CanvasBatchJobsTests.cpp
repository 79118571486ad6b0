// The canvas batch jobs on the tracing device without workers: the written vertex bytes (colours,
// swapped and linear colours, default normals, the layout's stride), indices relative to their
// batch, the buffers kept while large enough, a canvas of alpha 0, source ranges outside their
// mesh, and the whole buffer against a writer in the test fed the same entries.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/UI/Batching/CanvasBatchJobs.h"
#include "Runtime/UI/Batching/CanvasGeometry.h"
#include "Runtime/UI/Batching/Tests/CanvasBatchTestCanvas.h"

namespace
{
// Holds one canvas's list, handles, meshes and batch data. A test adds entries, calls Run and
// reads the buffers back; tests with a table of cases call TearDown themselves to start again from
// an empty canvas.
class CanvasBatchJobs : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The order matters: the jobs end before the buffers go, the entries give back their mesh
        // references next, and the fixture's own references go last. Only then can the memory
        // check at the end hold.
        SyncFence(m_Data.m_Fence);
        m_Data.Clear(&m_Device);
        JobFence none;
        m_List.ClearEntries(none);
        for (SharedMeshGeometry* geometry : m_Geometries)
            geometry->Release();
        // The colour space hook and the swap capability are global, so they are put back here for
        // the tests that follow.
        SetActiveColorSpaceHook(nullptr);
        GetGpuCapabilities().swapRedBlueInColors = m_SavedSwap;
        // Meshes, buffer holders and every reference the jobs took are gone again.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGeometry), m_GeometryBytes);
    }

    // The fixture owns the reference that MakeQuadGeometry returns and releases it in TearDown. A
    // test that calls TearDown itself must therefore clear m_Geometries afterwards, or the next
    // TearDown releases the same meshes twice.
    SharedMeshGeometry* Geometry(uint32_t quads, uint32_t channels = 0, const uint8_t color[4] = nullptr)
    {
        m_Geometries.push_back(MakeQuadGeometry(quads, channels, color));
        return m_Geometries.back();
    }
    // The returned reference points into the list's entry array, which may move when it grows, so
    // it must not be used after the next Add.
    CanvasRenderEntry& Add(SharedMeshGeometry* geometry, int32_t texture, const Matrix4x4f& matrix, size_t material = 0)
    {
        // The list keeps the handle's address, so each handle has its own allocation; handles
        // stored directly in the vector would move as it grows.
        m_Handles.push_back(std::make_unique<CanvasRenderEntryHandle>());
        m_List.AddEntry(*m_Handles.back());
        CanvasRenderEntry& entry = *m_List.GetEntry(*m_Handles.back());
        FillTestEntry(m_List, entry, geometry, m_Materials.ID(material), texture, matrix);
        return entry;
    }
    static Matrix4x4f At(float x, float y)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(x, y, 0));
        return matrix;
    }
    // Runs the chain and the geometry job to the end.
    void Run(int32_t channelFlags = 0, float alpha = 1.0f, bool screenSpace = true)
    {
        CanvasBatchSettings settings;
        settings.m_ChannelFlags = channelFlags;
        settings.m_ScreenSpace = screenSpace;
        ScheduleCanvasBatchJobs(m_Device, m_Data, int32_t(m_List.m_Entries.size()), m_List.m_Entries.data(),
            m_List.m_VertexTotal, m_List.m_IndexTotal, settings, alpha);
        SyncFence(m_Data.m_Fence);
        if (m_Data.m_GeometryJobHandle != 0)
            m_Device.SyncGeometryJob(m_Data.m_GeometryJobHandle);
        m_Data.m_GeometryJobHandle = 0;
    }
    std::vector<uint8_t> Vertices()
    {
        // The size comes from the totals, not from the buffer, which may be larger when an earlier
        // run needed more room.
        return ReadBufferBytes(m_Device, m_Data.m_VertexBuffer, size_t(m_List.m_VertexTotal) * m_Data.m_VertexStride);
    }
    std::vector<uint16_t> Indices()
    {
        const std::vector<uint8_t> bytes = ReadBufferBytes(m_Device, m_Data.m_IndexBuffer, size_t(m_List.m_IndexTotal) * 2);
        std::vector<uint16_t> indices(bytes.size() / 2);
        std::memcpy(indices.data(), bytes.data(), indices.size() * 2);
        return indices;
    }

    // Declared first, so the baseline is read before the device, the materials or a mesh can
    // allocate.
    const int64_t m_GeometryBytes = GetMemoryLabelLiveBytes(kMemGeometry);
    InstalledTracingGfxDevice m_Device;
    bool m_SavedSwap = GetGpuCapabilities().swapRedBlueInColors;
    TestMaterialPool m_Materials {2};
    CanvasRenderEntryList m_List;
    std::vector<std::unique_ptr<CanvasRenderEntryHandle>> m_Handles;
    std::vector<SharedMeshGeometry*> m_Geometries;
    CanvasBatchData m_Data;
};
} // namespace

TEST_F(CanvasBatchJobs, VertexColoursAreTheMeshColourTimesTheItemColour)
{
    struct Case
    {
        const char* name;
        bool meshHasColor;
        ColorRGBAf color;
        bool swap;
        bool linear;
        uint8_t expected[4];
    };
    const Case cases[] = {
        {"a colourless mesh in red", false, ColorRGBAf(1, 0, 0, 1), false, false, {255, 0, 0, 255}},
        {"red on a device that swaps red and blue", false, ColorRGBAf(1, 0, 0, 1), true, false, {0, 0, 255, 255}},
        // 0.5 is 0.21404 in linear space: 54.58 + 0.5 truncates to 55.
        {"half red in linear space", false, ColorRGBAf(0.5f, 1, 0, 1), false, true, {55, 255, 0, 255}},
        // Mesh bytes (128, 255, 64, 255) times (1, 0.5, 1, 0.5).
        {"a coloured mesh", true, ColorRGBAf(1, 0.5f, 1, 0.5f), false, false, {128, 128, 64, 128}},
    };
    // In the last case green is 255 * 0.5 = 127.5, which rounds to 128, and alpha likewise. Red
    // and blue are multiplied by 1 and keep 128 and 64.
    const uint8_t meshColor[4] = {128, 255, 64, 255};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // TearDown also resets the swap flag and the hook, so the case's own settings have to
        // follow it.
        TearDown();
        m_Geometries.clear();
        m_Handles.clear();
        GetGpuCapabilities().swapRedBlueInColors = c.swap;
        // The unary plus makes the lambda a plain function pointer, which the conditional can pair
        // with nullptr.
        SetActiveColorSpaceHook(c.linear ? +[] { return 1; } : nullptr);
        CanvasRenderEntry& entry = Add(Geometry(1, c.meshHasColor ? VertexChannelBit(2) : 0, meshColor), 10, At(0, 0));
        entry.m_Color = c.color;
        Run();
        const std::vector<uint8_t> vertices = Vertices();
        // Four vertices of 24 bytes: 12 for the position, 4 for the colour and 8 for texture
        // coordinate 0. The colour therefore starts at byte 12 of each vertex.
        ASSERT_EQ(vertices.size(), 4u * 24u);
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(0, std::memcmp(vertices.data() + v * 24 + 12, c.expected, 4)) << "vertex " << v;
    }
}

TEST_F(CanvasBatchJobs, NormalsTurnWithTheMatrixAndDefaultToMinusZ)
{
    Matrix4x4f turned;
    // A quarter turn about y lays the z axis along x, so a normal left unturned would differ
    // clearly. The shift by 5 must not show up in the normals.
    turned.SetTRS(Vector3f(5, 0, 0), EulerToQuaternion(Vector3f(0.0f, 1.5707964f, 0.0f)), Vector3f(1, 1, 1));
    Add(Geometry(1), 10, turned);
    Add(Geometry(1, VertexChannelBit(1)), 10, turned);
    // Turned edge-on, the quads have no width on screen: a world-space canvas draws them.
    Run(kCanvasChannelNormal, 1.0f, false);
    EXPECT_EQ(m_Data.m_VertexStride, 36u);
    const std::vector<uint8_t> vertices = Vertices();
    ASSERT_EQ(vertices.size(), 8u * 36u);
    // The first quad's mesh has no normals and gets (0, 0, -1); the second brings its own, facing
    // +z. `v / 4` picks the quad. Exact equality works because the expected values come from the
    // same matrix product.
    const Vector3f expected[2] = {turned.MultiplyVector3(Vector3f(0, 0, -1)), turned.MultiplyVector3(Vector3f(0, 0, 1))};
    for (int v = 0; v < 8; ++v)
    {
        Vector3f normal;
        std::memcpy(&normal, vertices.data() + v * 36 + 12, sizeof(normal));
        EXPECT_EQ(normal, expected[v / 4]) << "vertex " << v;
    }
}

TEST_F(CanvasBatchJobs, SecondBatchIndicesCountFromItsFirstVertex)
{
    Add(Geometry(2), 10, At(0, 0));
    Add(Geometry(1), 20, At(10, 0));
    Run();
    ASSERT_EQ(m_Data.m_UsedBatchCount, 2);
    const CanvasBatch& second = m_Data.m_Batches[1];
    // The first batch's two quads take vertices 0 to 7 and 12 indices, so the second batch starts
    // at vertex 8 and index byte 24, which is index 12.
    EXPECT_EQ(second.m_FirstVertex, 8);
    const std::vector<uint16_t> indices = Indices();
    ASSERT_EQ(indices.size(), 18u);
    const std::vector<uint16_t> tail(indices.begin() + second.m_FirstIndexByte / 2, indices.end());
    EXPECT_EQ(tail, (std::vector<uint16_t> {0, 1, 2, 2, 3, 0}));
    // Within the first batch the second quad does not start again at 0: its indices are shifted by
    // the 4 vertices before it.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6, indices.begin() + 12), (std::vector<uint16_t> {4, 5, 6, 6, 7, 4}));
}

TEST_F(CanvasBatchJobs, WrittenGeometryEqualsAWriterFedTheSameEntries)
{
    // Six quads apart from each other, textures 20 and 10 alternating: drawn texture 10 first,
    // each texture's quads in hierarchy order.
    std::vector<int> order;
    for (int i = 0; i < 6; ++i)
    {
        CanvasRenderEntry& entry = Add(Geometry(1), i % 2 == 0 ? 20 : 10, At(float(i) * 3, float(i)));
        // Red grows from 0 to 1 in steps of 0.2, so two quads written in the wrong order would
        // show in the bytes.
        entry.m_Color = ColorRGBAf(0.2f * float(i), 1.0f, 0.5f, 1.0f);
    }
    for (int i : {1, 3, 5, 0, 2, 4})
        order.push_back(i);
    Run(kCanvasChannelTexCoord1);
    const uint32_t stride = 32;
    ASSERT_EQ(m_Data.m_VertexStride, stride);
    // Zeroed at the start, so bytes 24 to 31 of each vertex already hold the (0, 0) expected for
    // the second coordinate.
    std::vector<uint8_t> vertices(6 * 4 * stride, 0);
    std::vector<uint16_t> indices;
    const float corner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (size_t n = 0; n < order.size(); ++n)
    {
        // `n` is the place in the buffer and `order[n]` the entry in the hierarchy: the first quad
        // written is entry 1.
        const CanvasRenderEntry& entry = m_List.m_Entries[size_t(order[n])];
        for (int v = 0; v < 4; ++v)
        {
            uint8_t* out = vertices.data() + (n * 4 + size_t(v)) * stride;
            const Vector3f p = entry.m_Matrix.MultiplyPoint3(Vector3f(corner[v][0], corner[v][1], 0));
            std::memcpy(out, &p, 12);
            const float channels[4] = {entry.m_Color.r, entry.m_Color.g, entry.m_Color.b, entry.m_Color.a};
            for (int c = 0; c < 4; ++c)
                out[12 + c] = uint8_t(channels[c] * 255.0f + 0.5f);
            std::memcpy(out + 16, corner[v], 8);
            // The mesh has no second coordinate: (0, 0).
        }
        // The first three quads form one batch with bases 0, 4 and 8. The fourth begins the second
        // batch, so its base is 0 again and not 12.
        const uint16_t base = uint16_t(n < 3 ? n * 4 : (n - 3) * 4);
        for (uint16_t i : {0, 1, 2, 2, 3, 0})
            indices.push_back(uint16_t(base + i));
    }
    EXPECT_EQ(Vertices(), vertices);
    EXPECT_EQ(Indices(), indices);
}

TEST_F(CanvasBatchJobs, BuffersAreKeptWhileLargeEnoughAndReplacedWhenOutgrown)
{
    CanvasRenderEntry& entry = Add(Geometry(4), 10, At(0, 0));
    Run();
    GfxBuffer* vertexBuffer = m_Data.m_VertexBuffer->m_Buffer;
    GfxBuffer* indexBuffer = m_Data.m_IndexBuffer->m_Buffer;
    EXPECT_EQ(vertexBuffer->m_Desc.m_Size, 16u * 24u);
    EXPECT_EQ(indexBuffer->m_Desc.m_Target, 2u);

    // Shrinking keeps both.
    FillTestEntry(m_List, entry, Geometry(1), m_Materials.ID(0), 10, At(0, 0));
    // The entry now holds a single quad, so the totals are set by hand to its 4 vertices and 6
    // indices.
    m_List.m_VertexTotal = 4;
    m_List.m_IndexTotal = 6;
    Run();
    EXPECT_EQ(m_Data.m_VertexBuffer->m_Buffer, vertexBuffer);
    EXPECT_EQ(m_Data.m_IndexBuffer->m_Buffer, indexBuffer);
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 2);

    // A buffer that a draw still holds is not written again: a new one is made.
    m_Data.m_VertexBuffer->AddRef();
    // The extra reference keeps the old holder alive after the batch data lets go of it, which
    // makes comparing the two pointers meaningful. Releasing it below lets the live buffer count
    // return to 2.
    SharedVertexBuffer* held = m_Data.m_VertexBuffer;
    Run();
    EXPECT_NE(m_Data.m_VertexBuffer, held);
    held->Release();

    // Growing replaces them, and the old ones are deleted.
    FillTestEntry(m_List, entry, Geometry(8), m_Materials.ID(0), 10, At(0, 0));
    m_List.m_VertexTotal = 32;
    m_List.m_IndexTotal = 48;
    Run();
    // 32 vertices of 24 bytes exceed the 384 bytes made for 16 vertices, and 48 indices take 96
    // bytes where 24 took 48.
    EXPECT_EQ(m_Data.m_VertexBuffer->m_Buffer->m_Desc.m_Size, 32u * 24u);
    EXPECT_EQ(m_Data.m_IndexBuffer->m_Buffer->m_Desc.m_Size, 96u);
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 2);
}

TEST_F(CanvasBatchJobs, NothingIsScheduledForAnInvisibleOrEmptyCanvas)
{
    Add(Geometry(1), 10, At(0, 0));
    // A normal frame first, so the calls below have a batch count and sections to reset.
    Run();
    ASSERT_EQ(m_Data.m_UsedBatchCount, 1);
    const int64_t jobMemory = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    // The canvas passes no entries when its alpha is 0; an alpha of 0 with entries draws them
    // transparent, so it still batches.
    CanvasBatchSettings settings;
    // The totals and the entry pointer are still those of a full canvas; the entry count of 0
    // alone must stop the work.
    ScheduleCanvasBatchJobs(m_Device, m_Data, 0, m_List.m_Entries.data(), m_List.m_VertexTotal, m_List.m_IndexTotal, settings, 0.0f);
    EXPECT_EQ(m_Data.m_UsedBatchCount, 0);
    EXPECT_TRUE(m_Data.m_Sections.empty());
    EXPECT_EQ(m_Data.m_GeometryJobHandle, 0u);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobMemory);
    // The opposite case: there is an entry, but the canvas has no indices to draw.
    m_List.m_IndexTotal = 0;
    Run();
    EXPECT_EQ(m_Data.m_UsedBatchCount, 0);
}

TEST_F(CanvasBatchJobs, SourceRangesOutsideTheirMeshStayInsideTheBatch)
{
    struct Case
    {
        const char* name;
        void (*change)(SubMesh&);
    };
    // A quad has 4 vertices and 12 bytes of indices. Starting at vertex 2 runs two past the end,
    // starting at byte 10 leaves room for one index, and 0x7FFFFFFF plus 12 no longer fits a
    // signed 32-bit integer.
    const Case cases[] = {
        {"vertices past the mesh", [](SubMesh& s) { s.firstVertex = 2; }},
        {"indices past the index buffer", [](SubMesh& s) { s.firstByte = 10; }},
        {"an odd, huge first byte", [](SubMesh& s) { s.firstByte = 0x7FFFFFFF; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        m_Geometries.clear();
        m_Handles.clear();
        Add(Geometry(1), 10, At(0, 0));
        // Same texture and material as the good quad, so both share one batch of 8 vertices, and 8
        // is the limit for each index below.
        CanvasRenderEntry& bad = Add(Geometry(1), 10, At(3, 0));
        c.change(bad.m_SubMeshes[0]);
        Run();
        const std::vector<uint16_t> indices = Indices();
        ASSERT_EQ(indices.size(), 12u);
        for (uint16_t index : indices)
            EXPECT_LT(index, 8);
        // The good quad is written whole.
        EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6), (std::vector<uint16_t> {0, 1, 2, 2, 3, 0}));
    }
    // Totals below what the entries hold: the writes stop at the buffers' ends.
    TearDown();
    m_Geometries.clear();
    m_Handles.clear();
    Add(Geometry(4), 10, At(0, 0));
    // The mesh holds 16 vertices and 24 indices, so both totals end in the middle of a quad.
    m_List.m_VertexTotal = 5;
    m_List.m_IndexTotal = 7;
    Run();
    EXPECT_EQ(m_Data.m_UsedBatchCount, 1);
}

TEST(CanvasGeometryLayout, StrideAndChannelsFollowTheFlags)
{
    struct Case
    {
        int32_t flags;
        uint32_t stride;
        uint32_t mask;
    };
    // Flags 0 give bits 0, 2 and 3, which is 0x0D. Coordinates 2 and 3 add bits 5 and 6 (0x60) and
    // 16 bytes, giving 0x6D and 40. With everything on, the stride is 24 + 12 + 24 + 16 = 76.
    const Case cases[] = {
        {0, 24, 0x0D},
        {kCanvasChannelTexCoord1, 32, 0x1D},
        {kCanvasChannelTexCoord2 | kCanvasChannelTexCoord3, 40, 0x6D},
        {kCanvasChannelNormal, 36, 0x0F},
        {kCanvasChannelTangent, 40, 0x8D},
        {31, 76, 0xFF},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetCanvasVertexStride(c.flags), c.stride) << c.flags;
        EXPECT_EQ(GetCanvasChannelMask(c.flags), c.mask) << c.flags;
    }
}

TEST(CanvasSortingGridCellSize, FollowsTheLargestSideAndStaysInRange)
{
    EXPECT_EQ(ComputeSortingGridCellSize(MinMaxAABB(), 0.1f), 120);
    // The larger side counts: 1920 * 0.1 = 192, where the height would give 108. The next line
    // shows that the fraction's sign makes no difference.
    EXPECT_EQ(ComputeSortingGridCellSize(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1920, 1080, 0)), 0.1f), 192);
    EXPECT_EQ(ComputeSortingGridCellSize(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1920, 1080, 0)), -0.1f), 192);
    // The side of 6e38 overflows a float to infinity. The result is the largest float below 2^31,
    // so it still fits an int32_t.
    EXPECT_EQ(ComputeSortingGridCellSize(MinMaxAABB(Vector3f(-3e38f, 0, 0), Vector3f(3e38f, 1, 0)), 1.0f), 2147483520);
}

namespace
{
// A null device whose buffer writes land in one scratch block, so the geometry job runs whole.
class ScratchGfxDevice : public NullGfxDevice
{
public:
    ScratchGfxDevice() : m_Previous(GetMainGfxDevice()) { SetGfxDevice(this); }
    ~ScratchGfxDevice() override { SetGfxDevice(m_Previous); }
    void* BeginBufferWrite(GfxBuffer*, size_t offset, size_t size) override
    {
        // Each buffer shares the same block, so the bytes mean nothing afterwards. The 500 quads
        // below need 48,000 vertex bytes and 6,000 index bytes, well inside the 1,048,576
        // available.
        return offset + size <= m_Scratch.size() ? m_Scratch.data() + offset : nullptr;
    }

private:
    GfxDevice* m_Previous;
    std::vector<uint8_t> m_Scratch = std::vector<uint8_t>(1 << 20);
};

std::atomic<int32_t> g_HeapAllocations {0};
std::atomic<int32_t> g_FirstHeapLabel {-1};

void CountHeapAllocations(size_t, MemLabelIdentifier label)
{
    if (label == kMemTempAlloc || label == kMemTempJobAlloc)
        return;
    // The exchange succeeds only while the label is still -1, so the first one counted is kept. A
    // failed exchange overwrites `none`, which is why it is a fresh local in each call.
    int32_t none = -1;
    g_FirstHeapLabel.compare_exchange_strong(none, int32_t(label));
    g_HeapAllocations.fetch_add(1);
}
} // namespace

TEST(CanvasBatchFrames, AnUnchangedCanvasAllocatesOnlyFrameMemory)
{
    ScratchGfxDevice device;
    TestMaterialPool materials(2);
    CanvasRenderEntryList list;
    std::vector<std::unique_ptr<CanvasRenderEntryHandle>> handles;
    SharedMeshGeometry* geometry = MakeQuadGeometry(1, 0);
    for (int i = 0; i < 500; ++i)
    {
        handles.push_back(std::make_unique<CanvasRenderEntryHandle>());
        list.AddEntry(*handles.back());
        Matrix4x4f matrix;
        // A spacing of 0.7 is less than a quad's width of 1, so neighbours overlap while their
        // materials and textures alternate.
        matrix.SetTranslate(Vector3f(float(i % 25) * 0.7f, float(i / 25) * 0.7f, 0));
        FillTestEntry(list, list.m_Entries.back(), geometry, materials.ID(size_t(i % 2)), 1 + i % 3, matrix);
    }
    CanvasBatchData data;
    CanvasBatchSettings settings;
    auto frame = [&] {
        ScheduleCanvasBatchJobs(device, data, int32_t(list.m_Entries.size()), list.m_Entries.data(), list.m_VertexTotal,
            list.m_IndexTotal, settings, 1.0f);
        SyncFence(data.m_Fence);
    };
    // This frame may allocate: it creates the buffers and grows the arrays. The hook is installed
    // after it, so only the two repeated frames are counted.
    frame();
    const int32_t batches = data.m_UsedBatchCount;
    g_HeapAllocations = 0;
    SetAllocationCountHook(&CountHeapAllocations);
    frame();
    frame();
    SetAllocationCountHook(nullptr);
    EXPECT_EQ(g_HeapAllocations.load(), 0) << "first label " << g_FirstHeapLabel.load();
    EXPECT_EQ(data.m_UsedBatchCount, batches);
    device.SyncGeometryJob(data.m_GeometryJobHandle);
    data.m_GeometryJobHandle = 0;
    data.Clear(&device);
    JobFence none;
    // `handles` was declared after `list` and is destroyed before it, so the handles are reset
    // here while they are alive. This also gives back the entries' mesh references before the test
    // releases its own.
    list.ClearEntries(none);
    geometry->Release();
}

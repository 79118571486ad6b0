// The batch chain on real workers: 0, 1, 3 and 7 workers give the same batches and the same bytes
// for seeded random canvases, and a large canvas expands in parallel ranges.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/UI/Batching/CanvasBatchJobs.h"
#include "Runtime/UI/Batching/CanvasGeometry.h"
#include "Runtime/UI/Batching/Tests/CanvasBatchTestCanvas.h"

namespace
{
// Everything a frame of the chain produced that a draw reads.
struct BatchOutcome
{
    // Four integers per section, then five per batch, flattened so that the defaulted comparison
    // below covers them all.
    std::vector<int32_t> m_Sections;
    std::vector<int32_t> m_Batches;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint8_t> m_Indices;

    bool operator==(const BatchOutcome& other) const = default;
};

// A canvas built from a seed alone: the same seed in the same run gives the same entries, which
// lets the outcomes of different worker counts be compared.
class RandomCanvas
{
public:
    RandomCanvas(uint32_t seed, const std::vector<SharedMeshGeometry*>& meshes, const TestMaterialPool& materials)
    {
        std::mt19937 random(seed);
        // Seeds 0, 97, 194 and 291 of the 300 give 2500 entries; the others give 1 to 80.
        const int32_t count = seed % 97 == 0 ? 2500 : int32_t(random() % 80) + 1;
        for (int32_t i = 0; i < count; ++i)
        {
            m_Handles.push_back(std::make_unique<CanvasRenderEntryHandle>());
            m_List.AddEntry(*m_Handles.back());
            CanvasRenderEntry& entry = m_List.m_Entries.back();
            // One entry in twenty is a nested canvas (0) and one in twenty lies off the canvas
            // plane (1), where z = 5 is far beyond kCanvasCoplanarEpsilon.
            const uint32_t kind = random() % 20;
            if (kind == 0)
            {
                // A nested canvas gets only its flag and bounds, no geometry, so clearing the list
                // has nothing to release for it.
                entry.m_NestedCanvas = true;
                entry.SetCanvasBounds(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(50, 50, 0)));
                continue;
            }
            Matrix4x4f matrix;
            const float scale = float(random() % 60 + 1);
            matrix.SetTRS(Vector3f(float(random() % 800), float(random() % 600), kind == 1 ? 5.0f : 0.0f),
                Quaternionf(), Vector3f(scale, scale, 1));
            FillTestEntry(m_List, entry, meshes[random() % meshes.size()], materials.ID(random() % 2),
                int32_t(random() % 3) + 1, matrix);
            entry.m_Color = ColorRGBAf(float(random() % 256) / 255.0f, 1.0f, 0.5f, float(random() % 5) / 4.0f);
            entry.m_ClipEnabled = random() % 4 == 0;
            entry.m_ClipRect = Vector4f(float(random() % 2) * 100, 0, 400, 300);
            entry.m_AlphaTextureID = int32_t(random() % 2);
            entry.m_Culled = random() % 30 == 0;
        }
    }
    ~RandomCanvas()
    {
        // Members are destroyed in reverse order, so m_Handles goes before m_List. Clearing here
        // resets the handles while they still exist; otherwise the list's destructor would write
        // to freed ones.
        JobFence none;
        m_List.ClearEntries(none);
    }

    BatchOutcome Batch(GfxDevice& device, CanvasBatchData& data)
    {
        CanvasBatchSettings settings;
        settings.m_ChannelFlags = kCanvasChannelNormal;
        ScheduleCanvasBatchJobs(device, data, int32_t(m_List.m_Entries.size()), m_List.m_Entries.data(),
            m_List.m_VertexTotal, m_List.m_IndexTotal, settings, 1.0f);
        // The fence is waited for first, then the geometry job, since the buffers can be read back
        // only when both are done. The handle is then zeroed so that a second call with the same
        // data does not start with a finished job's handle.
        SyncFence(data.m_Fence);
        if (data.m_GeometryJobHandle != 0)
            device.SyncGeometryJob(data.m_GeometryJobHandle);
        data.m_GeometryJobHandle = 0;
        BatchOutcome outcome;
        for (const CanvasBatchSection& section : data.m_Sections)
            outcome.m_Sections.insert(outcome.m_Sections.end(), {section.m_NestedCanvas, section.m_MaterialID,
                section.m_FirstBatch, section.m_BatchCount});
        const int32_t mainTex = GetCanvasBatchPropertyNames().m_MainTex;
        for (int32_t b = 0; b < data.m_UsedBatchCount; ++b)
        {
            const CanvasBatch& batch = data.m_Batches[size_t(b)];
            const ShaderParameterSheet& sheet = *batch.m_Sheet;
            // The order is first index byte, index count, first vertex, vertex count and main
            // texture ID; the large canvas test spells out a batch in this order.
            outcome.m_Batches.insert(outcome.m_Batches.end(), {batch.m_FirstIndexByte, batch.m_IndexCount,
                batch.m_FirstVertex, batch.m_VertexCount, int32_t(sheet.GetTextureEntryAt(sheet.FindTextureEntry(mainTex)).textureID)});
        }
        outcome.m_Vertices = ReadBufferBytes(device, data.m_VertexBuffer, size_t(m_List.m_VertexTotal) * data.m_VertexStride);
        outcome.m_Indices = ReadBufferBytes(device, data.m_IndexBuffer, size_t(m_List.m_IndexTotal) * 2);
        return outcome;
    }

    CanvasRenderEntryList m_List;
    std::vector<std::unique_ptr<CanvasRenderEntryHandle>> m_Handles;
};

class CanvasBatchJobsConcurrency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The meshes have 4, 8 and 36 vertices. Only the middle one brings normals, so canvases
        // mix copied normals with default ones.
        for (uint32_t quads : {1u, 2u, 9u})
            m_Meshes.push_back(MakeQuadGeometry(quads, quads == 2 ? VertexChannelBit(1) : 0));
    }
    void TearDown() override
    {
        for (SharedMeshGeometry* mesh : m_Meshes)
            mesh->Release();
    }

    InstalledTracingGfxDevice m_Device;
    TestMaterialPool m_Materials {2};
    std::vector<SharedMeshGeometry*> m_Meshes;
};
} // namespace

TEST_F(CanvasBatchJobsConcurrency, EveryWorkerCountGivesTheSameBatchesAndBytes)
{
    constexpr uint32_t kCanvases = 300;
    std::vector<BatchOutcome> expected;
    const int64_t jobMemory = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    // Zero must come first: that pass fills `expected`, which the later passes index by seed.
    for (const int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Test Job System", "Worker Thread", workers);
        for (uint32_t seed = 0; seed < kCanvases; ++seed)
        {
            RandomCanvas canvas(seed, m_Meshes, m_Materials);
            CanvasBatchData data;
            BatchOutcome outcome = canvas.Batch(m_Device, data);
            // A second frame over the same entries reuses the records and writes the same bytes.
            if (seed % 10 == 0)
            {
                // This runs for 30 of the 300 seeds, seed 0 with its 2500 entries among them. It
                // must come before `outcome` is moved into `expected` below.
                EXPECT_EQ(canvas.Batch(m_Device, data), outcome) << "seed " << seed;
            }
            data.Clear(&m_Device);
            if (workers == 0)
            {
                expected.push_back(std::move(outcome));
            }
            else
            {
                EXPECT_EQ(outcome, expected[seed]) << "seed " << seed;
            }
            // Checked after each canvas rather than once at the end, so a block of job memory left
            // behind is reported with the seed that caused it.
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobMemory) << "seed " << seed;
        }
        if (workers > 0)
            DestroyJobQueue();
    }
    // Each canvas has been destroyed by now, so the one reference left is the fixture's own.
    for (SharedMeshGeometry* mesh : m_Meshes)
        EXPECT_EQ(mesh->GetRefCount(), 1);
}

TEST_F(CanvasBatchJobsConcurrency, LargeCanvasesExpandInRangesOfAtLeast1024Entries)
{
    RandomCanvas canvas(1, m_Meshes, m_Materials);
    JobFence none;
    // The random entries are dropped, and the totals with them; the canvas serves only for its
    // list, its handles and Batch.
    canvas.m_List.ClearEntries(none);
    for (int i = 0; i < 3000; ++i)
    {
        canvas.m_Handles.push_back(std::make_unique<CanvasRenderEntryHandle>());
        canvas.m_List.AddEntry(*canvas.m_Handles.back());
        Matrix4x4f matrix;
        // Rows of 100 quads at a spacing of 2: entry 250 sits at (100, 4). The quads are one unit
        // wide, so no two touch and nothing forces a new batch.
        matrix.SetTranslate(Vector3f(float(i % 100) * 2, float(i / 100) * 2, 0));
        FillTestEntry(canvas.m_List, canvas.m_List.m_Entries.back(), m_Meshes[0], m_Materials.ID(0), 1, matrix);
    }
    for (const int32_t workers : {0, 3})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Test Job System", "Worker Thread", workers);
        CanvasBatchData data;
        const BatchOutcome outcome = canvas.Batch(m_Device, data);
        // The 3000 entries expand in one range without workers and in three with them, yet the
        // batch must come out the same. Its 12,000 vertices stay below the 65,536 that 16-bit
        // indices can reach.
        EXPECT_EQ(GetLastCanvasExpansionRangeCount(), workers == 0 ? 1 : 3);
        // One material and texture, nothing overlapping: one batch of all 12,000 vertices.
        EXPECT_EQ(outcome.m_Batches, (std::vector<int32_t> {0, 18000, 0, 12000, 1}));
        data.Clear(&m_Device);
        if (workers > 0)
            DestroyJobQueue();
    }
}

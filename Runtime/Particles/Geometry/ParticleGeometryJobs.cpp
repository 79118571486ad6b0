/*
 * Turns a list of particle renderers into geometry jobs for the graphics device, and runs those
 * jobs. While scheduling, systems gather in a batch that becomes one shared chunk, and their
 * trails gather in a second batch of triangle strips. A system's item pairs a device record with
 * an entry holding copied settings and a reference on the particle storage. A flush hands the
 * block to the device and stores the chunk in the render data. The jobs generate quads, mesh
 * copies or trails and drop their references; a completion callback frees the block. Offsets
 * computed while scheduling must agree with the device's record placement.
 */
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Particles/Geometry/ParticleCustomVertices.h"
#include "Runtime/Particles/Geometry/ParticleGeometryPreparation.h"
#include "Runtime/Particles/Geometry/ParticleQuadIndices.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Streams/ParticleVertexStreamWriter.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
// Records and entries are placed at multiples of this within one allocation, so it has to cover
// the alignment of the header and of both arrays.
constexpr size_t kBlockAlignment = 16;
// Billboards are drawn as indexed triangles over the shared quad list.
constexpr int32_t kParticleTriangles = 0;
constexpr int32_t kRenderModeStretched = 1;
constexpr int32_t kRenderModeHorizontal = 2;
constexpr int32_t kRenderModeVertical = 3;
constexpr int32_t kAlignView = 0;
constexpr int32_t kAlignWorld = 1;
constexpr int32_t kAlignLocal = 2;
constexpr int32_t kAlignFacing = 3;
constexpr int32_t kAlignVelocity = 4;
// The layout the billboard generators write without custom streams.
constexpr uint32_t kDefaultBillboardStride = sizeof(ParticleBillboardVertex);
// The largest common multiple of item strides one chunk takes: past it the batch is split, since
// the chunk is laid out in whole vertices of that stride.
constexpr uint64_t kMaxParticleChunkStride = 1u << 16;

/// In front of the group's device records, which is all the device hands the jobs.
struct alignas(16) ParticleJobBlockHeader
{
    // Both arrays live in the same allocation as this header, so freeing the header's address
    // frees them too.
    TransientGeometryJobData* records;
    ParticleSystemGeometryJob* entries;
    // Number of entries in use, which may be below the number constructed. The jobs reject an
    // index at or past it, and the free callback releases entries up to it.
    uint32_t count;
};

// Works for any non-zero multiple, not just powers of two, which vertex strides need: RoundUp(100,
// 36) is 135 / 36 = 3, times 36, so 108.
size_t RoundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Steps back from the records pointer to the header in front of it. Valid only for a pointer that
// AllocateJobBlock returned; the header's 16-byte alignment makes its size a multiple of 16, so no
// padding lies between the two.
ParticleJobBlockHeader& BlockHeader(void* records)
{
    return *reinterpret_cast<ParticleJobBlockHeader*>(static_cast<uint8_t*>(records) - sizeof(ParticleJobBlockHeader));
}

// Lays out header, records and entries in one allocation and returns the address of the records,
// which is what the device later passes to the jobs and to the free callback. Returns null when
// the memory cannot be had.
TransientGeometryJobData* AllocateJobBlock(uint32_t count)
{
    const size_t recordBytes = RoundUp(sizeof(TransientGeometryJobData) * count, kBlockAlignment);
    const size_t entryBytes = sizeof(ParticleSystemGeometryJob) * count;
    uint8_t* block = static_cast<uint8_t*>(
        AllocateMemory(sizeof(ParticleJobBlockHeader) + recordBytes + entryBytes, kBlockAlignment, kMemTempJobAlloc));
    if (block == nullptr)
        return nullptr;
    auto* header = new (block) ParticleJobBlockHeader();
    header->records = reinterpret_cast<TransientGeometryJobData*>(block + sizeof(ParticleJobBlockHeader));
    header->entries = reinterpret_cast<ParticleSystemGeometryJob*>(block + sizeof(ParticleJobBlockHeader) + recordBytes);
    // Stays zero until an entry is filled, so a block that is freed early releases nothing it does
    // not hold.
    header->count = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // All `count` slots are constructed up front, so the flush can take the slot after the
        // last system for the shared quad list.
        new (&header->records[i]) TransientGeometryJobData();
        new (&header->entries[i]) ParticleSystemGeometryJob();
    }
    return header->records;
}

// Runs at the end of an entry's job and again when the block is freed. Clearing `particles` after
// the release keeps the second call from dropping the same reference twice. The mesh list is
// released before the early return, so it does not depend on there being a storage.
void ReleaseEntry(ParticleSystemGeometryJob& entry)
{
    ReleaseParticleMeshList(entry.meshList);
    if (entry.particles == nullptr)
        return;
    // The last holder frees the storage and, through it, the module block.
    entry.particles->Release();
    entry.particles = nullptr;
}

// The same arrangement as the particle block's header, but with trail entries behind the records.
// The trail jobs and their free callback must therefore go through TrailBlockHeader.
struct alignas(16) ParticleTrailBlockHeader
{
    TransientGeometryJobData* records;
    ParticleSystemTrailGeometryJob* entries;
    uint32_t count;
};

ParticleTrailBlockHeader& TrailBlockHeader(void* records)
{
    return *reinterpret_cast<ParticleTrailBlockHeader*>(static_cast<uint8_t*>(records) - sizeof(ParticleTrailBlockHeader));
}

// Like AllocateJobBlock, with room for trail entries. The trail batch asks for no extra slot,
// since strips need no shared index item.
TransientGeometryJobData* AllocateTrailBlock(uint32_t count)
{
    const size_t recordBytes = RoundUp(sizeof(TransientGeometryJobData) * count, kBlockAlignment);
    const size_t entryBytes = sizeof(ParticleSystemTrailGeometryJob) * count;
    uint8_t* block = static_cast<uint8_t*>(
        AllocateMemory(sizeof(ParticleTrailBlockHeader) + recordBytes + entryBytes, kBlockAlignment, kMemTempJobAlloc));
    if (block == nullptr)
        return nullptr;
    auto* header = new (block) ParticleTrailBlockHeader();
    header->records = reinterpret_cast<TransientGeometryJobData*>(block + sizeof(ParticleTrailBlockHeader));
    header->entries = reinterpret_cast<ParticleSystemTrailGeometryJob*>(block + sizeof(ParticleTrailBlockHeader) + recordBytes);
    header->count = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        new (&header->records[i]) TransientGeometryJobData();
        new (&header->entries[i]) ParticleSystemTrailGeometryJob();
    }
    return header->records;
}

// Called by the trail job and again by the free callback; the cleared pointer makes the second
// call do nothing.
void ReleaseTrailEntry(ParticleSystemTrailGeometryJob& entry)
{
    if (entry.particles == nullptr)
        return;
    entry.particles->Release();
    entry.particles = nullptr;
}

// An unchecked downcast: the scheduler tests the renderer type before it comes here.
ParticleSystemRenderer& AsParticleRenderer(RendererInterface& renderer)
{
    return static_cast<ParticleSystemRenderer&>(static_cast<Renderer&>(renderer));
}

size_t RoundUp16(size_t bytes)
{
    return RoundUp(bytes, 16);
}

// Room for one sheet position per slot when the system's texture sheet animates its particles.
size_t SheetPositionBytes(const ParticleSystemGeometryJob& entry, uint32_t slots)
{
    // Zero doubles as the sign that there is no sheet animation, and the callers then skip filling
    // the positions. Room is counted in padded slots, so five particles take 8 floats, 32 bytes.
    return entry.modules != nullptr && entry.modules->uv.NeedsSheetPositions() ? RoundUp16(sizeof(float) * slots) : 0;
}

// Call it only when SheetPositionBytes was not zero, since `entry.modules` is used without a
// check. The returned pointer lives as long as the scratch behind `place`.
const float* FillSheetPositions(const ParticleSystemGeometryJob& entry, const ParticleSystemParticles& particles, uint8_t* place)
{
    auto* positions = reinterpret_cast<float*>(place);
    entry.modules->uv.EvaluateSheetPositions(particles, positions);
    return positions;
}

// One system's quads into `vertices`: sorted when its mode sorts, re-laid in its custom layout when
// it has one. The scratch (order, default quads, rows) lives on the stack when small, else in the
// job memory.
void GenerateEntry(void* vertices, ParticleSystemGeometryJob& entry, const ParticleSystemParticles& particles)
{
    const uint32_t count = uint32_t(particles.GetParticleCount());
    const uint32_t slots = (count + 3u) & ~3u;
    // The scratch holds, in this order, the draw order, default quads, stream rows, colours and
    // sheet positions; a part that is not needed has size zero. Each size is rounded to 16 so the
    // next part starts aligned. With five particles and custom streams the quads take 36 × 4 × 8 =
    // 1152 bytes, and rows of 20 bytes take 100, rounded to 112.
    const size_t orderBytes = entry.sortMode != 0 ? RoundUp16(sizeof(ParticleSortEntry) * slots) : 0;
    const size_t quadBytes = entry.customStreams ? RoundUp16(sizeof(ParticleBillboardVertex) * 4u * slots) : 0;
    // Rows are kept per particle in storage order, not per slot, so `count` is enough here where
    // the other parts use `slots`.
    const size_t rowBytes = entry.customStreams ? RoundUp16(size_t(entry.rowBytes) * count) : 0;
    const bool tinted = entry.modules != nullptr && ParticleRenderColorsTinted(*entry.modules);
    const size_t colorBytes = tinted ? RoundUp16(sizeof(ColorRGBA32) * slots) : 0;
    const size_t sheetBytes = SheetPositionBytes(entry, slots);
    const size_t bytes = orderBytes + quadBytes + rowBytes + colorBytes + sheetBytes;
    alignas(16) uint8_t stack[kParticleScratchStackBytes];
    uint8_t* scratch = stack;
    if (bytes > sizeof(stack))
    {
        scratch = static_cast<uint8_t*>(AllocateMemory(bytes, 16, kMemTempJobAlloc));
        if (scratch == nullptr)
            return;
    }
    // Works on a copy, because the pointers set below lead into scratch memory that is gone when
    // this function returns, while the entry stays in the block.
    ParticleBillboardJob job = entry.billboard;
    if (tinted)
    {
        auto* colors = reinterpret_cast<ColorRGBA32*>(scratch + orderBytes + quadBytes + rowBytes);
        FillParticleRenderColors(particles, *entry.modules, colors);
        job.colors = reinterpret_cast<const uint32_t*>(colors);
    }
    if (sheetBytes != 0)
        job.sheet.frames = FillSheetPositions(entry, particles, scratch + orderBytes + quadBytes + rowBytes + colorBytes);
    if (orderBytes != 0)
    {
        auto* order = reinterpret_cast<ParticleSortEntry*>(scratch);
        // When the sort reports zero, the list is not used and the generators fall back to storage
        // order.
        job.order = SortParticlesForDrawing(particles, entry.simulationToView, entry.sortMode, order) != 0 ? order : nullptr;
    }
    // Custom streams need the default quads as input for the re-laying step, so those go to
    // scratch. Otherwise the generator writes straight into the item.
    auto* quads = entry.customStreams ? reinterpret_cast<ParticleBillboardVertex*>(scratch + orderBytes)
                                      : static_cast<ParticleBillboardVertex*>(vertices);
    if (entry.renderMode == kRenderModeStretched)
        GenerateParticleStretchedBillboards(quads, job, particles);
    else
        GenerateParticleBillboards(quads, job, particles);
    if (entry.customStreams)
    {
        uint8_t* rows = rowBytes != 0 ? scratch + orderBytes + quadBytes : nullptr;
        // WriteParticleVertexStreams fills the rows and this table, and
        // WriteParticleCustomVertices then uses the table to find the places it must patch, so the
        // two calls cannot be swapped.
        ParticleStreamDestinations destinations;
        WriteParticleVertexStreams(entry.streams, rows, entry.rowBytes, job.rotation3D && particles.UsesRotation3D(),
            job.sheet.frameCount, particles, job.sheet.frames, destinations);
        // Gets the same `job.order` the quads were generated with; a different order would pair a
        // quad with another particle's row.
        WriteParticleCustomVertices(static_cast<uint8_t*>(vertices), entry.vertexStride, quads, job.order, particles,
            job.simulationToWorld, rows, entry.rowBytes, destinations, &job.sheet);
    }
    if (scratch != stack)
        FreeMemory(scratch, kMemTempJobAlloc);
}

// One system's mesh copies into its item: the scratch (order, colours) as for billboards, then
// the generator of one mesh or of several.
void GenerateMeshEntry(void* vertices, uint16_t* indices, ParticleSystemGeometryJob& entry,
    const ParticleSystemParticles& particles)
{
    const uint32_t count = uint32_t(particles.GetParticleCount());
    const uint32_t slots = (count + 3u) & ~3u;
    const size_t orderBytes = entry.sortMode != 0 ? RoundUp16(sizeof(ParticleSortEntry) * slots) : 0;
    const bool tinted = entry.modules != nullptr && ParticleRenderColorsTinted(*entry.modules);
    const size_t colorBytes = tinted ? RoundUp16(sizeof(ColorRGBA32) * slots) : 0;
    const size_t sheetBytes = SheetPositionBytes(entry, slots);
    alignas(16) uint8_t stack[kParticleScratchStackBytes];
    uint8_t* scratch = stack;
    // Order, colours and sheet positions lie one after another here. Quads and rows have no part
    // in it, because the mesh generators write into the item directly.
    if (orderBytes + colorBytes + sheetBytes > sizeof(stack))
    {
        scratch = static_cast<uint8_t*>(AllocateMemory(orderBytes + colorBytes + sheetBytes, 16, kMemTempJobAlloc));
        if (scratch == nullptr)
            return;
    }
    // Copied for the same reason as the billboard job: the colour, order and sheet pointers set
    // below do not outlive this call.
    ParticleMeshJob job = entry.mesh;
    job.streams = entry.streams;
    if (tinted)
    {
        auto* colors = reinterpret_cast<ColorRGBA32*>(scratch + orderBytes);
        FillParticleRenderColors(particles, *entry.modules, colors);
        job.colors = reinterpret_cast<const uint32_t*>(colors);
    }
    // A local copy that `job.sheet` points to, so it has to stay in scope until the generator has
    // returned.
    ParticleBillboardSheet sheet = entry.billboard.sheet;
    if (sheetBytes != 0)
        sheet.frames = FillSheetPositions(entry, particles, scratch + orderBytes + colorBytes);
    // Without frame positions the mesh generators get no sheet at all, even if the tile counts are
    // set.
    job.sheet = sheet.frames != nullptr ? &sheet : nullptr;
    if (orderBytes != 0)
    {
        auto* order = reinterpret_cast<ParticleSortEntry*>(scratch);
        job.order = SortParticlesForDrawing(particles, entry.simulationToView, entry.sortMode, order) != 0 ? order : nullptr;
    }
    if (entry.meshList.meshCount == 1)
        GenerateMeshParticles(entry.meshList, job, particles, static_cast<uint8_t*>(vertices), indices);
    else
        GenerateMultiMeshParticles(entry.meshList, job, particles, static_cast<uint8_t*>(vertices), indices);
    if (scratch != stack)
        FreeMemory(scratch, kMemTempJobAlloc);
}

// Embeds the rotation in an identity matrix, so the result has no translation and turns directions
// without moving them.
Matrix4x4f RotationOnly(const Matrix3x3f& rotation)
{
    Matrix4x4f m = Matrix4x4f::identity;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.Set(r, c, rotation.Get(r, c));
    return m;
}

// The renderers of one chunk: its block, its items so far, and the place the next one takes.
struct ParticleBatch
{
    // Null means no block is open. Begin opens one and FlushParticleBatch clears it, so a batch
    // object can be reused for several chunks.
    TransientGeometryJobData* records = nullptr;
    // Slots per block, one more than the number of renderers, so that the quad list item still
    // fits when every renderer adds an item.
    uint32_t capacity = 0;
    // The renderers in item order: on the stack for a batch of the usual size, else temporary memory.
    ParticleSystemRenderer* stackScheduled[kParticleScratchStackBytes / sizeof(ParticleSystemRenderer*)];
    dynamic_array<ParticleSystemRenderer*> heapScheduled{kMemTempAlloc};
    ParticleSystemRenderer** scheduled = stackScheduled;
    uint32_t items = 0;
    // The largest padded particle count among the billboard items. One index list of that length
    // serves them all, as the smaller systems use its beginning.
    uint32_t maxQuads = 0;
    // Mesh particles' indices, which lie before the shared quad list.
    uint64_t meshIndices = 0;
    // End of the last item's vertices within the chunk. The next item starts at this value rounded
    // up to its own stride.
    uint64_t vertexBytes = 0;
    // Least common multiple of the strides so far; 1 is the neutral start. Strides 36 and 48 give
    // 144, and adding 52 gives 1872.
    uint64_t chunkStride = 1;

    // Makes room for the renderer list and opens a block. On a later call for the same batch the
    // heap list is already in place and is used again.
    bool Begin()
    {
        if (capacity > std::size(stackScheduled) && scheduled == stackScheduled)
        {
            if (!heapScheduled.resize_uninitialized(capacity))
                return false;
            scheduled = heapScheduled.data();
        }
        records = AllocateJobBlock(capacity);
        return records != nullptr;
    }
    // Whether an item of `vertices` of `stride` keeps the chunk within its stride and offset limits.
    bool Fits(uint32_t stride, uint32_t vertices, uint32_t indices) const
    {
        const uint64_t widened = std::lcm(chunkStride, uint64_t(stride));
        // With 576 bytes used, an item of stride 52 starts at 624, the next multiple of 52, and
        // its vertices are added from there.
        const uint64_t end = RoundUp(size_t(vertexBytes), stride) + uint64_t(vertices) * stride;
        // Indices are 16-bit, hence the factor of 2. The mesh indices come first and the shared
        // quad list follows them, so both count towards the limit.
        const uint64_t indexBytes = (meshIndices + indices + GetParticleQuadIndexCount(maxQuads)) * 2u;
        return widened <= kMaxParticleChunkStride && end <= uint64_t(INT32_MAX) && indexBytes <= uint64_t(INT32_MAX);
    }
};

// Schedules the batch's items and the shared quad list after them, hands each renderer the chunk,
// and leaves the batch empty for the next renderers.
void FlushParticleBatch(GfxDevice& device, ParticleBatch& batch)
{
    // Nothing was opened since the last flush, so there is neither a block nor an item to hand
    // over.
    if (batch.records == nullptr)
        return;
    TransientGeometryJobData* records = batch.records;
    batch.records = nullptr;
    // With no items nothing is scheduled, so the device will not call the free function and the
    // block is released here.
    if (batch.items == 0)
    {
        FreeParticleGeometryJobBlock(records);
        return;
    }
    ParticleJobBlockHeader& header = BlockHeader(records);
    // The slot behind the last system carries the quad indices. It has no vertices, and a stride
    // of 1 adds no alignment gap and leaves the chunk's common stride unchanged.
    // ParticleGeometryJob recognises the item by its missing vertex output.
    TransientGeometryJobData& quadItem = records[batch.items];
    quadItem.m_VertexCount = 0;
    quadItem.m_IndexCount = GetParticleQuadIndexCount(batch.maxQuads);
    quadItem.m_VertexStride = 1;
    header.entries[batch.items].particles = nullptr;
    // Includes the quad item; with the old count its job would be turned away by the index check.
    header.count = batch.items + 1u;

    // The block is the completion's from here on, whether any job runs or not.
    TransientGeometryChunk chunk;
    device.ScheduleDynamicVBOGeometryJobs(&ParticleGeometryJob, &FreeParticleGeometryJobBlock, &StoreParticleGeometryJobFence,
        records, header.count, kParticleTriangles, &chunk);
    for (uint32_t i = 0; i < batch.items; ++i)
    {
        ParticleRenderData& data = batch.scheduled[i]->GetRenderData();
        // A negative id means there is no chunk to draw from, so the render data must not claim
        // particles in it.
        if (chunk.m_Id < 0)
            data.particleCount = 0;
        data.chunk = chunk;
        // The quad list follows the mesh particles' indices: billboards add no indices of their own.
        if (data.meshRangeCount == 0)
            data.indexByteOffset = uint32_t(batch.meshIndices * 2u);
    }
    // Slot 0 belongs to particle geometry and slot 1 to trails, here as in the job fence
    // callbacks.
    GetParticleSystemManager().SetGeometryGfxFence(0, device.InsertCPUFence());
    // Resets the running totals so the next batch computes its offsets from the start of a new
    // chunk. The renderer list and the capacity are kept.
    batch.items = 0;
    batch.maxQuads = 0;
    batch.meshIndices = 0;
    batch.vertexBytes = 0;
    batch.chunkStride = 1;
}
// The trail items of a batch: one chunk drawn as triangle strips, each system at its own offset.
struct ParticleTrailBatch
{
    // Opened when the first system with a trail to draw turns up, so scenes without trails
    // allocate no block.
    TransientGeometryJobData* records = nullptr;
    dynamic_array<ParticleSystemRenderer*> scheduled{kMemTempAlloc};
    uint32_t items = 0;
    uint64_t vertexBytes = 0;
};

// Schedules the trail items as they stand: strips are drawn without indices, so no shared item is
// added. As with particles, a block without items is freed here because no completion will do it.
void FlushParticleTrailBatch(GfxDevice& device, ParticleTrailBatch& batch)
{
    if (batch.records == nullptr)
        return;
    TransientGeometryJobData* records = batch.records;
    batch.records = nullptr;
    if (batch.items == 0)
    {
        FreeParticleTrailJobBlock(records);
        return;
    }
    TrailBlockHeader(records).count = batch.items;
    TransientGeometryChunk chunk;
    device.ScheduleDynamicVBOGeometryJobs(&ParticleTrailGeometryJob, &FreeParticleTrailJobBlock, &StoreTrailGeometryJobFence,
        records, batch.items, kPrimitiveTriangleStrip, &chunk);
    for (uint32_t i = 0; i < batch.items; ++i)
    {
        ParticleRenderData& data = batch.scheduled[i]->GetRenderData();
        data.trailChunk = chunk;
        // Without a chunk the trail count goes to zero, while the particle count set by the other
        // batch is left alone.
        if (chunk.m_Id < 0)
            data.trailVertexCount = 0;
    }
    GetParticleSystemManager().SetGeometryGfxFence(1, device.InsertCPUFence());
    batch.items = 0;
}
} // namespace

// Decides both whether scratch is reserved for colours and whether they are filled, so the two
// generating functions use this one test.
bool ParticleRenderColorsTinted(const ParticleSystemModules& modules)
{
    return modules.color.GetEnabled() || modules.colorBySpeed.GetEnabled();
}

// Fills one colour per padded slot, so `colors` needs room for the count rounded up to four.
// Colour over lifetime runs first and colour by speed works on its result.
void FillParticleRenderColors(const ParticleSystemParticles& particles, const ParticleSystemModules& modules, ColorRGBA32* colors)
{
    const size_t count = particles.GetParticleCount();
    if (count == 0)
        return;
    const size_t slots = (count + 3u) & ~size_t(3);
    const bool overLifetime = modules.color.GetEnabled();
    const bool bySpeed = modules.colorBySpeed.GetEnabled();
    // The first colour pass reads the whole groups from the storage itself rather than from a copy
    // made first (one walk over the colours fewer); the last group's slots past the count repeat
    // the last particle's colour, as the copy gives them.
    const size_t whole = overLifetime || bySpeed ? count & ~size_t(3) : 0;
    // With six particles and a pass enabled, `whole` is 4 and `slots` is 8: slots 4 and 5 take
    // their own colours, 6 and 7 repeat particle 5. With neither module enabled `whole` is 0, and
    // this loop copies everything.
    for (size_t i = whole; i < slots; ++i)
        colors[i] = particles.color[i < count ? i : count - 1];
    if (overLifetime)
        modules.color.UpdateBlock(particles, colors, particles.color.data(), whole);
    // Reads the storage only when it is the first pass to run. After the lifetime pass, `colors`
    // is complete and reading the storage again would discard that pass's result.
    if (bySpeed)
        modules.colorBySpeed.UpdateBlock(particles, colors, overLifetime ? nullptr : particles.color.data(), overLifetime ? 0 : whole);
}

// Gathers what the job needs from the renderer, the system state and the camera into `entry`. The
// module block is kept by pointer rather than copied. Stride, stream list, mesh list and the
// storage reference are the scheduler's to fill in afterwards.
void SetupParticleGeometryJob(ParticleSystemRenderer& renderer, ParticleSystem& system,
    const ParticleCameraParameters& camera, const Matrix4x4f& viewMatrix, ParticleSystemGeometryJob& entry)
{
    entry.modules = &system.GetModules();
    const ParticleSystemState& state = system.GetState();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    const ParticleSystemModules& modules = system.GetModules();
    ParticleBillboardJob& job = entry.billboard;
    // Starts from the defaults, so whatever the branches below leave alone has its neutral value,
    // such as no upper size limit or a null sheet.
    job = ParticleBillboardJob();

    Matrix4x4f cameraToWorld;
    viewMatrix.InvertAffine(cameraToWorld);
    // World-simulated particles already hold world positions, so their matrix is the identity; the
    // others go through the emitter's matrix.
    job.simulationToWorld = settings.moveWithTransform == kParticleSimulationWorld ? Matrix4x4f::identity : state.localToWorld;
    viewMatrix.MultiplyAffine(job.simulationToWorld, entry.simulationToView);
    for (int c = 0; c < 4; ++c)
        job.depthRow[c] = entry.simulationToView.Get(2, c);
    job.emitterScale = state.emitterScale;
    job.cameraPosition = cameraToWorld.GetPosition();
    // Column 1 of the camera's matrix is its up axis in world space, which facing billboards need.
    job.cameraUp = Vector3f(cameraToWorld.Get(0, 1), cameraToWorld.Get(1, 1), cameraToWorld.Get(2, 1));

    entry.renderMode = renderer.GetRenderMode();
    // Only the three ordering modes sort; any other stored value draws in storage order.
    const uint16_t sortMode = renderer.GetSortMode();
    entry.sortMode = sortMode >= kParticleSortByDistance && sortMode <= kParticleSortOldestFirst ? sortMode : 0;

    int32_t alignment = renderer.GetRenderAlignment();
    // A shape module that aligns particles to their direction overrides the renderer's setting.
    if (modules.shape.GetEnabled() && modules.shape.alignToDirection)
        alignment = kAlignLocal;
    switch (alignment)
    {
    case kAlignWorld: job.alignment = Matrix4x4f::identity; break;
    // Takes the rotation alone, because the emitter's scale is passed separately in
    // `emitterScale`.
    case kAlignLocal: job.alignment = RotationOnly(state.rotation); break;
    // Facing and velocity leave the matrix at identity, since those axes are built per particle.
    case kAlignFacing: job.alignmentMode = kParticleBillboardAlignFacing; break;
    case kAlignVelocity: job.alignmentMode = kParticleBillboardAlignVelocity; break;
    case kAlignView:
    default: job.alignment = cameraToWorld; break;
    }
    // Stretched, horizontal and vertical quads are built in the camera's frame whatever the setting.
    if (entry.renderMode == kRenderModeStretched || entry.renderMode == kRenderModeHorizontal ||
        entry.renderMode == kRenderModeVertical)
    {
        job.alignmentMode = kParticleBillboardAlignMatrix;
        job.alignment = cameraToWorld;
    }

    // A plane distance of zero gives no basis for screen limits, so the defaults stay: a lower
    // limit of 0 and no upper one.
    if (camera.projectionPlaneDistance != 0.0f)
    {
        const ParticleSizeLimits limits = ComputeParticleSizeLimits(camera.orthographic, camera.projectionPlaneDistance,
            camera.farPlane, renderer.GetMinParticleSize(), renderer.GetMaxParticleSize());
        job.minSizePerDepth = limits.perspective.x;
        job.maxSizePerDepth = limits.perspective.y;
        job.minSizeFixed = limits.orthographic.x;
        job.maxSizeFixed = limits.orthographic.y;
        // The perspective factors are negative (view depths in front are), so the upper limit per
        // depth is a limit whatever its sign; only one that was no number means none.
        if (!camera.orthographic &&
            !std::isfinite(-camera.projectionPlaneDistance * renderer.GetMaxParticleSize() / camera.farPlane))
        {
            // Reached, for example, with a far plane of 0: -1 × 0.5 / 0 is minus infinity. A zero
            // factor per depth with a fixed part of -1 is the generators' form of no limit.
            job.maxSizePerDepth = 0.0f;
            job.maxSizeFixed = -1.0f;
        }
    }

    const ParticleBillboardFrame frame =
        ComputeParticleBillboardFrame(entry.renderMode, renderer.GetNormalDirection(), viewMatrix, cameraToWorld);
    job.fixedNormal = frame.normalBendDirection;
    job.radialWeight = frame.normalBendScale;
    if (entry.renderMode == kRenderModeHorizontal || entry.renderMode == kRenderModeVertical)
    {
        job.onPreparedAxes = true;
        job.verticalAxes = entry.renderMode == kRenderModeVertical;
        job.quadAxisA = frame.axisA;
        job.quadAxisB = frame.axisB;
    }

    // The sprite frames are rebuilt before the sheet below reads them: the job keeps a pointer
    // into them, so nothing may change them again until it has run. An earlier camera's jobs may
    // still be reading them, so a rebuild waits for the geometry already handed to the device.
    if (modules.uv.GetEnabled() && modules.uv.mode == 1)
        GetParticleSystemManager().WaitForGeometry();
    system.GetModules().uv.PrepareSpriteFrames(renderer);
    if (modules.uv.GetEnabled())
    {
        // Scripts store any tile count; the sheet uses 1..4095 (the stored value stays).
        job.sheet.tilesX = uint32_t(modules.uv.GetSheetTilesX());
        job.sheet.tilesY = uint32_t(modules.uv.GetSheetTilesY());
        // Four by two tiles give 8 frames. Even the largest sheet, 4095 × 4095 = 16769025, stays
        // below 2^24, so a float holds the count exactly.
        job.sheet.frameCount = float(job.sheet.tilesX) * float(job.sheet.tilesY);
        job.sheet.flipU = modules.uv.flipU;
        job.sheet.flipV = modules.uv.flipV;
        job.sheet.uvChannelMask = modules.uv.uvChannelMask;
        // Sprite mode counts frames by the sprite table; a table of no whole entry is no sheet.
        const size_t entries = modules.uv.spriteFrames.size() / kParticleSpriteFloats;
        if (modules.uv.mode == 1 && entries != 0 && entries <= UINT32_MAX)
        {
            job.sheet.sprites = modules.uv.spriteFrames.data();
            job.sheet.spriteCount = uint32_t(entries);
            // Replaces the grid's count, so frame positions are spread over the sprites and not
            // over the tiles.
            job.sheet.frameCount = float(entries);
        }
    }

    job.pivot = renderer.GetPivot();
    // Only flat billboards turn by three angles; the other modes build their quads from the motion
    // or from prepared axes.
    job.rotation3D = entry.renderMode == 0 && system.GetParticles().UsesRotation3D();
    // Sprite mode asks for the extended path whenever the module is enabled, even if the table
    // turned out to have no entries.
    job.extended = UsesExtendedBillboardPath(job.pivot, system.GetParticles().UsesSize3D(),
        modules.uv.GetEnabled() && modules.uv.mode == 1);
    // Turned into camera space as a direction, without translation, because the stretch is
    // measured there.
    job.stretch.cameraVelocity = viewMatrix.MultiplyVector3(camera.velocity);
    job.stretch.cameraVelocityScale = renderer.GetCameraVelocityScale();
    job.stretch.lengthScale = renderer.GetLengthScale();
    job.stretch.velocityScale = renderer.GetVelocityScale();
}

// Run it after SetupParticleGeometryJob and after the scheduler has set the entry's stride and
// custom-stream flag: it reads all of these from the entry.
void SetupMeshParticleJob(const ParticleSystemRenderer& renderer, const ParticleSystem& system, const Matrix4x4f& viewMatrix,
    const ParticleVertexStreamLayout& layout, ParticleSystemGeometryJob& entry)
{
    const ParticleSystemModules& modules = system.GetModules();
    ParticleMeshJob& job = entry.mesh;
    job = ParticleMeshJob();
    viewMatrix.InvertAffine(job.cameraToWorld);
    job.simulationToWorld = entry.billboard.simulationToWorld;
    job.emitterRotation = RotationOnly(system.GetState().rotation);
    job.emitterScale = system.GetState().emitterScale;
    const bool alignedToDirection = modules.shape.GetEnabled() && modules.shape.alignToDirection;
    // The same override as for billboards: alignment to the shape's direction takes the local
    // setting whatever the renderer says.
    job.alignment = alignedToDirection ? kAlignLocal : renderer.GetRenderAlignment();
    job.negateRotation3D = alignedToDirection;
    job.pivot = renderer.GetPivot();
    job.customStreams = entry.customStreams;
    // Without custom streams there are no rows to build, even if the default layout reports extra
    // bytes.
    job.rowBytes = entry.customStreams ? layout.extraStreamBytes : 0u;
    job.texCoordSets = layout.texCoordSetCount;
    job.vertexStride = entry.vertexStride;
}

namespace
{
// The system's trail item, when its trail module is on and a particle has a recorded path.
void ScheduleParticleTrails(ParticleSystemRenderer& renderer, ParticleSystem& system, const Matrix4x4f& viewMatrix,
    ParticleTrailBatch& batch, uint32_t capacity)
{
    ParticleRenderData& data = renderer.GetRenderData();
    const ParticleSystemModules& modules = system.GetModules();
    ParticleSystemParticles& particles = system.GetParticles();
    if (!modules.trail.GetEnabled())
        return;
    // Counted from the rings themselves: the job writes exactly this many.
    const uint64_t vertices = GetParticleTrailVertexCount(particles);
    const bool lit = modules.trail.generateLightingData;
    const uint32_t stride = lit ? kParticleLitTrailVertexStride : kParticleTrailVertexStride;
    // The trail's start is rounded up to its own stride, because lit and unlit trails of different
    // strides may share the chunk.
    const uint64_t first = RoundUp(size_t(batch.vertexBytes), stride);
    // A trail that would push the chunk past the signed 32-bit range is left out. The batch is
    // unchanged, so a smaller trail of a later system can still be added.
    if (vertices == 0 || first + vertices * stride > uint64_t(INT32_MAX))
        return;
    if (batch.records == nullptr)
    {
        // Sized for all renderers at once. A renderer adds at most one trail item, so neither the
        // list nor the block has to grow.
        if (!batch.scheduled.resize_uninitialized(capacity))
            return;
        batch.records = AllocateTrailBlock(capacity);
        if (batch.records == nullptr)
            return;
    }
    ParticleTrailBlockHeader& header = TrailBlockHeader(batch.records);
    ParticleSystemTrailGeometryJob& entry = header.entries[batch.items];
    const ParticleSystemState& state = system.GetState();
    const bool worldSimulation = system.GetReadOnlyState().moveWithTransform == kParticleSimulationWorld;
    ParticleTrailJob& job = entry.trail;
    job = ParticleTrailJob();
    // True when the trail lives in world space while the particles are simulated locally. The
    // trail's points then need the view matrix alone, and going through the emitter's matrix as
    // well would transform them twice.
    job.worldSpaceFromLocal = modules.trail.worldSpace && !worldSimulation;
    const Matrix4x4f simulationToWorld = worldSimulation ? Matrix4x4f::identity : state.localToWorld;
    if (job.worldSpaceFromLocal)
        job.trailToView = viewMatrix;
    else
        viewMatrix.MultiplyAffine(simulationToWorld, job.trailToView);
    viewMatrix.InvertAffine(job.cameraToWorld);
    job.emitterToWorld = state.localToWorld;
    job.emitterScale = state.emitterScale;
    job.sizeAffectsWidth = modules.trail.sizeAffectsWidth;
    job.inheritParticleColor = modules.trail.inheritParticleColor;
    job.meshMode = renderer.GetRenderMode() == ParticleSystemRenderer::kRenderModeMesh;
    job.lit = lit;
    entry.modules = &modules;
    // Keeps the storage alive until the job has run. ReleaseTrailEntry gives the reference back,
    // in the job or, if the job did not run, in the free callback.
    particles.AddReference();
    entry.particles = &particles;
    TransientGeometryJobData& record = batch.records[batch.items];
    record.m_VertexCount = uint32_t(vertices);
    record.m_IndexCount = 0;
    record.m_VertexStride = stride;
    data.trailVertexCount = uint32_t(vertices);
    data.trailVertexByteOffset = uint32_t(first);
    data.trailLit = lit;
    batch.vertexBytes = first + vertices * stride;
    batch.scheduled[batch.items] = &renderer;
    ++batch.items;
    // Kept in step with the batch's item count, so freeing the block releases exactly the entries
    // filled so far.
    ++header.count;
}
} // namespace

// Walks the renderers once, setting up a trail item and a particle item for each system that has
// something to draw. A full batch is flushed on the way and the last ones at the end.
void ScheduleParticleGeometryJobs(RendererInterface* const* renderers, int32_t count, const ParticleCameraParameters& camera,
    const Matrix4x4f& viewMatrix)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || renderers == nullptr || count <= 0)
        return;
    ParticleBatch batch;
    batch.capacity = uint32_t(count) + 1u;
    ParticleTrailBatch trails;
    for (int32_t r = 0; r < count; ++r)
    {
        // This test is what makes the downcast on the following lines valid.
        if (renderers[r] == nullptr || renderers[r]->GetRendererType() != kRendererTypeParticleSystem)
            continue;
        ParticleSystemRenderer& renderer = AsParticleRenderer(*renderers[r]);
        ParticleRenderData& data = renderer.GetRenderData();
        // Cleared before the early exits below, so a renderer that is skipped does not keep the
        // chunk or counts of an earlier call.
        data = ParticleRenderData();
        GameObject* gameObject = renderer.GetGameObjectPtr();
        auto* system = gameObject != nullptr
            ? static_cast<ParticleSystem*>(FindComponentOfType(*gameObject, *ParticleSystem::GetClassTypeRecord()))
            : nullptr;
        if (system == nullptr)
            continue;
        system->SyncJobs(false);
        ParticleSystemParticles& particles = system->GetParticles();
        // Clamped so that adding 3 when rounding to groups of four cannot wrap: the largest value
        // gives exactly UINT32_MAX.
        const uint32_t n = uint32_t(std::min<size_t>(particles.GetParticleCount(), UINT32_MAX - 3u));
        if (n == 0)
            continue;
        // Comes before the render mode is tested, so a system whose mode draws no particles can
        // still have trails.
        ScheduleParticleTrails(renderer, *system, viewMatrix, trails, uint32_t(count));
        renderer.UpdateVertexStreams();
        const bool meshMode = renderer.GetRenderMode() == ParticleSystemRenderer::kRenderModeMesh;
        // Modes above vertical that are not mesh mode have no generator here, so they get no
        // particle item.
        if (renderer.GetRenderMode() > kRenderModeVertical && !meshMode)
            continue;
        const bool custom = renderer.GetUseCustomVertexStreams();
        // Mesh particles: their meshes and ranges planned now, their layout the first mesh's
        // unless the renderer lists its own streams.
        ParticleMeshList meshList;
        ParticleVertexStreamLayout meshLayout;
        uint8_t meshStreams[kParticleVertexStreamListBytes];
        if (meshMode)
        {
            const Mesh* meshes[kMaxParticleMeshes];
            for (uint32_t slot = 0; slot < kMaxParticleMeshes; ++slot)
                meshes[slot] = static_cast<const Mesh*>(
                    ResolveReferenceOfClass(renderer.GetMeshID(int32_t(slot)), Mesh::GetClassTypeRecord()));
            PlanParticleMeshBatches(meshes, kMaxParticleMeshes, particles, meshList, renderer.GetInstanceID());
            // From the planning call on, the list has to be released on each way out until an
            // entry takes it over.
            if (meshList.GetVertexCount() == 0)
            {
                ReleaseParticleMeshList(meshList);
                continue;
            }
            if (custom)
            {
                // The layout and the stream list are copied as a pair, since the row offsets
                // follow from the list.
                meshLayout = renderer.GetVertexStreamLayout();
                std::memcpy(meshStreams, renderer.GetActiveStreams(), sizeof(meshStreams));
            }
            else
                BuildDefaultMeshParticleLayout(*meshList.meshes[0].vertices, meshStreams, meshLayout);
        }
        const ParticleVertexStreamLayout& layout = meshMode ? meshLayout : renderer.GetVertexStreamLayout();
        const uint32_t stride = custom || meshMode ? layout.vertexStride : kDefaultBillboardStride;
        const uint32_t groups = (n + 3u) / 4u;
        // Five particles make 2 groups, so 32 vertices, the same as
        // GetParticleBillboardVertexCount(5). ParticleGeometryJob refuses a billboard record with
        // fewer.
        const uint32_t vertices = meshMode ? meshList.GetVertexCount() : groups * 16u;
        const uint32_t indices = meshMode ? meshList.GetIndexCount() : 0u;
        // A stride below the position the generators always write would overrun the item. Offsets
        // travel as 32-bit values, and the chunk's stride is the common multiple of its items': a
        // system that would take either too far starts the next batch.
        if (stride < 12u || uint64_t(vertices) * stride > uint64_t(INT32_MAX) || uint64_t(indices) * 2u > uint64_t(INT32_MAX))
        {
            ReleaseParticleMeshList(meshList);
            continue;
        }
        // An empty batch is not flushed, because a new chunk would offer this item no more room.
        if (batch.items != 0 && !batch.Fits(stride, vertices, indices))
            FlushParticleBatch(*device, batch);
        if (batch.records == nullptr && !batch.Begin())
        {
            ReleaseParticleMeshList(meshList);
            return;
        }

        // Computed after the possible flush, which sets the used bytes back to zero.
        const uint64_t first = RoundUp(size_t(batch.vertexBytes), stride);
        ParticleJobBlockHeader& header = BlockHeader(batch.records);
        ParticleSystemGeometryJob& entry = header.entries[batch.items];
        SetupParticleGeometryJob(renderer, *system, camera, viewMatrix, entry);
        entry.vertexStride = stride;
        entry.customStreams = custom;
        entry.rowBytes = layout.extraStreamBytes;
        std::memcpy(entry.streams, meshMode ? meshStreams : renderer.GetActiveStreams(), sizeof(entry.streams));
        if (meshMode)
        {
            // The entry takes over the list here, and ReleaseEntry releases it from now on; the
            // local copy must not be released as well.
            entry.meshList = meshList;
            SetupMeshParticleJob(renderer, *system, viewMatrix, layout, entry);
        }
        // Taken while scheduling, so the storage outlives the job whatever happens to the system
        // in the meantime.
        particles.AddReference();
        entry.particles = &particles;
        TransientGeometryJobData& record = batch.records[batch.items];
        record.m_VertexCount = vertices;
        record.m_IndexCount = indices;
        record.m_VertexStride = stride;

        data.vertexByteOffset = uint32_t(first);
        data.particleCount = n;
        data.vertexStride = stride;
        data.channelMask = layout.channelMask;
        data.formats = layout.formats;
        data.batchKey = renderer.GetStreamListHash();
        data.maskInteraction = renderer.GetMaskInteraction();
        if (meshMode)
        {
            // Read before this system's indices are added below, so it is the start of its own
            // range.
            data.indexByteOffset = uint32_t(batch.meshIndices * 2u);
            data.meshRangeCount = meshList.rangeCount;
            std::copy_n(meshList.rangeVertexEnds, kMaxParticleMeshRanges, data.meshRangeVertexEnds);
            std::copy_n(meshList.rangeIndexEnds, kMaxParticleMeshRanges, data.meshRangeIndexEnds);
            batch.meshIndices += indices;
        }
        // The end is taken from the rounded start, so the alignment gap in front of this item is
        // counted too.
        batch.vertexBytes = first + uint64_t(vertices) * stride;
        batch.chunkStride = std::lcm(batch.chunkStride, uint64_t(stride));
        // Mesh systems bring their own indices and so do not lengthen the shared quad list.
        if (!meshMode)
            batch.maxQuads = std::max(batch.maxQuads, groups * 4u);
        batch.scheduled[batch.items] = &renderer;
        ++batch.items;
        ++header.count;
    }
    FlushParticleBatch(*device, batch);
    FlushParticleTrailBatch(*device, trails);
}

// Takes the camera's values from the culling parameters. Without them the camera parameters keep
// their defaults.
void ScheduleParticleGeometryJobsForView(RendererInterface* const* renderers, int32_t count, const CullingParameters* culling,
    const Matrix4x4f& viewMatrix)
{
    ParticleCameraParameters camera;
    if (culling != nullptr)
    {
        camera.orthographic = culling->m_LODParameters.m_IsOrthographic != 0;
        camera.projectionPlaneDistance = culling->m_ProjectionPlaneDistance;
        camera.farPlane = culling->m_FarPlaneDistance;
        camera.velocity = culling->m_CameraVelocity;
    }
    ScheduleParticleGeometryJobs(renderers, count, camera, viewMatrix);
}

// The device starts each record at a multiple of its own stride, in record order: the bytes
// between the previous record's end and this one's start belong to no record. Each job clears the
// gap before its own record (no other job writes there), so a chunk's bytes never depend on what
// the buffer held before.
static void ClearGapBeforeRecord(const TransientGeometryJobData* records, uint32_t index)
{
    const TransientGeometryJobData& record = records[index];
    // The first record has no predecessor, and a record without vertex output, such as the quad
    // item, has no gap to clear.
    if (index == 0 || record.m_VertexOutput == nullptr)
        return;
    const TransientGeometryJobData& previous = records[index - 1];
    if (previous.m_VertexOutput == nullptr)
        return;
    uint8_t* end = static_cast<uint8_t*>(previous.m_VertexOutput) +
        size_t(previous.m_VertexCount) * std::max<uint32_t>(previous.m_VertexStride, 1u);
    uint8_t* start = static_cast<uint8_t*>(record.m_VertexOutput);
    // If the previous record ends at byte 576 and this one, of stride 52, starts at 624, 48 bytes
    // are cleared. A gap of a full stride or more cannot come from rounding, so the memory is then
    // left alone.
    if (end < start && size_t(start - end) < std::max<uint32_t>(record.m_VertexStride, 1u))
        std::memset(end, 0, size_t(start - end));
}

// Runs one item of the block. Indices without vertices mean the shared quad list, an entry with
// meshes means mesh copies, and the rest are billboards. If a record's size or stride does not
// match what was planned, nothing is generated, but the entry is still released.
void ParticleGeometryJob(void* records, uint32_t index)
{
    ParticleJobBlockHeader& header = BlockHeader(records);
    if (index >= header.count)
        return;
    ClearGapBeforeRecord(header.records, index);
    const TransientGeometryJobData& record = header.records[index];
    ParticleSystemGeometryJob& entry = header.entries[index];
    if (record.m_VertexOutput == nullptr && record.m_IndexOutput != nullptr)
        WriteParticleQuadIndices(record.m_IndexOutput, record.m_IndexCount);
    else if (entry.meshList.meshCount != 0)
    {
        // The item must be the planned one: the generators fill exactly the recorded ranges.
        if (record.m_VertexOutput != nullptr && entry.particles != nullptr &&
            record.m_VertexCount == entry.meshList.GetVertexCount() && record.m_IndexCount == entry.meshList.GetIndexCount() &&
            (record.m_IndexCount == 0 || record.m_IndexOutput != nullptr) && record.m_VertexStride == entry.vertexStride)
            GenerateMeshEntry(record.m_VertexOutput, record.m_IndexOutput, entry, *entry.particles);
    }
    else if (record.m_VertexOutput != nullptr && entry.particles != nullptr &&
        record.m_VertexCount >= GetParticleBillboardVertexCount(uint32_t(entry.particles->GetParticleCount())) &&
        record.m_VertexStride == entry.vertexStride)
        GenerateEntry(record.m_VertexOutput, entry, *entry.particles);
    // Drops the reference as soon as the item is done instead of holding it until the whole block
    // completes.
    ReleaseEntry(entry);
}

// Completion callback for a particle block, also used by the flush for a block without items.
// Entries whose job did run have already been cleared, so the loop finds nothing left in them.
void FreeParticleGeometryJobBlock(void* records)
{
    if (records == nullptr)
        return;
    ParticleJobBlockHeader& header = BlockHeader(records);
    // Entries whose job never ran (the device scheduled none) still hold their references.
    for (uint32_t i = 0; i < header.count; ++i)
        ReleaseEntry(header.entries[i]);
    // The header is the start of the allocation, so its address is freed and not the records
    // pointer that was passed in.
    FreeMemory(&header, kMemTempJobAlloc);
}

// Copies the fence out of the pointer into slot 0 of the manager, where the particle geometry's
// fence is kept.
void StoreParticleGeometryJobFence(void* fence)
{
    if (fence != nullptr)
        GetParticleSystemManager().SetGeometryFence(0, *static_cast<JobFence*>(fence));
}

// The trail counterpart of ParticleGeometryJob. It counts the trail vertices again and writes only
// if the count equals the scheduled one, because the generator fills exactly that many and the
// record has room for no more.
void ParticleTrailGeometryJob(void* records, uint32_t index)
{
    ParticleTrailBlockHeader& header = TrailBlockHeader(records);
    if (index >= header.count)
        return;
    ClearGapBeforeRecord(header.records, index);
    const TransientGeometryJobData& record = header.records[index];
    ParticleSystemTrailGeometryJob& entry = header.entries[index];
    if (record.m_VertexOutput != nullptr && entry.particles != nullptr && entry.modules != nullptr &&
        record.m_VertexCount == GetParticleTrailVertexCount(*entry.particles) &&
        record.m_VertexStride == (entry.trail.lit ? kParticleLitTrailVertexStride : kParticleTrailVertexStride))
        GenerateParticleTrails(static_cast<uint8_t*>(record.m_VertexOutput), entry.trail, *entry.particles, *entry.modules);
    ReleaseTrailEntry(entry);
}

// Gives back the references of trail jobs that did not run, then frees the block from its header.
void FreeParticleTrailJobBlock(void* records)
{
    if (records == nullptr)
        return;
    ParticleTrailBlockHeader& header = TrailBlockHeader(records);
    for (uint32_t i = 0; i < header.count; ++i)
        ReleaseTrailEntry(header.entries[i]);
    FreeMemory(&header, kMemTempJobAlloc);
}

void StoreTrailGeometryJobFence(void* fence)
{
    if (fence != nullptr)
        GetParticleSystemManager().SetGeometryFence(1, *static_cast<JobFence*>(fence));
}

// Blocks until the geometry handed out so far is finished, so that data the jobs read can be
// changed afterwards.
void SyncParticleGeometryJobs()
{
    GetParticleSystemManager().WaitForGeometry();
}

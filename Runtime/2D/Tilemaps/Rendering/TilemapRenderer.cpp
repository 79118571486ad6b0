/*
 * Keeps a tilemap's cells as cached chunks of prebuilt meshes and hands the visible ones to render
 * nodes. For each view, UpdateChunks culls, stores the visible cells in m_VisibleRect and has
 * missing or stale chunks rebuilt; node building reads that rectangle back, so it has to run
 * afterwards. Staleness compares frame numbers: a chunk is stale when its m_BuildFrame is below
 * m_ChangeFrame, so setters and message handlers only move these numbers and build nothing. The
 * cache owns one reference on each chunk block and a node takes its own, so eviction cannot free
 * what a node still draws.
 */
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "Runtime/2D/Sprites/SpriteTransformUpdate.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunkCulling.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunkRebuild.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderNodes.h"
#include "Runtime/2D/Tilemaps/TileChangeData.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/PageAllocator.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineDefaultMaterial.h"
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(TilemapRenderer, 483693784)

namespace
{
/// The default 2D material of the render pipeline.
constexpr int32_t kDefaultMaterialKind2D = 7;
/// Log mode of the renderer's warnings: a warning with the component as context.
constexpr uint32_t kTilemapRendererWarningMode = 512;

int32_t s_MaskInteractionName = -1;
struct TilemapRendererPropertyNames
{
    TilemapRendererPropertyNames() { InternPropertyName(s_MaskInteractionName, "_MaskInteraction"); }
} s_TilemapRendererPropertyNames;

// The chunk of a cell coordinate, rounded down, for a positive size. In integers: a float holds
// only 24 bits, so cells near the ends of the 32-bit range would land in a neighbouring chunk (or
// past the range). A cell one past the last (origin + size) may lie outside 32 bits; its chunk is
// clamped.
int32_t FloorDivide(int64_t value, int32_t size)
{
    int64_t chunk = value / size;
    // Integer division rounds towards zero, which is one too high for a negative value with a
    // remainder: -1 / 16 gives 0 and becomes -1, while -16 / 16 is exactly -1 and stays.
    if (value % size != 0 && value < 0)
        --chunk;
    return int32_t(std::clamp<int64_t>(chunk, INT_MIN, INT_MAX));
}

Tilemap* FindTilemap(const GameObject& gameObject)
{
    return static_cast<Tilemap*>(FindComponentOfType(gameObject, *Tilemap::GetClassTypeRecord()));
}

void HandleTilemapChanged(Object* receiver, int32_t, MessageData* data)
{
    if (data != nullptr)
        static_cast<TilemapRenderer*>(receiver)->OnTilemapChanged(data->GetValue<int32_t>());
}

void HandleTileChanged(Object* receiver, int32_t, MessageData* data)
{
    const TileChangeData* change = data != nullptr ? data->GetValue<const TileChangeData*>() : nullptr;
    if (change != nullptr)
        static_cast<TilemapRenderer*>(receiver)->OnTileChanged(change->position);
}

// Links a tilemap added after the renderer. On an inactive object nothing is linked here;
// ApplyLoadedState applies the same condition before it looks the tilemap up.
void HandleDidAddComponent(Object* receiver, int32_t, MessageData* data)
{
    auto* renderer = static_cast<TilemapRenderer*>(receiver);
    Object* added = data != nullptr ? data->GetValue<Object*>() : nullptr;
    const GameObject* gameObject = renderer->GetGameObjectPtr();
    if (added == nullptr || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    if (added->IsDerivedFrom(*Tilemap::GetClassTypeRecord()))
        renderer->SetTilemap(static_cast<Tilemap*>(added));
}

void HandleDidRemoveComponent(Object* receiver, int32_t, MessageData* data)
{
    auto* renderer = static_cast<TilemapRenderer*>(receiver);
    Object* removed = data != nullptr ? data->GetValue<Object*>() : nullptr;
    // The null test has to stand beside the comparison: a renderer without a tilemap answers null
    // from GetTilemap, and a null component would otherwise count as a match.
    if (removed == nullptr || removed != static_cast<Object*>(renderer->GetTilemap()))
        return;
    renderer->SetTilemap(nullptr);
    renderer->InvalidateAllChunks();
}

// The per-view chunk update of renderer type 4, before the view's nodes are prepared.
void UpdateVisibleTilemaps(RendererInterface* const* renderers, int32_t count, const CullingParameters* parameters,
    const Matrix4x4f&)
{
    if (parameters == nullptr)
        return;
    // The planes and the frame depend on the view alone, so they are worked out once and shared by
    // all renderers in the list.
    Plane planes[6];
    ExtractProjectionPlanes(parameters->m_CullingMatrix, planes);
    const int32_t frame = TilemapRenderer::GetCurrentFrame();
    for (int32_t i = 0; i < count; ++i)
    {
        // The casts below are unchecked, so the type has to be tested first.
        if (renderers[i] == nullptr || renderers[i]->GetRendererType() != kRendererTypeTilemap)
            continue;
        static_cast<TilemapRenderer&>(static_cast<Renderer&>(*renderers[i])).UpdateChunks(planes, frame);
    }
}

void CreateTilemapStencilStates()
{
    GetTilemapMaskInteractionStencilStates().Create();
}

void ForgetTilemapStencilStates()
{
    GetTilemapMaskInteractionStencilStates().Forget();
}

// Keeps a repeated InitializeClass from adding the same callback twice, which would run the chunk
// update twice per view.
template<class List, class Function>
void RegisterOnce(List& list, Function function)
{
    if (!list.Contains(function))
        list.Register(function);
}
} // namespace

int64_t TilemapChunkRange::GetCount() const
{
    if (IsEmpty())
        return 0;
    // Both ends are inclusive, hence the + 1: chunks -1 to 1 by 0 to 1 are 3 * 2 = 6. The sides
    // are widened before subtracting because the distance between two 32-bit ends may not fit in
    // 32 bits.
    return (int64_t(maxX) - minX + 1) * (int64_t(maxY) - minY + 1);
}

TilemapRenderer::TilemapRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererType, label, mode)
    , m_Chunks(32)
{
}

TilemapRenderer::~TilemapRenderer()
{
    // After ReleaseBeforeDestroy the cache is already empty and this does nothing; it matters for
    // an object destroyed without that call.
    ReleaseAllChunks();
}

void TilemapRenderer::InitializeClass()
{
    RendererUpdateManager* updates = GetRendererUpdateManager();
    // The slot's change function serves as the mark that the type is already registered.
    if (updates != nullptr && updates->GetSlot(kRendererTypeTilemap).m_Change != &TilemapRenderer::UpdateTransforms)
        RegisterRendererTypeUpdates(*updates, kRendererTypeTilemap, &TilemapRenderer::UpdateTransforms,
            &BeginStandardRendererUpdate, &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
    MessageHandlerTable& table = GetMessageHandlerTable();
    const TypeRecord& type = *GetClassTypeRecord();
    table.RegisterHandler(type, g_OnTilemapChangedMessage, &HandleTilemapChanged, g_OnTilemapChangedMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnTilemapTileChangedMessage, &HandleTileChanged,
        g_OnTilemapTileChangedMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidAddComponentMessage, &HandleDidAddComponent,
        g_OnDidAddComponentMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidRemoveComponentMessage, &HandleDidRemoveComponent,
        g_OnDidRemoveComponentMessage.m_ParameterType);
    RegisterRenderNodeCallbacks(kRendererTypeTilemap, &BuildTilemapRenderNodesMainThread, &BuildTilemapRenderNodesJob);
    CallbackRegistry& callbacks = GetCallbackRegistry();
    RegisterOnce(callbacks.visibleRendererCulling[kRendererTypeTilemap], &UpdateVisibleTilemaps);
    // The stencil states are made at two moments, when graphics start and when a lost device's
    // objects are recreated; the release callback forgets them in between.
    RegisterOnce(callbacks.engineGraphicsInitialized, &CreateTilemapStencilStates);
    RegisterOnce(GetRecreateDeviceObjectsCallbacks(), &CreateTilemapStencilStates);
    RegisterOnce(GetReleaseDeviceObjectsCallbacks(), &ForgetTilemapStencilStates);
}

void TilemapRenderer::CleanupClass()
{
    // The callbacks go first, so that none of them can create the stencil states again once they
    // are forgotten below.
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.visibleRendererCulling[kRendererTypeTilemap].Unregister(&UpdateVisibleTilemaps);
    callbacks.engineGraphicsInitialized.Unregister(&CreateTilemapStencilStates);
    GetRecreateDeviceObjectsCallbacks().Unregister(&CreateTilemapStencilStates);
    GetReleaseDeviceObjectsCallbacks().Unregister(&ForgetTilemapStencilStates);
    // States kept past the clean-up could outlive their device.
    GetTilemapMaskInteractionStencilStates().Forget();
    RegisterRenderNodeCallbacks(kRendererTypeTilemap, nullptr, nullptr);
    FreeTilemapCopyBlocks();
}

int32_t TilemapRenderer::GetCurrentFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

void TilemapRenderer::PostReset()
{
    Super::PostReset();
    SetMaterialCount(1);
    int32_t material = 0;
    // The pipeline's default 2D material wins; the sprite default of the graphics settings is only
    // asked when the pipeline has none, and without either the slot gets instance ID 0.
    if (const Material* pipelineMaterial = GetDefaultMaterialFromRenderPipeline(kDefaultMaterialKind2D))
        material = pipelineMaterial->GetInstanceID();
    else if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
        material = settings->GetSpritesDefaultMaterial(0);
    SetMaterial(material, 0);
    m_ChunkSize = Vector3Int(kDefaultChunkSize, kDefaultChunkSize, kDefaultChunkSize);
    m_MaxChunkCount = kDefaultMaxChunkCount;
    m_MaxFrameAge = kDefaultMaxFrameAge;
    m_ChangeFrame = 0;
    // Taken after SetMaterial, so that the first UpdateChunks with this same material does not see
    // a change and rebuild for it.
    m_MaterialFingerprint = ComputeMaterialFingerprint();
    m_MaskInteraction = 0;
}

void TilemapRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // A loaded size below 1 would break the division in FloorDivide, which needs a positive
    // divisor.
    m_ChunkSize.x = std::max(m_ChunkSize.x, 1);
    m_ChunkSize.y = std::max(m_ChunkSize.y, 1);
    m_ChunkSize.z = std::max(m_ChunkSize.z, 1);
}

void TilemapRenderer::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // The tilemap has to be found before the bounds are updated: UpdateLocalBounds leaves the
    // bounds alone while m_Tilemap is null.
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        m_Tilemap = FindTilemap(*gameObject);
    if ((mode & (0x1 | 0x4 | 0x8)) != 0)
        UpdateLocalBounds();
    WriteMaskInteractionProperty();
}

void TilemapRenderer::ReleaseBeforeDestroy()
{
    Super::ReleaseBeforeDestroy();
    ReleaseAllChunks();
    m_Tilemap = nullptr;
}

void TilemapRenderer::ReleaseAllChunks()
{
    // Gives up only the cache's own reference on each block. A block that a queued node also holds
    // lives until ReleaseTilemapNode drops that one.
    for (auto& entry : m_Chunks)
        ReleaseChunkData(entry.second.m_Data);
    // The released entries still point at their blocks, so the whole table is swapped for a new
    // one and the old one goes with the local variable. Clearing the visible flag makes
    // GetVisibleChunkRange answer a default range until the next culling.
    TilemapChunkCache empty(32);
    m_Chunks.swap(empty);
    m_HasVisibleRect = false;
}

void TilemapRenderer::SetChunkSize(const Vector3Int& size)
{
    // A script's 0 or less would divide by zero in every chunk lookup: such a component is 1.
    const Vector3Int clamped(std::max(size.x, 1), std::max(size.y, 1), std::max(size.z, 1));
    if (clamped.x == m_ChunkSize.x && clamped.y == m_ChunkSize.y && clamped.z == m_ChunkSize.z)
        return;
    // The cache is keyed by chunk coordinate, and under a new size the same key covers other
    // cells, so no chunk built before may be drawn as it is.
    m_ChunkSize = clamped;
    InvalidateAllChunks();
}

void TilemapRenderer::SetSortOrder(int32_t order)
{
    if (order == m_SortOrder)
        return;
    // The order of tiles is baked into each chunk's meshes by RebuildDirtyChunks, so changing it
    // makes them stale. FillRenderNode applies the same order to the chunks themselves.
    m_SortOrder = order;
    InvalidateAllChunks();
}

// No chunk is invalidated: the meshes do not depend on the mode, which reaches the draw through
// the property block and through the copy FillRenderNode puts in the node data.
void TilemapRenderer::SetMaskInteraction(int32_t interaction)
{
    m_MaskInteraction = interaction;
    WriteMaskInteractionProperty();
}

void TilemapRenderer::WriteMaskInteractionProperty()
{
    ShaderParameterSheet& block = GetWritablePropertyBlock();
    block.Reserve(1);
    block.SetFloat(s_MaskInteractionName, float(m_MaskInteraction));
    // The hash covers the block's contents, so it is computed after the value is set.
    block.ComputeHash();
}

void TilemapRenderer::InvalidateAllChunks()
{
    // Constant time whatever the cache size: chunks with an older build frame become stale
    // together, and each is rebuilt only once it lies in a view's visible range.
    m_ChangeFrame = GetCurrentFrame();
}

void TilemapRenderer::OnTilemapChanged(int32_t change)
{
    // Bounds and grid changes move the geometry, so the local bounds and the transform update
    // follow as well. A colour change only affects the tint stored in the vertices. The branches
    // exclude each other because the first already invalidates everything.
    if ((change & (kTilemapChangeBounds | kTilemapChangeGrid)) != 0)
    {
        UpdateLocalBounds();
        ScheduleTransformUpdate();
        InvalidateAllChunks();
    }
    else if ((change & kTilemapChangeColor) != 0)
        InvalidateAllChunks();
}

void TilemapRenderer::OnTileChanged(const Vector3Int& cell)
{
    if (m_ChunkSize.x <= 0 || m_ChunkSize.y <= 0)
        return;
    const Vector3Int chunk = CellToChunk(cell.x, cell.y);
    auto found = m_Chunks.find(TilemapChunkKey(chunk.x, chunk.y));
    // Only the chunk holding the cell becomes stale. -1 is below even the initial m_ChangeFrame of
    // 0, so the test in UpdateChunks picks it up. A cell whose chunk is not cached needs nothing,
    // as a missing chunk is built when it is seen.
    if (found != m_Chunks.end())
        found->second.m_BuildFrame = -1;
}

void TilemapRenderer::UpdateLocalBounds()
{
    if (m_Tilemap == nullptr)
        return;
    GetRendererData().m_LocalBounds = m_Tilemap->GetLocalBounds();
}

Vector3Int TilemapRenderer::CellToChunk(int32_t x, int32_t y) const
{
    // Chunks split only x and y; cells that differ in z alone share a chunk. Both sizes must be
    // positive, which callers check or CheckConsistency ensures.
    return Vector3Int(FloorDivide(x, m_ChunkSize.x), FloorDivide(y, m_ChunkSize.y), 0);
}

TilemapChunkRange TilemapRenderer::GetChunkRange(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) const
{
    TilemapChunkRange range;
    if (m_ChunkSize.x <= 0 || m_ChunkSize.y <= 0)
        return range;
    // Takes inclusive cells and gives inclusive chunks: with a chunk size of 16, cells -1 to 16
    // give chunks -1 to 1.
    range.minX = FloorDivide(minX, m_ChunkSize.x);
    range.minY = FloorDivide(minY, m_ChunkSize.y);
    range.maxX = FloorDivide(maxX, m_ChunkSize.x);
    range.maxY = FloorDivide(maxY, m_ChunkSize.y);
    return range;
}

TilemapChunkRange TilemapRenderer::GetVisibleChunkRange() const
{
    if (!m_HasVisibleRect)
        return TilemapChunkRange();
    return GetChunkRange(m_VisibleRect[0], m_VisibleRect[1], m_VisibleRect[2], m_VisibleRect[3]);
}

// A checksum of the material's state, compared by UpdateChunks to notice an edit or a swap without
// any message. No material, or an object that is not one, counts as 0.
uint32_t TilemapRenderer::ComputeMaterialFingerprint() const
{
    if (GetMaterialCount() < 1)
        return 0;
    const Object* object = DereferencePPtr(GetMaterial(0));
    if (object == nullptr || !object->IsDerivedFrom(*Material::GetClassTypeRecord()))
        return 0;
    return static_cast<const Material*>(object)->ComputeCRC();
}

void TilemapRenderer::UpdateChunks(const Plane* planes, int32_t frame)
{
    // Reset before the early returns, so that a view which rebuilds nothing reports 0 and not the
    // count of an earlier view.
    m_ChunksRebuilt = 0;
    if (m_Tilemap == nullptr)
        return;
    // The chunk size may come unchecked from a file until the next consistency check.
    if (m_ChunkSize.x <= 0 || m_ChunkSize.y <= 0)
        return;
    const Vector3Int& origin = m_Tilemap->GetOrigin();
    const Vector3Int& size = m_Tilemap->GetSize();
    TilemapChunkRange candidates;
    candidates.minX = FloorDivide(origin.x, m_ChunkSize.x);
    candidates.minY = FloorDivide(origin.y, m_ChunkSize.y);
    // The end is the cell one past the last, so a tilemap that ends on a chunk border gets one
    // more candidate: origin 0, size 32 and chunk size 16 give chunks 0 to 2. The sum is made in
    // 64 bits, as origin + size may pass the 32-bit range.
    candidates.maxX = FloorDivide(int64_t(origin.x) + size.x, m_ChunkSize.x);
    candidates.maxY = FloorDivide(int64_t(origin.y) + size.y, m_ChunkSize.y);
    // Bounds come from files and scripts: an axis without cells has nothing to draw, and a span of
    // more chunks than any view draws would be culled and built for ever, so it draws nothing (and
    // says so once while the bounds stay so).
    if (size.x <= 0 || size.y <= 0 || candidates.GetCount() > kTilemapMaxCandidateChunks)
    {
        // An empty axis is an ordinary state and is not reported. The flag is set before reporting
        // and cleared only when bounds pass the check above, so the warning does not repeat with
        // each view.
        if (size.x > 0 && size.y > 0 && !m_ReportedOversizedBounds)
        {
            m_ReportedOversizedBounds = true;
            const char* name = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "";
            ReportFixedPlace(FormatString("The tilemap of %s spans %lld chunks, more than the %lld its TilemapRenderer "
                                          "draws: it draws none.",
                                 name, static_cast<long long>(candidates.GetCount()),
                                 static_cast<long long>(kTilemapMaxCandidateChunks))
                                 .c_str(),
                kTilemapRendererWarningMode, "", 0, GetInstanceID());
        }
        // Without this the rectangle of an earlier view would stay valid and its cached chunks
        // would still be drawn.
        m_HasVisibleRect = false;
        return;
    }
    m_ReportedOversizedBounds = false;
    int32_t region[4];
    // Culling answers whether anything is visible and writes the cells to region, which is read
    // only when it does.
    m_HasVisibleRect = ScheduleChunkCulling(candidates, m_ChunkSize, planes, *m_Tilemap, region);
    if (!m_HasVisibleRect)
        return;
    std::copy(region, region + 4, m_VisibleRect);

    TilemapVisibleRegion visible;
    const int32_t minX = std::min(region[0], region[2]);
    const int32_t minY = std::min(region[1], region[3]);
    const int32_t maxX = std::max(region[0], region[2]);
    const int32_t maxY = std::max(region[1], region[3]);
    visible.min[0] = minX;
    visible.min[1] = minY;
    visible.min[2] = minX;
    visible.min[3] = minY;
    visible.max[0] = maxX;
    visible.max[1] = maxY;
    visible.max[2] = maxX;
    visible.max[3] = maxY;
    // Queued before the material and rebuild checks below, so the tilemap learns what is visible
    // even when no chunk has to be built.
    m_Tilemap->QueueVisibleRegion(visible);

    // Nothing could draw what two materials would rebuild.
    if (GetMaterialCount() >= 2)
        return;
    const uint32_t fingerprint = ComputeMaterialFingerprint();
    const TilemapChunkRange range = GetVisibleChunkRange();
    bool rebuild = false;
    // Raising m_ChangeFrame to this frame makes the chunks of earlier frames stale, also those
    // outside this view, which are then rebuilt when they come into sight. The scan below is
    // skipped, as the answer is known.
    if (fingerprint != m_MaterialFingerprint)
    {
        m_MaterialFingerprint = fingerprint;
        m_ChangeFrame = frame;
        rebuild = true;
    }
    // Stops at the first missing or stale chunk; RebuildDirtyChunks picks out the others itself.
    // The counters have 64 bits because a range may end at the largest 32-bit value, where a
    // 32-bit counter would overflow.
    for (int64_t y = range.minY; !rebuild && y <= range.maxY; ++y)
        for (int64_t x = range.minX; !rebuild && x <= range.maxX; ++x)
        {
            auto found = m_Chunks.find(TilemapChunkKey(int32_t(x), int32_t(y)));
            rebuild = found == m_Chunks.end() || found->second.m_BuildFrame < m_ChangeFrame;
        }
    if (!rebuild)
        return;
    Material* material = nullptr;
    if (GetMaterialCount() >= 1)
    {
        Object* object = DereferencePPtr(GetMaterial(0));
        // The reference may lead to nothing or to an object of another type; the rebuild then gets
        // null, which it takes as no extra channels.
        if (object != nullptr && object->IsDerivedFrom(*Material::GetClassTypeRecord()))
            material = static_cast<Material*>(object);
    }
    m_ChunksRebuilt = RebuildDirtyChunks(range, m_ChunkSize, m_Chunks, m_ChangeFrame, m_SortOrder, *m_Tilemap, material);
}

void TilemapRenderer::FillRenderNode(RenderNode& node, PageAllocatorCursor& cursor, int32_t frame)
{
    auto* data = AllocateFromPageCursor<TilemapRenderNodeData>(cursor, 1);
    // The callbacks are set before the allocation is checked. Drawing and clean-up both skip a
    // node whose custom data is null.
    node.m_DrawCallback = &DrawTilemapNode;
    node.m_BatchedDrawCallback = &DrawTilemapNodes;
    node.m_CleanupCallback = &ReleaseTilemapNode;
    node.m_DrawFlags |= kRenderNodeDrawFlagBatchable;
    if (data == nullptr)
        return;
    new (data) TilemapRenderNodeData();
    data->m_MaskInteraction = m_MaskInteraction;
    node.m_CustomData = data;
    // Counts the node even if no chunk turns out to be cached and it draws nothing.
    GetTilemapDrawCounters().nodes.fetch_add(1, std::memory_order_relaxed);

    const TilemapChunkRange range = GetVisibleChunkRange();
    const int64_t count = range.GetCount();
    if (count <= 0)
        return;
    // Only the cached chunks of the range are drawn: count them first for the array.
    int64_t cached = 0;
    // The second walk below fills exactly as many slots as this one counts, so the cache must not
    // gain or lose entries between the two.
    for (int64_t y = range.minY; y <= range.maxY; ++y)
        for (int64_t x = range.minX; x <= range.maxX; ++x)
            cached += m_Chunks.find(TilemapChunkKey(int32_t(x), int32_t(y))) != m_Chunks.end() ? 1 : 0;
    if (cached == 0)
        return;
    // The frame's page memory holds the array, a steady frame allocating nothing; a view of more
    // chunks than a page holds takes it from the heap.
    data->m_Chunks = cached <= int64_t(kPageAllocatorPageSize / sizeof(TilemapChunkData*)) / 2
        ? AllocateFromPageCursor<TilemapChunkData*>(cursor, uint32_t(cached))
        : nullptr;
    // Reached when the pointers would take more than half a page, or when the cursor gave no
    // memory. m_ChunksOnHeap tells ReleaseTilemapNode to free the array; page memory is left to
    // the queue.
    if (data->m_Chunks == nullptr)
    {
        data->m_Chunks = static_cast<TilemapChunkData**>(
            AllocateMemory(size_t(cached) * sizeof(TilemapChunkData*), alignof(TilemapChunkData*), kMemTempJobAlloc));
        data->m_ChunksOnHeap = true;
    }
    // Chunks are stored in the order they are drawn. For a range of 0 to 1 on both axes,
    // kTilemapSortTopRight gives (1,1), (0,1), (1,0), (0,0).
    const bool downwards = m_SortOrder == kTilemapSortTopLeft || m_SortOrder == kTilemapSortTopRight;
    const bool rightToLeft = m_SortOrder == kTilemapSortBottomRight || m_SortOrder == kTilemapSortTopRight;
    const int64_t rows = int64_t(range.maxY) - range.minY + 1;
    const int64_t columns = int64_t(range.maxX) - range.minX + 1;
    for (int64_t row = 0; row < rows; ++row)
    {
        const int64_t y = downwards ? range.maxY - row : range.minY + row;
        for (int64_t column = 0; column < columns; ++column)
        {
            const int64_t x = rightToLeft ? range.maxX - column : range.minX + column;
            auto found = m_Chunks.find(TilemapChunkKey(int32_t(x), int32_t(y)));
            if (found == m_Chunks.end())
                continue;
            // The reference taken here belongs to the node and is dropped by ReleaseTilemapNode.
            data->m_Chunks[data->m_ChunkCount++] = AcquireChunkData(found->second);
            // Marks the chunk as in use for EvictChunks, which the main-thread node builder calls
            // right after this.
            found->second.m_LastUsedFrame = frame;
        }
    }
}

uint32_t TilemapRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    // A renderer with several materials gets no node, in line with UpdateChunks, which builds no
    // chunks for it.
    if (GetMaterialCount() >= 2)
    {
        const char* name = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "";
        ReportFixedPlace(FormatString("%s has more than 1 material attached to its TilemapRenderer. Use Debug Inspector "
                                      "to reset the TilemapRenderer's material list.",
                             name)
                             .c_str(),
            kTilemapRendererWarningMode, "", 0, GetInstanceID());
        return kNoRenderNode;
    }
    if (GetVisibleChunkRange().IsEmpty())
        return kNoRenderNode;
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    RenderNode& node = queue.GetNode(index);
    node.DisableProbes();
    FillRenderNode(node, cursor, GetCurrentFrame());
    return index;
}

void TilemapRenderer::EvictChunks(int32_t frame)
{
    // Erases the chunks that have gone unused longest until the cache is back at its maximum. It
    // changes the table, so the job form of the node builder leaves such renderers to the main
    // thread.
    const size_t count = m_Chunks.size();
    if (count <= m_MaxChunkCount)
        return;
    struct Aged
    {
        uint64_t key;
        int32_t lastUsed;
    };
    // Ages are sorted in a copy, since the table cannot be reordered and erasing while iterating
    // it would disturb the walk.
    auto* aged = static_cast<Aged*>(AllocateMemory(count * sizeof(Aged), alignof(Aged), kMemTempAlloc));
    size_t n = 0;
    for (const auto& entry : m_Chunks)
        aged[n++] = Aged{entry.first, entry.second.m_LastUsedFrame};
    std::sort(aged, aged + n, [](const Aged& a, const Aged& b) { return a.lastUsed > b.lastUsed; });
    const size_t excess = count - m_MaxChunkCount;
    for (size_t i = 0; i < excess; ++i)
    {
        // The newest come first, so the oldest are taken from the end: with 20 chunks and a
        // maximum of 16, indices 19 down to 16 are candidates. The first one young enough ends the
        // loop, as those before it were used at least as recently.
        const Aged& oldest = aged[n - 1 - i];
        // Chunks younger than the frame age stay, even above the maximum.
        if (int64_t(oldest.lastUsed) + int64_t(m_MaxFrameAge) >= int64_t(frame))
            break;
        auto found = m_Chunks.find(oldest.key);
        // Released before the erase, which would lose the only pointer the cache has to the block.
        ReleaseChunkData(found->second.m_Data);
        m_Chunks.erase(found);
    }
    FreeMemory(aged, kMemTempAlloc);
}

void TilemapRenderer::UpdateTransforms(void* jobData, int32_t, const TransformHandle* handles, const uint64_t*, int32_t count)
{
    UpdateSpriteComponentTransforms<TilemapRenderer>(jobData, handles, count, 0);
}

#pragma once
// The component that draws the Tilemap of its GameObject (class 483693784, renderer type 4). The
// tilemap's cells are divided into chunks of m_ChunkSize cells; the renderer keeps the built
// meshes of the chunks it saw recently in its chunk cache, and before each camera's nodes are
// prepared it culls the chunks of the tilemap's box against the view, rebuilds in jobs the visible
// chunks that are missing or older than its change frame, and then hands the visible chunks to
// one render node in the order m_SortOrder walks them. Chunks no node drew for m_MaxFrameAge
// frames are evicted once the cache holds more than m_MaxChunkCount.
//
// The change frame is the frame count from which every chunk must have been built: a change that
// affects every tile (size, order, colour, bounds, material) moves it to the current frame; a
// single tile change marks only its chunk. Main thread, except the job-side node preparation,
// which only reads the cache, takes references on chunk data and stamps last-used frames.
#include <cstdint>

#include "Runtime/2D/Grid/Vector3Int.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunk.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

class Tilemap;
class RenderBatchBuilder;
struct Plane;
struct PageAllocatorCursor;
struct RenderNode;
struct TransformHandle;

/// "m_SortOrder": the corner chunks and tiles are emitted from (rows outer, columns inner).
enum TilemapSortOrder : int32_t
{
    kTilemapSortBottomLeft = 0,
    kTilemapSortBottomRight = 1,
    kTilemapSortTopLeft = 2,
    kTilemapSortTopRight = 3,
};

/// An inclusive range of chunk coordinates; empty when a maximum lies below its minimum.
/// The most chunks a renderer culls and builds: a tilemap whose bounds span more draws nothing.
constexpr int64_t kTilemapMaxCandidateChunks = int64_t(1) << 18;

struct TilemapChunkRange
{
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = -1;
    int32_t maxY = -1;

    bool IsEmpty() const { return maxX < minX || maxY < minY; }
    /// (maxX - minX + 1) * (maxY - minY + 1), 0 when empty.
    int64_t GetCount() const;
};

class TilemapRenderer : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(TilemapRenderer, Renderer)

public:
    static constexpr uint32_t kRendererType = 4;
    static constexpr int32_t kDefaultChunkSize = 32;
    static constexpr uint32_t kDefaultMaxChunkCount = 16;
    static constexpr uint32_t kDefaultMaxFrameAge = 16;

    TilemapRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TilemapRenderer() override;

    /// The transform update of type 4, the message handlers, the node builders, the per-view
    /// chunk update and the mask-interaction stencil states.
    static void InitializeClass();
    static void CleanupClass();

    /// The Renderer fields, then "m_ChunkSize", "m_MaxChunkCount", "m_MaxFrameAge", "m_SortOrder",
    /// "m_MaskInteraction" (TilemapRendererTransfer.cpp).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// One material (the default 2D material) and the default settings; keeps m_SortOrder.
    void PostReset() override;
    /// Chunk size components below 1 become 1.
    void CheckConsistency() override;
    /// Holds the GameObject's tilemap, refreshes the local bounds and writes "_MaskInteraction".
    void ApplyLoadedState(int32_t mode) override;
    /// Releases every cached chunk.
    void ReleaseBeforeDestroy() override;
    /// One node for the visible chunks; none (with a warning) for two materials or more.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;

    // The settings the script API reads and writes.

    const Vector3Int& GetChunkSize() const { return m_ChunkSize; }
    /// A component below 1 is raised to 1 (a script's 0 would divide by zero); a changed size
    /// rebuilds every chunk.
    void SetChunkSize(const Vector3Int& size);
    uint32_t GetMaxChunkCount() const { return m_MaxChunkCount; }
    void SetMaxChunkCount(uint32_t count) { m_MaxChunkCount = count; }
    uint32_t GetMaxFrameAge() const { return m_MaxFrameAge; }
    void SetMaxFrameAge(uint32_t age) { m_MaxFrameAge = age; }
    int32_t GetSortOrder() const { return m_SortOrder; }
    /// A changed order rebuilds every chunk; the same order changes nothing.
    void SetSortOrder(int32_t order);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    /// Stores the mode and writes "_MaskInteraction" into the property block.
    void SetMaskInteraction(int32_t interaction);

    // What the tilemap messages and the frame update do (public for the class's callbacks and
    // the tests).

    Tilemap* GetTilemap() const { return m_Tilemap; }
    void SetTilemap(Tilemap* tilemap) { m_Tilemap = tilemap; }
    /// "OnTilemapChanged": bits 1 or 4 refresh the bounds and rebuild all, bit 2 rebuilds all.
    void OnTilemapChanged(int32_t change);
    /// "kOnTilemapTileChanged": the cell's chunk, when cached, is built again.
    void OnTileChanged(const Vector3Int& cell);
    /// The tilemap's local bounds become the renderer's.
    void UpdateLocalBounds();

    /// The chunk of a cell.
    Vector3Int CellToChunk(int32_t x, int32_t y) const;
    /// The chunks covering a cell rectangle (inclusive corners).
    TilemapChunkRange GetChunkRange(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) const;
    /// The chunks covering the visible cell rectangle of the last update; empty without one.
    TilemapChunkRange GetVisibleChunkRange() const;

    /// The per-view update with the view's six planes: culls, queues the visible region on the
    /// tilemap, follows the material and rebuilds what is missing or stale. `frame` is the frame
    /// count.
    void UpdateChunks(const Plane* planes, int32_t frame);
    /// Trims the cache as a node preparation does after collecting the chunks at `frame`.
    void EvictChunks(int32_t frame);
    /// Releases every chunk and empties the cache.
    void ReleaseAllChunks();

    TilemapChunkCache& GetChunkCache() { return m_Chunks; }
    const TilemapChunkCache& GetChunkCache() const { return m_Chunks; }
    int32_t GetChangeFrame() const { return m_ChangeFrame; }
    /// Every chunk is built again at the next update (the current frame count).
    void InvalidateAllChunks();
    uint32_t GetMaterialFingerprint() const { return m_MaterialFingerprint; }

    /// Chunks the last update scheduled for rebuilding (the nodes and draw groups are counted in
    /// TilemapRenderNodes.h).
    int32_t GetChunksRebuilt() const { return m_ChunksRebuilt; }
    /// The frame count of the time manager, 0 without one.
    static int32_t GetCurrentFrame();

    /// Fills a flattened node with the visible chunks (one reference each, last-used frame
    /// stamped), the mask interaction and the callbacks. Reads the cache only.
    void FillRenderNode(RenderNode& node, PageAllocatorCursor& cursor, int32_t frame);

    /// The renderer-type update of type 4: world matrix, previous matrix and world bounds.
    static void UpdateTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles, const uint64_t* masks,
        int32_t count);

private:
    uint32_t ComputeMaterialFingerprint() const;
    void WriteMaskInteractionProperty();

    Vector3Int m_ChunkSize{kDefaultChunkSize, kDefaultChunkSize, kDefaultChunkSize};
    uint32_t m_MaxChunkCount = kDefaultMaxChunkCount;
    uint32_t m_MaxFrameAge = kDefaultMaxFrameAge;
    int32_t m_SortOrder = kTilemapSortBottomLeft;
    int32_t m_MaskInteraction = 0;

    Tilemap* m_Tilemap = nullptr;
    /// Visible cells of the last update (min x, min y, max x, max y); no region while empty.
    int32_t m_VisibleRect[4] = {0, 0, -1, -1};
    bool m_HasVisibleRect = false;
    bool m_ReportedOversizedBounds = false;
    TilemapChunkCache m_Chunks;
    int32_t m_ChangeFrame = 0;
    uint32_t m_MaterialFingerprint = 0;
    int32_t m_ChunksRebuilt = 0;
};

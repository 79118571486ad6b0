#pragma once
// The patch renderer of one terrain for one camera: a complete quad tree over the heightmap's
// patch levels (level 0 the finest, 16 × 16 cells a patch; level L one patch), a level of detail
// picked per frame from each patch's projected height error, neighbouring patches kept within one
// level of each other (across linked terrains too), the edges that meet a coarser patch stitched
// through the shared index list of their edge mask, and one vertex buffer per drawn patch,
// recycled through a free list. Each drawn patch goes to the render loop as a short-lived
// QuadTreeNodeRenderer.
//
// Per camera and frame: SelectLOD on every terrain, SetNeighbors on every terrain, then
// EnforceNeighbourConstraints on every terrain, then Render on every terrain (forcing writes the
// states of linked renderers, so every terrain selects before any enforces and every one enforces
// before any renders). Main thread, one frame at a time; nothing here takes a lock.
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Terrain/Heightmap/Heightmap.h"

class Mesh;
class QuadTreeNodeRenderer;
class ShaderParameterSheet;
class TerrainData;
class VertexLayout;
struct ScriptableCullingParameters;
struct SharedVertexBuffer;
struct TerrainPatchMeshPiece;

/// A node's state in the current frame.
enum QuadTreeNodeState : int32_t
{
    kQuadTreeNodeNotSelected = 0,
    kQuadTreeNodeSplit = 1,
    kQuadTreeNodeDrawn = 2,
};

/// Flag bits of a node.
enum QuadTreeNodeFlags : uint8_t
{
    /// Inside the base map distance: drawn with the splat materials.
    kQuadTreeNodeNear = 1 << 0,
    /// The vertex buffer is rebuilt before the patch is drawn.
    kQuadTreeNodeVerticesDirty = 1 << 1,
    /// The index buffer of the edge mask is fetched again before the patch is drawn.
    kQuadTreeNodeIndexDirty = 1 << 2,
};

/// One patch of one level.
struct QuadTreeNode
{
    /// The shared index buffer of the current edge mask; the renderer owns its reference.
    SharedVertexBuffer* indexBuffer = nullptr;
    /// The node's own vertex buffer while it is drawn (one reference of the node's).
    SharedVertexBuffer* vertexBuffer = nullptr;
    /// Stitching case last used (0-15); -1 before the first.
    int32_t edgeMask = -1;
    /// World height error of the patch; +∞ while the heightmap has a pending update of it.
    float error = 1.0f;
    int32_t state = kQuadTreeNodeNotSelected;
    /// The state the node had when it was last rendered.
    int32_t previousState = kQuadTreeNodeNotSelected;
    int32_t x = 0, z = 0, level = 0;
    /// World-space box of the patch.
    AABB bounds;
    uint8_t flags = 0;
};

/// What Render passes on to every patch it emits.
struct TerrainRenderParameters
{
    const ScriptableCullingParameters* culling = nullptr;
    int32_t layer = 0;
    bool castShadows = false;
    int32_t reflectionProbeUsage = 0;
    /// Instance ID of the terrain's Transform when the probe usage is at least 1, else 0.
    int32_t probeAnchorID = 0;
    /// Instance IDs of the splat-pass materials, in draw order (0 for a missing one).
    const int32_t* splatMaterials = nullptr;
    int32_t splatMaterialCount = 0;
    int32_t baseMapMaterial = 0;
};

class TerrainRenderer
{
public:
    /// Vertices of every patch, and the bytes of one (position, normal, uv0; uv1 reads uv0).
    static constexpr int32_t kPatchVertexCount = Heightmap::kPatchVertices * Heightmap::kPatchVertices;
    static constexpr int32_t kVertexStride = 32;
    /// Position, normal, uv0 and uv1.
    static constexpr uint32_t kPatchChannelMask = 27;
    /// Directions of the neighbour links and lookups.
    enum Direction
    {
        kDirectionLeft = 0,   // -x
        kDirectionRight = 1,  // +x
        kDirectionTop = 2,    // +z
        kDirectionBottom = 3, // -z
    };

    /// Levels and nodes from the heightmap of `terrainDataID`, which must stay alive while the
    /// renderer lives.
    TerrainRenderer(int32_t terrainDataID, const Vector3f& position);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    /// The links are read until the next call; a linked renderer destroyed meanwhile unlinks
    /// itself from the renderers it links to (the terrain manager links both ways every frame).
    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);
    /// The heightmap's resolution changed: buffers of drawn nodes released, nodes rebuilt.
    void ReloadAll();
    /// Errors taken again from the heightmap; every patch's vertices rebuilt when next drawn.
    void ReloadPrecomputedError();
    void ReloadBounds();

    /// Node states for the camera: a patch is drawn when its projected error is below the pixel
    /// error, or at the maximum LOD level (a negative one acts as 0, one above the levels as L).
    void SelectLOD(const ScriptableCullingParameters& culling, int32_t maximumLOD, float pixelError,
        float baseMapDistance);
    /// Splits coarse nodes until adjacent drawn patches differ by at most one level.
    void EnforceNeighbourConstraints();
    /// Emits the drawn patches to the camera's scene and releases the buffers of patches no
    /// longer drawn.
    void Render(const TerrainRenderParameters& parameters);
    /// Drops every device buffer; drawn patches get new ones when next drawn.
    void UnloadGfxResources();
    /// Buffers are rebuilt lazily: nothing to do.
    void ReloadGfxResources() {}
    /// One named mesh per finest patch ("%s[%i][%i]" with the asset's name, x and z), at z·n + x.
    void CreatePatchMeshes(dynamic_array<Mesh*>& outMeshes) const;
    /// Replaces `outPieces` with a position-only geometry (one reference each, for the caller) of
    /// every finest patch whose world box overlaps `worldBounds`, positions relative to the
    /// terrain, one strip of the full patch, the piece's box in world space.
    void CollectPatchMeshData(const AABB& worldBounds, dynamic_array<TerrainPatchMeshPiece>& outPieces) const;

    /// The lightmap settings and the property sheet every emitted patch carries.
    void SetLightmap(int32_t which, int32_t index, const Vector4f& scaleOffset);
    /// Shares `sheet` (one reference taken, the held one dropped); null for none.
    void SetPropertySheet(ShaderParameterSheet* sheet);

    /// Makes a drawn node's buffers ready (rebuilt with flag bit 1, or when it has none; the index
    /// buffer of its edge mask fetched with flag bit 2). False when a buffer could not be had.
    bool PrepareNodeBuffers(QuadTreeNode& node);
    /// The layout of the patch vertices, made on first use.
    VertexLayout* GetVertexLayout();

    int32_t GetLevels() const { return m_Levels; }
    int32_t GetTerrainDataID() const { return m_TerrainDataID; }
    const Vector3f& GetPosition() const { return m_Position; }
    const dynamic_array<QuadTreeNode>& GetNodes() const { return m_Nodes; }
    /// The node at (x, z, level) of this renderer, or null outside its grid.
    const QuadTreeNode* FindNode(int32_t x, int32_t z, int32_t level) const;
    size_t GetFreeVertexBufferCount() const { return m_FreeVertexBuffers.size(); }
    /// The index buffer held for `edgeMask`, or null when none has been made.
    SharedVertexBuffer* GetIndexBuffer(int32_t edgeMask) const { return m_IndexBuffers[edgeMask & 15]; }

private:
    /// A node and the renderer it belongs to, as a lookup across the links finds it.
    struct NodeRef
    {
        TerrainRenderer* renderer = nullptr;
        QuadTreeNode* node = nullptr;
    };

    TerrainData* GetTerrainData() const;
    void ForgetNeighbor(const TerrainRenderer& neighbor);
    void InitializeNodes();
    int32_t NodeIndex(int32_t x, int32_t z, int32_t level) const;
    /// The node at (x, z, level), continuing one step into the linked neighbour (x before z).
    NodeRef GetNode(int32_t x, int32_t z, int32_t level);
    NodeRef GetNeighbor(const QuadTreeNode& node, int32_t direction);
    void SelectNode(QuadTreeNode& node, float lodScale, int32_t maximumLevel);
    void MarkDrawn(QuadTreeNode& node);
    /// MarkDrawn with the node's squared distance to the camera already measured.
    void MarkDrawn(QuadTreeNode& node, float distanceSquared);
    void ClearDescendantStates(const QuadTreeNode& node);
    void EnforceNode(QuadTreeNode& node);
    void CheckDrawnNode(QuadTreeNode& node);
    void ForceDrawn(QuadTreeNode& node);
    void RenderNode(QuadTreeNode& node, const TerrainRenderParameters& parameters);
    void EmitPatch(QuadTreeNode& node, int32_t materialInstanceID, const TerrainRenderParameters& parameters);
    void ReleaseSubtree(QuadTreeNode& node);
    void ReleaseVertexBuffer(QuadTreeNode& node);
    void ReleaseChildSubtrees(QuadTreeNode& node);
    int32_t ComputeEdgeMask(const QuadTreeNode& node);
    SharedVertexBuffer* BuildVertexBuffer(const QuadTreeNode& node);
    SharedVertexBuffer* GetOrCreateIndexBuffer(int32_t edgeMask);
    /// Every buffer released; `dirtyAfter` sets flag bits 1 and 2 (unload), else clears them.
    void ReleaseAllBuffers(bool dirtyAfter);

    TerrainRenderer* m_Neighbors[4] = {nullptr, nullptr, nullptr, nullptr};
    dynamic_array<QuadTreeNode> m_Nodes;
    int32_t m_Levels = 0;
    /// The index of each level's first node.
    int32_t m_LevelStart[Heightmap::kMaxLevels + 1] = {};
    Vector3f m_Position;
    Vector3f m_CameraPosition{0.0f, 0.0f, 0.0f};
    int32_t m_MaximumLODLevel = 0;
    float m_LODScale = 0.0f;
    float m_BaseMapDistanceSquared = 0.0f;
    int32_t m_TerrainDataID;
    Vector4f m_LightmapST[2] = {Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};
    /// 0xFFFF: none.
    uint16_t m_LightmapIndex[2] = {0xFFFF, 0xFFFF};
    ShaderParameterSheet* m_PropertySheet = nullptr;
    dynamic_array<SharedVertexBuffer*> m_FreeVertexBuffers;
    SharedVertexBuffer* m_IndexBuffers[16] = {};
    VertexChannelLayout m_VertexChannels;
    VertexLayout* m_VertexLayout = nullptr;
    /// The links the heightmap reads neighbours' samples through for the border normals.
    TerrainNeighborLinks m_Links;
    /// The patch renderers emitted and not yet destroyed: they point at this renderer and its
    /// nodes, so they are told when either goes away.
    QuadTreeNodeRenderer* m_LiveNodeRenderers = nullptr;
    void LinkNodeRenderer(QuadTreeNodeRenderer& renderer);
    void UnlinkNodeRenderer(QuadTreeNodeRenderer& renderer);
    void ForgetNodeRenderers();
    friend class QuadTreeNodeRenderer;
};

/*
 * Draws a terrain as a quadtree of square patches, level 0 being the finest and the last node the
 * root. SelectLOD marks each region drawn or split for a camera, EnforceNeighbourConstraints
 * refines patches beside much finer ones, and Render emits one renderer per drawn patch and
 * material; buffers are built later, in PrepareNodeBuffers. The last two steps read and may change
 * neighbouring terrains' node states, so every linked terrain must finish one step before any
 * starts the next. Nodes compare state with previousState to release buffers, which are recycled
 * through a free list, while index buffers are shared by edge mask.
 */
#include "Runtime/Terrain/Rendering/TerrainRenderer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Core/TriangleStrips.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Terrain/Heightmap/PatchIndexLists.h"
#include "Runtime/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
constexpr uint32_t kTerrainVertexBufferTarget = 1;
constexpr uint32_t kTerrainIndexBufferTarget = 2;
constexpr uint32_t kTerrainDynamicBufferMode = 1;
constexpr uint32_t kTerrainStaticBufferMode = 0;
// Byte offsets inside one 32-byte vertex: three position floats at 0, three normal floats at 12,
// two uv floats at 24. They must agree with kVertexStride and with the channels set up in the
// constructor.
constexpr int32_t kTerrainNormalOffset = 12;
constexpr int32_t kTerrainUVOffset = 24;

// A patch has the same vertex count at every level, so one description fits all nodes and a buffer
// released by one node can serve another.
GfxBufferDesc TerrainVertexBufferDesc()
{
    GfxBufferDesc desc;
    desc.m_Size = TerrainRenderer::kVertexStride * TerrainRenderer::kPatchVertexCount;
    desc.m_Target = kTerrainVertexBufferTarget;
    desc.m_Mode = kTerrainDynamicBufferMode;
    return desc;
}

bool TerrainBufferDescEquals(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.m_Size == b.m_Size && a.m_Target == b.m_Target && a.m_Mode == b.m_Mode;
}

// Takes the pointer by reference so that the slot is null after the release and cannot be released
// twice.
void ReleaseTerrainHolder(SharedVertexBuffer*& holder)
{
    if (holder != nullptr)
        holder->Release();
    holder = nullptr;
}

// Hidden and not saved: the meshes are the caller's to keep or destroy.
constexpr uint32_t kTerrainPatchMeshHideFlags = 61;
// Position, normal and uv0.
constexpr uint32_t kTerrainPatchMeshChannels = 0x0B;

// Pairs a channel's start with its stride, so the heightmap can write into a mesh's own layout
// just as it writes into the interleaved block of BuildVertexBuffer.
HeightmapVertexChannel TerrainMeshChannel(VertexData& data, int channel)
{
    return {data.GetChannelDataPtr(channel), static_cast<int32_t>(data.GetChannelStride(channel))};
}

// Each level up halves the side: with levels = 3, level 0 has 8 patches per side, level 1 has 4
// and level 3 has 1.
int32_t TerrainPatchesPerSide(int32_t levels, int32_t level)
{
    return 1 << (levels - level);
}
} // namespace

// The node tree is built last because its size depends on m_Levels, which comes from the heightmap
// when the terrain data can be found.
TerrainRenderer::TerrainRenderer(int32_t terrainDataID, const Vector3f& position)
    : m_Nodes(kMemTerrain), m_Position(position), m_TerrainDataID(terrainDataID), m_FreeVertexBuffers(kMemTerrain)
{
    m_Links.terrainDataID = terrainDataID;
    if (const TerrainData* data = GetTerrainData())
        m_Levels = data->GetHeightmap().GetLevels();
    // One stream: position, normal, uv0, and uv1 reading the same two floats as uv0.
    const VertexChannelFormats& formats = kDefaultChannelFormats;
    auto channel = [&](int index, uint8_t offset) {
        ChannelInfo& info = m_VertexChannels.channels[index];
        info.stream = 0;
        info.offset = offset;
        info.format = formats.channels[index].format;
        info.dimension = formats.channels[index].dimension;
    };
    channel(kVertexChannelVertex, 0);
    channel(kVertexChannelNormal, kTerrainNormalOffset);
    channel(kVertexChannelTexCoord0, kTerrainUVOffset);
    channel(kVertexChannelTexCoord1, kTerrainUVOffset);
    // The helper gave uv1 its own default format; since it reads uv0's bytes, it has to take uv0's
    // format and dimension too.
    m_VertexChannels.channels[kVertexChannelTexCoord1].format = formats.channels[kVertexChannelTexCoord0].format;
    m_VertexChannels.channels[kVertexChannelTexCoord1].dimension = formats.channels[kVertexChannelTexCoord0].dimension;
    InitializeNodes();
}

// The order matters: patch renderers are cut loose while the nodes still exist, then the
// neighbours' links, and the buffers go last.
TerrainRenderer::~TerrainRenderer()
{
    ForgetNodeRenderers();
    // A neighbour that goes on drawing must not reach this renderer through its links.
    for (TerrainRenderer* neighbor : m_Neighbors)
        if (neighbor != nullptr)
            neighbor->ForgetNeighbor(*this);
    ReleaseAllBuffers(false);
    SetPropertySheet(nullptr);
}

// Looks the data up by ID on each call instead of keeping a pointer, so the result can be null at
// any time and callers check it.
TerrainData* TerrainRenderer::GetTerrainData() const
{
    return TerrainData::FindByInstanceID(m_TerrainDataID);
}

// Sets this side of the links only. The destructor visits just the renderers stored here, so a
// link should be made on both sides, or the other terrain keeps a pointer to a destroyed one. Note
// the argument order: left, top, right, bottom.
void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
    TerrainRenderer* bottom)
{
    m_Neighbors[kDirectionLeft] = left;
    m_Neighbors[kDirectionRight] = right;
    m_Neighbors[kDirectionTop] = top;
    m_Neighbors[kDirectionBottom] = bottom;
    m_Links.left = left != nullptr ? &left->m_Links : nullptr;
    m_Links.right = right != nullptr ? &right->m_Links : nullptr;
    m_Links.top = top != nullptr ? &top->m_Links : nullptr;
    m_Links.bottom = bottom != nullptr ? &bottom->m_Links : nullptr;
}

// Clears the renderer pointer and the matching m_Links entry together, as GetNode follows the
// first and the vertex fill receives the second. It does not stop at the first match, so a
// neighbour set in several directions is removed from all.
void TerrainRenderer::ForgetNeighbor(const TerrainRenderer& neighbor)
{
    for (int32_t direction = 0; direction < 4; ++direction)
        if (m_Neighbors[direction] == &neighbor)
        {
            m_Neighbors[direction] = nullptr;
            const TerrainNeighborLinks** link = direction == kDirectionLeft ? &m_Links.left :
                direction == kDirectionRight                               ? &m_Links.right :
                direction == kDirectionTop                                 ? &m_Links.top :
                                                                             &m_Links.bottom;
            *link = nullptr;
        }
}

// Nodes are stored level by level from the finest, row by row in z. With 2 levels the starts are
// 0, 16 and 20, so x = 1, z = 1, level 1 is 16 + 1 * 2 + 1 = 19. Arguments are not checked here;
// FindNode and GetNode do that.
int32_t TerrainRenderer::NodeIndex(int32_t x, int32_t z, int32_t level) const
{
    return m_LevelStart[level] + z * TerrainPatchesPerSide(m_Levels, level) + x;
}

// Sizes the tree and fills in position, error and bounds. It leaves the state, flags and buffers
// of existing nodes alone, so ReloadAll has to reset those before calling it.
void TerrainRenderer::InitializeNodes()
{
    // A heightmap holds at most kMaxLevels levels; any other count makes a root patch alone.
    if (m_Levels < 0 || m_Levels > Heightmap::kMaxLevels)
        m_Levels = 0;
    int32_t start = 0;
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        m_LevelStart[level] = start;
        const int32_t side = TerrainPatchesPerSide(m_Levels, level);
        start += side * side;
    }
    // The root is the last node, which is why m_Nodes.back() starts each traversal. With 2 levels
    // the count is 20 + 1 = 21.
    const int32_t count = NodeIndex(0, 0, m_Levels) + 1;
    const size_t previous = m_Nodes.size();
    m_Nodes.resize_uninitialized(static_cast<size_t>(count));
    // The resize leaves added elements as raw memory, so only these are constructed; constructing
    // the older ones again would wipe what they hold.
    for (size_t i = previous; i < m_Nodes.size(); ++i)
        new (&m_Nodes[i]) QuadTreeNode();
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    const Heightmap& heightmap = data->GetHeightmap();
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int32_t side = TerrainPatchesPerSide(m_Levels, level);
        for (int32_t z = 0; z < side; ++z)
            for (int32_t x = 0; x < side; ++x)
            {
                QuadTreeNode& node = m_Nodes[static_cast<size_t>(NodeIndex(x, z, level))];
                node.x = x;
                node.z = z;
                node.level = level;
                node.error = heightmap.GetPatchError(x, z, level);
                AABB bounds = heightmap.GetPatchBounds(x, z, level);
                // The heightmap's bounds are relative to the terrain; nodes keep them in world
                // space so that they can be measured against the camera position.
                bounds.m_Center += m_Position;
                node.bounds = bounds;
            }
    }
}

// Returns every node to the unselected state and rebuilds the tree for the current heightmap size.
// Buffers must be released first, because shrinking the array would lose the references held by
// the nodes cut off.
void TerrainRenderer::ReloadAll()
{
    // The node array may move: the patches emitted this frame no longer find their nodes.
    ForgetNodeRenderers();
    for (QuadTreeNode& node : m_Nodes)
    {
        if (node.state == kQuadTreeNodeDrawn)
        {
            ReleaseVertexBuffer(node);
            node.flags &= static_cast<uint8_t>(~(kQuadTreeNodeVerticesDirty | kQuadTreeNodeIndexDirty));
        }
        // A vertex buffer the node kept across a state it never rendered goes to the list too.
        ReleaseVertexBuffer(node);
        // With previousState reset as well, the next Render treats a drawn node as new and marks
        // its vertices for rebuilding.
        node.state = kQuadTreeNodeNotSelected;
        node.previousState = kQuadTreeNodeNotSelected;
    }
    const TerrainData* data = GetTerrainData();
    m_Levels = data != nullptr ? data->GetHeightmap().GetLevels() : 0;
    InitializeNodes();
}

// Also marks the vertices of every node dirty, drawn or not; the rebuild itself waits until
// PrepareNodeBuffers runs for a node.
void TerrainRenderer::ReloadPrecomputedError()
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.error = data->GetHeightmap().GetPatchError(node.x, node.z, node.level);
        node.flags |= kQuadTreeNodeVerticesDirty;
    }
}

// Only the boxes change. They feed the distance tests of the next SelectLOD, and no vertex buffer
// is marked for rebuilding.
void TerrainRenderer::ReloadBounds()
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        AABB bounds = data->GetHeightmap().GetPatchBounds(node.x, node.z, node.level);
        bounds.m_Center += m_Position;
        node.bounds = bounds;
    }
}

// Looks inside this terrain only and gives null for any level or position out of range; GetNode is
// the variant that crosses into neighbours.
const QuadTreeNode* TerrainRenderer::FindNode(int32_t x, int32_t z, int32_t level) const
{
    if (level < 0 || level > m_Levels)
        return nullptr;
    const int32_t side = TerrainPatchesPerSide(m_Levels, level);
    if (x < 0 || z < 0 || x >= side || z >= side)
        return nullptr;
    return &m_Nodes[static_cast<size_t>(NodeIndex(x, z, level))];
}

// Accepts positions one step outside the terrain and resolves them in the neighbour on that side.
// With 4 patches per side, x = 4 becomes x = 0 in the right neighbour. The result names the owning
// renderer too, since the node can only be indexed through its own terrain.
TerrainRenderer::NodeRef TerrainRenderer::GetNode(int32_t x, int32_t z, int32_t level)
{
    if (level < 0 || level > m_Levels)
        return {};
    const int32_t side = TerrainPatchesPerSide(m_Levels, level);
    TerrainRenderer* renderer = this;
    if (x == -1)
    {
        renderer = renderer->m_Neighbors[kDirectionLeft];
        x = side - 1;
    }
    else if (x == side)
    {
        renderer = renderer->m_Neighbors[kDirectionRight];
        x = 0;
    }
    if (renderer == nullptr)
        return {};
    // The z step starts from the renderer reached by the x step, so a diagonal position goes
    // through the left or right neighbour first.
    if (z == -1)
    {
        renderer = renderer->m_Neighbors[kDirectionBottom];
        z = side - 1;
    }
    else if (z == side)
    {
        renderer = renderer->m_Neighbors[kDirectionTop];
        z = 0;
    }
    // A neighbour with another level count has a differently shaped tree, so it is treated as
    // absent and imposes no constraint on the border.
    if (renderer == nullptr || x < 0 || z < 0 || x >= side || z >= side || renderer->m_Levels != m_Levels)
        return {};
    return {renderer, &renderer->m_Nodes[static_cast<size_t>(renderer->NodeIndex(x, z, level))]};
}

// Directions 0 to 3 step to x - 1, x + 1, z + 1 and z - 1. The same numbering gives the bits of
// the edge mask.
TerrainRenderer::NodeRef TerrainRenderer::GetNeighbor(const QuadTreeNode& node, int32_t direction)
{
    static constexpr int32_t kStepX[4] = {-1, 1, 0, 0};
    static constexpr int32_t kStepZ[4] = {0, 0, 1, -1};
    return GetNode(node.x + kStepX[direction], node.z + kStepZ[direction], node.level);
}

// ---------------------------------------------------------------------------------------------
// Level of detail

void TerrainRenderer::SelectLOD(const ScriptableCullingParameters& culling, int32_t maximumLOD, float pixelError,
    float baseMapDistance)
{
    // The clamp to 0..m_Levels guarantees that SelectNode, descending from the root, meets this
    // level and stops before asking for children below level 0.
    m_MaximumLODLevel = maximumLOD < 0 ? 0 : (maximumLOD < m_Levels ? maximumLOD : m_Levels);
    m_CameraPosition = culling.m_Culling.m_Position;
    const float nearClip = culling.m_NearClip;
    // The field of view is in degrees; dividing by 360 rather than 180 gives half the angle in
    // radians.
    const float halfFov = culling.m_Culling.m_LODParameters.m_FieldOfView * static_cast<float>(M_PI) / 360.0f;
    const float pixelHeight = culling.m_PixelRect.height;
    // Converts a height error into the distance at which it covers pixelError pixels. The near
    // clip cancels out when positive: for 90 degrees, 1000 pixels of height and an error of 5 the
    // scale is 1 / (10 / 1000) = 100, so a patch with error 2 is fine enough beyond 200 units.
    m_LODScale = nearClip / std::fabs(std::tan(halfFov) * nearClip) / (2.0f * pixelError / pixelHeight);
    m_BaseMapDistanceSquared = baseMapDistance * baseMapDistance;
    if (m_Nodes.empty())
        return;
    SelectNode(m_Nodes.back(), m_LODScale, m_MaximumLODLevel);
}

// Unselects everything below a node that is now drawn, so that neighbours do not take leftover
// states for finer patches.
void TerrainRenderer::ClearDescendantStates(const QuadTreeNode& node)
{
    if (node.level == 0)
        return;
    for (int32_t child = 0; child < 4; ++child)
    {
        QuadTreeNode& c = m_Nodes[static_cast<size_t>(
            NodeIndex(node.x * 2 + (child & 1), node.z * 2 + (child >> 1), node.level - 1))];
        // An unselected child has no selected descendants, so its whole branch can be skipped.
        if (c.state == kQuadTreeNodeNotSelected)
            continue;
        c.state = kQuadTreeNodeNotSelected;
        ClearDescendantStates(c);
    }
}

void TerrainRenderer::MarkDrawn(QuadTreeNode& node)
{
    MarkDrawn(node, node.bounds.SqrDistance(m_CameraPosition));
}

// Picks the material set along with the state: a patch strictly closer than the base map distance
// gets the near flag and is drawn with the splat materials, any other with the base map.
void TerrainRenderer::MarkDrawn(QuadTreeNode& node, float distanceSquared)
{
    node.state = kQuadTreeNodeDrawn;
    if (m_BaseMapDistanceSquared > distanceSquared)
        node.flags |= kQuadTreeNodeNear;
    else
        node.flags &= static_cast<uint8_t>(~kQuadTreeNodeNear);
    ClearDescendantStates(node);
}

// Draws a node if it is far enough for its error or is as fine as allowed, and otherwise splits it
// and decides for all four children. Distances stay squared to avoid a square root.
void TerrainRenderer::SelectNode(QuadTreeNode& node, float lodScale, int32_t maximumLevel)
{
    const float distanceSquared = node.bounds.SqrDistance(m_CameraPosition);
    const float projected = lodScale * node.error;
    if (distanceSquared > projected * projected || node.level == maximumLevel)
    {
        MarkDrawn(node, distanceSquared);
        return;
    }
    node.state = kQuadTreeNodeSplit;
    for (int32_t child = 0; child < 4; ++child)
        SelectNode(m_Nodes[static_cast<size_t>(
                       NodeIndex(node.x * 2 + (child & 1), node.z * 2 + (child >> 1), node.level - 1))],
            lodScale, maximumLevel);
}

// Changes states in neighbouring terrains as well, measuring with their own stored camera
// positions. A neighbour that ran SelectLOD afterwards would overwrite the nodes forced here.
void TerrainRenderer::EnforceNeighbourConstraints()
{
    if (!m_Nodes.empty())
        EnforceNode(m_Nodes.back());
}

// Descends through split nodes and checks the drawn ones at the ends; below an unselected node
// there is nothing to check.
void TerrainRenderer::EnforceNode(QuadTreeNode& node)
{
    if (node.state == kQuadTreeNodeNotSelected)
        return;
    if (node.state == kQuadTreeNodeDrawn)
    {
        CheckDrawnNode(node);
        return;
    }
    for (int32_t child = 0; child < 4; ++child)
        EnforceNode(m_Nodes[static_cast<size_t>(
            NodeIndex(node.x * 2 + (child & 1), node.z * 2 + (child >> 1), node.level - 1))]);
}

// Looks for neighbours more than one level coarser. If the equal-sized node next door is
// unselected, a coarser patch covers it; if its parent is unselected too, that patch is at least
// two levels up and has to be refined.
void TerrainRenderer::CheckDrawnNode(QuadTreeNode& node)
{
    for (int32_t direction = 0; direction < 4; ++direction)
    {
        const NodeRef neighbor = GetNeighbor(node, direction);
        // A drawn or split neighbour is as fine as this node or finer, and a root has no parent to
        // inspect, so neither needs work.
        if (neighbor.node == nullptr || neighbor.node->state != kQuadTreeNodeNotSelected ||
            neighbor.node->level >= neighbor.renderer->m_Levels)
            continue;
        TerrainRenderer& owner = *neighbor.renderer;
        QuadTreeNode& parent = owner.m_Nodes[static_cast<size_t>(
            owner.NodeIndex(neighbor.node->x / 2, neighbor.node->z / 2, neighbor.node->level + 1))];
        if (parent.state == kQuadTreeNodeNotSelected)
            owner.ForceDrawn(parent);
    }
}

// Makes a node drawn by splitting the coarser patch above it, from the top down. For a level 1
// node under a drawn level 3 patch, the call for its level 2 parent splits level 3 first, then
// level 2 is split into its four level 1 children.
void TerrainRenderer::ForceDrawn(QuadTreeNode& node)
{
    if (node.level >= m_Levels)
        return;
    QuadTreeNode& parent = m_Nodes[static_cast<size_t>(NodeIndex(node.x / 2, node.z / 2, node.level + 1))];
    if (parent.state == kQuadTreeNodeNotSelected)
        ForceDrawn(parent);
    if (parent.state != kQuadTreeNodeDrawn)
        return;
    // All four children are marked, not just the requested one, because the parent stops being
    // drawn and its whole area must stay covered.
    QuadTreeNode* children[4];
    for (int32_t child = 0; child < 4; ++child)
    {
        children[child] = &m_Nodes[static_cast<size_t>(
            NodeIndex(parent.x * 2 + (child & 1), parent.z * 2 + (child >> 1), parent.level - 1))];
        MarkDrawn(*children[child]);
    }
    // The new children may in turn lie beside patches that are too coarse, so the check is
    // repeated for each and refinement spreads outward.
    for (QuadTreeNode* child : children)
        EnforceNode(*child);
    parent.state = kQuadTreeNodeSplit;
}

// ---------------------------------------------------------------------------------------------
// Rendering

void TerrainRenderer::Render(const TerrainRenderParameters& parameters)
{
    // The selected states must be final here, in the neighbours too, since the edge masks are
    // worked out from them during the walk.
    if (!m_Nodes.empty())
        RenderNode(m_Nodes.back(), parameters);
}

// A set bit means that the edge keeps full detail: the neighbour is absent, equal or finer. A
// clear bit means a coarser patch lies there. The mask is 15 with no coarser neighbour and 14 when
// only direction 0 has one.
int32_t TerrainRenderer::ComputeEdgeMask(const QuadTreeNode& node)
{
    int32_t mask = 0;
    for (int32_t direction = 0; direction < 4; ++direction)
    {
        const NodeRef neighbor = GetNeighbor(node, direction);
        if (neighbor.node == nullptr || neighbor.node->state != kQuadTreeNodeNotSelected)
            mask |= 1 << direction;
    }
    return mask;
}

// Emits drawn patches and releases what the last Render left behind, by comparing state with
// previousState. Building is left to PrepareNodeBuffers; here the dirty flags are only set.
void TerrainRenderer::RenderNode(QuadTreeNode& node, const TerrainRenderParameters& parameters)
{
    if (node.state == kQuadTreeNodeDrawn)
    {
        // The second test holds only for an infinite error, so such a patch is rebuilt on every
        // render.
        const bool rebuild =
            node.previousState != kQuadTreeNodeDrawn || node.error > std::numeric_limits<float>::max();
        const int32_t mask = ComputeEdgeMask(node);
        if (rebuild)
            node.flags |= kQuadTreeNodeVerticesDirty;
        // A changed neighbour affects only which triangles are used, so the vertices are kept and
        // just the index buffer is chosen again.
        if (mask != node.edgeMask)
        {
            node.flags |= kQuadTreeNodeIndexDirty;
            node.edgeMask = mask;
        }
        // A near patch is emitted once per splat material, and all those renderers share the
        // node's buffers.
        if ((node.flags & kQuadTreeNodeNear) != 0)
        {
            for (int32_t i = 0; i < parameters.splatMaterialCount; ++i)
                EmitPatch(node, parameters.splatMaterials[i], parameters);
        }
        else
            EmitPatch(node, parameters.baseMapMaterial, parameters);
        // The node was split last time and now covers its children, whose buffers go back to the
        // free list.
        if (node.previousState == kQuadTreeNodeSplit)
            ReleaseChildSubtrees(node);
        node.previousState = kQuadTreeNodeDrawn;
        return;
    }
    if (node.state == kQuadTreeNodeSplit)
    {
        // The opposite change: the children take over, so this node's buffer is released before
        // they are visited.
        if (node.previousState == kQuadTreeNodeDrawn)
        {
            ReleaseVertexBuffer(node);
            node.flags &= static_cast<uint8_t>(~(kQuadTreeNodeVerticesDirty | kQuadTreeNodeIndexDirty));
        }
        for (int32_t child = 0; child < 4; ++child)
            RenderNode(m_Nodes[static_cast<size_t>(
                           NodeIndex(node.x * 2 + (child & 1), node.z * 2 + (child >> 1), node.level - 1))],
                parameters);
        node.previousState = kQuadTreeNodeSplit;
        return;
    }
    if (node.previousState == kQuadTreeNodeSplit)
        ReleaseChildSubtrees(node);
    else if (node.previousState == kQuadTreeNodeDrawn)
    {
        ReleaseVertexBuffer(node);
        node.flags &= static_cast<uint8_t>(~(kQuadTreeNodeVerticesDirty | kQuadTreeNodeIndexDirty));
    }
    node.previousState = kQuadTreeNodeNotSelected;
}

// Follows previousState rather than state, because it is previousState that tells which nodes were
// rendered and may still hold buffers.
void TerrainRenderer::ReleaseChildSubtrees(QuadTreeNode& node)
{
    if (node.level == 0)
        return;
    for (int32_t child = 0; child < 4; ++child)
    {
        QuadTreeNode& c = m_Nodes[static_cast<size_t>(
            NodeIndex(node.x * 2 + (child & 1), node.z * 2 + (child >> 1), node.level - 1))];
        if (c.previousState != kQuadTreeNodeNotSelected)
            ReleaseSubtree(c);
    }
}

void TerrainRenderer::ReleaseSubtree(QuadTreeNode& node)
{
    if (node.previousState == kQuadTreeNodeDrawn)
    {
        ReleaseVertexBuffer(node);
        node.flags &= static_cast<uint8_t>(~(kQuadTreeNodeVerticesDirty | kQuadTreeNodeIndexDirty));
    }
    else if (node.previousState == kQuadTreeNodeSplit)
        ReleaseChildSubtrees(node);
    node.previousState = kQuadTreeNodeNotSelected;
}

// Moves the vertex buffer to the end of the free list, so the list stays in order of release.
void TerrainRenderer::ReleaseVertexBuffer(QuadTreeNode& node)
{
    if (node.vertexBuffer != nullptr)
    {
        // The list takes over the node's reference; a list that cannot grow drops it.
        if (!m_FreeVertexBuffers.push_back(node.vertexBuffer))
            node.vertexBuffer->Release();
    }
    node.vertexBuffer = nullptr;
    // The index buffer belongs to m_IndexBuffers and is only borrowed by the node, so it is
    // dropped without a release.
    node.indexBuffer = nullptr;
}

void TerrainRenderer::EmitPatch(QuadTreeNode& node, int32_t materialInstanceID, const TerrainRenderParameters& parameters)
{
    QuadTreeNodeRenderer* renderer = new QuadTreeNodeRenderer(*this, node);
    if (renderer == nullptr)
        return;
    Matrix4x4f matrix = Matrix4x4f::identity;
    // Elements 12 to 14 are the translation column: a patch is placed by the terrain's position
    // alone.
    matrix.m_Data[12] = m_Position.x;
    matrix.m_Data[13] = m_Position.y;
    matrix.m_Data[14] = m_Position.z;
    AABB localBounds = node.bounds;
    // Node bounds are in world space, while the renderer receives them together with the matrix,
    // so the position is taken out again.
    localBounds.m_Center -= m_Position;
    const ScriptableCullingParameters* culling = parameters.culling;
    const uint64_t sceneMask = culling != nullptr ? culling->m_Culling.m_SceneMask : IntermediateRenderer::kNoCameraSceneCullingMask;
    renderer->Initialize(matrix, localBounds, materialInstanceID, parameters.layer, sceneMask,
        parameters.castShadows ? 2u : 0u, true);
    RendererData& data = renderer->GetRendererData();
    // Replaces only the probe usage bits and keeps the other flags; the mask of 3 stops a larger
    // value from spilling into them.
    data.m_FlagsA = static_cast<uint8_t>((data.m_FlagsA & ~kRendererReflectionProbeUsageMask) |
        ((parameters.reflectionProbeUsage & 3) << kRendererReflectionProbeUsageShift));
    data.m_ProbeAnchor = parameters.probeAnchorID;
    for (int32_t which = 0; which < 2; ++which)
    {
        renderer->SetLightmapIndex(m_LightmapIndex[which] == 0xFFFF ? -1 : m_LightmapIndex[which], which);
        renderer->SetLightmapST(which, m_LightmapST[which]);
    }
    renderer->SetSharedPropertySheet(m_PropertySheet);
    // Linking lets ForgetNodeRenderers detach this renderer before the node it refers to moves or
    // is destroyed.
    LinkNodeRenderer(*renderer);
    const int32_t cameraID = culling != nullptr ? culling->m_CameraKey.m_CameraInstanceID : 0;
    // A renderer the scene did not accept still belongs to this method, so it is deleted here.
    if (!IntermediateRenderer::AddToScene(*renderer, &cameraID))
        delete renderer;
}

// ---------------------------------------------------------------------------------------------
// Buffers

bool TerrainRenderer::PrepareNodeBuffers(QuadTreeNode& node)
{
    // Vertices and indices are refreshed separately, so a changed edge mask costs no vertex fill.
    // A missing buffer counts as dirty, which means that a failed build is tried again on the next
    // call although the flag is cleared.
    if ((node.flags & kQuadTreeNodeVerticesDirty) != 0 || node.vertexBuffer == nullptr)
    {
        if (node.vertexBuffer != nullptr)
        {
            // The old buffer goes to the list before the new one is requested. If the list was
            // empty and nobody else holds it, the build below takes the same buffer back and
            // refills it.
            if (!m_FreeVertexBuffers.push_back(node.vertexBuffer))
                node.vertexBuffer->Release();
            node.vertexBuffer = nullptr;
        }
        node.vertexBuffer = BuildVertexBuffer(node);
        node.flags &= static_cast<uint8_t>(~kQuadTreeNodeVerticesDirty);
    }
    if ((node.flags & kQuadTreeNodeIndexDirty) != 0 || node.indexBuffer == nullptr)
    {
        node.indexBuffer = GetOrCreateIndexBuffer(node.edgeMask);
        node.flags &= static_cast<uint8_t>(~kQuadTreeNodeIndexDirty);
    }
    // False means the patch lacks one of its buffers and cannot be drawn yet.
    return node.vertexBuffer != nullptr && node.indexBuffer != nullptr;
}

// Returns a holder whose one reference passes to the node, or null without a device, terrain data
// or buffer. A released buffer is reused when possible, else a new one is created.
SharedVertexBuffer* TerrainRenderer::BuildVertexBuffer(const QuadTreeNode& node)
{
    GfxDevice* device = GetGfxDevice();
    const TerrainData* data = GetTerrainData();
    if (device == nullptr || data == nullptr)
        return nullptr;
    const GfxBufferDesc wanted = TerrainVertexBufferDesc();
    SharedVertexBuffer* holder = nullptr;
    if (!m_FreeVertexBuffers.empty())
    {
        // Only the oldest released buffer is tried: one still drawn by a pending node is not.
        SharedVertexBuffer* first = m_FreeVertexBuffers[0];
        // Shifting the rest down keeps the order of release, so the longest-waiting buffer is
        // again first next time.
        for (size_t i = 1; i < m_FreeVertexBuffers.size(); ++i)
            m_FreeVertexBuffers[i - 1] = m_FreeVertexBuffers[i];
        m_FreeVertexBuffers.pop_back();
        // A count of 1 means that the list held the only reference. With a higher count something
        // else still uses the contents, so the list's reference is dropped and a new buffer is
        // made.
        if (first->m_RefCount.load(std::memory_order_relaxed) == 1 && first->m_Buffer != nullptr &&
            TerrainBufferDescEquals(first->m_Buffer->m_Desc, wanted))
            holder = first;
        else
            first->Release();
    }
    if (holder == nullptr)
    {
        GfxBuffer* buffer = device->CreateBuffer(wanted, nullptr, 0);
        if (buffer == nullptr)
            return nullptr;
        holder = SharedVertexBuffer::Create(kMemGeometry, buffer);
        if (holder == nullptr)
        {
            device->DeleteBuffer(buffer);
            return nullptr;
        }
    }
    void* block = AllocateMemory(wanted.m_Size, 32, kMemTempAlloc);
    if (block == nullptr)
        return holder;
    // The fill writes all 32 bytes of every vertex: nothing to clear first.
    uint8_t* bytes = static_cast<uint8_t*>(block);
    const HeightmapVertexChannel positions {bytes, kVertexStride};
    const HeightmapVertexChannel normals {bytes + kTerrainNormalOffset, kVertexStride};
    const HeightmapVertexChannel uvs {bytes + kTerrainUVOffset, kVertexStride};
    // The links give the fill access to the neighbouring terrains' IDs as well as this one's.
    data->GetHeightmap().FillPatchVertices(positions, normals, uvs, node.x, node.z, node.level, &m_Links);
    device->UpdateBuffer(holder->m_Buffer, block, 0);
    FreeMemory(block, kMemTempAlloc);
    return holder;
}

// Keeps one buffer per edge mask, at most 16, shared by all patches of this terrain. The slots own
// them and nodes borrow the pointer. After a failure the slot stays null, so a later call tries
// again.
SharedVertexBuffer* TerrainRenderer::GetOrCreateIndexBuffer(int32_t edgeMask)
{
    SharedVertexBuffer*& slot = m_IndexBuffers[edgeMask & 15];
    if (slot != nullptr)
        return slot;
    GfxDevice* device = GetGfxDevice();
    const PatchIndexList strip = GetPatchIndexList(static_cast<uint32_t>(edgeMask));
    if (device == nullptr || strip.count == 0)
        return nullptr;
    const size_t triangles = CountStripTriangles(strip.indices, static_cast<size_t>(strip.count));
    dynamic_array<uint16_t> list(kMemTempAlloc);
    // Each strip triangle takes three list indices; the buffer is then sized by the count actually
    // written.
    list.resize_uninitialized(triangles * 3);
    const size_t count = StripToTriangleList(strip.indices, static_cast<size_t>(strip.count), list.data());
    GfxBufferDesc desc;
    desc.m_Size = static_cast<uint32_t>(count * sizeof(uint16_t));
    desc.m_Target = kTerrainIndexBufferTarget;
    desc.m_Mode = kTerrainStaticBufferMode;
    GfxBuffer* buffer = device->CreateBuffer(desc, list.data(), 0);
    if (buffer == nullptr)
        return nullptr;
    slot = SharedVertexBuffer::Create(kMemGeometry, buffer);
    if (slot == nullptr)
        device->DeleteBuffer(buffer);
    return slot;
}

// The layout is looked up once and remembered until UnloadGfxResources clears the pointer.
VertexLayout* TerrainRenderer::GetVertexLayout()
{
    if (m_VertexLayout == nullptr)
        m_VertexLayout = &GetVertexLayoutCache().GetLayout(m_VertexChannels);
    return m_VertexLayout;
}

// With dirtyAfter set, nodes are marked so that their buffers are rebuilt on next use; the
// destructor passes false because nothing will be drawn again.
void TerrainRenderer::ReleaseAllBuffers(bool dirtyAfter)
{
    for (QuadTreeNode& node : m_Nodes)
    {
        ReleaseVertexBuffer(node);
        node.indexBuffer = nullptr;
        if (dirtyAfter)
            node.flags |= kQuadTreeNodeVerticesDirty | kQuadTreeNodeIndexDirty;
        else
            node.flags &= static_cast<uint8_t>(~(kQuadTreeNodeVerticesDirty | kQuadTreeNodeIndexDirty));
    }
    // This has to follow the node loop, which moves the nodes' buffers into this list.
    for (SharedVertexBuffer* holder : m_FreeVertexBuffers)
        holder->Release();
    m_FreeVertexBuffers.clear();
    for (SharedVertexBuffer*& holder : m_IndexBuffers)
        ReleaseTerrainHolder(holder);
}

void TerrainRenderer::UnloadGfxResources()
{
    ReleaseAllBuffers(true);
    m_VertexLayout = nullptr;
}

// Makes one mesh for each finest patch, whatever is currently selected. The array is indexed z * n
// + x, so with n = 4 the patch x = 1, z = 2 is entry 9. An entry is null where the mesh could not
// be created, and the array is empty without terrain data.
void TerrainRenderer::CreatePatchMeshes(dynamic_array<Mesh*>& outMeshes) const
{
    const TerrainData* data = GetTerrainData();
    const int32_t n = TerrainPatchesPerSide(m_Levels, 0);
    outMeshes.resize_uninitialized(data != nullptr ? size_t(n) * size_t(n) : 0);
    if (data == nullptr)
        return;
    const Heightmap& heightmap = data->GetHeightmap();
    // Mask 15 keeps all four edges at full detail, which fits because every patch here is at level
    // 0.
    const PatchIndexList strip = GetPatchIndexList(15);
    for (int32_t z = 0; z < n; ++z)
        for (int32_t x = 0; x < n; ++x)
        {
            Mesh*& slot = outMeshes[size_t(z) * size_t(n) + size_t(x)];
            slot = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
            if (slot == nullptr)
                continue;
            Mesh& mesh = *slot;
            mesh.Reset();
            mesh.ApplyLoadedState(4);
            mesh.SetHideFlags(kTerrainPatchMeshHideFlags);
            mesh.ResizeVertices(kPatchVertexCount, kTerrainPatchMeshChannels);
            VertexData& vertices = mesh.GetGeometry().m_VertexData;
            heightmap.FillPatchVertices(TerrainMeshChannel(vertices, kVertexChannelVertex),
                TerrainMeshChannel(vertices, kVertexChannelNormal), TerrainMeshChannel(vertices, kVertexChannelTexCoord0), x,
                z, 0, nullptr);
            // Unlike the node bounds, these stay relative to the terrain: m_Position is not added.
            mesh.SetBounds(heightmap.GetPatchBounds(x, z, 0));
            mesh.MarkDataChanged(kTerrainPatchMeshChannels, false);
            mesh.SetIndices16(strip.indices, uint32_t(strip.count), 0, kPrimitiveTriangleStrip, false);
            mesh.RecalculateBounds();
            char name[256];
            // The name holds x before z, and a long terrain name is cut to fit the 256 bytes.
            std::snprintf(name, sizeof(name), "%s[%i][%i]", data->GetName(), x, z);
            mesh.SetName(name);
        }
}

// Gathers position-only geometry of the finest patches whose world bounds touch the given box.
// Earlier contents of the output are cleared, and a patch whose geometry cannot be created is left
// out.
void TerrainRenderer::CollectPatchMeshData(const AABB& worldBounds, dynamic_array<TerrainPatchMeshPiece>& outPieces) const
{
    outPieces.clear();
    const TerrainData* data = GetTerrainData();
    const PatchIndexList strip = GetPatchIndexList(15);
    if (data == nullptr || strip.count == 0)
        return;
    const Heightmap& heightmap = data->GetHeightmap();
    const int32_t n = TerrainPatchesPerSide(m_Levels, 0);
    const uint32_t streamMasks[kMaxVertexStreams] = {VertexChannelBit(kVertexChannelVertex), 0, 0, 0};
    for (int32_t z = 0; z < n; ++z)
        for (int32_t x = 0; x < n; ++x)
        {
            AABB bounds = heightmap.GetPatchBounds(x, z, 0);
            bounds.m_Center += m_Position;
            if (!IntersectAABBAABB(bounds, worldBounds))
                continue;
            SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemVertexData);
            if (geometry == nullptr)
                continue;
            VertexData& vertices = geometry->m_VertexData;
            vertices.Resize(kPatchVertexCount, VertexChannelBit(kVertexChannelVertex), 0, streamMasks, kDefaultChannelFormats);
            heightmap.FillPatchPositions(TerrainMeshChannel(vertices, kVertexChannelVertex), x, z, 0);
            const size_t bytes = size_t(strip.count) * sizeof(uint16_t);
            geometry->m_IndexBuffer.resize_uninitialized(bytes);
            // The strip is copied as it is and marked as a strip, whereas GetOrCreateIndexBuffer
            // expands it to a triangle list.
            std::memcpy(geometry->m_IndexBuffer.data(), strip.indices, bytes);
            SubMesh subMesh;
            subMesh.indexCount = uint32_t(strip.count);
            subMesh.topology = kPrimitiveTriangleStrip;
            subMesh.vertexCount = kPatchVertexCount;
            subMesh.localAABB = bounds;
            geometry->m_SubMeshes.clear();
            geometry->m_SubMeshes.push_back(subMesh);
            TerrainPatchMeshPiece piece;
            piece.geometry = geometry;
            for (int axis = 0; axis < 3; ++axis)
            {
                piece.centre[axis] = bounds.m_Center[axis];
                piece.extent[axis] = bounds.m_Extent[axis];
            }
            // A stored piece carries the reference from Create to the caller; if it could not be
            // stored, nobody else would release it.
            if (!outPieces.push_back(piece))
                geometry->Release();
        }
}

// The index is kept in 16 bits, so -1 becomes 0xFFFF, which EmitPatch turns back into -1. The new
// values reach only patches emitted afterwards.
void TerrainRenderer::SetLightmap(int32_t which, int32_t index, const Vector4f& scaleOffset)
{
    m_LightmapIndex[which & 1] = static_cast<uint16_t>(index);
    m_LightmapST[which & 1] = scaleOffset;
}

// The new sheet is referenced before the old one is released, so setting the same sheet again
// cannot free it in between. Null just drops the current one.
void TerrainRenderer::SetPropertySheet(ShaderParameterSheet* sheet)
{
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_PropertySheet != nullptr)
        ReleaseSharedParameterSheet(m_PropertySheet);
    m_PropertySheet = sheet;
}

// ---------------------------------------------------------------------------------------------
// Live patch renderers

void TerrainRenderer::LinkNodeRenderer(QuadTreeNodeRenderer& renderer)
{
    // New renderers go to the head of a doubly linked list threaded through the renderers
    // themselves, so linking needs no allocation and unlinking no search.
    renderer.m_PreviousOfTerrain = nullptr;
    renderer.m_NextOfTerrain = m_LiveNodeRenderers;
    if (m_LiveNodeRenderers != nullptr)
        m_LiveNodeRenderers->m_PreviousOfTerrain = &renderer;
    m_LiveNodeRenderers = &renderer;
}

// Clearing both pointers at the end makes a second call for the same renderer change nothing.
void TerrainRenderer::UnlinkNodeRenderer(QuadTreeNodeRenderer& renderer)
{
    // Without a predecessor the renderer is either the head or not in the list at all, so the head
    // moves only if it really is this one.
    if (renderer.m_PreviousOfTerrain != nullptr)
        renderer.m_PreviousOfTerrain->m_NextOfTerrain = renderer.m_NextOfTerrain;
    else if (m_LiveNodeRenderers == &renderer)
        m_LiveNodeRenderers = renderer.m_NextOfTerrain;
    if (renderer.m_NextOfTerrain != nullptr)
        renderer.m_NextOfTerrain->m_PreviousOfTerrain = renderer.m_PreviousOfTerrain;
    renderer.m_NextOfTerrain = renderer.m_PreviousOfTerrain = nullptr;
}

// The loop ends only because each call takes the head out of the list; ForgetTerrainRenderer must
// keep doing so.
void TerrainRenderer::ForgetNodeRenderers()
{
    while (m_LiveNodeRenderers != nullptr)
        m_LiveNodeRenderers->ForgetTerrainRenderer();
}

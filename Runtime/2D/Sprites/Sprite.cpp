/*
 * Turns a rectangle of a texture into render data that can be drawn, and keeps that data in step
 * with atlases and with the components using it. Initialize and OverrideGeometry set the mesh in
 * m_RD, RefreshAtlasData copies an atlas placement over its texture fields and marks it stale, and
 * UpdateRenderData brings texture coordinates and device buffers up to date. Users sit in a
 * circular linked list headed by m_Users and are called back from SetAtlas and
 * ReleaseBeforeDestroy. Sprite IDs come from one generator shared by all sprites, which exists
 * only between runtime initialisation and cleanup, so its users test it for null.
 */
#include "Runtime/2D/Sprites/Sprite.h"

#include <new>

#include "Runtime/2D/Sprites/SpriteAtlas.h"
#include "Runtime/2D/Sprites/SpriteAtlasManager.h"
#include "Runtime/2D/Sprites/SpriteOutline.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/IndexFreeList.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Sprite, 213)

namespace
{
// Sprite IDs: render nodes drawing the same sprite share one and batch together. Main thread only.
IndexFreeList* g_SpriteIDGenerator = nullptr;

// The generator is built by placement new in memory from AllocateMemory, so it must be taken down
// by an explicit destructor call and FreeMemory with the same label, never by delete. A second
// call keeps the existing generator and the IDs it has handed out.
void CreateSpriteIDGenerator(void*)
{
    if (g_SpriteIDGenerator == nullptr)
        g_SpriteIDGenerator = new (AllocateMemory(sizeof(IndexFreeList), 16, kMemResource)) IndexFreeList(kMemUtility);
}

void DestroySpriteIDGenerator(void*)
{
    if (g_SpriteIDGenerator == nullptr)
        return;
    g_SpriteIDGenerator->~IndexFreeList();
    FreeMemory(g_SpriteIDGenerator, kMemResource);
    // Sprites released after this point see null and skip handing back their ID, and a later
    // initialisation can build a new generator.
    g_SpriteIDGenerator = nullptr;
}

// Constructing this static object registers the pair, so no other code in here calls them.
RegisterRuntimeInitializeAndCleanup s_SpriteIDGeneratorInit(&CreateSpriteIDGenerator, &DestroySpriteIDGenerator);

// Indices are 16-bit and must be below the vertex count, so the highest index a full mesh can use
// is 65534.
constexpr uint32_t kMaxSpriteVertices = 65535;
// Tight meshes only pay off on rectangles at least this many pixels on each side.
constexpr float kMinTightMeshSide = 32.0f;

// A user may unlink itself (or another user) from its callback: the next node is taken first.
void NotifySpriteUsers(SpriteUserNode& head, void (SpriteUser::*notify)())
{
    for (SpriteUserNode* node = head.m_Next; node != &head;)
    {
        SpriteUserNode* next = node->m_Next;
        // One walk serves both callbacks through the member pointer; a linked node with no user is
        // passed over.
        if (node->m_User != nullptr)
            (node->m_User->*notify)();
        node = next;
    }
}

// The instance ID ties the log entry to the sprite. File and line are those of this helper, so the
// message text has to tell which check failed.
void ReportSpriteError(const char* message, const Sprite& sprite)
{
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, sprite.GetInstanceID());
}
} // namespace

Sprite::Sprite(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_AtlasTags(label)
{
    // An empty list is a head that points to itself in both directions, which lets AddUser and
    // RemoveUser work without null checks on neighbours.
    m_Users.m_Previous = m_Users.m_Next = &m_Users;
}

// Tells no user and unlinks no node. ReleaseBeforeDestroy has to run first, or nodes still linked
// would point to a head that no longer exists.
Sprite::~Sprite()
{
    m_Users.m_Previous = m_Users.m_Next = &m_Users;
}

void Sprite::ReleaseBeforeDestroy()
{
    Super::ReleaseBeforeDestroy();
    // Users are told while the render data and the sprite ID are still held, so a callback can
    // still read them.
    NotifySpriteUsers(m_Users, &SpriteUser::OnSpriteDestroyed);
    // A user may have unlinked itself above; whatever is left is unlinked here.
    for (SpriteUserNode* node = m_Users.m_Next; node != &m_Users;)
    {
        SpriteUserNode* next = node->m_Next;
        // Leaves the node in the same state as RemoveUser does, so its owner can link it to
        // another sprite.
        node->m_Previous = node->m_Next = nullptr;
        node = next;
    }
    m_Users.m_Previous = m_Users.m_Next = &m_Users;
    m_RD.ReleaseGPUBuffers();
    // Zero stands for no ID. Resetting it below keeps a second call from freeing the same ID
    // twice.
    if (m_SpriteID != 0 && g_SpriteIDGenerator != nullptr)
        g_SpriteIDGenerator->Free(m_SpriteID);
    m_SpriteID = 0;
}

void Sprite::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Mode 0 looks the atlas up by tag; mode 4 takes only the atlas already stored in
    // m_SpriteAtlas.
    RefreshAtlasData((mode & 4) == 0);
    // A sprite loaded again keeps the ID it has. Without a generator the ID stays 0.
    if (m_SpriteID == 0 && g_SpriteIDGenerator != nullptr)
        m_SpriteID = g_SpriteIDGenerator->Allocate();
}

void Sprite::Initialize(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude, int32_t meshType,
    float pixelsPerUnit, float detail, const Vector4f& border)
{
    // Both sides have to reach the minimum: a 64 x 20 rectangle gets a quad even when meshType is
    // 1.
    const bool tightAsked = meshType == 1 && rect.width >= kMinTightMeshSide && rect.height >= kMinTightMeshSide;
    const bool tightPossible = texture.GetPixelData() != nullptr;
    m_Rect = rect;
    m_Pivot = pivot;
    // The pivot's position less the centre's, in pixels; rect.x and rect.y cancel out. A 100 x 50
    // rectangle with pivot (0, 0.5) gives (0 - 50, 25 - 25) = (-50, 0).
    m_Offset = Vector2f((pivot.x * rect.width + rect.x) - (0.5f * rect.width + rect.x),
        (pivot.y * rect.height + rect.y) - (0.5f * rect.height + rect.y));
    // Zero, a negative number or NaN keeps the present value, which GetBounds and
    // GeneratePhysicsOutline later divide by.
    if (pixelsPerUnit > 0.0f)
        m_PixelsToUnits = pixelsPerUnit;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = false;
    m_RD.m_Texture = texture.GetInstanceID();
    if (tightAsked && tightPossible)
    {
        Rectf tight;
        m_RD.GenerateTightMesh(m_Rect, m_Offset, m_PixelsToUnits, m_Extrude, detail, m_IsPolygon, tight);
        m_RD.m_SettingsRaw |= kSpriteSettingsTightMesh;
        // The tight rectangle is relative to the sprite's own, so its corner is moved into texture
        // space: (6, 6) inside a sprite at (1000, 2000) becomes (1006, 2006).
        m_RD.m_TextureRect = Rectf(tight.x + rect.x, tight.y + rect.y, tight.width, tight.height);
    }
    else
    {
        m_RD.GenerateQuad(m_Rect, m_Offset, m_PixelsToUnits);
        m_RD.m_TextureRect = rect;
        // A tight request that could not be honoured still marks the sprite tight, so its geometry
        // may be overridden.
        m_RD.m_SettingsRaw = (m_RD.m_SettingsRaw & ~uint32_t(kSpriteSettingsTightMesh)) |
            ((uint32_t(meshType) & 1u) ? uint32_t(kSpriteSettingsTightMesh) : 0u);
    }
    // Zero for a quad; for the tight case above it is (6, 6), the margin cut away at the left and
    // bottom, which GetPadding and GetInnerUV rely on.
    m_RD.m_TextureRectOffset = Vector2f(m_RD.m_TextureRect.x - rect.x, m_RD.m_TextureRect.y - rect.y);
}

// Nothing in m_RD is written until every check has passed. A new check belongs ahead of the
// m_UVTransform assignment, or a refused call would leave the render data half changed.
bool Sprite::OverrideGeometry(const Vector2f* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    if (vertexCount > kMaxSpriteVertices)
    {
        const core::string message = FormatString(
            "Vertex array is too large. A sprite mesh may not have more than %d vertices.", int(kMaxSpriteVertices));
        ReportSpriteError(message.c_str(), *this);
        return false;
    }
    if (indexCount % 3 != 0)
    {
        ReportSpriteError(
            "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.", *this);
        return false;
    }
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
        {
            const core::string message = FormatString("Invalid triangle index array. Some indices are referencing out of "
                "bounds vertices. IndexCount: %d, VertexCount: %d.", int(indexCount), int(vertexCount));
            ReportSpriteError(message.c_str(), *this);
            return false;
        }
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector2f& v = vertices[i];
        // Vertices are measured from the rectangle's corner, not from the pivot or the texture's
        // origin, and the edges count as inside: in a 64 x 32 rectangle (64, 32) passes and (64.5,
        // 32) does not.
        if (v.x < 0.0f || v.y < 0.0f || v.x > m_Rect.width || v.y > m_Rect.height)
        {
            const core::string message = FormatString(
                "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).", m_Rect.width,
                m_Rect.height);
            ReportSpriteError(message.c_str(), *this);
            return false;
        }
    }
    // An atlas offset of exactly (-1, -1) counts as not set, and the sprite's own pivot offset is
    // used instead.
    const Vector2f& atlasOffset = m_RD.m_AtlasRectOffset;
    const Vector2f o = (atlasOffset.x == -1.0f && atlasOffset.y == -1.0f) ? m_Offset : atlasOffset;
    // Scale and origin for going from world units to texels. With 100 pixels per unit, x = 10,
    // width 64 and o.x = 0 the origin is 10 + 32 = 42, so a vertex at 0.2 lands on texel 0.2 * 100
    // + 42 = 62.
    m_RD.m_UVTransform = Vector4f(m_PixelsToUnits, m_Rect.x + 0.5f * m_Rect.width + o.x, m_PixelsToUnits,
        m_Rect.y + 0.5f * m_Rect.height + o.y);
    m_RD.SetVertices(vertices, vertexCount, m_PixelsToUnits, m_Rect, m_Pivot);
    m_RD.SetIndices(indices, indexCount);
    return true;
}

// A stored atlas that resolves wins over the manager, which is asked only for a sprite with tags.
// Without an atlas or a placement the function returns early, leaving the texture fields as they
// were and nothing marked stale.
void Sprite::RefreshAtlasData(bool lookUp)
{
    const auto resolveAtlas = [this]() -> SpriteAtlas* {
        Object* object = m_SpriteAtlas != 0 ? DereferencePPtr(m_SpriteAtlas) : nullptr;
        // The stored ID may no longer resolve, or may resolve to an object of another class. Both
        // count as having no atlas, and the test is what makes the cast below valid.
        if (object == nullptr || !object->IsDerivedFrom(*SpriteAtlas::GetClassTypeRecord()))
            return nullptr;
        return static_cast<SpriteAtlas*>(object);
    };
    SpriteAtlas* atlas = resolveAtlas();
    if (lookUp && atlas == nullptr && !m_AtlasTags.empty())
    {
        if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
            if (SpriteAtlas* found = manager->FindAtlasForSprite(GetInstanceID()))
            {
                // Remembered so that the next refresh finds the atlas without the manager.
                m_SpriteAtlas = found->GetInstanceID();
                atlas = found;
            }
    }
    if (atlas == nullptr)
        return;
    const SpriteAtlasData* placement = atlas->GetRenderData(*this);
    if (placement == nullptr)
        return;
    // These fields describe one placement and have to change together: a new rectangle with the
    // old texture would sample the wrong texels. The settings are replaced whole, so IsTightMesh
    // answers from the placement afterwards.
    m_RD.m_Texture = placement->texture;
    m_RD.m_AlphaTexture = placement->alphaTexture;
    m_RD.m_TextureRect = placement->textureRect;
    m_RD.m_TextureRectOffset = placement->textureRectOffset;
    m_RD.m_AtlasRectOffset = placement->atlasRectOffset;
    m_RD.m_UVTransform = placement->uvTransform;
    m_RD.m_SettingsRaw = placement->settingsRaw;
    m_RD.m_DownscaleMultiplier = placement->downscaleMultiplier;
    InvalidateRenderData();
}

// Users are told after the refresh, so they read the new placement, and they are told even when
// none was found. An ID that does not resolve, 0 included, still leads to a lookup by tag.
void Sprite::SetAtlas(int32_t atlasInstanceID)
{
    m_SpriteAtlas = atlasInstanceID;
    RefreshAtlasData(true);
    NotifySpriteUsers(m_Users, &SpriteUser::OnSpriteChanged);
}

const Texture2D* Sprite::GetTexture() const
{
    const Object* object = DereferencePPtr(m_RD.m_Texture);
    if (object == nullptr || !object->IsDerivedFrom(*Texture2D::GetClassTypeRecord()))
        return nullptr;
    return static_cast<const Texture2D*>(object);
}

bool Sprite::UpdateRenderData(bool upload)
{
    if (GetTexture() == nullptr)
        return false;
    // Texture coordinates come first, so that the buffers are refreshed from render data that
    // already holds the current ones.
    m_RD.UpdateUVs(false, m_Pivot, m_Rect);
    if (upload)
        m_RD.UpdateGPUBuffers();
    return true;
}

bool Sprite::IsRenderDataUpToDate() const
{
    // The render data always holds a buffer set; a fresh one is marked stale.
    return !m_RD.m_UVDirty && !m_RD.m_BuffersDirty;
}

void Sprite::InvalidateRenderData()
{
    m_RD.m_UVDirty = true;
    m_RD.m_BuffersDirty = true;
}

// With 100 x 50 pixels, 100 pixels per unit and m_Offset (-50, 0), the pivot lies on the left edge
// and x runs from -0.5 + 0.5 = 0 to 0.5 + 0.5 = 1.
AABB Sprite::GetBounds(const Vector2f& offset, bool flipX, bool flipY) const
{
    const float ppu = m_PixelsToUnits;
    const float w = m_Rect.width;
    const float h = m_Rect.height;
    float right = w / ppu * 0.5f - m_Offset.x / ppu + offset.x;
    float left = -(w / ppu * 0.5f) - m_Offset.x / ppu + offset.x;
    float top = h / ppu * 0.5f - m_Offset.y / ppu + offset.y;
    float bottom = -(h / ppu * 0.5f) - m_Offset.y / ppu + offset.y;
    // Mirrors about the pivot after the offset was added, so the offset is mirrored too: 0 to 1
    // becomes -1 to 0. The old left is saved because it is overwritten before right needs it, and
    // swapping the edges keeps the extents from turning negative.
    if (flipX)
    {
        const float oldLeft = left;
        left = -right;
        right = -oldLeft;
    }
    if (flipY)
    {
        const float oldBottom = bottom;
        bottom = -top;
        top = -oldBottom;
    }
    return AABB(Vector3f((left + right) * 0.5f, (bottom + top) * 0.5f, 0.0f),
        Vector3f((right - left) * 0.5f, (top - bottom) * 0.5f, 0.1f));
}

// A 64 x 64 sprite with a 53 x 53 texture rectangle at offset (6, 6) has 6 at the left and bottom
// and 64 - (53 + 6) = 5 at the right and top.
Vector4f Sprite::GetPadding() const
{
    const Rectf& tr = m_RD.m_TextureRect;
    const Vector2f& to = m_RD.m_TextureRectOffset;
    return Vector4f(to.x, to.y, m_Rect.width - (tr.width + to.x), m_Rect.height - (to.y + tr.height));
}

Vector4f Sprite::TexelRectToUV(float x0, float y0, float x1, float y1) const
{
    const Texture2D* texture = GetTexture();
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    float tx = 0.0f, ty = 0.0f;
    texture->GetTexelSize(tx, ty);
    // Scales texel positions on top of the texel size: with a texel size of 1/256 and a multiplier
    // of 0.5, x = 128 maps to 0.25.
    const float k = m_RD.m_DownscaleMultiplier;
    return Vector4f(x0 * tx * k, y0 * ty * k, x1 * tx * k, y1 * ty * k);
}

Vector4f Sprite::GetOuterUV() const
{
    const Rectf& tr = m_RD.m_TextureRect;
    return TexelRectToUV(tr.x, tr.y, tr.x + tr.width, tr.y + tr.height);
}

// With the texture rectangle at x = 1006, 53 wide, offset 6, sprite width 64 and borders of 10,
// the left edge is 10 + 1006 - 6 = 1010. The right padding is 5, so the right edge is 1059 - (10 -
// 5) = 1054.
Vector4f Sprite::GetInnerUV() const
{
    const Rectf& tr = m_RD.m_TextureRect;
    const Vector2f& to = m_RD.m_TextureRectOffset;
    const Rectf& r = m_Rect;
    const Vector4f& b = m_Border;
    // The border cuts into the covered part only where it reaches past the transparent padding.
    return TexelRectToUV(b.x + tr.x - to.x, b.y + tr.y - to.y, tr.x + tr.width - (b.z - (r.width - (to.x + tr.width))),
        tr.y + tr.height - (b.w - (r.height - (to.y + tr.height))));
}

// A node that is already linked stays where it is, even in another sprite's list, so a user
// changing sprites has to unlink first. Users are called back in the order they were added.
void Sprite::AddUser(SpriteUserNode& node)
{
    if (node.IsLinked())
        return;
    node.m_Previous = m_Users.m_Previous;
    node.m_Next = &m_Users;
    m_Users.m_Previous->m_Next = &node;
    // Has to be the last of the four writes, since the one above still reaches the old tail
    // through m_Users.m_Previous.
    m_Users.m_Previous = &node;
}

// Works through the node's neighbours alone. At either end of the list one of them is the head, so
// no special case is needed.
void Sprite::RemoveUser(SpriteUserNode& node)
{
    if (!node.IsLinked())
        return;
    node.m_Previous->m_Next = node.m_Next;
    node.m_Next->m_Previous = node.m_Previous;
    node.m_Previous = node.m_Next = nullptr;
}

size_t Sprite::GetUserCount() const
{
    // Walks the whole list, so the cost grows with the number of users.
    size_t count = 0;
    for (const SpriteUserNode* node = m_Users.m_Next; node != &m_Users; node = node->m_Next)
        ++count;
    return count;
}

void Sprite::GeneratePhysicsOutline(uint8_t alphaTolerance, bool holeDetection, SpriteOutlinePathList& paths,
    int32_t extrusion, float detail) const
{
    if (!m_IsPolygon)
    {
        SpriteOutlineRequest request;
        request.texture = m_RD.m_Texture;
        request.rect = m_Rect;
        request.offset = m_Offset;
        request.alphaThreshold = alphaTolerance;
        request.detectHoles = holeDetection;
        // A negative extrusion means the sprite's own value, while 0 really asks for none.
        request.extrude = extrusion < 0 ? m_Extrude : uint32_t(extrusion);
        request.pixelsPerUnit = m_PixelsToUnits;
        request.detail = detail;
        request.simplifyMode = 1;
        request.polygon = true;
        request.paths = &paths;
        GenerateSpriteOutline(request);
        // The outline comes back in pixels and is scaled to world units: at 100 pixels per unit,
        // 50 becomes 0.5.
        const float scale = 1.0f / m_PixelsToUnits;
        for (dynamic_array<Vector2f>& path : paths)
            for (Vector2f& point : path)
                point = Vector2f(point.x * scale, point.y * scale);
        return;
    }
    // The mesh of a hand-made polygon is already in world units around the pivot.
    SharedMeshGeometry* geometry = m_RD.AcquireSharedGeometry();
    paths.resize(1);
    const VertexData& vertices = geometry->m_VertexData;
    const Vector3f* positions = reinterpret_cast<const Vector3f*>(geometry->m_VertexData.GetChannelDataPtr(kVertexChannelVertex));
    // The index buffer is held as bytes, hence the division by 2: a quad's 12 bytes are 6 indices.
    // Without positions the single path is left empty.
    if (positions != nullptr)
        BuildOutlineFromTriangles(reinterpret_cast<const uint16_t*>(geometry->m_IndexBuffer.data()),
            uint32_t(geometry->m_IndexBuffer.size() / 2), {positions, vertices.GetChannelStride(kVertexChannelVertex)},
            vertices.GetVertexCount(), paths[0]);
    else
        paths[0].clear();
    // Gives back the reference taken by AcquireSharedGeometry; positions points into this geometry
    // and must not be used after it.
    geometry->Release();
}

void InvalidateAllSpriteRenderData()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    // The search is by the Sprite type record, which is what the cast in the loop relies on.
    FindObjectsOfType(Sprite::GetClassTypeRecord(), sprites);
    for (Object* sprite : sprites)
        static_cast<Sprite*>(sprite)->InvalidateRenderData();
}

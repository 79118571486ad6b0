/*
 * Builds and rewrites a sprite's mesh: positions, indices and texture coordinates, all held in a
 * reference-counted geometry record. Writers follow one sequence: make the record private, take a
 * temporary hold on it, write, then set the dirty flags. New positions leave the texture
 * coordinates stale until UpdateUVs derives them from the positions and the texture, and every
 * change of geometry marks the device buffers for a new upload.
 */
#include "Runtime/2D/Sprites/SpriteRenderData.h"

#include <cstring>

#include "Runtime/2D/Sprites/SpriteMeshUtilities.h"
#include "Runtime/2D/Sprites/SpriteOutline.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// The record lives under "Sprites" and is freed under the label it was allocated with (the
// per-label counters need the pair to match); its index bytes go under "VertexData".
SharedMeshGeometry* CreateSpriteGeometry()
{
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemSprites);
    // With no sub-mesh yet, SetVertices and SetIndices skip the sub-mesh counts; GenerateQuad adds
    // one.
    geometry->m_SubMeshes.clear();
    return geometry;
}

// Holds a geometry reference for the length of a write, so a holder elsewhere never sees the
// record go away under it.
class HeldSpriteGeometry
{
public:
    // Take the hold only after UnshareGeometry. The hold itself raises the count, so unsharing
    // under it would make a needless copy and leave the hold on the old record.
    explicit HeldSpriteGeometry(SharedMeshGeometry* geometry) : m_Geometry(geometry) { m_Geometry->AddRef(); }
    ~HeldSpriteGeometry() { m_Geometry->Release(); }
    // A member-wise copy would release the same reference twice.
    HeldSpriteGeometry(const HeldSpriteGeometry&) = delete;
    HeldSpriteGeometry& operator=(const HeldSpriteGeometry&) = delete;
    SharedMeshGeometry& operator*() const { return *m_Geometry; }
    SharedMeshGeometry* operator->() const { return m_Geometry; }

private:
    SharedMeshGeometry* m_Geometry;
};

Vector3f* SpritePositions(SharedMeshGeometry& geometry, size_t& stride)
{
    VertexData& vertices = geometry.m_VertexData;
    stride = vertices.GetChannelStride(kVertexChannelVertex);
    return reinterpret_cast<Vector3f*>(vertices.GetChannelDataPtr(kVertexChannelVertex));
}
} // namespace

SpriteRenderData::SpriteRenderData() : m_Geometry(CreateSpriteGeometry()), m_Buffers(MeshBuffers::CreateOwning(kMemSprites)) {}

SpriteRenderData::~SpriteRenderData()
{
    // A set held by pending render nodes keeps its buffers: its last holder deletes them.
    if (m_Buffers->GetRefCount() == 1)
        ReleaseGPUBuffers();
    m_Buffers->Release();
    m_Geometry->Release();
}

SpriteRenderData::SpriteRenderData(const SpriteRenderData& source)
    : m_Texture(source.m_Texture),
      m_AlphaTexture(source.m_AlphaTexture),
      m_TextureRect(source.m_TextureRect),
      m_TextureRectOffset(source.m_TextureRectOffset),
      m_AtlasRectOffset(source.m_AtlasRectOffset),
      m_UVTransform(source.m_UVTransform),
      m_DownscaleMultiplier(source.m_DownscaleMultiplier),
      m_SettingsRaw(source.m_SettingsRaw),
      m_UVDirty(source.m_UVDirty),
      m_BuffersDirty(source.m_BuffersDirty),
      m_Geometry(source.m_Geometry),
      m_Buffers(source.m_Buffers)
{
    m_Geometry->AddRef();
    m_Buffers->AddRef();
}

// m_GeneratedListSlot is deliberately not assigned: the target keeps its own place in the
// generated list, whatever the source's is.
SpriteRenderData& SpriteRenderData::operator=(const SpriteRenderData& source)
{
    if (&source == this)
        return *this;
    source.m_Geometry->AddRef();
    source.m_Buffers->AddRef();
    m_Geometry->Release();
    m_Buffers->Release();
    m_Geometry = source.m_Geometry;
    m_Buffers = source.m_Buffers;
    m_Texture = source.m_Texture;
    m_AlphaTexture = source.m_AlphaTexture;
    m_TextureRect = source.m_TextureRect;
    m_TextureRectOffset = source.m_TextureRectOffset;
    m_AtlasRectOffset = source.m_AtlasRectOffset;
    m_UVTransform = source.m_UVTransform;
    m_DownscaleMultiplier = source.m_DownscaleMultiplier;
    m_SettingsRaw = source.m_SettingsRaw;
    m_UVDirty = source.m_UVDirty;
    m_BuffersDirty = source.m_BuffersDirty;
    return *this;
}

SharedMeshGeometry* SpriteRenderData::AcquireSharedGeometry() const
{
    m_Geometry->AddRef();
    return m_Geometry;
}

// While the caller keeps its reference the count is at least two, so the next write through this
// object moves it to a copy and the caller's record no longer follows.
SharedMeshGeometry* SpriteRenderData::AcquireUniqueGeometry()
{
    UnshareGeometry();
    return AcquireSharedGeometry();
}

bool SpriteRenderData::UnshareGeometry()
{
    if (m_Geometry->GetRefCount() == 1)
        return true;
    // Copied before the old reference is dropped, because another holder may let go on its own
    // thread meanwhile and leave ours as the last one.
    SharedMeshGeometry* copy = SharedMeshGeometry::CreateCopy(*m_Geometry, m_Geometry->m_Label);
    m_Geometry->Release();
    m_Geometry = copy;
    return false;
}

// The new set is empty and no dirty flag is set here, so the caller must see to the upload.
void SpriteRenderData::UnshareBuffers()
{
    if (m_Buffers->GetRefCount() == 1)
        return;
    MeshBuffers* fresh = MeshBuffers::CreateOwning(kMemVertexData);
    m_Buffers->Release();
    m_Buffers = fresh;
}

void SpriteRenderData::CopyGeometryFrom(const SpriteRenderData& other)
{
    if (other.m_Geometry != m_Geometry)
    {
        // Keeps the source record alive while it is copied. When both objects already share a
        // record, the other branch reaches the same result by unsharing.
        HeldSpriteGeometry source(other.m_Geometry);
        m_Geometry->Release();
        m_Geometry = SharedMeshGeometry::CreateCopy(*source, source->m_Label);
    }
    else
        UnshareGeometry();
    m_BuffersDirty = true;
    // The copied vertices bring their texture coordinates along, so only the device buffers are
    // out of date.
    m_UVDirty = false;
}

void SpriteRenderData::SetVertices(const Vector2f* points, uint32_t count, float pixelsPerUnit, const Rectf& rect,
    const Vector2f& pivot)
{
    UnshareGeometry();
    HeldSpriteGeometry geometry(m_Geometry);
    SetSpriteGeometryVertexCount(*geometry, count);
    size_t stride = 0;
    // Braced initialisers are evaluated left to right, so SpritePositions has filled `stride`
    // before it is read as the second value.
    SpriteStrided<Vector3f> out{SpritePositions(*geometry, stride), stride};
    const float pivotX = rect.width * pivot.x;
    const float pivotY = rect.height * pivot.y;
    // With a width of 100, pivot 0.5 and 100 pixels per unit, a point at x = 75 becomes (75 - 50)
    // / 100 = 0.25.
    for (uint32_t i = 0; i < count && out.pointer != nullptr; ++i, out.Advance())
        *out = Vector3f((points[i].x - pivotX) / pixelsPerUnit, (points[i].y - pivotY) / pixelsPerUnit, 0.0f);
    if (!geometry->m_SubMeshes.empty())
        geometry->m_SubMeshes[0].vertexCount = count;
    m_BuffersDirty = true;
    m_UVDirty = true;
}

void SpriteRenderData::SetIndices(const uint16_t* indices, uint32_t count)
{
    UnshareGeometry();
    HeldSpriteGeometry geometry(m_Geometry);
    SetSpriteGeometryIndexCount(*geometry, count);
    // An empty list may come with a null pointer, which memcpy must not be given even for zero
    // bytes. The buffer is sized in bytes, two per index.
    if (count != 0)
        std::memcpy(geometry->m_IndexBuffer.data(), indices, size_t(count) * 2);
    if (!geometry->m_SubMeshes.empty())
        geometry->m_SubMeshes[0].indexCount = count;
    // Texture coordinates depend on positions, not on indices, so m_UVDirty is left alone.
    m_BuffersDirty = true;
}

void SpriteRenderData::GenerateQuad(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit)
{
    const float halfWidth = rect.width * 0.5f;
    const float halfHeight = rect.height * 0.5f;
    // Position times scale plus pivot texel leads back to the texel. For a 64 by 32 rectangle at
    // (0, 0), no offset and 100 pixels per unit, this is (100, 32, 100, 16); the left edge lies at
    // -0.32, and -0.32 * 100 + 32 = 0.
    m_UVTransform = Vector4f(pixelsPerUnit, rect.x + halfWidth + offset.x, pixelsPerUnit, rect.y + halfHeight + offset.y);
    UnshareGeometry();
    HeldSpriteGeometry geometry(m_Geometry);
    SetSpriteGeometryVertexCount(*geometry, 4);
    SetSpriteGeometryIndexCount(*geometry, 6);
    const float left = (-halfWidth - offset.x) / pixelsPerUnit;
    const float right = (halfWidth - offset.x) / pixelsPerUnit;
    const float top = (halfHeight - offset.y) / pixelsPerUnit;
    const float bottom = (-halfHeight - offset.y) / pixelsPerUnit;
    const Vector3f corners[4] = {{left, top, 0.0f}, {right, top, 0.0f}, {left, bottom, 0.0f}, {right, bottom, 0.0f}};
    VertexData& vertices = geometry->m_VertexData;
    SpriteStrided<Vector3f> positions{reinterpret_cast<Vector3f*>(vertices.GetChannelDataPtr(kVertexChannelVertex)),
        vertices.GetChannelStride(kVertexChannelVertex)};
    SpriteStrided<Vector2f> uvs{reinterpret_cast<Vector2f*>(vertices.GetChannelDataPtr(kVertexChannelTexCoord0)),
        vertices.GetChannelStride(kVertexChannelTexCoord0)};
    for (int i = 0; i < 4; ++i, positions.Advance(), uvs.Advance())
    {
        *positions = corners[i];
        // UpdateUVs fills the texture coordinates once the texture is known.
        *uvs = Vector2f(0.0f, 0.0f);
    }
    // Two triangles sharing the edge from top right to bottom left, both clockwise with y pointing
    // up.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(geometry->m_IndexBuffer.data(), indices, sizeof(indices));
    SubMesh quad;
    quad.indexCount = 6;
    quad.vertexCount = 4;
    geometry->m_SubMeshes.push_back(quad);
    m_BuffersDirty = true;
    m_UVDirty = true;
}

// m_Texture must be set beforehand, as the outline is traced from it. The tracer writes straight
// into the held geometry, m_UVTransform and `tightRect`; the quad fallback replaces the first two
// but leaves `tightRect` as the tracer left it.
void SpriteRenderData::GenerateTightMesh(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit, uint32_t extrude,
    float detail, bool polygon, Rectf& tightRect)
{
    UnshareGeometry();
    {
        HeldSpriteGeometry geometry(m_Geometry);
        SpriteOutlineRequest request;
        request.texture = m_Texture;
        request.rect = rect;
        request.offset = offset;
        request.alphaThreshold = 0;
        request.detectHoles = true;
        request.extrude = extrude;
        request.pixelsPerUnit = pixelsPerUnit;
        request.detail = detail;
        request.polygon = polygon;
        request.geometry = &*geometry;
        request.tightRect = &tightRect;
        request.uvTransform = &m_UVTransform;
        GenerateSpriteOutline(request);
        // Indices take two bytes, so a smaller buffer holds none. The sub-meshes are dropped
        // because GenerateQuad appends its own to the list.
        if (geometry->m_IndexBuffer.size() < 2)
        {
            geometry->m_SubMeshes.clear();
            geometry->m_SubMeshes.shrink_to_fit();
        }
    }
    // Outside the block on purpose: the hold has ended, so the unsharing inside GenerateQuad does
    // not count it as another holder.
    if (m_Geometry->m_IndexBuffer.size() < 2)
        GenerateQuad(rect, offset, pixelsPerUnit);
    m_BuffersDirty = true;
    m_UVDirty = true;
}

void SpriteRenderData::UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!m_UVDirty && !force)
        return;
    const Object* object = DereferencePPtr(m_Texture);
    // Leaves m_UVDirty set, so a later call tries again once the texture resolves. Checking before
    // UnshareGeometry also avoids copying a shared record for nothing.
    if (object == nullptr || !object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
        return;
    const Texture* texture = static_cast<const Texture*>(object);
    UnshareGeometry();
    HeldSpriteGeometry geometry(m_Geometry);
    VertexData& vertices = geometry->m_VertexData;
    // Fetched after unsharing, since a copy has its own vertex storage.
    const Vector3f* positions = reinterpret_cast<const Vector3f*>(vertices.GetChannelDataPtr(kVertexChannelVertex));
    Vector2f* uvs = reinterpret_cast<Vector2f*>(vertices.GetChannelDataPtr(kVertexChannelTexCoord0));
    if (positions != nullptr && uvs != nullptr)
    {
        SpriteUVMapping mapping;
        mapping.pivot = pivot;
        mapping.rect = rect;
        mapping.downscaleMultiplier = m_DownscaleMultiplier;
        mapping.uvTransform = m_UVTransform;
        mapping.textureRect = m_TextureRect;
        mapping.textureRectOffset = m_TextureRectOffset;
        mapping.packingRotation = GetPackingRotation();
        ComputeSpriteUVs({uvs, vertices.GetChannelStride(kVertexChannelTexCoord0)}, vertices.GetVertexCount(),
            {positions, vertices.GetChannelStride(kVertexChannelVertex)}, *texture, mapping);
    }
    // Reached even when a channel is missing: the coordinates then count as done, and only `force`
    // or a new change of positions brings another attempt.
    m_BuffersDirty = true;
    m_UVDirty = false;
}

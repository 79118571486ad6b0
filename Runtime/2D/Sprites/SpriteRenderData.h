#pragma once
// Everything needed to draw one sprite: the texture (and optional alpha texture) it samples, where
// its pixels lie in it, how its texture coordinates derive from its positions, its packing
// settings and its geometry. A Sprite owns one, an atlas keeps one placement per sprite, sliced
// and tiled drawing keeps its own.
//
// Geometry and device buffers are two reference-counted records, shared by copies of the render
// data and by render nodes prepared on job workers. Every write first makes the geometry private
// (copy on write), so a holder elsewhere keeps reading the record it took. Device buffers are
// never updated in place: each upload makes fresh ones, and a set still held elsewhere is detached
// and freed by its last holder. Main thread; the counts alone change on any thread.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
// The settings bits (kSpriteSettings...) the script bindings read too; bits 7 to 31 of settingsRaw
// are carried unchanged.
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"

class GfxDevice;
struct DrawBuffersRange;
struct MeshBuffers;
struct MeshDrawBuffers;
struct SharedMeshGeometry;

class SpriteRenderData
{
public:
    /// An empty geometry and an empty buffer set, both dirty flags set.
    SpriteRenderData();
    /// Frees the device buffers when no one else holds the set, then drops both references.
    ~SpriteRenderData();
    /// Shares the source's geometry and buffer set; copies every field and both flags.
    SpriteRenderData(const SpriteRenderData& source);
    SpriteRenderData& operator=(const SpriteRenderData& source);

    /// The geometry with one more reference; the caller releases it.
    SharedMeshGeometry* AcquireSharedGeometry() const;
    /// The geometry made private first, with one more reference.
    SharedMeshGeometry* AcquireUniqueGeometry();
    /// Copies the geometry when someone else holds it; whether it was already private.
    bool UnshareGeometry();
    /// A private empty buffer set when the current one is held elsewhere.
    void UnshareBuffers();
    /// A deep copy of the other's geometry; buffers dirty, texture coordinates current.
    void CopyGeometryFrom(const SpriteRenderData& other);

    /// Positions from points in the sprite rectangle's pixels: ((x - w * px) / ppu, (y - h * py) / ppu, 0).
    void SetVertices(const Vector2f* points, uint32_t count, float pixelsPerUnit, const Rectf& rect, const Vector2f& pivot);
    /// Replaces the indices (and the first sub-mesh's count).
    void SetIndices(const uint16_t* indices, uint32_t count);
    /// A four-vertex quad over the rectangle, pivot at `offset` from its centre (pixels).
    void GenerateQuad(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit);
    /// A tight mesh around the opaque pixels of the texture's window under `rect` (no triangle: the
    /// quad); `tightRect` receives the traced bounds in pixels from the window's corner.
    void GenerateTightMesh(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit, uint32_t extrude, float detail,
        bool polygon, Rectf& tightRect);
    /// Regenerates the texture coordinates when they are stale or `force`d and the texture
    /// resolves; otherwise changes nothing.
    void UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect);

    /// Uploads the geometry into fresh device buffers when they are stale ("Sprite-Mesh-VB",
    /// "Sprite-Mesh-IB"). Needs a device.
    void UpdateGPUBuffers();
    /// Drops the device buffers so that the next upload rebuilds them; sets both flags.
    void ReleaseGPUBuffers();

    /// The stored form (SpriteRenderDataTransfer.h), for every transfer kind.
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    SharedMeshGeometry& GetGeometry() const { return *m_Geometry; }
    MeshBuffers& GetBuffers() const { return *m_Buffers; }
    int GetPackingRotation() const { return int((m_SettingsRaw & kSpriteSettingsRotationMask) >> kSpriteSettingsRotationShift); }

    /// Instance IDs of the textures; 0 for none.
    int32_t m_Texture = 0;
    int32_t m_AlphaTexture = 0;
    /// In texels.
    Rectf m_TextureRect;
    Vector2f m_TextureRectOffset;
    /// (-1, -1) while not placed in an atlas.
    Vector2f m_AtlasRectOffset{-1.0f, -1.0f};
    /// (pixels per unit, pivot texel x, pixels per unit, pivot texel y).
    Vector4f m_UVTransform{1.0f, 0.0f, 1.0f, 0.0f};
    float m_DownscaleMultiplier = 1.0f;
    uint32_t m_SettingsRaw = 0;
    bool m_UVDirty = true;
    bool m_BuffersDirty = true;

private:
    // The list keeps each entry's position here so that adding and removing a renderer's data stay
    // constant time with thousands of renderers; a copy is a different object and is not listed.
    friend void AddGeneratedSpriteRenderData(SpriteRenderData& data);
    friend void RemoveGeneratedSpriteRenderData(SpriteRenderData& data);
    static constexpr uint32_t kNotInGeneratedList = ~0u;
    uint32_t m_GeneratedListSlot = kNotInGeneratedList;

    SharedMeshGeometry* m_Geometry;
    MeshBuffers* m_Buffers;
};

/// What a draw of sprite geometry reads for a pass needing `neededChannels`: the index buffer and
/// the vertex streams (stopping at the first stream without a buffer), the device's default
/// buffers for the channels it defaults and the sprite lacks (one per kind: kind 0 for colour,
/// one shared by normals and tangents, the float kind 2 with floatNormalDefaults), the declaration
/// covering them, and the first sub-mesh's range (quads drawn from their triangle copy). False when the set has no declaration, the geometry no vertices or
/// sub-mesh, or there is no index buffer or vertex stream. Any thread that has `device`.
bool GetSpriteDrawBuffers(GfxDevice& device, const SharedMeshGeometry& geometry, const MeshBuffers& buffers,
    uint32_t neededChannels, bool floatNormalDefaults, MeshDrawBuffers& out, DrawBuffersRange& range);

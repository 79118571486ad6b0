#pragma once
// Shapes derived from a sprite's pixels: the outline paths 2D colliders build on and the tight mesh
// that covers only the opaque part of the sprite rectangle. Both come from GenerateSpriteOutline,
// which cuts the sprite's pixel window out of the texture, traces the pixels above an alpha
// threshold and returns the paths around the pivot or triangulates them. A hand-made polygon
// sprite takes its outline from its mesh instead (BuildOutlineFromTriangles). Main thread.
#include <cstdint>

#include "Runtime/2D/Sprites/SpriteMeshUtilities.h"
#include "Runtime/Math/Polygons/SpritePhysicsOutlineSource.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

struct SharedMeshGeometry;

/// The integer window of texels a sprite rectangle covers, clamped to the texture; true means the
/// rectangle lies outside the texture by more than one rounding pixel and nothing may be generated.
bool GetSpritePixelWindow(int32_t textureWidth, int32_t textureHeight, const Rectf& rect, int32_t& x0, int32_t& y0,
    int32_t& x1, int32_t& y1);

/// What GenerateSpriteOutline is asked for; every output is optional.
struct SpriteOutlineRequest
{
    /// Instance ID of the texture; 0 generates nothing.
    int32_t texture = 0;
    Rectf rect;
    /// The pivot in pixels from the rectangle's centre.
    Vector2f offset;
    uint8_t alphaThreshold = 0;
    bool detectHoles = true;
    /// Pixels the outline grows outwards (0 still dilates by one pixel; at most 32).
    uint32_t extrude = 0;
    float pixelsPerUnit = 100.0f;
    /// 1 keeps every traced point, 0 the fewest; negative lets the tracer choose.
    float detail = -1.0f;
    int32_t simplifyMode = 1;
    /// A hand-made polygon: triangulated vertices are not rounded to whole pixels.
    bool polygon = false;

    /// In pixels from the pivot.
    SpriteOutlinePathList* paths = nullptr;
    /// Receives the triangulated mesh and one sub-mesh.
    SharedMeshGeometry* geometry = nullptr;
    /// The bounding rectangle of the traced paths, in window pixels.
    Rectf* tightRect = nullptr;
    Vector4f* uvTransform = nullptr;
};

/// Traces the sprite's window of the texture. An unreadable texture logs "Sprite outline generation
/// failed - could not read texture pixel data. Did you forget to make the texture readable?" and
/// writes no output; a missing texture or a window outside it writes none silently.
void GenerateSpriteOutline(const SpriteOutlineRequest& request);

/// The boundary of a triangle mesh as one path: the edges one triangle alone uses, chained end to
/// start, several loops one after the other; the start vertices' x and y. Indices past the vertex
/// count are skipped.
void BuildOutlineFromTriangles(const uint16_t* indices, uint32_t indexCount, SpriteStrided<const Vector3f> positions,
    uint32_t vertexCount, dynamic_array<Vector2f>& path);

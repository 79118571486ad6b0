#pragma once

// What Polygon2D::GenerateFromSprite needs of a sprite. Sprites live above the math layer, so the
// sprite module implements this interface and hands itself in; the math layer never sees a sprite.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

/// A list of outline paths in sprite units.
using SpriteOutlinePathList = std::vector<dynamic_array<Vector2f>, stl_allocator<dynamic_array<Vector2f>, kMemDefault>>;

/// A sprite's physics shape, as seen by the polygon code. Called on the thread that owns the sprite.
class SpritePhysicsOutlineSource
{
public:
    virtual ~SpritePhysicsOutlineSource() = default;

    /// The stored physics shape; empty when none is stored.
    virtual const SpriteOutlinePathList& GetPhysicsShape() const = 0;
    /// Fills the empty `paths` with one path per traced physics outline in sprite units; leaves it empty
    /// when nothing is opaque enough. A negative extrusion means the sprite's own setting.
    virtual void GeneratePhysicsOutline(uint8_t alphaTolerance, bool holeDetection, SpriteOutlinePathList& paths,
                                        int32_t extrusion, float detail) const = 0;
};

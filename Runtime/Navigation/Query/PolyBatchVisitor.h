#pragma once
// What a box search over the tile store hands its polygons to: up to 32 polygons of one tile at a
// time, with their references. A batch never mixes tiles; a visitor may pass over a whole tile.
#include "Runtime/Navigation/Tiles/NavStatus.h"

struct TileSlot;
struct TilePolygon;

constexpr int kPolyBatchSize = 32;

class PolyBatchVisitor
{
public:
    virtual ~PolyBatchVisitor() = default;
    virtual void Process(const TileSlot& tile, const NavRef* refs, const TilePolygon* const* polygons, int count) = 0;
    /// Asked before a tile is searched: true passes over all of it.
    virtual bool SkipsTile(const TileSlot&) const { return false; }
};

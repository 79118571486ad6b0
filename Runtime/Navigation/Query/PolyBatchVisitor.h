#pragma once
// What a box search over the tile store hands its polygons to: up to 32 polygons of one tile at a
// time, with their references. A batch never mixes tiles.
#include "Runtime/Navigation/Tiles/NavStatus.h"

struct TileSlot;
struct TilePolygon;

constexpr int kPolyBatchSize = 32;

class PolyBatchVisitor
{
public:
    virtual ~PolyBatchVisitor() = default;
    virtual void Process(const TileSlot& tile, const NavRef* refs, const TilePolygon* const* polygons, int count) = 0;
};

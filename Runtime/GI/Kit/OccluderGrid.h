#pragma once
// A uniform grid over one system's cluster quads, so that a shadow ray tests only the quads of the
// cells it passes instead of every quad of the system. Built once when the system joins the
// solver (the quads never move), from the kit allocator; immutable afterwards, so any number of
// solve threads may walk it at once.
//
// Every quad is listed in each cell its box (padded by a small margin) overlaps; a ray walks the
// cells its segment passes in order (a 3D digital differential analyser), so it meets every quad it
// can cross, and a quad in several cells may be met more than once. About two quads a cell, at
// most 64 cells a side.
#include <cstdint>

namespace Enlighten
{
struct InputWorkspace;

struct OccluderGrid
{
    float m_Min[3];
    float m_Max[3];
    float m_CellSize[3];
    uint32_t m_Cells[3];
    /// Per cell (x fastest, then y, then z) the first of its entries in m_Quads; one more at the end.
    uint32_t* m_CellStarts;
    uint32_t* m_Quads;
};

/// The grid of the workspace's quads; null for a workspace without finite quads or when the
/// allocator fails (the caller then tests every quad).
OccluderGrid* CreateOccluderGrid(const InputWorkspace& workspace);
/// Frees the grid; null is ignored.
void ReleaseOccluderGrid(OccluderGrid* grid);

/// Calls visit(quad) for the quads of every cell the segment origin + t * direction, t in
/// [0, tEnd] (tEnd may be infinite), passes, nearest cells first, until visit answers true; answers
/// whether it did.
template <class Visit>
bool VisitOccluderGrid(const OccluderGrid& grid, const float* origin, const float* direction, float tEnd, Visit&& visit);
} // namespace Enlighten

#include "Runtime/GI/Kit/OccluderGrid.inl"

#pragma once
// The 16 index lists of a terrain patch's 17 × 17 vertex grid (vertex 17·x + z), one per edge
// mask: bit d set means side d is full, clear that it is stitched to a coarser neighbour and
// uses only its even border vertices. Side 0 is the border x = 0, side 1 x = 16, side 2 z = 16,
// side 3 z = 0. Each list is one triangle strip of 16-bit indices holding 512 − 8 · (stitched
// sides) triangles that cover the 16 × 16 cells once, all with the winding of a full cell's
// (v(x,z), v(x,z+1), v(x+1,z+1)). Lists are built on first request and kept for the process.
// One thread at a time (the patch renderer's).
#include <cstdint>

struct PatchIndexList
{
    /// The strip's length; 0 when no strip could be made (such patches draw nothing).
    int32_t count = 0;
    const uint16_t* indices = nullptr;
};

/// The strip of `edgeMask` (only its low four bits count), built and cached on first use.
PatchIndexList GetPatchIndexList(uint32_t edgeMask);

#pragma once
// A small baker of the occlusion back end's blob from boxes, for tests, benchmarks, the scene
// harness and fuzz seeds. Cells are boxes of space; an object belongs to every cell its box meets
// (to all cells when it meets none), and each portal joins its two cells both ways.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

struct OcclusionBakeBox
{
    Vector3f min;
    Vector3f max;
};

/// A static renderer.
struct OcclusionBakeObject
{
    OcclusionBakeBox box;
    uint32_t userIndex;
};

struct OcclusionBakePortal
{
    OcclusionBakeBox box;
    int32_t cellA;
    int32_t cellB;
    uint32_t userIndex;
};

struct OcclusionBakeInput
{
    std::vector<OcclusionBakeBox> cells;
    std::vector<OcclusionBakeObject> objects;
    std::vector<OcclusionBakePortal> portals;
    /// Consecutive cells share a cluster.
    int32_t cellsPerCluster = 1;
    /// Write every word in the other byte order.
    bool otherByteOrder = false;
    /// 0: the current format version.
    uint32_t version = 0;
    /// False: the blob carries no user indices.
    bool userIndices = true;
};

/// The blob of `input`. The user indices of a scene table: renderers 0..R-1 in scene order, then
/// portals R + global portal index.
std::vector<uint8_t> BakeOcclusionData(const OcclusionBakeInput& input);

#pragma once
// Where a skinned renderer's root and bones sit inside one transform hierarchy: a header and its
// arrays in one block (label Default), built by the update system when the renderer's inputs
// settle and dropped when they change. Node 0 is a virtual root (identity, or the space matrix of
// skin matrices); every other node's parent precedes it, so one forward pass gives all node
// matrices. Read by the update jobs while the main thread keeps it still.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"

struct TransformHierarchy;

struct SkinnedHierarchyRecord
{
    /// 1: no mesh, a mesh with bone weights, or a cloth: the vertices carry the root's scale.
    uint8_t skinsVertices;
    /// 1 when at least one bone was found in the hierarchy.
    uint8_t anyBoneResolved;
    /// 1: updated offscreen with bones, and no mesh or a mesh with bone weights.
    uint8_t bonesBounds;
    /// Instance ID of the key Transform's GameObject (0 without one).
    int32_t key;
    TransformHierarchy* hierarchy;
    int32_t ownIndex;
    int32_t rootIndex;
    /// Node list entries, the virtual root included.
    int32_t nodeCount;
    int32_t boneCount;
    int32_t boundsCount;
    int32_t* nodeParents;
    int32_t* nodeTransforms;
    int32_t* boneNodes;
    int32_t* boundsBones;
    AABB* boundsBoxes;
    /// Copy of the renderer's m_AABB.
    AABB localBounds;
};

/// One block for the header and arrays (label Default); the arrays point into it, counts are set.
SkinnedHierarchyRecord* AllocateSkinnedHierarchyRecord(int32_t nodeCount, int32_t boneCount, int32_t boundsRoom);
void FreeSkinnedHierarchyRecord(SkinnedHierarchyRecord* record);

#pragma once
// World matrices of a whole tree in one pass. Reading one transform's world matrix walks its
// ancestors (Transform::ComputeWorldMatrix); a system that needs the matrix of every transform of
// a tree calls this instead, which composes each slot onto its parent's result: one local matrix
// and one affine product per transform rather than one per ancestor. The matrices go into the
// caller's array; nothing is kept. Any thread, while nothing writes the block.
#include <cstdint>

class Matrix4x4f;
struct TransformHierarchy;

/// Writes the world matrix of every used slot s of `block` to worldBySlot[s] (equal to what
/// Transform::ComputeWorldMatrix gives that slot's transform, to float rounding). `worldBySlot`
/// holds block.capacity matrices; free slots' entries are left as they are.
void ComputeHierarchyWorldMatrices(const TransformHierarchy& block, Matrix4x4f* worldBySlot);

#pragma once
// Polyline simplification: which points of a line can go while every dropped point stays within a
// tolerance of the simplified line. Line renderers and the script API's LineUtility share it.
// Pure functions over the caller's arrays: any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct Vector2f;
struct Vector3f;

/// Fills `outIndices` (cleared first; it keeps its own memory label) with the ascending indices of
/// the points to keep: none for fewer than two points, else always the first and the last. A point
/// between two kept ones is kept when it is the farthest from the infinite line through them and
/// farther than `tolerance` (squared distances against the squared tolerance).
void ComputePointsToKeep3D(const Vector3f* points, int count, float tolerance, dynamic_array<int32_t>& outIndices);
/// The same over 2D points, with plain distances against `tolerance` itself (so a negative
/// tolerance keeps every point off the line, where the 3D form squares it away).
void ComputePointsToKeep2D(const Vector2f* points, int count, float tolerance, dynamic_array<int32_t>& outIndices);

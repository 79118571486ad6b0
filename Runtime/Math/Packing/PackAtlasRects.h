#pragma once

// Places rectangles of given sizes into as many equally sized atlases as needed. Pure computation on
// the caller's arrays; any thread, one call per set of arrays.
#include <atomic>
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// Packs `count` sizes into width x height atlases, in input order, opening a new atlas when no
/// existing one takes a size. A size larger than the atlas is scaled down in `sizes` itself. Fills one
/// position (pixels) and one atlas index per size. False (atlasCount 0) for negative padding, width or
/// height, for a NaN, infinite or negative size, when the output arrays cannot grow, and when `cancel`
/// is given and becomes true. A size that even an empty atlas refuses is reported and left unplaced
/// (atlas index -1, position 0, 0); the others are still packed and the call returns false.
bool PackAtlasRects(Vector2f* sizes, int32_t count, int32_t width, int32_t height, dynamic_array<Vector2f>& positions,
    dynamic_array<int32_t>& atlasIndices, int32_t& atlasCount, int32_t padding, const std::atomic<bool>* cancel = nullptr);

#include "Runtime/Math/Packing/PackAtlasRects.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

bool Texture2D::GenerateAtlasInternal(Vector2f* sizes, int32_t count, int32_t padding, int32_t atlasSize,
    dynamic_array<Rectf>& out)
{
    out.clear();
    if (count < 0 || (count > 0 && sizes == nullptr))
        return false;
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> atlasIndices(kMemTempAlloc);
    int32_t atlasCount = 0;
    // No sizes pack into no atlas, which is no single atlas either.
    if (!PackAtlasRects(sizes, count, atlasSize, atlasSize, positions, atlasIndices, atlasCount, padding) || atlasCount != 1)
        return false;
    if (!out.resize_uninitialized(size_t(count)))
        return false;
    for (int32_t i = 0; i < count; ++i)
        out[size_t(i)] = Rectf(positions[size_t(i)].x, positions[size_t(i)].y, sizes[i].x, sizes[i].y);
    return true;
}

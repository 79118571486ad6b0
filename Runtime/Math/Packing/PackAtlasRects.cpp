#include "Runtime/Math/Packing/PackAtlasRects.h"

#include <cmath>

#include "Runtime/Math/Packing/AtlasNode.h"

namespace
{
    // A NaN, infinite or negative side never settles in a leaf (every split leaves it unplaced), and a
    // fresh atlas would be opened for it forever; such input is refused before anything is placed.
    bool AreAtlasSizesPlaceable(const Vector2f* sizes, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (!std::isfinite(sizes[i].x) || !std::isfinite(sizes[i].y) || sizes[i].x < 0.0f || sizes[i].y < 0.0f)
                return false;
        }
        return true;
    }

    void FreeAtlasRoots(dynamic_array<AtlasNode*>& roots)
    {
        for (AtlasNode* root : roots)
            delete root;
        roots.clear();
    }
}

bool PackAtlasRects(Vector2f* sizes, int32_t count, int32_t width, int32_t height, dynamic_array<Vector2f>& positions,
    dynamic_array<int32_t>& atlasIndices, int32_t& atlasCount, int32_t padding, const std::atomic<bool>* cancel)
{
    atlasCount = 0;
    if (padding < 0 || height < 0 || width < 0)
        return false;
    if (count <= 0)
        return true;
    if (!AreAtlasSizesPlaceable(sizes, count))
        return false;

    positions.resize_uninitialized(static_cast<size_t>(count));
    atlasIndices.resize_uninitialized(static_cast<size_t>(count));

    // The roots live only for this call and on this thread.
    dynamic_array<AtlasNode*> roots(kMemTempAlloc);
    const float pad = static_cast<float>(padding);
    for (int32_t i = 0; i < count; ++i)
    {
        for (size_t atlas = 0;; ++atlas)
        {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            {
                FreeAtlasRoots(roots);
                return false;
            }
            if (atlas == roots.size())
            {
                AtlasNode* root = new AtlasNode();
                root->InitRoot(static_cast<float>(width), static_cast<float>(height));
                roots.push_back(root);
            }
            // A fresh root spans the whole atlas and may shrink the size, so this loop always ends.
            if (AtlasNode* leaf = roots[atlas]->Insert(sizes[i].x, sizes[i].y, false, true, pad, pad))
            {
                positions[i] = Vector2f(leaf->m_X, leaf->m_Y);
                atlasIndices[i] = static_cast<int32_t>(atlas);
                break;
            }
        }
    }
    atlasCount = static_cast<int32_t>(roots.size());
    FreeAtlasRoots(roots);
    return true;
}

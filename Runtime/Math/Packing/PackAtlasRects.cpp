#include "Runtime/Math/Packing/PackAtlasRects.h"

#include <cmath>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Packing/AtlasNode.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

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

    // The memory manager answers null when it runs out, and the arrays then stay as they were.
    if (!positions.resize_uninitialized(static_cast<size_t>(count)) ||
        !atlasIndices.resize_uninitialized(static_cast<size_t>(count)))
    {
        ReportError("PackAtlasRects: no memory for the positions and atlas indices.");
        return false;
    }

    // The roots live only for this call and on this thread.
    dynamic_array<AtlasNode*> roots(kMemTempAlloc);
    const float pad = static_cast<float>(padding);
    bool allPlaced = true;
    for (int32_t i = 0; i < count; ++i)
    {
        for (size_t atlas = 0;; ++atlas)
        {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            {
                FreeAtlasRoots(roots);
                return false;
            }
            const bool fresh = atlas == roots.size();
            if (fresh)
            {
                AtlasNode* root = new AtlasNode();
                root->InitRoot(static_cast<float>(width), static_cast<float>(height));
                if (!roots.push_back(root))
                {
                    delete root;
                    FreeAtlasRoots(roots);
                    ReportError("PackAtlasRects: no memory for another atlas.");
                    return false;
                }
            }
            if (AtlasNode* leaf = roots[atlas]->Insert(sizes[i].x, sizes[i].y, false, true, pad, pad))
            {
                positions[i] = Vector2f(leaf->m_X, leaf->m_Y);
                atlasIndices[i] = static_cast<int32_t>(atlas);
                break;
            }
            // Every later atlas would be just as fresh as this one and refuse the rectangle the
            // same way: it is left unplaced, so the loop always ends.
            if (fresh)
            {
                delete roots[atlas];
                roots.pop_back();
                const core::string message = FormatString(
                    "PackAtlasRects: a %g x %g rectangle does not fit an empty %d x %d atlas with padding %d; it is left unplaced.",
                    static_cast<double>(sizes[i].x), static_cast<double>(sizes[i].y), width, height, padding);
                ReportError(message.c_str());
                positions[i] = Vector2f(0.0f, 0.0f);
                atlasIndices[i] = -1;
                allPlaced = false;
                break;
            }
        }
    }
    atlasCount = static_cast<int32_t>(roots.size());
    FreeAtlasRoots(roots);
    return allPlaced;
}

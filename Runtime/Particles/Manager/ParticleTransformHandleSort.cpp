/*
 * Puts transform handles into one total order, hierarchy address first and index second, so that
 * equal handles become neighbours and a single pass can drop the repeats.
 */
#include "Runtime/Particles/Manager/ParticleTransformHandleSort.h"

#include <algorithm>

#include "Runtime/Rendering/RenderLoops/RenderObjectIntroSort.h"

bool TransformHandleBefore(const TransformHandle& a, const TransformHandle& b)
{
    const uintptr_t left = reinterpret_cast<uintptr_t>(a.hierarchy);
    const uintptr_t right = reinterpret_cast<uintptr_t>(b.hierarchy);
    return left != right ? left < right : a.index < b.index;
}

void SortTransformHandles(TransformHandle* first, TransformHandle* end, int64_t budget)
{
    if (first == nullptr || end - first < 2)
        return;
    RenderObjectIntroSort(first, end, budget, &TransformHandleBefore);
}

size_t SortAndDropRepeatedTransformHandles(TransformHandle* first, TransformHandle* end)
{
    if (first == nullptr || end <= first)
        return 0;
    SortTransformHandles(first, end, int64_t(end - first));
    // std::unique compares neighbours only, hence the sort before it: (H1,3) (H2,0) (H1,3) becomes
    // (H1,3) (H1,3) (H2,0) and two remain.
    TransformHandle* kept = std::unique(first, end, [](const TransformHandle& a, const TransformHandle& b) {
        return a.hierarchy == b.hierarchy && a.index == b.index;
    });
    return size_t(kept - first);
}

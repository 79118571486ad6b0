// Atlas packing, through PackAtlasRects and through the split tree with block alignment: the call
// ends, and every placed rectangle lies inside its atlas without overlapping another of the same
// atlas, for any sizes, atlas sizes and padding.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Math/Packing/AtlasNode.h"
#include "Runtime/Math/Packing/PackAtlasRects.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// Positions, sizes and edges in floats, as the packer keeps them: far beyond 2^24 a difference
// below the spacing of floats is no placement at all.
struct AtlasFuzzRect
{
    float x, y, width, height;
    int32_t atlas;
};

// Interiors meet.
bool AtlasFuzzOverlap(const AtlasFuzzRect& a, const AtlasFuzzRect& b)
{
    return a.atlas == b.atlas && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
        b.y < a.y + a.height;
}

void AtlasFuzzCheckPlacements(const std::vector<AtlasFuzzRect>& rects, float atlasWidth, float atlasHeight)
{
    for (size_t i = 0; i < rects.size(); ++i)
    {
        const AtlasFuzzRect& r = rects[i];
        if (!(r.x >= 0.0 && r.y >= 0.0 && r.x + r.width <= atlasWidth && r.y + r.height <= atlasHeight))
            std::fprintf(stderr, "rectangle %zu: %.9g %.9g %.9g x %.9g in %.9g x %.9g\n", i, double(r.x), double(r.y),
                double(r.width), double(r.height), double(atlasWidth), double(atlasHeight));
        QUELT_FUZZ_CHECK(r.x >= 0.0 && r.y >= 0.0 && r.x + r.width <= atlasWidth && r.y + r.height <= atlasHeight,
            "a rectangle leaves its atlas");
        for (size_t j = 0; j < i; ++j)
        {
            if (AtlasFuzzOverlap(r, rects[j]))
                std::fprintf(stderr, "rectangles %zu and %zu: %.9g %.9g %.9g x %.9g and %.9g %.9g %.9g x %.9g\n", j, i,
                    double(rects[j].x), double(rects[j].y), double(rects[j].width), double(rects[j].height), double(r.x),
                    double(r.y), double(r.width), double(r.height));
            QUELT_FUZZ_CHECK(!AtlasFuzzOverlap(r, rects[j]), "two rectangles overlap");
        }
    }
}

// Sizes from small integers to huge and fractional values, so float rounding is reached.
float AtlasFuzzSide(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange<int>(0, 3))
    {
    case 0: return static_cast<float>(input.ConsumeIntegralInRange<int32_t>(0, 64));
    case 1: return static_cast<float>(input.ConsumeIntegralInRange<int32_t>(0, 1 << 27));
    case 2: return input.ConsumeFloatingPointInRange<float>(0.0f, 64.0f);
    default: return input.ConsumeFloatingPointInRange<float>(0.0f, 1e9f);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool bigAtlas = input.ConsumeBool();
    const int32_t width = input.ConsumeIntegralInRange<int32_t>(0, bigAtlas ? (1 << 28) : 128);
    const int32_t height = input.ConsumeIntegralInRange<int32_t>(0, bigAtlas ? (1 << 28) : 128);
    const int32_t padding = input.ConsumeIntegralInRange<int32_t>(0, bigAtlas ? (1 << 25) : 8);
    const bool throughTree = input.ConsumeBool();
    const int32_t count = input.ConsumeIntegralInRange<int32_t>(0, 40);
    std::vector<Vector2f> sizes;
    for (int32_t i = 0; i < count; ++i)
    {
        const float w = AtlasFuzzSide(input);
        sizes.push_back(Vector2f(w, AtlasFuzzSide(input)));
    }

    std::vector<AtlasFuzzRect> rects;
    if (!throughTree)
    {
        dynamic_array<Vector2f> positions;
        dynamic_array<int32_t> indices;
        int32_t atlasCount = -1;
        const bool packed = PackAtlasRects(sizes.data(), count, width, height, positions, indices, atlasCount, padding);
        QUELT_FUZZ_CHECK(atlasCount >= 0 && atlasCount <= count, "more atlases than rectangles");
        if (count == 0)
            return 0;
        QUELT_FUZZ_CHECK(positions.size() == static_cast<size_t>(count) && indices.size() == static_cast<size_t>(count),
            "an output array does not hold one entry per size");
        bool anyUnplaced = false;
        for (int32_t i = 0; i < count; ++i)
        {
            QUELT_FUZZ_CHECK(indices[i] >= -1 && indices[i] < atlasCount, "an atlas index outside the atlases");
            if (indices[i] < 0)
            {
                anyUnplaced = true;
                continue;
            }
            rects.push_back({positions[i].x, positions[i].y, sizes[i].x, sizes[i].y, indices[i]});
        }
        QUELT_FUZZ_CHECK(packed != anyUnplaced, "the result does not say whether everything was placed");
        // The packer measures in floats: past 2^24 an atlas side is the float nearest to it.
        AtlasFuzzCheckPlacements(rects, static_cast<float>(width), static_cast<float>(height));
        return 0;
    }

    // The tree as the texture packer drives it: one atlas, 4-texel blocks, no shrinking.
    AtlasNode root;
    root.InitRoot(static_cast<float>(width), static_cast<float>(height));
    for (Vector2f& side : sizes)
    {
        side = Vector2f(static_cast<float>(static_cast<int32_t>(side.x) & 0xFFFF), static_cast<float>(static_cast<int32_t>(side.y) & 0xFFFF));
        float w = side.x;
        float h = side.y;
        if (AtlasNode* leaf = root.Insert(w, h, true, false, static_cast<float>(padding), static_cast<float>(padding)))
        {
            QUELT_FUZZ_CHECK(leaf->m_Used && leaf->IsLeaf(), "a placement returned a node that is no used leaf");
            rects.push_back({leaf->m_X, leaf->m_Y, w, h, 0});
        }
    }
    AtlasFuzzCheckPlacements(rects, static_cast<float>(width), static_cast<float>(height));
    return 0;
}

// The outline tracer with its triangulation: any alpha mask and any settings give outlines whose
// vertices are finite and near the image, and a mesh whose indices name its own vertices in whole
// triangles; a non-finite offset gives no outline at all.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Math/Polygons/OutlineBuilder.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

// Turns one input into tracer settings and an alpha mask, builds the outlines, then triangulates
// them from the same builder, so Build has to run before Triangulate. Outline vertices are checked
// against a margin derived from the settings, the mesh only for whole triangles, valid indices and
// finite vertices. A non-finite offset ends the run after the outline count check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int32_t width = input.ConsumeIntegralInRange<int32_t>(0, 48);
    const int32_t height = input.ConsumeIntegralInRange<int32_t>(0, 48);
    const uint8_t threshold = input.ConsumeIntegral<uint8_t>();
    const bool keepHoles = input.ConsumeBool();
    const int32_t reductionMode = input.ConsumeIntegralInRange<int32_t>(0, 2);
    const uint32_t dilation = input.ConsumeIntegralInRange<uint32_t>(0, 3);
    const bool snap = input.ConsumeBool();
    float reduction = input.ConsumeBool() ? -1.0f : input.ConsumeProbability<float>();
    float offset = input.ConsumeFloatingPointInRange<float>(-2.0f, 4.0f);
    // Two of the sixteen values make the offset non-finite and one makes the reduction NaN. An
    // exhausted provider returns the range's minimum, so empty input takes case 0.
    switch (input.ConsumeIntegralInRange<int>(0, 15))
    {
    case 0: offset = std::numeric_limits<float>::quiet_NaN(); break;
    case 1: offset = std::numeric_limits<float>::infinity(); break;
    case 2: reduction = std::numeric_limits<float>::quiet_NaN(); break;
    default: break;
    }

    // One bit of alpha per pixel from the data, the rest of the mask transparent.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // The provider takes the numbers above from the end of the input, so the mask is what remains
    // at its front.
    const std::vector<uint8_t> mask = input.ConsumeRemainingBytes<uint8_t>();
    // Pixel 10 takes bit 2 of mask[1] and sets byte 43. Surplus mask bytes are ignored.
    for (size_t i = 0; i < pixels.size() / 4 && i / 8 < mask.size(); ++i)
        pixels[i * 4 + 3] = ((mask[i / 8] >> (i % 8)) & 1) ? 255 : 0;

    OutlineBuilder builder;
    builder.Build(pixels.data(), width, height, threshold, keepHoles, reduction, offset, dilation, reductionMode);
    // This must come before the margin: a NaN margin would fail every comparison below, an
    // infinite one would pass any finite vertex.
    if (!std::isfinite(offset))
    {
        QUELT_FUZZ_CHECK(builder.GetOutlineCount() == 0, "a non-finite offset gave outlines");
        return 0;
    }
    // Offset -2 with dilation 3 gives 4 + 3 + 2 = 9, so at width 48 x may run from -9 to 57.
    const float margin = 2.0f * std::fabs(offset) + static_cast<float>(dilation) + 2.0f;
    for (const Outline& outline : builder.GetOutlines())
    {
        for (const OutlineVertex& vertex : outline.m_Vertices)
        {
            QUELT_FUZZ_CHECK(std::isfinite(vertex.x) && std::isfinite(vertex.y), "an outline vertex is not finite");
            QUELT_FUZZ_CHECK(vertex.x >= -margin && vertex.y >= -margin && vertex.x <= static_cast<float>(width) + margin &&
                vertex.y <= static_cast<float>(height) + margin, "an outline vertex lies far outside the image");
        }
    }

    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    builder.Triangulate(vertices, indices, snap);
    QUELT_FUZZ_CHECK(indices.size() % 3 == 0, "the mesh has a partial triangle");
    for (uint16_t index : indices)
        QUELT_FUZZ_CHECK(index < vertices.size(), "a mesh index names no vertex");
    // This also covers vertices that no index names.
    for (const Vector2f& vertex : vertices)
        QUELT_FUZZ_CHECK(std::isfinite(vertex.x) && std::isfinite(vertex.y), "a mesh vertex is not finite");
    return 0;
}

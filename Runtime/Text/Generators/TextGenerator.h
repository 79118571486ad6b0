#pragma once
// The script-facing text generator's native record: a text laid out to fill a rectangle of given
// extents with a pivot and an anchor, overflow rules for both directions and, optionally, the
// largest size between a minimum and a maximum at which it fits. The result is in a y-up space
// whose origin is the rectangle's pivot. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Text/Layout/UIVertex.h"

class FontImpl;

/// Bits of Populate's error value.
enum TextGeneratorError : int32_t
{
    kTextGeneratorSizeUnavailable = 1,
    kTextGeneratorStyleUnavailable = 2,
    kTextGeneratorNoFont = 4,
};

/// An overflow mode without a limit in its direction.
constexpr int32_t kTextOverflow = 1;

struct TextGenerator
{
    dynamic_array<UIVertex> vertices{kMemDynamicArray};
    dynamic_array<UICharInfo> characters{kMemDynamicArray};
    dynamic_array<UILineInfo> lines{kMemDynamicArray};
    bool populated = false;
    float extentsWidth = 0.0f;
    float extentsHeight = 0.0f;
    int32_t vertexCount = 0;
    int32_t fontSizeUsedForBestFit = 0;

    /// Lays `text` (UTF-8) out into the record; a null font only clears `populated` and sets
    /// error 4.
    void Populate(const core::string& text, FontImpl* font, ColorRGBA32 color, int32_t fontSize, int32_t fontStyle,
        float scaleFactor, float lineSpacing, bool richText, bool bestFit, int32_t minSize, int32_t maxSize,
        int32_t verticalOverflow, int32_t horizontalOverflow, bool updateBounds, int32_t anchor, const Vector2f& extents,
        const Vector2f& pivot, bool swapColorBytes, bool keepOverflowingLines, bool alignByGeometry, int32_t* error);
};

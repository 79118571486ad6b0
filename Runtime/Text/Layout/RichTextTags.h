#pragma once
// The formatting tags of rich text: "<b>", "<i>", "<color=...>", "<size=...>", "<material=...>"
// and the self-closing inline sprite "<quad ...>" with its attributes, scanned from UTF-16 text
// into records in text order. Tags that do not nest properly cancel every tag of the text, which
// is then plain text with the tags visible. Names compare case-insensitively on each unit's low
// byte. Plain functions: any thread, on data the caller owns.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class UTF16String;

/// Kind bits of a tag record.
enum RichTextTagKind : int32_t
{
    kRichTextBold = 1,
    kRichTextItalic = 2,
    kRichTextColor = 4,
    kRichTextSize = 8,
    kRichTextMaterial = 16,
    kRichTextQuad = 32,
    kRichTextClosing = 0x8000,
};

/// The names' numbers: 0 "b", 1 "i", 2 "color", 3 "size", 4 "material", 5 "quad", 6 "x", 7 "y",
/// 8 "width", 9 "height" (the last four only as quad attributes).
constexpr int32_t kRichTextNameCount = 10;

struct RichTextTag
{
    /// The index of the tag's "<".
    int32_t start = 0;
    /// Units from "<" through the tag's last scanned unit; 0 for a quad's closing record.
    int32_t length = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    /// The sprite's rectangle in texture coordinates.
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    int32_t kind = 0;
};

/// Fills `tags` (emptied first) with the text's tags, or leaves it empty when they do not nest.
void ScanRichTextTags(const uint16_t* text, int32_t length, dynamic_array<RichTextTag>& tags);
void ScanRichTextTags(const UTF16String& text, dynamic_array<RichTextTag>& tags);

/// The name opening (or, with "/", closing) a tag at `position`, which then rests on the unit after
/// the name; -1 without one.
int32_t MatchTagName(const uint16_t* text, int32_t length, int32_t& position, bool& closing);
/// The attribute name at `position` followed by "=", which `position` then rests on; -1 without one.
int32_t MatchAttributeName(const uint16_t* text, int32_t length, int32_t& position);
/// The value after the "=" at `position` up to ">" (or a blank), quotes removed; empty without "=".
core::string ReadTagValue(const uint16_t* text, int32_t length, int32_t& position, bool stopAtBlank);
/// Every closing record closes the innermost open record of its kind, and nothing stays open.
bool ValidateTagNesting(const dynamic_array<RichTextTag>& tags);

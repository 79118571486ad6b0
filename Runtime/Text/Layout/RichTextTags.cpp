/*
 * Walks the text once with a single index that the helpers take by reference: MatchTagName moves
 * it past a name, ReadTagValue past the "=" and the value, and the scan goes on one unit after the
 * place they leave it. A helper that finds nothing leaves the index alone, so the caller decides
 * how to step on. Names travel as their index in kNames, which the scan turns into kind bits. When
 * the text is used up, ValidateTagNesting replays the records on a stack and decides whether the
 * list is kept or emptied.
 */
#include "Runtime/Text/Layout/RichTextTags.h"

#include <cstdio>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Text/NumberParsing.h"
#include "Runtime/Memory/Text/UTF16String.h"

namespace
{
// The order is fixed: the scan's switch, its name tests and kKinds all use these indices as plain
// numbers.
const char* const kNames[kRichTextNameCount] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
constexpr int32_t kQuadName = 5;
constexpr int32_t kFirstAttributeOnlyName = 6;

// Drops the high byte, so U+0142 compares as 0x42, "B", and matches "b".
char LowerLowByte(uint16_t unit)
{
    const char c = static_cast<char>(unit & 0xFFu);
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Whether `name` is spelled from `at` and ends before the text does; `after` is its end.
bool MatchesName(const uint16_t* text, int32_t length, int32_t at, const char* name, int32_t& after)
{
    int32_t i = at;
    for (const char* c = name; *c != '\0'; ++c, ++i)
    {
        if (i >= length || LowerLowByte(text[i]) != *c)
            return false;
    }
    // Requires a unit after the name, which lets callers read text[after] without a check of their
    // own.
    if (i >= length)
        return false;
    after = i;
    return true;
}

bool IsBlank(uint16_t unit)
{
    // Compares the whole unit, unlike the names: U+0120 is no blank, and neither is a tab.
    return unit == ' ';
}

ColorRGBA32 ParseColor(const core::string& value)
{
    ColorRGBA32 color(255, 255, 255, 255);
    if (!ParseHtmlColorString(value, color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

/// A "%f" reading; the field keeps its value when the text is no number.
void ReadFloat(const core::string& value, float& field)
{
    float read = 0.0f;
    // Reads a leading number and ignores what follows it, so "0.5px" gives 0.5.
    if (std::sscanf(value.c_str(), "%f", &read) == 1)
        field = read;
}
} // namespace

int32_t MatchTagName(const uint16_t* text, int32_t length, int32_t& position, bool& closing)
{
    const int32_t p = position;
    closing = false;
    if (p < 0 || p >= length || text[p] != '<' || p + 1 == length)
        return -1;
    closing = text[p + 1] == '/';
    const int32_t nameStart = closing ? p + 2 : p + 1;
    for (int32_t k = 0; k < kRichTextNameCount; ++k)
    {
        int32_t after = 0;
        if (!MatchesName(text, length, nameStart, kNames[k], after))
            continue;
        const uint16_t next = text[after];
        const bool blankAllowed = k == kQuadName && IsBlank(next);
        // The following unit settles prefixes: in "<bold>" the name "b" is followed by "o", so the
        // search goes on and ends at -1. Only an opening tag may carry "=", and only a quad may be
        // followed by a blank.
        const bool accepted = closing ? next == '>' || blankAllowed : next == '=' || next == '>' || blankAllowed;
        if (accepted)
        {
            position = after;
            return k;
        }
    }
    return -1;
}

int32_t MatchAttributeName(const uint16_t* text, int32_t length, int32_t& position)
{
    // Only the upper end is checked; the position must not be negative.
    if (position >= length)
        return -1;
    for (int32_t k = 0; k < kRichTextNameCount; ++k)
    {
        int32_t after = 0;
        if (MatchesName(text, length, position, kNames[k], after) && text[after] == '=')
        {
            position = after;
            return k;
        }
    }
    return -1;
}

core::string ReadTagValue(const uint16_t* text, int32_t length, int32_t& position, bool stopAtBlank)
{
    core::string value;
    if (position >= length || text[position] != '=')
        return value;
    ++position;
    while (position < length && text[position] != '>' && !(stopAtBlank && IsBlank(text[position])))
    {
        const char c = static_cast<char>(text[position] & 0xFFu);
        value.append(&c, 1);
        ++position;
    }
    const size_t size = value.size();
    // The quotes must be the same character at both ends. "'x'" has three units and becomes "x",
    // while "''" stays as it is.
    if (size >= 3 && value[0] == value[size - 1] && (value[0] == '\'' || value[0] == '"'))
        value = core::string(value.c_str() + 1, size - 2);
    return value;
}

bool ValidateTagNesting(const dynamic_array<RichTextTag>& tags)
{
    dynamic_array<int32_t> open(kMemTempAlloc);
    for (const RichTextTag& tag : tags)
    {
        if ((tag.kind & kRichTextClosing) == 0)
        {
            open.push_back(tag.kind);
            continue;
        }
        // Compares the whole kind, attribute bits included. For "<b><i>x</b></i>" the stack holds
        // 1, 2 when the closing 1 arrives; 2 is on top, so the nesting fails.
        if (open.empty() || open.back() != (tag.kind & ~kRichTextClosing))
            return false;
        open.pop_back();
    }
    return open.empty();
}

void ScanRichTextTags(const uint16_t* text, int32_t length, dynamic_array<RichTextTag>& tags)
{
    static const int32_t kKinds[kFirstAttributeOnlyName] = {
        kRichTextBold, kRichTextItalic, kRichTextColor, kRichTextSize, kRichTextMaterial, kRichTextQuad};
    tags.clear();
    int32_t i = 0;
    while (i < length)
    {
        const int32_t start = i;
        bool closing = false;
        const int32_t name = MatchTagName(text, length, i, closing);
        if (name < 0)
        {
            // The index still rests on the unit just tried, so one step is enough to find the tag
            // in "<<b>" at 1.
            ++i;
            continue;
        }
        RichTextTag tag;
        tag.start = start;
        // A tag named like an attribute reads as a closing tag of no kind, which fails the nesting.
        tag.kind = name < kFirstAttributeOnlyName ? kKinds[name] : kRichTextClosing;
        if (closing)
            tag.kind |= kRichTextClosing;
        else if (name == 2)
            tag.color = ParseColor(ReadTagValue(text, length, i, false));
        else if (name == 3)
            tag.size = StringToInt(ReadTagValue(text, length, i, false).c_str());
        else if (name == 4)
            tag.material = StringToInt(ReadTagValue(text, length, i, false).c_str());
        else if (name == kQuadName)
        {
            // Every turn moves forward: an unmatched unit is stepped over, and a matched name
            // leaves the index on its "=", which is consumed at least.
            while (i < length && text[i] != '>')
            {
                const int32_t attribute = MatchAttributeName(text, length, i);
                switch (attribute)
                {
                    case -1:
                        ++i;
                        break;
                    case 2:
                        tag.kind |= kRichTextColor;
                        tag.color = ParseColor(ReadTagValue(text, length, i, true));
                        break;
                    case 3:
                        tag.kind |= kRichTextSize;
                        tag.size = StringToInt(ReadTagValue(text, length, i, true).c_str());
                        break;
                    case 4:
                        tag.kind |= kRichTextMaterial;
                        tag.material = StringToInt(ReadTagValue(text, length, i, true).c_str());
                        break;
                    case 6:
                        ReadFloat(ReadTagValue(text, length, i, true), tag.x);
                        break;
                    case 7:
                        ReadFloat(ReadTagValue(text, length, i, true), tag.y);
                        break;
                    case 8:
                        ReadFloat(ReadTagValue(text, length, i, true), tag.width);
                        break;
                    case 9:
                        ReadFloat(ReadTagValue(text, length, i, true), tag.height);
                        break;
                    default:
                        // "b", "i", "quad" carry nothing here; step over the "=".
                        ++i;
                        break;
                }
            }
        }
        const int32_t end = i;
        // In "<color=red>" the value ends on the ">" at 10, giving 10 - 0 + 1 = 11. Bold and
        // italic read no value, so "<b=1>" ends at its "=" with length 3 and "1>" stays text.
        tag.length = end - start + 1;
        tags.push_back(tag);
        if (name == kQuadName && !closing)
        {
            // Copied after the attributes are read, so both records have the same bits and pass
            // the nesting check. A written "</quad>" then finds no open quad and cancels all tags.
            RichTextTag closingRecord = tag;
            closingRecord.kind |= kRichTextClosing;
            closingRecord.length = 0;
            tags.push_back(closingRecord);
        }
        i = end + 1;
    }
    if (!ValidateTagNesting(tags))
        tags.clear();
}

void ScanRichTextTags(const UTF16String& text, dynamic_array<RichTextTag>& tags)
{
    ScanRichTextTags(text.GetText(), text.GetLength(), tags);
}

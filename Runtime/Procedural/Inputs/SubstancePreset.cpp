/*
 * Writes a material's inputs as preset text and reads such text back through a caller's setter.
 * Writing escapes names and strings so that each input stays on one line. Reading walks line by
 * line, finds attributes by plain text search, matches the identifier to an input and hands over
 * the parsed numbers; it stores nothing itself. Both directions take the number of values from the
 * same component count.
 */
#include "Runtime/Procedural/Inputs/SubstancePreset.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Json/Transfer/JsonIntegerConversion.h"

namespace
{
void AppendEscaped(core::string& text, const char* value, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        switch (value[i])
        {
            case '&': text.append("&amp;"); break;
            case '<': text.append("&lt;"); break;
            case '>': text.append("&gt;"); break;
            case '"': text.append("&quot;"); break;
            // The reader splits values at commas and lines at line feeds.
            case ',': text.append("&#44;"); break;
            case '\n': text.append("&#10;"); break;
            case '\r': text.append("&#13;"); break;
            default: text.append(value + i, 1); break;
        }
    }
}

void AppendEscaped(core::string& text, const core::string& value)
{
    AppendEscaped(text, value.data(), value.size());
}

// Decodes in one pass and never rescans its own result, so "&amp;lt;" gives "&lt;" and not "<". An
// "&" that starts none of the listed references is kept as it stands.
core::string Unescaped(const core::string& piece)
{
    core::string out(kMemString);
    out.reserve(piece.size());
    static constexpr struct
    {
        const char* reference;
        char character;
    } kReferences[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#44;", ','}, {"&#10;", '\n'},
        {"&#13;", '\r'}};
    for (size_t i = 0; i < piece.size();)
    {
        bool replaced = false;
        if (piece[i] == '&')
            for (const auto& entry : kReferences)
            {
                const size_t length = std::strlen(entry.reference);
                if (piece.size() - i >= length && std::memcmp(piece.data() + i, entry.reference, length) == 0)
                {
                    out.append(&entry.character, 1);
                    i += length;
                    replaced = true;
                    break;
                }
            }
        if (!replaced)
            out.append(piece.data() + i++, 1);
    }
    return out;
}

const char* FindText(const char* begin, const char* end, const char* what)
{
    const size_t length = std::strlen(what);
    // The range is usually one line inside a longer text, so the search is bounded by end and not
    // by a terminating null.
    for (const char* p = begin; p + length <= end; ++p)
        if (std::memcmp(p, what, length) == 0)
            return p;
    return nullptr;
}
}

core::string WriteSubstancePreset(const char* materialName, const dynamic_array<SubstanceInput>& inputs)
{
    core::string text(kMemString);
    const size_t nameLength = std::strlen(materialName);
    text.reserve(160 + inputs.size() * 96);
    text.append("<sbspresets formatversion=\"1.0\" count=\"1\">\n");
    text.append(" <sbspreset pkgurl=\"pkg://");
    AppendEscaped(text, materialName, nameLength);
    text.append("/");
    AppendEscaped(text, materialName, nameLength);
    text.append("\" description=\"Exported from Quelt\" label=\"quelt\">\n");
    // Ample for the number formats below: the longest "%f" of a float, -FLT_MAX, takes 47
    // characters.
    char number[256];
    for (const SubstanceInput& input : inputs)
    {
        text.append(" <presetinput identifier=\"");
        AppendEscaped(text, input.name);
        std::snprintf(number, sizeof(number), "\" uid=\"%u\" type=\"%d\" value=\"", input.internalIdentifier, input.internalType);
        text.append(number);
        const uint32_t components = GetSubstanceInputComponents(input.internalType);
        for (uint32_t c = 0; c < components; ++c)
        {
            if (c != 0)
                text.append(",");
            if (IsSubstanceIntegerInput(input.internalType))
                // "%d" of a float outside int32 (or NaN) has no defined integer: it saturates.
                std::snprintf(number, sizeof(number), "%d", SaturatingDoubleToInteger<int32_t>(double(input.value.scalar[c])));
            else
                std::snprintf(number, sizeof(number), "%f", double(input.value.scalar[c]));
            text.append(number);
        }
        if (input.internalType == 6)
            AppendEscaped(text, input.value.stringvalue);
        text.append("\"/>\n");
    }
    text.append(" </sbspreset>\n");
    text.append("</sbspresets>\n");
    return text;
}

size_t GetPresetAttributeValues(std::vector<core::string>& values, const char* name, const char* line, size_t length)
{
    values.clear();
    const char* end = line + length;
    const char* found = FindText(line, end, name);
    if (found == nullptr)
        return 0;
    const char* rest = found + std::strlen(name);
    // At least three characters must remain, which keeps the two reads after this test inside the
    // line.
    if (end - rest <= 2 || rest[0] != '=' || rest[1] != '"')
        return 0;
    core::string piece(kMemString);
    // Splitting comes before unescaping, so an escaped comma stays within its piece. The text
    // "1,,2," gives "1", "" and "2", a count of 3. Without a closing quote the value runs to the
    // end of the line.
    for (const char* p = rest + 2; p < end && *p != '"'; ++p)
    {
        if (*p == ',')
        {
            values.push_back(Unescaped(piece));
            piece.clear();
        }
        else
            piece.append(p, 1);
    }
    if (!piece.empty())
        values.push_back(Unescaped(piece));
    return values.size();
}

bool ReadSubstancePreset(const char* text, const dynamic_array<SubstanceInput>& inputs,
    const std::function<void(const SubstanceInput& input, const SubstanceValue& value)>& setInput)
{
    // Null reads as empty text, which fails the version test below.
    const char* p = text != nullptr ? text : "";
    const char* end = p + std::strlen(p);
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (lineEnd == nullptr)
        lineEnd = end;
    if (FindText(p, lineEnd, "formatversion=\"1.0\"") == nullptr)
        return false;
    const char* line = p;
    std::vector<core::string> values;
    for (;;)
    {
        // Tested before moving on, so a last line without a line feed is still handled. The first
        // line serves the version test and is never searched for an input.
        if (FindText(line, lineEnd, "/sbspreset") != nullptr || lineEnd == end)
            break;
        line = lineEnd + 1;
        lineEnd = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (lineEnd == nullptr)
            lineEnd = end;
        const size_t length = size_t(lineEnd - line);
        if (GetPresetAttributeValues(values, "identifier", line, length) != 1)
            continue;
        // Copied because the next attribute reads clear and refill values.
        const core::string identifier = values[0];
        const SubstanceInput* input = FindSubstanceInput(inputs, identifier.c_str());
        if (input == nullptr || identifier == "$normalformat" || identifier == "$outputsize")
            continue;
        if (GetPresetAttributeValues(values, "type", line, length) != 1)
            continue;
        const long type = std::strtol(values[0].c_str(), nullptr, 10);
        // The stated type must equal the input's own, so a value written for another kind is never
        // applied.
        if (type == 5 || type != input->internalType)
            continue;
        const uint32_t components = GetSubstanceInputComponents(input->internalType);
        // The piece count must match exactly: a type 2 input needs three, so "0.5,1" is skipped.
        if (components == 0 || GetPresetAttributeValues(values, "value", line, length) != components)
            continue;
        SubstanceValue value;
        // A piece without a number parses as 0, so "1,,2" for three components gives 1, 0 and 2.
        for (uint32_t c = 0; c < components; ++c)
            value.scalar[c] = std::strtof(values[c].c_str(), nullptr);
        // Applied at once: earlier inputs stay set whatever later lines hold, and for an input
        // listed twice the later value is set last.
        setInput(*input, value);
    }
    return true;
}

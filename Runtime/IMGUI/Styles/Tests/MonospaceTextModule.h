/*
 * Lays text out by arithmetic on its length alone, so a test can work out sizes, cursor positions
 * and hits by hand. GetTextMeshGenerator measures the text and stores the result as a record; the
 * cursor and rectangle methods cast the opaque reference back to that record. They must therefore
 * be given only generators that this object made. Wrapping affects the measured size but not the
 * cursor methods, which treat the text as one line.
 */
#pragma once
// Test double of the text rendering module: a deterministic monospace layout (every unit 8 wide,
// lines 16 high, wrapped at whole characters), installed while it lives. Generators are records
// of the double, handed out as opaque pointers and cached per request like the real module's.
#include <cstdint>
#include <deque>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Text/UTF16String.h"

class MonospaceTextModule final : public TextRenderingModuleInterface
{
public:
    static constexpr float kAdvance = 8.0f;
    static constexpr float kLineHeight = 16.0f;

    MonospaceTextModule() { SetTextRenderingModuleInterface(this); }
    // Leaves no module installed instead of bringing back an earlier one, so the lifetimes of two
    // doubles should not overlap.
    ~MonospaceTextModule() override { SetTextRenderingModuleInterface(nullptr); }

    bool IsModulePresent() const override { return true; }

    struct Generator
    {
        int32_t length;
        float wrapWidth;
        int32_t anchor;
        uint32_t color;
        int32_t fontSize;
        float width;
        float height;
    };

    TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Object&, int32_t anchor, int32_t, bool, bool, float wrapWidth,
        float, float, float, uint32_t color, int32_t fontSize, int32_t) override
    {
        Generator generator{text.GetLength(), wrapWidth, anchor, color, fontSize, 0.0f, 0.0f};
        // A wrap width of zero or less means no wrapping. For 20 units and a width of 50, 50 / 8
        // is cut to 6 per line, giving a width of 48.
        const int32_t perLine = wrapWidth > 0.0f ? static_cast<int32_t>(wrapWidth / kAdvance) : generator.length;
        const int32_t columns = perLine > 0 ? (generator.length < perLine ? generator.length : perLine) : generator.length;
        // Rounds up: 20 units at 6 per line make (20 + 5) / 6 = 4 lines, 64 high. Empty text, or a
        // wrap width below one unit, still gets one line.
        const int32_t lines = perLine > 0 && generator.length > 0 ? (generator.length + perLine - 1) / perLine : 1;
        generator.width = static_cast<float>(columns) * kAdvance;
        generator.height = static_cast<float>(lines) * kLineHeight;
        // A copy for tests to inspect; repeated requests with the same arguments add further
        // entries.
        requests.push_back(generator);
        generators.push_back(generator);
        return reinterpret_cast<TextMeshGenerator*>(&generators.back());
    }

    void GetCursorPosition(const TextMeshGenerator& generator, const Rectf& screen, int32_t index, float& x, float& y) override
    {
        const Generator& g = reinterpret_cast<const Generator&>(generator);
        // An index equal to the length is valid and stands after the last unit.
        const int32_t clamped = index < 0 ? 0 : (index > g.length ? g.length : index);
        x = screen.x + static_cast<float>(clamped) * kAdvance;
        y = screen.y;
    }

    int32_t GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& screen, float x, float) override
    {
        const Generator& g = reinterpret_cast<const Generator&>(generator);
        // Adding a half picks the nearest boundary between units: 11 from the left edge gives 1,
        // 12 gives 2.
        const int32_t index = static_cast<int32_t>((x - screen.x) / kAdvance + 0.5f);
        return index < 0 ? 0 : (index > g.length ? g.length : index);
    }

    void GetTextMeshGeneratorRect(const TextMeshGenerator& generator, float& x, float& y, float& width, float& height) override
    {
        const Generator& g = reinterpret_cast<const Generator&>(generator);
        x = y = 0.0f;
        width = g.width;
        height = g.height;
    }

    bool GetFontMetrics(Object&, float& lineSpacing, int32_t& fontSize, int32_t& textureID) override
    {
        lineSpacing = kLineHeight;
        fontSize = 16;
        textureID = 4242;
        return true;
    }

    int32_t GetCharacterCountFittingWidth(Object&, const UTF16String& text, int32_t, int32_t, float width) override
    {
        // A unit that fits only partly is not counted: a width of 30 holds 3.
        const int32_t fit = static_cast<int32_t>(width / kAdvance);
        return fit < text.GetLength() ? fit : text.GetLength();
    }

    std::vector<Generator> requests;

private:
    // A deque, because push_back leaves references to its elements valid; a vector could move the
    // records and leave earlier generator pointers dangling.
    std::deque<Generator> generators;
};

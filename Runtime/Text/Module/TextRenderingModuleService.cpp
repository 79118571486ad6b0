/*
 * Answers the core's text interface by forwarding calls to the text mesh generator cache or to a
 * font, and manages the one object that does so. That object has no fields: what lasts between
 * calls lives in the cache and in the fonts. Creation publishes it, and destruction withdraws it
 * before freeing it, both through one unguarded static pointer.
 */
#include "Runtime/Text/Module/TextRenderingModuleService.h"

#include <new>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"

namespace
{
class TextRenderingModuleService final : public TextRenderingModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }

    TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Object& font, int32_t anchor, int32_t alignment,
        bool richText, bool pixelCorrect, float wrapWidth, float tabSize, float lineSpacing, float pixelsPerPoint,
        uint32_t color, int32_t fontSize, int32_t fontStyle) override
    {
        // The interface knows the font only as an Object, and the cast is unchecked, so the caller
        // must pass a real Font. The colour must be packed the way ColorRGBA32::ToPacked does it.
        return TextMeshGenerator::Get(text, &static_cast<Font&>(font).GetImpl(), anchor, alignment, richText, pixelCorrect,
            wrapWidth, tabSize, lineSpacing, pixelsPerPoint, ColorRGBA32::FromPacked(color), fontSize, fontStyle);
    }

    void GetCursorPosition(const TextMeshGenerator& generator, const Rectf& screen, int32_t charIndex, float& outX, float& outY) override
    {
        const Vector2f cursor = TextMeshGenerator::GetCursorPosition(generator, screen, charIndex);
        outX = cursor.x;
        outY = cursor.y;
    }

    int32_t GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& screen, float x, float y) override
    {
        return TextMeshGenerator::GetCursorIndexAtPosition(generator, screen, Vector2f(x, y));
    }

    void FlushTextMeshGenerators() override { TextMeshGenerator::Flush(); }

    void GetTextMeshGeneratorRect(const TextMeshGenerator& generator, float& x, float& y, float& width, float& height) override
    {
        const Rectf& rect = generator.GetRect();
        x = rect.x;
        y = rect.y;
        width = rect.width;
        height = rect.height;
    }

    Mesh* GetTextMeshGeneratorMesh(const TextMeshGenerator& generator) override { return generator.GetMesh(); }

    // All three outputs are written on every call, and the result is true without condition.
    bool GetFontMetrics(Object& font, float& lineSpacing, int32_t& fontSize, int32_t& textureID) override
    {
        const Font& textFont = static_cast<const Font&>(font);
        lineSpacing = textFont.GetLineSpacing();
        fontSize = textFont.GetFontSize();
        textureID = textFont.GetTexture();
        return true;
    }

    // The count comes back unchanged, including the -1 that stands for a character without an
    // advance.
    int32_t GetCharacterCountFittingWidth(Object& font, const UTF16String& text, int32_t size, int32_t style, float width) override
    {
        return static_cast<Font&>(font).GetImpl().GetCharacterCountFittingWidth(text.GetText(),
            static_cast<size_t>(text.GetLength()), size, style, width);
    }
};

// Null whenever no object exists, which is what both functions below test to make repeated calls
// harmless.
TextRenderingModuleService* s_Service = nullptr;
} // namespace

void CreateTextRenderingModuleInterface()
{
    if (s_Service != nullptr)
        return;
    // With this option a failed allocation comes back as null. The function then leaves the
    // pointer and the published interface as they were, so a later call can try again.
    void* memory = AllocateMemory(sizeof(TextRenderingModuleService), alignof(TextRenderingModuleService), kMemFont,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return;
    // Placement new separates the object from its memory, so destruction has to call the
    // destructor itself and then free the block under the same label, kMemFont.
    s_Service = new (memory) TextRenderingModuleService;
    SetTextRenderingModuleInterface(s_Service);
}

void DestroyTextRenderingModuleInterface()
{
    if (s_Service == nullptr)
        return;
    // Withdrawn only if it is still the published one, so an interface set by someone else stays.
    // This comes before the destructor, so that callers never get an object already destroyed.
    if (&GetTextRenderingModuleInterface() == s_Service)
        SetTextRenderingModuleInterface(nullptr);
    s_Service->~TextRenderingModuleService();
    FreeMemory(s_Service, kMemFont);
    // Lets a later creation build a new object and makes a second destruction return at once.
    s_Service = nullptr;
}

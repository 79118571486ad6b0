// The internal calls of Font: the installed font names, a script's new bitmap or dynamic font
// bound to its object, the default material, the character table in the script's record layout,
// the requests and lookups of characters in a dynamic font's texture, the names and the metrics
// (whole numbers, truncated).
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Text/Fonts/DynamicFontTexture.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/OSFontTable.h"
#include "Runtime/Text/Layout/SaturatedInt.h"
#include "Runtime/Text/Scripting/FontBindings.h"
#include "Runtime/Text/Scripting/TextRenderingScriptingClasses.h"

namespace
{
// The shared entry check of the bindings below: they use the reference it returns without testing
// for a missing native object themselves.
Font& FontOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Font>(self);
}

ScriptingArrayPtr Font_GetOSInstalledFontNames()
{
    // The names are gathered in temporary memory and turned into a script array before the list
    // goes out of scope.
    dynamic_array<core::string> names(kMemTempAlloc);
    GetOSInstalledFontNames(names);
    return NewScriptingStringArray(names);
}

// The font is reset, applied and named before it is bound, so the script object never refers to a
// half-prepared font. When creation fails, `self` is left unbound.
void Font_Internal_CreateFont(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Font* font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
    if (font == nullptr)
        return;
    ResetAndApplyObject(*font);
    // The converted string is a temporary that lives to the end of this statement, so its
    // characters are valid only during the SetName call.
    font->SetName(ScriptingStringToUTF8(name).c_str());
    CreateManagedWrapperOfClass(self, font);
}

void Font_Internal_CreateDynamicFont(ScriptingObjectPtr self, ScriptingArrayPtr names, int32_t size)
{
    // Unlike the bitmap case there is no reset or naming here; the font is bound just as
    // CreateDynamicFont returns it, and null leaves `self` unbound.
    Font* font = CreateDynamicFont(ScriptingStringArrayToUTF8(names), size);
    if (font != nullptr)
        CreateManagedWrapperOfClass(self, font);
}

ScriptingObjectPtr Font_get_material(ScriptingObjectPtr self)
{
    // The font keeps its material as a reference and not as a pointer, so each read resolves it
    // again, as a Material, and then finds or makes the script object for it.
    return GetOrCreateManagedWrapper(ResolveReferenceOfClass(FontOrRaise(self).GetMaterial(), Material::GetClassTypeRecord()));
}

void Font_set_material(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    FontOrRaise(self).SetMaterial(GetInstanceIDOfWrapper(value));
}

bool Font_HasCharacter(ScriptingObjectPtr self, uint16_t character)
{
    // The argument is a single UTF-16 unit, so a character written as a surrogate pair cannot be
    // asked about here.
    return FontOrRaise(self).GetImpl().HasCharacter(character, 0);
}

ScriptingArrayPtr Font_get_fontNames(ScriptingObjectPtr self)
{
    return NewScriptingStringArray(FontOrRaise(self).GetImpl().m_FontNames);
}

void Font_set_fontNames(ScriptingObjectPtr self, ScriptingArrayPtr names)
{
    FontImpl& impl = FontOrRaise(self).GetImpl();
    impl.SetFontNames(ScriptingStringArrayToUTF8(names));
}

// The script gets copies of the records. Changing an element of the returned array has no effect
// on the font until the array is assigned back.
ScriptingArrayPtr Font_get_characterInfo(ScriptingObjectPtr self)
{
    const dynamic_array<CharacterInfo>& records = FontOrRaise(self).GetImpl().m_CharacterRects;
    dynamic_array<ScriptCharacterInfo> copies(kMemTempAlloc);
    copies.resize_initialized(records.size(), ScriptCharacterInfo{});
    for (size_t i = 0; i < records.size(); ++i)
    {
        const CharacterInfo& record = records[i];
        ScriptCharacterInfo& copy = copies[i];
        copy.index = static_cast<int32_t>(record.index);
        copy.uv = record.uv;
        copy.vert = record.vert;
        copy.advance = record.advance;
        copy.size = record.size;
        copy.style = record.style;
        // The script's record holds this flag as a number, so it is written as exactly 1 or 0; the
        // setter takes anything other than 0 as true.
        copy.flipped = record.flipped ? 1 : 0;
    }
    return NewScriptingArrayFrom(GetTextRenderingModuleClasses().characterInfo, copies.data(), static_cast<int32_t>(copies.size()));
}

// Replaces the whole table instead of merging: the old records are cleared first, so an empty
// array leaves the font with none.
void Font_set_characterInfo(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    FontImpl& impl = FontOrRaise(self).GetImpl();
    int32_t count = 0;
    const ScriptCharacterInfo* elements = ScriptingArrayElements<ScriptCharacterInfo>(array, count);
    impl.m_CharacterRects.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        CharacterInfo record;
        // The script's index is signed and the font's is not, so -1 would be stored as 4294967295.
        record.index = static_cast<uint32_t>(elements[i].index);
        record.uv = elements[i].uv;
        record.vert = elements[i].vert;
        record.advance = elements[i].advance;
        record.size = elements[i].size;
        record.style = elements[i].style;
        record.flipped = elements[i].flipped != 0;
        impl.m_CharacterRects.push_back(record);
    }
    // The lookup is derived from the table, so it is rebuilt once, after the last record is in;
    // before that it still describes the old records.
    impl.RebuildCharacterLookup();
}

void Font_RequestCharactersInTexture(ScriptingObjectPtr self, ScriptingStringPtr characters, int32_t size, int32_t style)
{
    FontImpl& impl = FontOrRaise(self).GetImpl();
    // Null is tested before the length is read. Null and empty strings both give 0 and return
    // without a request.
    const int32_t count = characters != nullptr ? GetScriptingStringLength(characters) : 0;
    if (count <= 0)
        return;
    // The last two arguments, nullptr and 1.0f, match those in Font_GetCharacterInfo, so a lookup
    // with the same size and style asks for the same glyph that was requested here.
    impl.RequestCharactersInTexture(GetScriptingStringChars(characters), static_cast<size_t>(count), size, style, nullptr, 1.0f);
}

bool Font_GetCharacterInfo(ScriptingObjectPtr self, uint16_t character, ScriptCharacterInfo* info, int32_t size, int32_t style)
{
    FontImpl& impl = FontOrRaise(self).GetImpl();
    // This only looks and requests nothing, so a script has to request the character first. On
    // false `info` is left untouched.
    if (!impl.IsCharacterInTexture(character, size, style, nullptr, 1.0f))
        return false;
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    impl.GetCharacterRenderInfo(character, size, style, vert, uv, 1.0f, flipped, nullptr);
    info->index = character;
    // Size and style are returned as the script passed them: a size of 0 comes back as 0, not as
    // the font's own size.
    info->size = size;
    info->style = style;
    info->vert = vert;
    info->uv = uv;
    info->flipped = flipped ? 1 : 0;
    info->advance = impl.GetCharacterAdvance(character, size, style, nullptr, 1.0f);
    return true;
}

bool Font_get_dynamic(ScriptingObjectPtr self)
{
    return FontOrRaise(self).GetImpl().IsDynamic();
}

int32_t Font_get_ascent(ScriptingObjectPtr self)
{
    // A plain cast of a float outside the int32_t range is undefined in C++, so the value goes
    // through SaturatedInt; an ascent of 12.9 becomes 12.
    return SaturatedInt(FontOrRaise(self).GetAscent());
}

int32_t Font_get_lineHeight(ScriptingObjectPtr self)
{
    return SaturatedInt(FontOrRaise(self).GetLineSpacing());
}

int32_t Font_get_fontSize(ScriptingObjectPtr self)
{
    return FontOrRaise(self).GetFontSize();
}
} // namespace

#include "FontBindings.gen.h"

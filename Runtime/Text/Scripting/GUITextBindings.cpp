// The internal calls of GUIText: the fields are read and stored as they are (the next draw uses
// them); the material getter hands out the element's own instance of its material, made on first
// use and kept; the font getter answers the built-in font when none is set.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Scripting/GUITextBindings.h"
#include "Runtime/Text/Scripting/ScriptColorConversion.h"

namespace
{
// Every call below reaches its element through this, before a field is touched, so a null self
// becomes a managed NullReferenceException instead of a native crash.
GUIText& TextOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<GUIText>(self);
}

ScriptingStringPtr GUIText_get_text(ScriptingObjectPtr self)
{
    return EngineStringToScriptingString(TextOrRaise(self).m_Text);
}

void GUIText_set_text(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    GUIText& text = TextOrRaise(self);
    text.m_Text = ScriptingStringToUTF8(value);
}

// Reading this property can change the element: the first read clones and stores an instance. A
// font material "Text" yields "Text (Instance)", and a second read returns that same object.
ScriptingObjectPtr GUIText_get_material(ScriptingObjectPtr self)
{
    GUIText& text = TextOrRaise(self);
    // With no material set on the element itself, this can still answer the font's material, so
    // the built-in one is the last resort.
    Material* material = text.GetMaterial();
    if (material == nullptr)
        material = static_cast<Material*>(GetBuiltinResourceByPath(Material::GetClassTypeRecord(), core::string("Font.mat")));
    Material* instance = CloneMaterialInstance(material, &text, false);
    // The clone call returns its argument when that is already this element's instance. A new
    // clone must be stored, or scripts would edit a copy the element doesn't use and the next read
    // would clone again.
    if (instance != material)
        text.SetMaterial(instance);
    return GetOrCreateManagedWrapper(instance);
}

void GUIText_set_material(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // Null is accepted and clears the material (its instance ID becomes 0); the next read then
    // starts again from the font's or the built-in material.
    TextOrRaise(self).SetMaterial(NativeOrNull<Material>(value));
}

void GUIText_Internal_GetPixelOffset(ScriptingObjectPtr self, Vector2f* output)
{
    *output = TextOrRaise(self).m_PixelOffset;
}

void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(ScriptingObjectPtr self, const Vector2f* offset)
{
    TextOrRaise(self).m_PixelOffset = *offset;
}

ScriptingObjectPtr GUIText_get_font(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(TextOrRaise(self).GetFont());
}

void GUIText_set_font(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The font is handed over as an instance ID, not as a pointer.
    TextOrRaise(self).SetFont(GetInstanceIDOfWrapper(value));
}

int32_t GUIText_get_alignment(ScriptingObjectPtr self)
{
    return TextOrRaise(self).m_Alignment;
}

void GUIText_set_alignment(ScriptingObjectPtr self, int32_t value)
{
    // The value is narrowed to 16 bits without a check against the known alignments, so it reads
    // back unchanged only within the int16_t range.
    TextOrRaise(self).m_Alignment = static_cast<int16_t>(value);
}

int32_t GUIText_get_anchor(ScriptingObjectPtr self)
{
    return TextOrRaise(self).m_Anchor;
}

void GUIText_set_anchor(ScriptingObjectPtr self, int32_t value)
{
    TextOrRaise(self).m_Anchor = static_cast<int16_t>(value);
}

float GUIText_get_lineSpacing(ScriptingObjectPtr self)
{
    return TextOrRaise(self).m_LineSpacing;
}

void GUIText_set_lineSpacing(ScriptingObjectPtr self, float value)
{
    TextOrRaise(self).m_LineSpacing = value;
}

float GUIText_get_tabSize(ScriptingObjectPtr self)
{
    return TextOrRaise(self).m_TabSize;
}

void GUIText_set_tabSize(ScriptingObjectPtr self, float value)
{
    TextOrRaise(self).m_TabSize = value;
}

int32_t GUIText_get_fontSize(ScriptingObjectPtr self)
{
    return TextOrRaise(self).m_FontSize;
}

void GUIText_set_fontSize(ScriptingObjectPtr self, int32_t value)
{
    TextOrRaise(self).m_FontSize = value;
}

int32_t GUIText_get_fontStyle(ScriptingObjectPtr self)
{
    return TextOrRaise(self).m_FontStyle;
}

void GUIText_set_fontStyle(ScriptingObjectPtr self, int32_t value)
{
    TextOrRaise(self).m_FontStyle = value;
}

bool GUIText_get_richText(ScriptingObjectPtr self)
{
    return TextOrRaise(self).m_RichText;
}

void GUIText_set_richText(ScriptingObjectPtr self, uint8_t value)
{
    // The flag crosses the boundary as a byte, and whatever is not zero means true.
    TextOrRaise(self).m_RichText = value != 0;
}

void GUIText_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = RGBA32ToScriptColor(TextOrRaise(self).m_Color);
}

void GUIText_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    // Packing loses precision: 0.5 is stored as 128 and reads back as 128/255, about 0.502.
    TextOrRaise(self).m_Color = ScriptColorToRGBA32(*value);
}
} // namespace

#include "GUITextBindings.gen.h"

// The internal calls of TextMesh: getters read the component's fields, setters go through its own
// setters, which rebuild the mesh when the value changed. The font getter answers the built-in font
// when none is set.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Scripting/ScriptColorConversion.h"
#include "Runtime/Text/Scripting/TextMeshBindings.h"

namespace
{
// Each accessor below goes through this, so a missing component raises before a getter reads or a
// setter changes anything.
TextMesh& MeshOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<TextMesh>(self);
}

ScriptingStringPtr TextMesh_get_text(ScriptingObjectPtr self)
{
    return EngineStringToScriptingString(MeshOrRaise(self).GetText());
}

// The component is resolved before the string is converted, so a missing mesh raises without the
// conversion being done.
void TextMesh_set_text(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    TextMesh& mesh = MeshOrRaise(self);
    mesh.SetText(ScriptingStringToUTF8(value));
}

// Answers with a managed wrapper for the native font, made on demand when the font has none yet.
ScriptingObjectPtr TextMesh_get_font(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(MeshOrRaise(self).GetFont());
}

// The font is handed over as an instance ID taken from the wrapper, not as a native pointer, so
// this call does not itself resolve the font object.
void TextMesh_set_font(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    MeshOrRaise(self).SetFont(GetInstanceIDOfWrapper(value));
}

int32_t TextMesh_get_fontSize(ScriptingObjectPtr self)
{
    return MeshOrRaise(self).GetFontSize();
}

// The value is passed on unchanged; no range is enforced at this level.
void TextMesh_set_fontSize(ScriptingObjectPtr self, int32_t value)
{
    MeshOrRaise(self).SetFontSize(value);
}

int32_t TextMesh_get_fontStyle(ScriptingObjectPtr self)
{
    return MeshOrRaise(self).GetFontStyle();
}

void TextMesh_set_fontStyle(ScriptingObjectPtr self, int32_t value)
{
    MeshOrRaise(self).SetFontStyle(value);
}

float TextMesh_get_offsetZ(ScriptingObjectPtr self)
{
    return MeshOrRaise(self).GetOffsetZ();
}

void TextMesh_set_offsetZ(ScriptingObjectPtr self, float value)
{
    MeshOrRaise(self).SetOffsetZ(value);
}

int32_t TextMesh_get_alignment(ScriptingObjectPtr self)
{
    return MeshOrRaise(self).GetAlignment();
}

// The component takes 16 bits, so only the low half of the script's integer survives: 2 stays 2,
// while 65537 arrives as 1.
void TextMesh_set_alignment(ScriptingObjectPtr self, int32_t value)
{
    MeshOrRaise(self).SetAlignment(static_cast<int16_t>(value));
}

int32_t TextMesh_get_anchor(ScriptingObjectPtr self)
{
    return MeshOrRaise(self).GetAnchor();
}

// Narrowed to 16 bits in the same way as the alignment, so values must fit an int16_t to be kept.
void TextMesh_set_anchor(ScriptingObjectPtr self, int32_t value)
{
    MeshOrRaise(self).SetAnchor(static_cast<int16_t>(value));
}

float TextMesh_get_characterSize(ScriptingObjectPtr self)
{
    return MeshOrRaise(self).GetCharacterSize();
}

void TextMesh_set_characterSize(ScriptingObjectPtr self, float value)
{
    MeshOrRaise(self).SetCharacterSize(value);
}

float TextMesh_get_lineSpacing(ScriptingObjectPtr self)
{
    return MeshOrRaise(self).GetLineSpacing();
}

void TextMesh_set_lineSpacing(ScriptingObjectPtr self, float value)
{
    MeshOrRaise(self).SetLineSpacing(value);
}

float TextMesh_get_tabSize(ScriptingObjectPtr self)
{
    return MeshOrRaise(self).GetTabSize();
}

void TextMesh_set_tabSize(ScriptingObjectPtr self, float value)
{
    MeshOrRaise(self).SetTabSize(value);
}

bool TextMesh_get_richText(ScriptingObjectPtr self)
{
    return MeshOrRaise(self).GetRichText();
}

// The script's boolean comes as a byte; comparing it with zero turns any nonzero value into true.
void TextMesh_set_richText(ScriptingObjectPtr self, uint8_t value)
{
    MeshOrRaise(self).SetRichText(value != 0);
}

// The component's colour is in packed 8-bit channels and is widened to floats for the script,
// written through the pointer rather than returned.
void TextMesh_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = RGBA32ToScriptColor(MeshOrRaise(self).GetColor());
}

// Packs the float channels to 8 bits each, so a colour read back later can differ slightly from
// the one that was set.
void TextMesh_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    MeshOrRaise(self).SetColor(ScriptColorToRGBA32(*value));
}
} // namespace

#include "TextMeshBindings.gen.h"

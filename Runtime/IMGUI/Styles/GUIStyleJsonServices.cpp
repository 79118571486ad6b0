/*
 * Moves a style between the native GUIStyle record and a plain JsonGUIStyle value, one field at a
 * time, so the JSON side never handles the record itself. Both directions first resolve the
 * managed object to its record and report false when there is none. The two functions reach their
 * caller only through a constant table of pointers, which is put in place by the install call and
 * taken out by the remove call. A stored field added to the style has to be added to both copy
 * directions, or it is lost on the way out or left stale on the way in.
 */
#include "Runtime/IMGUI/Styles/GUIStyleJsonServices.h"

#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Json/BuiltinTypes/JsonBuiltinForms.h"
#include "Runtime/Json/ScriptFields/JsonGUIStyleServices.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Null for a null managed object, and also when the wrapper holds no native pointer, so callers
// test the result once.
GUIStyle* StyleOf(ScriptingObjectPtr style)
{
    return style != nullptr ? static_cast<GUIStyle*>(GetWrapperNativePointer(style)) : nullptr;
}

bool CopyGUIStyleOut(ScriptingObjectPtr managed, JsonGUIStyle& out)
{
    const GUIStyle* style = StyleOf(managed);
    // On failure the output is left untouched.
    if (style == nullptr)
        return false;
    out.name = style->m_Name;
    for (int32_t state = 0; state < kGUIStyleStateCount; ++state)
    {
        out.states[state].background.instanceID = style->m_States[state].background;
        out.states[state].textColor = style->m_States[state].textColor;
    }
    out.border = style->m_Border;
    out.margin = style->m_Margin;
    out.padding = style->m_Padding;
    out.overflow = style->m_Overflow;
    out.font.instanceID = style->m_Font;
    out.fontSize = style->m_FontSize;
    out.fontStyle = style->m_FontStyle;
    out.alignment = style->m_Alignment;
    // Any nonzero byte becomes true and returns as 1: a stored 2 comes back as 1.
    out.wordWrap = style->m_WordWrap != 0;
    out.richText = style->m_RichText != 0;
    out.textClipping = style->m_Clipping;
    out.imagePosition = style->m_ImagePosition;
    out.contentOffset = style->m_ContentOffset;
    out.fixedWidth = style->m_FixedWidth;
    out.fixedHeight = style->m_FixedHeight;
    out.stretchWidth = style->m_StretchWidth != 0;
    out.stretchHeight = style->m_StretchHeight != 0;
    return true;
}

// The clip offset is not part of the stored form and keeps its value.
bool ReplaceGUIStyle(ScriptingObjectPtr managed, const JsonGUIStyle& value)
{
    GUIStyle* style = StyleOf(managed);
    if (style == nullptr)
        return false;
    // Overwrites the existing record in place, so the managed object keeps the same native
    // pointer.
    style->m_Name = value.name;
    for (int32_t state = 0; state < kGUIStyleStateCount; ++state)
    {
        style->m_States[state].background = value.states[state].background.instanceID;
        style->m_States[state].textColor = value.states[state].textColor;
    }
    style->m_Border = value.border;
    style->m_Margin = value.margin;
    style->m_Padding = value.padding;
    style->m_Overflow = value.overflow;
    style->m_Font = value.font.instanceID;
    style->m_FontSize = value.fontSize;
    style->m_FontStyle = value.fontStyle;
    style->m_Alignment = value.alignment;
    style->m_WordWrap = value.wordWrap ? 1 : 0;
    style->m_RichText = value.richText ? 1 : 0;
    style->m_Clipping = value.textClipping;
    style->m_ImagePosition = value.imagePosition;
    style->m_ContentOffset = value.contentOffset;
    style->m_FixedWidth = value.fixedWidth;
    style->m_FixedHeight = value.fixedHeight;
    style->m_StretchWidth = value.stretchWidth ? 1 : 0;
    style->m_StretchHeight = value.stretchHeight ? 1 : 0;
    return true;
}

// Static storage keeps the address valid after installation and lets removal recognise this table
// by identity.
constexpr JsonGUIStyleServices kGUIStyleJsonServices{&CopyGUIStyleOut, &ReplaceGUIStyle};
} // namespace

void InstallGUIStyleJsonServices()
{
    SetJsonGUIStyleServices(&kGUIStyleJsonServices);
}

void RemoveGUIStyleJsonServices()
{
    // Withdraws only its own table; one installed later by other code stays.
    if (&GetJsonGUIStyleServices() == &kGUIStyleJsonServices)
        SetJsonGUIStyleServices(nullptr);
}

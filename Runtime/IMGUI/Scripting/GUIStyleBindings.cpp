/*
 * Connects managed style wrappers to native records and runs the drawing and measuring calls on
 * them. Two kinds of handle arrive here: property calls get the managed wrapper and resolve its
 * native pointer, while draw and measure calls get the native style pointer directly. Both raise a
 * managed exception when there is no record. Content is converted on each call into a shared
 * temporary record, so it has to be used before the next conversion. Textures and fonts are kept
 * as instance IDs, not pointers, and are turned back into wrappers on reading.
 */
#include "Runtime/IMGUI/Scripting/GUIStyleBindings.h"

#include <new>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/IMGUI/Scripting/GUIBindings.h"
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The records the managed draw calls pass by reference, in their managed field order.
struct GUIStyleDrawArguments
{
    // A native record address, not a managed wrapper, so it is checked with StylePointerOrRaise
    // before use.
    const GUIStyle* style;
    Rectf position;
    // The flags are 32-bit integers to match the managed layout; the draw call turns each into a
    // bool by comparing it with zero.
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};

// Field order and sizes must stay in step with the managed struct, because the record is read in
// place and nothing here checks the layout.
struct GUIStyleDrawWithTextSelectionArguments
{
    const GUIStyle* style;
    Rectf position;
    int32_t firstPos;
    int32_t lastPos;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    // Last in the record, yet passed to the style ahead of firstPos and lastPos, so the call below
    // must not be reordered to follow the fields.
    int32_t drawSelectionAsComposition;
};

// Pairs with FreeStyleRecord: memory comes from the engine allocator under kMemDefault and the
// object is built in place, so plain delete must not be used on the result. The empty parentheses
// value-initialise the record.
template <class Record>
Record* NewStyleRecord()
{
    return new (AllocateMemory(sizeof(Record), alignof(Record), kMemDefault)) Record();
}

// Destroys the record a wrapper owns and leaves the wrapper empty. It may only be used on records
// made by NewStyleRecord: a state pointer taken from inside a style's m_States is no allocation of
// its own and must not be freed here. The Record type must match what was built, since the wrapper
// holds an untyped pointer.
template <class Record>
void FreeStyleRecord(ScriptingObjectPtr self)
{
    Record* record = static_cast<Record*>(GetWrapperNativePointer(self));
    // An unconnected wrapper is accepted, which lets Init call this first and makes a repeated
    // Cleanup do nothing.
    if (record == nullptr)
        return;
    // Placement new needs an explicit destructor call, and it must run before the memory is
    // returned under the label it was allocated with.
    record->~Record();
    FreeMemory(record, kMemDefault);
    // Clears the stored address, so that later property calls find no record instead of reading
    // freed memory.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
}

GUIStyle& StyleOrRaise(ScriptingObjectPtr self) { return NativeRefOrRaise<GUIStyle>(self); }

// The check for calls that receive the native address itself. It catches null only; the managed
// side must keep the style alive for the length of the call.
const GUIStyle& StylePointerOrRaise(const GUIStyle* style)
{
    if (style == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *style;
}

GUIStyleState& StateOrRaise(ScriptingObjectPtr self) { return NativeRefOrRaise<GUIStyleState>(self); }

// Converts into the one temporary record and returns a reference to it. A second call overwrites
// the first result, so two contents can't be held this way at once. The strings are borrowed, so
// the reference must not be kept after the internal call ends.
GUIContent& ContentFor(ScriptingObjectPtr content)
{
    GUIContent& native = GetTemporaryGUIContent();
    GUIContentFromScripting(content, native);
    return native;
}

// Looks the object up by ID and makes a wrapper if it has none yet. An ID that finds no object
// gives null to the script.
ScriptingObjectPtr WrapperOfLoaded(int32_t instanceID)
{
    Object* object = FindObjectByInstanceID(instanceID, true);
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

// Maps both a null wrapper and a wrapper without a native object to ID 0, so assigning null from a
// script clears the reference instead of raising.
int32_t InstanceIDOfWrapper(ScriptingObjectPtr wrapper)
{
    const Object* object = wrapper != nullptr ? static_cast<const Object*>(GetWrapperNativePointer(wrapper)) : nullptr;
    return object != nullptr ? object->GetInstanceID() : 0;
}

// -- GUIStyleState --

void GUIStyleState_Init(ScriptingObjectPtr self)
{
    // Frees any record already connected, since connecting a new one over it would lose the old
    // address and leak it.
    FreeStyleRecord<GUIStyleState>(self);
    ConnectWrapperToNative(self, NewStyleRecord<GUIStyleState>());
}

void GUIStyleState_Cleanup(ScriptingObjectPtr self) { FreeStyleRecord<GUIStyleState>(self); }
void GUIStyleState_SetBackgroundInternal(ScriptingObjectPtr self, ScriptingObjectPtr texture) { StateOrRaise(self).background = InstanceIDOfWrapper(texture); }
ScriptingObjectPtr GUIStyleState_GetBackgroundInternal(ScriptingObjectPtr self) { return GetManagedWrapperForInstanceID(StateOrRaise(self).background); }
// Goes through the registry lookup in WrapperOfLoaded, where the plain getter above hands the ID
// to GetManagedWrapperForInstanceID.
ScriptingObjectPtr GUIStyleState_GetBackgroundInternalFromDeserialization(ScriptingObjectPtr self) { return WrapperOfLoaded(StateOrRaise(self).background); }
void GUIStyleState_INTERNAL_get_textColor(ScriptingObjectPtr self, ColorRGBAf* value) { *value = StateOrRaise(self).textColor; }
void GUIStyleState_INTERNAL_set_textColor(ScriptingObjectPtr self, const ColorRGBAf* value) { StateOrRaise(self).textColor = *value; }

// -- GUIStyle --

void GUIStyle_Init(ScriptingObjectPtr self)
{
    FreeStyleRecord<GUIStyle>(self);
    ConnectWrapperToNative(self, NewStyleRecord<GUIStyle>());
}

void GUIStyle_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // Resolved before anything is freed, so a source without a record raises while self still
    // holds its old one.
    const GUIStyle& source = StyleOrRaise(other);
    FreeStyleRecord<GUIStyle>(self);
    GUIStyle* copy = NewStyleRecord<GUIStyle>();
    *copy = source;
    // Connected after the copy is complete, so the wrapper is not given a half-filled record. From
    // here self owns the copy, and Cleanup frees it.
    ConnectWrapperToNative(self, copy);
}

void GUIStyle_Cleanup(ScriptingObjectPtr self) { FreeStyleRecord<GUIStyle>(self); }
ScriptingStringPtr GUIStyle_get_name(ScriptingObjectPtr self) { return EngineStringToScriptingString(StyleOrRaise(self).m_Name); }
void GUIStyle_set_name(ScriptingObjectPtr self, ScriptingStringPtr value) { StyleOrRaise(self).m_Name = ScriptingStringToUTF8(value); }

// Indices come from scripts: one outside the record gives null instead of a neighbour.
void* GUIStyle_INTERNAL_CALL_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = StyleOrRaise(self);
    // The address points into the style's own record. It becomes invalid once the style is cleaned
    // up or initialised again, and it must not be freed separately.
    return index >= 0 && index < kGUIStyleStateCount ? &style.m_States[index] : nullptr;
}

void GUIStyle_AssignStyleState(ScriptingObjectPtr self, int32_t index, const GUIStyleState* source)
{
    GUIStyle& style = StyleOrRaise(self);
    // Checked ahead of the index, so a null source raises even when the index is out of range.
    if (source == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    // An index outside 0 to kGUIStyleStateCount - 1 is ignored without an error, and the style
    // stays unchanged.
    if (index >= 0 && index < kGUIStyleStateCount)
        style.m_States[index] = *source;
}

// The numbering is shared with the managed callers, so the cases must not be renumbered here
// alone. Index 2 gives the padding, while 4 or -1 gives null.
RectOffset* GUIStyleOffset(GUIStyle& style, int32_t index)
{
    switch (index)
    {
        case 0: return &style.m_Border;
        case 1: return &style.m_Margin;
        case 2: return &style.m_Padding;
        case 3: return &style.m_Overflow;
        default: return nullptr;
    }
}

void* GUIStyle_INTERNAL_CALL_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index) { return GUIStyleOffset(StyleOrRaise(self), index); }

void GUIStyle_AssignRectOffset(ScriptingObjectPtr self, int32_t index, const RectOffset* source)
{
    GUIStyle& style = StyleOrRaise(self);
    if (source == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    // An unknown index yields null and the assignment is skipped; a known one copies the values,
    // so the style keeps no link to the source.
    if (RectOffset* offset = GUIStyleOffset(style, index))
        *offset = *source;
}

int32_t GUIStyle_get_imagePosition(ScriptingObjectPtr self) { return StyleOrRaise(self).m_ImagePosition; }
// The integer is stored as it comes, without a range check; this also holds for alignment,
// clipping, font size and font style.
void GUIStyle_set_imagePosition(ScriptingObjectPtr self, int32_t value) { StyleOrRaise(self).m_ImagePosition = value; }
int32_t GUIStyle_get_alignment(ScriptingObjectPtr self) { return StyleOrRaise(self).m_Alignment; }
void GUIStyle_set_alignment(ScriptingObjectPtr self, int32_t value) { StyleOrRaise(self).m_Alignment = value; }
bool GUIStyle_get_wordWrap(ScriptingObjectPtr self) { return StyleOrRaise(self).m_WordWrap != 0; }
// The record keeps its switches as integers. Writing 1 or 0 here and comparing with zero on
// reading keeps the script's view a plain bool.
void GUIStyle_set_wordWrap(ScriptingObjectPtr self, bool value) { StyleOrRaise(self).m_WordWrap = value ? 1 : 0; }
int32_t GUIStyle_get_clipping(ScriptingObjectPtr self) { return StyleOrRaise(self).m_Clipping; }
void GUIStyle_set_clipping(ScriptingObjectPtr self, int32_t value) { StyleOrRaise(self).m_Clipping = value; }
float GUIStyle_get_fixedWidth(ScriptingObjectPtr self) { return StyleOrRaise(self).m_FixedWidth; }
void GUIStyle_set_fixedWidth(ScriptingObjectPtr self, float value) { StyleOrRaise(self).m_FixedWidth = value; }
float GUIStyle_get_fixedHeight(ScriptingObjectPtr self) { return StyleOrRaise(self).m_FixedHeight; }
void GUIStyle_set_fixedHeight(ScriptingObjectPtr self, float value) { StyleOrRaise(self).m_FixedHeight = value; }
bool GUIStyle_get_stretchWidth(ScriptingObjectPtr self) { return StyleOrRaise(self).m_StretchWidth != 0; }
void GUIStyle_set_stretchWidth(ScriptingObjectPtr self, bool value) { StyleOrRaise(self).m_StretchWidth = value ? 1 : 0; }
bool GUIStyle_get_stretchHeight(ScriptingObjectPtr self) { return StyleOrRaise(self).m_StretchHeight != 0; }
void GUIStyle_set_stretchHeight(ScriptingObjectPtr self, bool value) { StyleOrRaise(self).m_StretchHeight = value ? 1 : 0; }
int32_t GUIStyle_get_fontSize(ScriptingObjectPtr self) { return StyleOrRaise(self).m_FontSize; }
void GUIStyle_set_fontSize(ScriptingObjectPtr self, int32_t value) { StyleOrRaise(self).m_FontSize = value; }
int32_t GUIStyle_get_fontStyle(ScriptingObjectPtr self) { return StyleOrRaise(self).m_FontStyle; }
void GUIStyle_set_fontStyle(ScriptingObjectPtr self, int32_t value) { StyleOrRaise(self).m_FontStyle = value; }
bool GUIStyle_get_richText(ScriptingObjectPtr self) { return StyleOrRaise(self).m_RichText != 0; }
void GUIStyle_set_richText(ScriptingObjectPtr self, bool value) { StyleOrRaise(self).m_RichText = value ? 1 : 0; }
void GUIStyle_INTERNAL_get_contentOffset(ScriptingObjectPtr self, Vector2f* value) { *value = StyleOrRaise(self).m_ContentOffset; }
void GUIStyle_INTERNAL_set_contentOffset(ScriptingObjectPtr self, const Vector2f* value) { StyleOrRaise(self).m_ContentOffset = *value; }
void GUIStyle_INTERNAL_get_Internal_clipOffset(ScriptingObjectPtr self, Vector2f* value) { *value = StyleOrRaise(self).m_ClipOffset; }
void GUIStyle_INTERNAL_set_Internal_clipOffset(ScriptingObjectPtr self, const Vector2f* value) { StyleOrRaise(self).m_ClipOffset = *value; }
// Stores the font's instance ID, with 0 for null, so the style holds no pointer to the font
// object.
void GUIStyle_SetFontInternal(ScriptingObjectPtr self, ScriptingObjectPtr font) { StyleOrRaise(self).m_Font = InstanceIDOfWrapper(font); }
ScriptingObjectPtr GUIStyle_GetFontInternal(ScriptingObjectPtr self) { return GetManagedWrapperForInstanceID(StyleOrRaise(self).m_Font); }
// Uses the same registry route as the background getter for deserialization.
ScriptingObjectPtr GUIStyle_GetFontInternalDuringLoadingThread(ScriptingObjectPtr self) { return WrapperOfLoaded(StyleOrRaise(self).m_Font); }
float GUIStyle_Internal_GetLineHeight(const GUIStyle* style) { return StylePointerOrRaise(style).GetLineHeight(); }

void GUIStyle_Internal_Draw(ScriptingObjectPtr content, const GUIStyleDrawArguments* arguments)
{
    const GUIStyle& style = StylePointerOrRaise(arguments->style);
    // The hover, active, on and focus flags come from the caller here, whereas Draw2 passes a
    // control ID and lets DrawForControl work from that.
    style.Draw(arguments->position, ContentFor(content), arguments->isHover != 0, arguments->isActive != 0, arguments->on != 0,
        arguments->hasKeyboardFocus != 0);
}

void GUIStyle_INTERNAL_CALL_Internal_Draw2(const GUIStyle* style, const Rectf* position, ScriptingObjectPtr content, int32_t id, bool on)
{
    StylePointerOrRaise(style).DrawForControl(*position, ContentFor(content), id, on);
}

void GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel(const GUIStyle* style, const Rectf* position, ScriptingObjectPtr content, int32_t id, bool on)
{
    // The second record, so that a prefix label drawn while another content is in use keeps it.
    GUIContent& prefix = GetPrefixLabelGUIContent();
    GUIContentFromScripting(content, prefix);
    StylePointerOrRaise(style).DrawForControl(*position, prefix, id, on);
}

void GUIStyle_Internal_DrawWithTextSelection(ScriptingObjectPtr content, const GUIStyleDrawWithTextSelectionArguments* arguments)
{
    const GUIStyle& style = StylePointerOrRaise(arguments->style);
    // The arguments follow the native signature, not the record: flags first, then the selection
    // range, then the two colours.
    style.DrawWithTextSelection(arguments->position, ContentFor(content), arguments->isHover != 0, arguments->isActive != 0,
        arguments->on != 0, arguments->hasKeyboardFocus != 0, arguments->drawSelectionAsComposition != 0, arguments->firstPos,
        arguments->lastPos, arguments->cursorColor, arguments->selectionColor);
}

void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(const GUIStyle* style, const Rectf* position, ScriptingObjectPtr content, int32_t index,
    const ColorRGBAf* cursorColor)
{
    StylePointerOrRaise(style).DrawCursor(*position, ContentFor(content), index, *cursorColor);
}

// The rectangle is part of the managed signature but is unnamed and unused, so only the text
// reaches the state.
void GUIStyle_INTERNAL_CALL_SetMouseTooltip(ScriptingStringPtr tooltip, const Rectf*)
{
    GUIState* state = GetCurrentGUIState();
    if (state == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    // A local UTF-16 copy of the managed string, which lives until this function returns.
    UTF16String text(kMemUTF16String);
    text.AssignScriptingString(tooltip);
    state->SetMouseTooltip(text);
}

float GUIStyle_Internal_GetCursorFlashOffset()
{
    const GUIManager* manager = GetGUIManager();
    const TimeManager* time = GetTimeManagerForReading();
    // Without either manager the offset is 0, as if input had just arrived.
    if (manager == nullptr || time == nullptr)
        return 0.0f;
    // Seconds since the last input event on the current display. With 12.5 seconds since startup
    // and the last input at 12.0, the result is 0.5. Both times must use the same clock for the
    // difference to make sense.
    return static_cast<float>(time->GetRealtimeSinceStartup()) - manager->GetLastInputEventTime(GetCurrentDisplayIndex());
}

// Changes the default font of the skin resources, not of one style; a null font passes ID 0.
void GUIStyle_SetDefaultFont(ScriptingObjectPtr font) { SetGUISkinDefaultFont(InstanceIDOfWrapper(font)); }

void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(const GUIStyle* style, const Rectf* position, ScriptingObjectPtr content,
    int32_t index, Vector2f* result)
{
    *result = StylePointerOrRaise(style).GetCursorPixelPosition(*position, ContentFor(content), index);
}

int32_t GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(const GUIStyle* style, const Rectf* position, ScriptingObjectPtr content,
    const Vector2f* point)
{
    // The reverse of the pixel position query above: it takes a point and returns a string index.
    return StylePointerOrRaise(style).GetCursorStringIndex(*position, ContentFor(content), *point);
}

int32_t GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(const GUIStyle* style, ScriptingStringPtr text, float width)
{
    // The text is measured as UTF-16, the form managed strings use, and needs no GUIContent since
    // only a string is involved.
    UTF16String units(kMemUTF16String);
    units.AssignScriptingString(text);
    return StylePointerOrRaise(style).GetNumCharactersThatFitWithinWidth(units, width);
}

void GUIStyle_Internal_CalcSize(const GUIStyle* style, ScriptingObjectPtr content, Vector2f* result)
{
    *result = StylePointerOrRaise(style).CalcSize(ContentFor(content));
}

void GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints(const GUIStyle* style, ScriptingObjectPtr content, const Vector2f* maximum,
    Vector2f* result)
{
    *result = StylePointerOrRaise(style).CalcSizeWithConstraints(ContentFor(content), *maximum);
}

float GUIStyle_Internal_CalcHeight(const GUIStyle* style, ScriptingObjectPtr content, float width)
{
    return StylePointerOrRaise(style).CalcHeight(ContentFor(content), width);
}

void GUIStyle_Internal_CalcMinMaxWidth(const GUIStyle* style, ScriptingObjectPtr content, float* minWidth, float* maxWidth)
{
    // Both widths are handed over by reference, so one call fills the two results.
    StylePointerOrRaise(style).CalcMinMaxWidth(ContentFor(content), *minWidth, *maxWidth);
}
} // namespace

#include "GUIStyleBindings.gen.h"

/*
 * Draws and measures for StylePainter with parameters given on each call, using the current GUI
 * state only for its scale and clip. Rectangles and textures both end in the device's
 * rounded-rectangle draw. Text calls resolve the font, ask the text module for a mesh generator,
 * then measure it, find a cursor position in it or draw it. The functions have internal linkage,
 * and the generated header included at the end, after their definitions, belongs to the same
 * translation unit.
 */
#include "Runtime/IMGUI/Scripting/StylePainterBindings.h"

#include <new>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/IMGUI/Clip/GUIClipState.h"
#include "Runtime/IMGUI/Clip/GUIDeviceTarget.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIDrawing.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"

namespace
{
// StylePainter's text requests use a tab size of 4 where the styles use 16.
constexpr float kStylePainterTabSize = 4.0f;

// Relies on the raise leaving the function: the line after it dereferences the pointer. Callers
// can therefore use the result without a test.
GUIState& PainterGUIStateOrRaise()
{
    GUIState* state = GetCurrentGUIState();
    if (state == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *state;
}

// Combines the display's density with the scale on top of the clip stack: 2 pixels per point under
// a scale of 1.5 gives 3.
float PainterPixelScale(const GUIState& state)
{
    return state.m_PixelsPerPoint * state.GetClipState().GetTopScale();
}

// Null for a null script object, which the text calls treat as nothing to measure or draw.
Object* FontOf(ScriptingObjectPtr font)
{
    return font != nullptr ? static_cast<Object*>(GetWrapperNativePointer(font)) : nullptr;
}

// Builds the one kind of request that measuring, cursor lookup and drawing share, so that they lay
// text out under the same settings. A wrapWidth of 0 is what callers pass for text that should not
// wrap.
TextMeshGenerator* PainterGenerator(ScriptingStringPtr text, Object& font, int32_t fontSize, int32_t fontStyle, float wrapWidth,
    int32_t alignment, bool richText, uint32_t color, float scale)
{
    UTF16String units(kMemUTF16String);
    units.AssignScriptingString(text);
    return GetTextRenderingModuleInterface().GetTextMeshGenerator(units, font, alignment, 3, richText, true, wrapWidth,
        kStylePainterTabSize, 1.0f, scale, color, fontSize, fontStyle);
}

void StylePainter_Init(ScriptingObjectPtr self)
{
    // No state: a one-byte placeholder, so that the object has a native side.
    if (GetWrapperNativePointer(self) == nullptr)
        ConnectWrapperToNative(self, AllocateMemory(1, 1, kMemEditorGui));
}

// A plain fill is the texture draw with texture ID 0 and no insets. DrawTexture passes -1 for a
// missing texture, which keeps the two cases apart.
void StylePainter_INTERNAL_CALL_DrawRect_Internal(ScriptingObjectPtr, const Rectf* rect, const ColorRGBAf* color, const Vector4f* borderWidths,
    float cornerRadius)
{
    const GUIState& state = PainterGUIStateOrRaise();
    const float widths[4] = {borderWidths->x, borderWidths->y, borderWidths->z, borderWidths->w};
    const int32_t insets[4] = {0, 0, 0, 0};
    GetGUIDeviceTarget().DrawRoundedRect(*rect, 0, PackGUIColor(*color), widths, cornerRadius, insets, PainterPixelScale(state));
}

// The insets change order on the way: left 1, top 2, right 3, bottom 4 reach the draw as 1, 3, 2,
// 4. The border widths keep the order of the vector's components.
void StylePainter_INTERNAL_CALL_DrawTexture_Internal(ScriptingObjectPtr, const Rectf* rect, ScriptingObjectPtr texture, const ColorRGBAf* color,
    const Vector4f* borderWidths, float cornerRadius, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const GUIState& state = PainterGUIStateOrRaise();
    const Object* native = texture != nullptr ? static_cast<const Object*>(GetWrapperNativePointer(texture)) : nullptr;
    const float widths[4] = {borderWidths->x, borderWidths->y, borderWidths->z, borderWidths->w};
    // Given as left, top, right, bottom; the draw takes left, right, top, bottom.
    const int32_t insets[4] = {left, right, top, bottom};
    // A missing texture reaches the draw as none, which reports it.
    GetGUIDeviceTarget().DrawRoundedRect(*rect, native != nullptr ? native->GetInstanceID() : -1, PackGUIColor(*color), widths,
        cornerRadius, insets, PainterPixelScale(state));
}

// Does the work of both measuring calls. The font is tested before the GUI state, so a missing
// font gives a zero size even where there is no current state to use.
Vector2f PainterTextSize(ScriptingStringPtr text, bool wordWrap, ScriptingObjectPtr font, int32_t fontSize, int32_t fontStyle, float width,
    int32_t alignment, bool richText)
{
    Object* native = FontOf(font);
    if (native == nullptr)
        return Vector2f(0.0f, 0.0f);
    const GUIState& state = PainterGUIStateOrRaise();
    // The wrap width loses its fraction: 100.7 wraps at 100. Without word wrap the given width is
    // ignored.
    const float wrapWidth = wordWrap ? static_cast<float>(static_cast<int32_t>(width)) : 0.0f;
    // Only the size is used, so the color is a fixed opaque white.
    return GetGUITextSize(PainterGenerator(text, *native, fontSize, fontStyle, wrapWidth, alignment, richText, 0xFFFFFFFFu, PainterPixelScale(state)));
}

// Width and height are separate calls, and each builds its own request and measures the whole
// text.
float StylePainter_ComputeTextWidth_Internal(ScriptingObjectPtr, ScriptingStringPtr text, bool wordWrap, ScriptingObjectPtr font, int32_t fontSize,
    int32_t fontStyle, float width, int32_t alignment, bool richText)
{
    return PainterTextSize(text, wordWrap, font, fontSize, fontStyle, width, alignment, richText).x;
}

float StylePainter_ComputeTextHeight_Internal(ScriptingObjectPtr, ScriptingStringPtr text, bool wordWrap, ScriptingObjectPtr font, int32_t fontSize,
    int32_t fontStyle, float width, int32_t alignment, bool richText)
{
    return PainterTextSize(text, wordWrap, font, fontSize, fontStyle, width, alignment, richText).y;
}

// The result is zeroed first because a missing font or generator returns early, and the script
// then reads (0, 0). There is no wrap flag here; the width is used as the wrap width directly.
void StylePainter_INTERNAL_CALL_GetCursorPosition_Internal(ScriptingObjectPtr, ScriptingStringPtr text, ScriptingObjectPtr font, int32_t fontSize,
    int32_t fontStyle, float width, int32_t alignment, bool richText, const Rectf* rect, int32_t index, Vector2f* result)
{
    *result = Vector2f(0.0f, 0.0f);
    Object* native = FontOf(font);
    if (native == nullptr)
        return;
    const GUIState& state = PainterGUIStateOrRaise();
    const TextMeshGenerator* generator =
        PainterGenerator(text, *native, fontSize, fontStyle, width, alignment, richText, 0xFFFFFFFFu, PainterPixelScale(state));
    if (generator != nullptr)
        GetTextRenderingModuleInterface().GetCursorPosition(*generator, *rect, index, result->x, result->y);
}

void StylePainter_INTERNAL_CALL_DrawText_Internal(ScriptingObjectPtr, const Rectf* rect, ScriptingStringPtr text, ScriptingObjectPtr font,
    int32_t fontSize, int32_t fontStyle, float width, const ColorRGBAf* color, int32_t anchor, bool wordWrap, bool richText, int32_t clipping)
{
    Object* native = FontOf(font);
    if (native == nullptr)
        return;
    const GUIState& state = PainterGUIStateOrRaise();
    const TextMeshGenerator* generator = PainterGenerator(text, *native, fontSize, fontStyle, wordWrap ? width : 0.0f, anchor, richText,
        PackGUIColor(*color), PainterPixelScale(state));
    // Comes before the clip is changed, so leaving here needs no restore.
    if (generator == nullptr)
        return;
    // Only the value 1 clips to the rectangle. The clip must be in place before the mesh is drawn
    // and is undone under the same condition below.
    if (clipping == 1)
        SetGUIClipRect(*rect);
    float lineSpacing = 0.0f;
    int32_t size = 0, textureID = 0;
    // Only the texture ID is used afterwards; the line spacing and size are outputs the call
    // requires.
    GetTextRenderingModuleInterface().GetFontMetrics(*native, lineSpacing, size, textureID);
    float x = 0.0f, y = 0.0f;
    // The anchor needs the height of the laid-out text, not its width, to place the block inside
    // the rectangle.
    GetGUITextAnchor(*rect, anchor, GetGUITextSize(generator).y, x, y);
    GUIDeviceTarget& device = GetGUIDeviceTarget();
    // Changes x and y in place, so it belongs after the anchor has set them and before the draw
    // reads them.
    device.AlignPointToDevice(x, y);
    device.DrawTextMesh(*generator, textureID, x, y);
    // The clip goes back to the clip stack's visible rectangle, not to a value saved earlier.
    // Without this, later draws would stay confined to the text's rectangle.
    if (clipping == 1)
        SetGUIClipRect(state.GetClipState().GetVisibleRect());
}
} // namespace

#include "StylePainterBindings.gen.h"

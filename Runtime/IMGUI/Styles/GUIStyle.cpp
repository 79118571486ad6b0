/*
 * Measures and draws a control's background, image and text in one style. Draw picks a style
 * state, then draws the background and the content on top; the content is a text mesh and an
 * image, placed by CalcGUIContentRects. Caret, selection and hit testing ask for the mesh again
 * through GetGenerator, so they need the same rectangle as the drawing to agree with it. Colours,
 * enabled flag, scale and visible rectangle come from the GUI state, with neutral values when
 * there is none. Methods that narrow the clip rectangle put the visible one back afterwards.
 */
#include "Runtime/IMGUI/Styles/GUIStyle.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/IMGUI/Clip/GUIDeviceTarget.h"
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIDrawing.h"
#include "Runtime/Player/Input/InputEvent.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
constexpr float kGUIStyleTabSize = 16.0f;
constexpr float kGUIStyleLineSpacing = 1.0f;
constexpr int32_t kGUIStyleMaxFontSize = 500;

ColorRGBAf MultiplyGUIColors(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// The GUI state of the display being drawn; styles measured outside a hand-over use display 0's.
GUIState* GetStyleGUIState()
{
    GUIState* state = GetCurrentGUIState();
    return state != nullptr ? state : GetGUIState(0);
}

bool IsStyleGUIEnabled(const GUIState* state)
{
    // Without a GUI state the GUI counts as enabled, so nothing is faded.
    return state == nullptr || state->m_Enabled != 0;
}

ColorRGBAf GetStyleGUIColor(const GUIState* state)
{
    return state != nullptr ? state->m_Color : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

ColorRGBAf GetStyleContentColor(const GUIState* state)
{
    return state != nullptr ? state->m_ContentColor : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

float GetStyleScale(const GUIState* state)
{
    if (state == nullptr)
        return 1.0f;
    // Text is generated for the final device size: a clip scale of 2 at 1.5 pixels per point gives
    // 3.
    return state->GetClipState().GetTopScale() * state->m_PixelsPerPoint;
}

Rectf GetStyleVisibleRect(const GUIState* state)
{
    // Without a state the rectangle runs from -10000 to 30000 on both axes, which in practice
    // clips nothing.
    return state != nullptr ? state->GetClipState().GetVisibleRect() : Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
}

Rectf ApplyFixedSize(const GUIStyle& style, Rectf rect)
{
    // A fixed size of 0 means none. The position is kept, so the rectangle grows or shrinks from
    // its top left corner.
    if (style.m_FixedWidth != 0.0f)
        rect.width = style.m_FixedWidth;
    if (style.m_FixedHeight != 0.0f)
        rect.height = style.m_FixedHeight;
    return rect;
}

bool GUIStyleFontMetrics(Object& font, float& lineSpacing, int32_t& fontSize, int32_t& textureID)
{
    return GetTextRenderingModuleInterface().GetFontMetrics(font, lineSpacing, fontSize, textureID);
}
} // namespace

void GetGUIAlignmentFactors(int32_t alignment, float& horizontal, float& vertical)
{
    // An alignment out of range is treated as the upper left.
    if (alignment < 0 || alignment > 8)
    {
        horizontal = vertical = 0.0f;
        return;
    }
    // Alignment 5 has column 2 and row 1, which gives the factors 1.0 and 0.5: right edge, middle
    // height.
    horizontal = static_cast<float>(alignment % 3) * 0.5f;
    vertical = static_cast<float>(alignment / 3) * 0.5f;
}

Vector2f GetGUITextSize(const TextMeshGenerator* generator)
{
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    GetTextRenderingModuleInterface().GetTextMeshGeneratorRect(*generator, x, y, width, height);
    return Vector2f(width, height);
}

Vector2f GetGUITextureSize(int32_t textureID)
{
    Object* object = ResolveGUIObject(textureID);
    // The ID may resolve to an object of another type, so the type is tested before the cast. A
    // size of zero tells callers that there is no image.
    if (object == nullptr || !object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
        return Vector2f(0.0f, 0.0f);
    const Texture* texture = static_cast<const Texture*>(object);
    return Vector2f(static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
}

bool IsGUIStyleStateUsable(const GUIStyleState& state)
{
    // A state is usable only through its background texture; a text colour alone does not make it
    // so.
    Object* object = ResolveGUIObject(state.background);
    return object != nullptr && object->IsDerivedFrom(*Texture::GetClassTypeRecord());
}

GUIContentRects CalcGUIContentRects(const Rectf& rect, const Vector2f& imageSize, const Vector2f& textSize, int32_t imagePosition,
    int32_t alignment, const Vector2f& contentOffset)
{
    // The first switch fits the image and finds the total size, the alignment then places that
    // total in the rectangle, and the second switch places the parts within it.
    GUIContentRects result;
    Vector2f image = imageSize;
    switch (imagePosition)
    {
        case kGUIImageLeft:
            if (imageSize.x > 0.0f)
            {
                // The image shrinks in proportion but never grows, and the text has first claim on
                // the width. In a 100 by 20 rectangle, a 40 by 40 image beside text 30 wide gets
                // min(20 / 40, 70 / 40) = 0.5 and becomes 20 by 20. Text wider than the rectangle
                // clamps the factor to 0 and the image disappears.
                const float g = std::clamp(std::min(rect.height / imageSize.y, (rect.width - textSize.x) / imageSize.x), 0.0f, 1.0f);
                image = Vector2f(std::floor(imageSize.x * g + 0.5f), std::floor(imageSize.y * g + 0.5f));
            }
            result.totalWidth = image.x + textSize.x;
            result.totalHeight = std::max(textSize.y, image.y);
            break;
        case kGUIImageAbove:
            if (imageSize.x > 0.0f)
            {
                // Here the text has first claim on the height: in a 50 by 60 rectangle, a 100 by
                // 100 image above text 20 high gets min(0.5, 0.4) = 0.4 and becomes 40 by 40.
                const float g = std::clamp(std::min(rect.width / imageSize.x, (rect.height - textSize.y) / imageSize.y), 0.0f, 1.0f);
                image = Vector2f(std::floor(imageSize.x * g + 0.5f), std::floor(imageSize.y * g + 0.5f));
            }
            result.totalWidth = std::max(textSize.x, image.x);
            result.totalHeight = image.y + textSize.y;
            break;
        case kGUIImageOnly:
            if (imageSize.x > 0.0f)
            {
                const float g = std::min(1.0f, std::min(rect.height / imageSize.y, rect.width / imageSize.x));
                image = Vector2f(std::floor(imageSize.x * g + 0.5f), std::floor(imageSize.y * g + 0.5f));
            }
            result.totalWidth = image.x;
            result.totalHeight = image.y;
            break;
        default:
            result.totalWidth = textSize.x;
            result.totalHeight = textSize.y;
            break;
    }
    float h = 0.0f, v = 0.0f;
    GetGUIAlignmentFactors(alignment, h, v);
    // The free space is shared out by the alignment factor: 100 wide with 60 of content, centred,
    // starts 20 in. Content that is too wide makes the free space negative, so centred content
    // sticks out evenly on both sides.
    const float x0 = rect.x + (rect.width - result.totalWidth) * h + contentOffset.x;
    const float y0 = rect.y + (rect.height - result.totalHeight) * v + contentOffset.y;
    switch (imagePosition)
    {
        case kGUIImageLeft:
            // A part without width gets no rectangle here, and DrawContent tests the width before
            // it draws.
            if (image.x > 0.0f)
                result.image = Rectf(x0, y0 + (result.totalHeight - image.y) * 0.5f, image.x, image.y);
            if (textSize.x > 0.0f)
            {
                // The one-pixel gap between image and text is part of the layout.
                const float textX = image.x > 0.0f ? x0 + image.x + 1.0f : x0;
                // The lower part is centred against the higher one: text 14 high beside an image
                // 20 high starts 3 below y0.
                result.text = Rectf(textX, y0 + (result.totalHeight - textSize.y) * 0.5f, textSize.x, textSize.y);
            }
            break;
        case kGUIImageAbove:
            // The image's x is rounded to a whole number: with x0 at 0, a total width of 51 and an
            // image 20 wide, 15.5 becomes 16. The text keeps its fraction here, as DrawContent
            // aligns its rectangle to the device later.
            if (image.x > 0.0f)
                result.image = Rectf(std::floor(x0 + (result.totalWidth - image.x) * 0.5f + 0.5f), y0, image.x, image.y);
            if (textSize.x > 0.0f)
                result.text = Rectf(x0 + (result.totalWidth - textSize.x) * 0.5f, y0 + image.y, textSize.x, textSize.y);
            break;
        case kGUIImageOnly:
            if (image.x > 0.0f)
                result.image = Rectf(std::floor(x0 + (result.totalWidth - image.x) * 0.5f + 0.5f), y0, image.x, image.y);
            break;
        default:
            if (textSize.x > 0.0f)
                result.text = Rectf(x0, y0, textSize.x, textSize.y);
            break;
    }
    return result;
}

Object* GUIStyle::GetCurrentFont() const
{
    // The style's own font comes first, then the skin's default, then the built-in one. A font ID
    // that no longer resolves simply falls through to the next step.
    if (Object* font = ResolveGUIObject(m_Font))
        return font;
    if (Object* font = ResolveGUIObject(GetGUISkinDefaultFont()))
        return font;
    return GetBuiltinDefaultFont();
}

float GUIStyle::GetLineHeight() const
{
    Object* font = GetCurrentFont();
    float lineSpacing = 0.0f;
    int32_t fontSize = 0, textureID = 0;
    // A height of 0 stands for a missing font or missing metrics; DrawTextComposition guards its
    // loop against it.
    if (font == nullptr || !GUIStyleFontMetrics(*font, lineSpacing, fontSize, textureID))
        return 0.0f;
    // The spacing belongs to the font's own size and is scaled to the style's: 20 at size 16
    // becomes 30 at size 24. The test for a font size of 0 also prevents a division by zero.
    if (m_FontSize != 0 && fontSize != 0)
        return lineSpacing * static_cast<float>(std::min(m_FontSize, kGUIStyleMaxFontSize)) / static_cast<float>(fontSize);
    return lineSpacing;
}

TextMeshGenerator* GUIStyle::GetGenerator(const Rectf& rect, const GUIContent& content) const
{
    // Callers that only measure or locate the caret have no style state at hand, so the normal
    // one's text colour serves.
    return GetColoredGenerator(rect, content, m_States[kGUIStyleNormal].textColor);
}

TextMeshGenerator* GUIStyle::GetColoredGenerator(const Rectf& rect, const GUIContent& content, const ColorRGBAf& textColor) const
{
    GUIState* state = GetStyleGUIState();
    // The three colours multiply channel by channel, and a disabled GUI then halves the alpha
    // only.
    ColorRGBAf color = MultiplyGUIColors(MultiplyGUIColors(GetStyleGUIColor(state), GetStyleContentColor(state)), textColor);
    if (!IsStyleGUIEnabled(state))
        color.a *= 0.5f;
    const float scale = GetStyleScale(state);
    const Rectf contentRect = GetGUIDeviceTarget().AlignRectToDevice(m_Padding.Remove(rect));
    TextRenderingModuleInterface& text = GetTextRenderingModuleInterface();
    // A null generator is an ordinary result: GetGUITextSize measures it as zero, and the callers
    // here skip the drawing or return a default.
    if (!text.IsModulePresent())
        return nullptr;
    // A wrap width of 0 leaves the text unwrapped.
    float wrapWidth = 0.0f;
    if (m_WordWrap != 0)
    {
        if (m_ImagePosition == kGUIImageOnly)
            return nullptr;
        wrapWidth = contentRect.width;
        const Vector2f image = GetGUITextureSize(content.image);
        if (m_ImagePosition == kGUIImageLeft && image.x > 0.0f && image.y > 0.0f)
        {
            // An image on the left takes its drawn width away from the text: in a 200 by 20
            // content rectangle, a 40 by 40 image is halved to 20, so the text wraps at 180. The
            // text's width cannot enter this fit, because it depends on the wrapping.
            const float fit = std::min(1.0f, std::max(0.0f, std::min(contentRect.height / image.y, contentRect.width / image.x)));
            wrapWidth -= std::floor(fit * image.x + 0.5f);
        }
    }
    Object* font = GetCurrentFont();
    if (font == nullptr)
        return nullptr;
    return text.GetTextMeshGenerator(content.text, *font, m_Alignment, 3, m_RichText != 0, true, wrapWidth, kGUIStyleTabSize,
        kGUIStyleLineSpacing, scale, PackGUIColor(color), m_FontSize, m_FontStyle);
}

const GUIStyleState& GUIStyle::GetStyleState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    const GUIState* state = GetStyleGUIState();
    // The "on" states must follow kGUIStyleOnNormal in the same order as the plain states follow
    // kGUIStyleNormal, because one set of offsets serves both.
    const int32_t base = on ? kGUIStyleOnNormal : kGUIStyleNormal;
    const GUIStyleState* chosen = nullptr;
    const GUIStyleState& hover = m_States[base + kGUIStyleHover];
    const GUIStyleState& focused = m_States[base + kGUIStyleFocused];
    const GUIStyleState& active = m_States[base + kGUIStyleActive];
    // The tests run from the weakest claim to the strongest, and a later usable state replaces an
    // earlier one: hover, then focus, then active. States without a background are passed over.
    if (isHover && IsGUIStyleStateUsable(hover))
        chosen = &hover;
    // A focused control whose style has no focused background borrows the hover look, even when
    // the mouse is elsewhere.
    if (hasKeyboardFocus)
    {
        if (IsGUIStyleStateUsable(focused))
            chosen = &focused;
        else if (IsGUIStyleStateUsable(hover))
            chosen = &hover;
    }
    // Pressing alone is not enough: a control whose mouse has been dragged off does not look
    // pressed.
    if (isActive && isHover && IsGUIStyleStateUsable(active))
        chosen = &active;
    // Comes after the other choices, because a disabled GUI overrides them all.
    if (!IsStyleGUIEnabled(state))
        chosen = &m_States[kGUIStyleNormal];
    if (!on)
    {
        // The normal state is returned even when it has no background, so the caller gets a valid
        // reference in every case.
        if (chosen == nullptr || !IsGUIStyleStateUsable(*chosen))
            chosen = &m_States[kGUIStyleNormal];
        return *chosen;
    }
    // On: a disabled GUI's normal and anything unusable fall back to onNormal, then to normal.
    if (chosen == nullptr || chosen == &m_States[kGUIStyleNormal] || !IsGUIStyleStateUsable(*chosen))
        chosen = IsGUIStyleStateUsable(m_States[kGUIStyleOnNormal]) ? &m_States[kGUIStyleOnNormal] : &m_States[kGUIStyleNormal];
    return *chosen;
}

void GUIStyle::DrawBackground(const Rectf& rect, const GUIStyleState& styleState) const
{
    GUIState* state = GetStyleGUIState();
    // Set before the early return, so the visible rectangle is in force for what is drawn next
    // even if there is no background.
    SetGUIClipRect(GetStyleVisibleRect(state));
    if (styleState.background == 0 || !IsGUIStyleStateUsable(styleState))
        return;
    ColorRGBAf color = MultiplyGUIColors(GetStyleGUIColor(state), state != nullptr ? state->m_BackgroundColor : ColorRGBAf(1, 1, 1, 1));
    if (!IsStyleGUIEnabled(state))
        color.a *= 0.5f;
    // The overflow enlarges only the drawn quad; the rectangle used for the content stays as it
    // was. The borders become the insets of the nine-slice.
    DrawGUIImage(m_Overflow.Add(rect), styleState.background, color, static_cast<float>(m_Border.left), static_cast<float>(m_Border.right),
        static_cast<float>(m_Border.top), static_cast<float>(m_Border.bottom));
}

Rectf GUIStyle::ComputeContentClip(const Rectf& contentRect) const
{
    const Rectf visible = GetStyleVisibleRect(GetStyleGUIState());
    // The clip follows the content when the offsets scroll it, and is then cut down to the visible
    // rectangle.
    const Rectf moved(contentRect.x + m_ContentOffset.x + m_ClipOffset.x, contentRect.y + m_ContentOffset.y + m_ClipOffset.y,
        contentRect.width, contentRect.height);
    Rectf clip;
    clip.x = std::max(moved.x, visible.x);
    // With content from 90 to 110 and a visible edge at 100, the clip is 10 wide. Content starting
    // at 120 would give -20, which the maximum turns into 0, the value DrawContent tests for.
    clip.width = std::max(0.0f, std::min(moved.GetXMax(), visible.GetXMax()) - clip.x);
    clip.y = std::max(moved.y, visible.y);
    clip.height = std::max(0.0f, std::min(moved.GetYMax(), visible.GetYMax()) - clip.y);
    return clip;
}

void GUIStyle::DrawContent(const Rectf& rect, const GUIContent& content, const GUIStyleState& styleState) const
{
    GUIState* state = GetStyleGUIState();
    ColorRGBAf imageColor = MultiplyGUIColors(GetStyleGUIColor(state), GetStyleContentColor(state));
    ColorRGBAf textColor = MultiplyGUIColors(imageColor, styleState.textColor);
    if (!IsStyleGUIEnabled(state))
    {
        imageColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    TextMeshGenerator* generator = nullptr;
    // The mesh carries the GUI, content and text colours and the fading of a disabled GUI, so
    // drawing it later takes no colour.
    if (m_ImagePosition != kGUIImageOnly && content.text.GetLength() > 0)
        generator = GetColoredGenerator(rect, content, styleState.textColor);
    const Vector2f textSize = GetGUITextSize(generator);
    // A text-only style ignores the content's image, which must not take up room in the layout
    // either.
    const Vector2f imageSize = m_ImagePosition != kGUITextOnly ? GetGUITextureSize(content.image) : Vector2f(0.0f, 0.0f);
    const Rectf contentRect = m_Padding.Remove(rect);
    GUIContentRects placed = CalcGUIContentRects(contentRect, imageSize, textSize, m_ImagePosition, m_Alignment, m_ContentOffset);
    placed.text = GetGUIDeviceTarget().AlignRectToDevice(placed.text);

    bool clipped = false;
    // The clip is narrowed only when the laid-out total exceeds the padded rectangle; content that
    // fits uses the whole visible rectangle.
    if (m_Clipping == 1 && (placed.totalWidth > contentRect.width || placed.totalHeight > contentRect.height))
    {
        const Rectf clip = ComputeContentClip(contentRect);
        // Nothing of the content can show, so it returns before the clip rectangle is touched.
        if (clip.width == 0.0f || clip.height == 0.0f)
            return;
        SetGUIClipRect(clip);
        clipped = true;
    }
    else
        SetGUIClipRect(GetStyleVisibleRect(state));

    // Either part may be absent, hence the width tests. The image is drawn after the text and
    // covers it where they overlap.
    if (generator != nullptr && placed.text.width != 0.0f)
        DrawGUIText(placed.text, *generator, *this);
    if (placed.image.width != 0.0f)
        DrawGUIImage(placed.image, content.image, imageColor, 0.0f, 0.0f, 0.0f, 0.0f);
    // Puts the wider clip back, or drawing that follows without setting its own clip would be cut
    // to this content.
    if (clipped)
        SetGUIClipRect(GetStyleVisibleRect(state));
}

void GUIStyle::Draw(const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    // The fixed size goes in before the alignment, so the enlarged or reduced edges are snapped to
    // device pixels too. Background and content share the result.
    const Rectf drawRect = GetGUIDeviceTarget().AlignRectToDevice(ApplyFixedSize(*this, rect));
    // The shared counters can switch hover off for all styles, whatever the caller found out about
    // the mouse.
    const bool hover = isHover && GetGUIControlCounters().hoverAllowed;
    const GUIStyleState& styleState = GetStyleState(hover, isActive, on, hasKeyboardFocus);
    DrawBackground(drawRect, styleState);
    DrawContent(drawRect, content, styleState);
}

void GUIStyle::DrawForControl(const Rectf& rect, const GUIContent& content, int32_t controlID, bool on) const
{
    GUIState* state = GetStyleGUIState();
    // The event, the hot control and the focus all come from the state, so without one nothing is
    // drawn.
    if (state == nullptr)
        return;
    const InputEvent& event = state->GetEvent();
    GUIControlCounters& counters = state->GetControlCounters();
    const bool containsMouse = rect.Contains(event.mousePosition);
    bool isHover = false;
    if (containsMouse && state->GetClipState().GetEnabled())
    {
        // The mouse counts as used whenever it is over the control in an enabled clip, even while
        // another control is hot; only the hover look depends on the hot control.
        state->m_MouseUsed = 1;
        // While some control is hot, no other one lights up under the mouse.
        isHover = controlID == counters.hotControl || counters.hotControl == 0;
    }
    const bool enabled = state->m_Enabled != 0;
    // The focus look needs an enabled GUI and the state's m_ShowKeyboardControl flag besides the
    // matching ID.
    const bool hasKeyboardFocus = enabled && controlID == state->m_KeyboardControl && state->m_ShowKeyboardControl != 0;
    const bool isActive = enabled && controlID == counters.hotControl && containsMouse;
    Draw(rect, content, isHover, isActive, on, hasKeyboardFocus);
    if (content.tooltip.GetLength() > 0)
    {
        // The hot control keeps its tooltip while the mouse is dragged off it.
        if (isHover || isActive || controlID == counters.hotControl)
            state->SetMouseTooltip(content.tooltip);
        if (hasKeyboardFocus)
            state->SetTooltip(content.tooltip);
    }
}

void GUIStyle::DrawWithTextSelection(const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
    bool hasKeyboardFocus, bool drawSelectionAsComposition, int32_t first, int32_t last, const ColorRGBAf& cursorColor,
    const ColorRGBAf& selectionColor) const
{
    const Rectf drawRect = GetGUIDeviceTarget().AlignRectToDevice(ApplyFixedSize(*this, rect));
    const GUIStyleState& styleState = GetStyleState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(drawRect, styleState);
    if (hasKeyboardFocus)
    {
        // Text under composition is underlined over its whole range. The range is then collapsed
        // to its end, so the selection step below draws a caret there and no highlight.
        if (drawSelectionAsComposition)
        {
            DrawTextComposition(drawRect, content, first, last, styleState);
            first = last;
        }
        if (IsStyleGUIEnabled(GetStyleGUIState()))
            DrawTextSelection(drawRect, content, first, last, cursorColor, selectionColor);
    }
    // Drawn last, so the glyphs lie on top of the highlight and the underline.
    DrawContent(drawRect, content, styleState);
}

void GUIStyle::DrawTextSelection(const Rectf& rect, const GUIContent& content, int32_t first, int32_t last, const ColorRGBAf& cursorColor,
    const ColorRGBAf& selectionColor) const
{
    GUIState* state = GetStyleGUIState();
    if (!IsStyleGUIEnabled(state))
        return;
    Rectf contentRect = m_Padding.Remove(rect);
    SetGUIClipRect(GetStyleVisibleRect(state));
    const bool clipped = m_Clipping == 1;
    if (clipped)
    {
        // From here on contentRect is the visible part, so the highlight of full lines below spans
        // just what can be seen.
        contentRect = ComputeContentClip(contentRect);
        SetGUIClipRect(contentRect);
    }
    const float lineHeight = GetLineHeight();
    const ColorRGBAf guiColor = GetStyleGUIColor(state);
    if (first == last)
    {
        Vector2f p = GetCursorPixelPosition(rect, content, first);
        // GetCursorPixelPosition adds the clip offset; it is taken off again here, and only the
        // content offset remains.
        p = Vector2f(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y);
        // A caret at the end of text touching the right edge would fall outside the clip.
        if (first == content.text.GetLength() && p.x >= rect.x + rect.width)
            p.x -= 1.0f;
        DrawGUIWhiteRect(Rectf(p.x, p.y, 1.0f, lineHeight), MultiplyGUIColors(cursorColor, guiColor));
    }
    else
    {
        // The selection may have been made backwards: first 7 and last 3 cover the range from 3 to
        // 7.
        const int32_t s = std::min(first, last);
        const int32_t e = std::max(first, last);
        Vector2f p = GetCursorPixelPosition(rect, content, s);
        Vector2f q = GetCursorPixelPosition(rect, content, e);
        p = Vector2f(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y);
        q = Vector2f(q.x - m_ClipOffset.x, q.y - m_ClipOffset.y);
        const ColorRGBAf color = MultiplyGUIColors(selectionColor, guiColor);
        // Equal heights mean that both ends are on one line, and a single quad is enough.
        if (p.y == q.y)
            DrawGUIWhiteRect(Rectf(p.x, p.y, q.x - p.x + 1.0f, lineHeight), color);
        else
        {
            // A selection over several lines takes up to three quads: the first line from its
            // start to the right edge, the full lines between, and the last line up to the end.
            DrawGUIWhiteRect(Rectf(p.x, p.y, contentRect.GetXMax() - p.x, lineHeight), color);
            DrawGUIWhiteRect(Rectf(contentRect.x, p.y + lineHeight, contentRect.width, q.y - p.y - lineHeight), color);
            // A selection that ends at the start of a line has nothing on that line; without the
            // test a strip one pixel wide would show.
            if (q.x != contentRect.x)
                DrawGUIWhiteRect(Rectf(contentRect.x, q.y, q.x - contentRect.x + 1.0f, lineHeight), color);
        }
    }
    if (clipped)
        SetGUIClipRect(GetStyleVisibleRect(state));
}

void GUIStyle::DrawTextComposition(const Rectf& rect, const GUIContent& content, int32_t first, int32_t last, const GUIStyleState& styleState) const
{
    GUIState* state = GetStyleGUIState();
    if (!IsStyleGUIEnabled(state))
        return;
    Rectf contentRect = m_Padding.Remove(rect);
    SetGUIClipRect(GetStyleVisibleRect(state));
    const bool clipped = m_Clipping == 1;
    if (clipped)
    {
        contentRect = ComputeContentClip(contentRect);
        SetGUIClipRect(contentRect);
    }
    // The underline takes the colour of the text itself. No fading is needed, as a disabled GUI
    // has already returned.
    const ColorRGBAf color = MultiplyGUIColors(MultiplyGUIColors(styleState.textColor, GetStyleGUIColor(state)), GetStyleContentColor(state));
    const float lineHeight = GetLineHeight();
    Vector2f p = GetCursorPixelPosition(rect, content, std::min(first, last));
    Vector2f q = GetCursorPixelPosition(rect, content, std::max(first, last));
    p = Vector2f(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y);
    q = Vector2f(q.x - m_ClipOffset.x, q.y - m_ClipOffset.y);
    // The underline is 3% of the line height but at least one unit, and its lower edge lies at
    // 95%: a line height of 40 gives a thickness of 1.2 and an offset of 36.8, ending at 38.
    const float thickness = std::max(lineHeight * 0.03f, 1.0f);
    const float offset = lineHeight * 0.95f - thickness;
    float x = p.x;
    float y = p.y;
    // A line height of 0 would never reach the last line.
    const float step = std::ceil(lineHeight);
    // Each round underlines one line to the right edge and moves to the start of the next. With y
    // from 0 to 32 and a step of 16, it runs for 0 and 16 and leaves the last line to the call
    // below. The 0.01 keeps a rounding error from adding a line.
    while (step > 0.0f && q.y - 0.01f > y)
    {
        DrawGUIWhiteRect(Rectf(x, y + offset, contentRect.x + contentRect.width - x + 1.0f, thickness), color);
        y += step;
        x = contentRect.x;
    }
    // Draws the last line, or the only one: if the loop did not run, x is still the start of the
    // range.
    DrawGUIWhiteRect(Rectf(x, y + offset, q.x - x + 1.0f, thickness), color);
    if (clipped)
        SetGUIClipRect(GetStyleVisibleRect(state));
}

void GUIStyle::DrawCursor(const Rectf& rect, const GUIContent& content, int32_t index, const ColorRGBAf& cursorColor) const
{
    GUIState* state = GetStyleGUIState();
    if (!IsStyleGUIEnabled(state))
        return;
    // Sets no clip rectangle of its own; the caret is cut by whichever one is in force.
    Vector2f p = GetCursorPixelPosition(rect, content, index);
    p = Vector2f(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y);
    DrawGUIWhiteRect(Rectf(p.x, p.y, 1.0f, GetLineHeight()), MultiplyGUIColors(cursorColor, GetStyleGUIColor(state)));
}

Vector2f GUIStyle::CalcSize(const GUIContent& content) const
{
    // A maximum of 0 means no limit on that axis.
    return CalcSizeWithConstraints(content, Vector2f(0.0f, 0.0f));
}

Vector2f GUIStyle::CalcSizeWithConstraints(const GUIContent& content, const Vector2f& maximum) const
{
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0.0f, 0.0f);
    // An image-only style leaves the text size at zero, so its text does not affect the result.
    if (content.text.GetLength() > 0 && m_ImagePosition != kGUIImageOnly)
        text = GetGUITextSize(GetGenerator(Rectf(0.0f, 0.0f, 0.0f, 0.0f), content));
    Vector2f image = m_ImagePosition != kGUITextOnly ? GetGUITextureSize(content.image) : Vector2f(0.0f, 0.0f);
    Vector2f size;
    switch (m_ImagePosition)
    {
        case kGUIImageLeft:
            if (image.x > 0.0f)
            {
                float totalWidth = image.x + text.x;
                // The limit is compared with image and text together, but only the image gives
                // way; the text keeps its size.
                const bool widthLimits = maximum.x > 0.0f && maximum.x < totalWidth;
                if (maximum.y > 0.0f && maximum.y < image.y)
                {
                    // Both axes are too small here, and the smaller ratio decides which one sets
                    // the scale.
                    if (widthLimits && maximum.x / image.x <= maximum.y / image.y)
                    {
                        const float factor = (maximum.x - text.x) / image.x;
                        image = Vector2f(maximum.x - text.x, image.y * factor);
                        totalWidth = maximum.x;
                    }
                    else
                    {
                        image = Vector2f(image.x * maximum.y / image.y, maximum.y);
                        totalWidth = image.x + text.x;
                    }
                }
                else if (widthLimits)
                {
                    // With a 40 by 20 image, text 30 wide and a maximum of 50, the image is left
                    // 20: the factor is 0.5, the image becomes 20 by 10 and the total is 50.
                    const float factor = (maximum.x - text.x) / image.x;
                    image = Vector2f(maximum.x - text.x, image.y * factor);
                    totalWidth = maximum.x;
                }
                size = Vector2f(totalWidth, std::max(image.y, text.y));
            }
            else
                size = text;
            break;
        case kGUIImageAbove:
            if (image.y > 0.0f)
            {
                if (maximum.y > 0.0f && maximum.y < text.y + image.y)
                {
                    if (maximum.x > 0.0f && maximum.x < image.x && maximum.x / image.x <= maximum.y / image.y)
                        image = Vector2f(maximum.x, image.y * maximum.x / image.x);
                    else
                    {
                        // The text keeps its height: a 100 by 100 image above text 20 high with a
                        // maximum of 70 is left 50, so it becomes 50 by 50.
                        const float factor = (maximum.y - text.y) / image.y;
                        image = Vector2f(image.x * factor, maximum.y - text.y);
                    }
                }
                else if (maximum.x > 0.0f && maximum.x < image.x)
                    image = Vector2f(maximum.x, image.y * maximum.x / image.x);
                size = Vector2f(std::max(image.x, text.x), image.y + text.y);
            }
            else
                size = text;
            break;
        case kGUIImageOnly:
            size = image;
            break;
        default:
            size = text;
            break;
    }
    // An empty label keeps one line.
    if (image.x <= 0.0f && content.text.GetLength() == 0 && m_ImagePosition != kGUIImageOnly)
        size.y = GetLineHeight();
    // On each axis a fixed size replaces content and padding together; otherwise the padding is
    // added to the content.
    return Vector2f(m_FixedWidth != 0.0f ? m_FixedWidth : static_cast<float>(m_Padding.GetHorizontal()) + size.x,
        m_FixedHeight != 0.0f ? m_FixedHeight : static_cast<float>(m_Padding.GetVertical()) + size.y);
}

float GUIStyle::CalcHeight(const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    const float imageHeight = GetGUITextureSize(content.image).y;
    // The width governs the wrapping, while the height of 1000 is just generous: with an image on
    // the left, it keeps ordinary images from being shrunk by height in GetColoredGenerator, which
    // would change the wrap width.
    const float textHeight = GetGUITextSize(GetGenerator(Rectf(0.0f, 0.0f, width, 1000.0f), content)).y;
    float height = 0.0f;
    switch (m_ImagePosition)
    {
        case kGUIImageLeft: height = std::max(imageHeight, textHeight); break;
        case kGUIImageAbove: height = imageHeight + textHeight; break;
        case kGUIImageOnly: height = imageHeight; break;
        case kGUITextOnly: height = textHeight; break;
        default: break;
    }
    return height + static_cast<float>(m_Padding.GetVertical());
}

void GUIStyle::CalcMinMaxWidth(const GUIContent& content, float& minWidth, float& maxWidth) const
{
    if (m_FixedWidth != 0.0f)
    {
        // A fixed width already includes the padding, so it returns before the padding is added.
        minWidth = maxWidth = m_FixedWidth;
        return;
    }
    float textWidth = 0.0f;
    TextRenderingModuleInterface& text = GetTextRenderingModuleInterface();
    Object* font = GetCurrentFont();
    if (text.IsModulePresent() && font != nullptr && content.text.GetLength() > 0)
    {
        const GUIState* state = GetStyleGUIState();
        const float scale = state != nullptr ? state->m_PixelsPerPoint : 1.0f;
        // Asks for the mesh directly and not through GetGenerator, because the width wanted is
        // that of the unwrapped text, even in a style with word wrap.
        textWidth = GetGUITextSize(text.GetTextMeshGenerator(content.text, *font, m_Alignment, 3, m_RichText != 0, true, 0.0f,
                                       kGUIStyleTabSize, kGUIStyleLineSpacing, scale, 0xFFFFFFFFu, m_FontSize, m_FontStyle))
                        .x;
    }
    maxWidth = textWidth;
    // Wrapping text may shrink to 32: text 200 wide gives 32 and 200, while text 20 wide gives 20
    // for both.
    minWidth = m_WordWrap != 0 ? std::min(textWidth, 32.0f) : textWidth;
    const float imageWidth = GetGUITextureSize(content.image).x;
    // An image beside the text adds its width, one above counts only if it is wider, and an
    // image-only style replaces the text's width altogether.
    if (imageWidth > 0.0f)
        switch (m_ImagePosition)
        {
            case kGUIImageLeft:
                minWidth += imageWidth;
                maxWidth += imageWidth;
                break;
            case kGUIImageAbove:
                minWidth = std::max(minWidth, imageWidth);
                maxWidth = std::max(maxWidth, imageWidth);
                break;
            case kGUIImageOnly:
                minWidth = maxWidth = imageWidth;
                break;
            default:
                break;
        }
    minWidth += static_cast<float>(m_Padding.GetHorizontal());
    maxWidth += static_cast<float>(m_Padding.GetHorizontal());
}

Vector2f GUIStyle::GetCursorPixelPosition(const Rectf& rect, const GUIContent& content, int32_t index) const
{
    // The rectangle has to be the one the text is drawn in, as padding and wrapping follow from
    // it. Without a mesh the result is (0, 0), with no offsets added.
    const TextMeshGenerator* generator = GetGenerator(rect, content);
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    float x = 0.0f, y = 0.0f;
    GetTextRenderingModuleInterface().GetCursorPosition(*generator, m_Padding.Remove(rect), index, x, y);
    // The layout knows nothing of the two offsets, so they are added afterwards.
    // GetCursorStringIndex subtracts the same sum, and the two must change together.
    return Vector2f(x + m_ContentOffset.x + m_ClipOffset.x, y + m_ContentOffset.y + m_ClipOffset.y);
}

int32_t GUIStyle::GetCursorStringIndex(const Rectf& rect, const GUIContent& content, const Vector2f& point) const
{
    const TextMeshGenerator* generator = GetGenerator(rect, content);
    if (generator == nullptr)
        return 0;
    // The way back from a point to an index: the offsets come off first, which turns the point
    // into the coordinates of the unscrolled layout.
    return GetTextRenderingModuleInterface().GetCursorIndexAtPosition(*generator, m_Padding.Remove(rect),
        point.x - (m_ContentOffset.x + m_ClipOffset.x), point.y - (m_ContentOffset.y + m_ClipOffset.y));
}

int32_t GUIStyle::GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const
{
    TextRenderingModuleInterface& module = GetTextRenderingModuleInterface();
    Object* font = GetCurrentFont();
    if (!module.IsModulePresent() || font == nullptr)
        return 0;
    // Only the space between the paddings is open to text: a width of 100 with paddings of 6 and 4
    // leaves 90.
    const float w = width - static_cast<float>(m_Padding.left) - static_cast<float>(m_Padding.right);
    return module.GetCharacterCountFittingWidth(*font, text, m_FontSize, m_FontStyle, w);
}

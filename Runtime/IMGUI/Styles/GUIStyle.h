#pragma once
// How one kind of immediate-mode control looks and how big it is: a nine-slice background and a
// text colour per interaction state, the font, its size and style, how text and image sit in the
// control, and four sets of insets. Every control draws through a style and every layout question
// (how wide is this label, where is the caret, which character is under the mouse) is answered by
// the style that draws it. The managed GUIStyle owns one record. Main thread, inside OnGUI passes.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/String.h"

struct GUIContent;
class GUIState;
class Object;
class TextMeshGenerator;
class UTF16String;

struct GUIStyleState
{
    /// Instance ID of the nine-slice background texture; 0 none.
    int32_t background = 0;
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};

    /// The stored form (GUIStyleTransfer.h).
    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The eight states in memory order.
enum GUIStyleStateIndex : int32_t
{
    kGUIStyleNormal,
    kGUIStyleHover,
    kGUIStyleActive,
    kGUIStyleFocused,
    kGUIStyleOnNormal,
    kGUIStyleOnHover,
    kGUIStyleOnActive,
    kGUIStyleOnFocused,
    kGUIStyleStateCount
};

enum GUIImagePosition : int32_t
{
    kGUIImageLeft = 0,
    kGUIImageAbove = 1,
    kGUIImageOnly = 2,
    kGUITextOnly = 3,
};

/// The placement of an image and a text block inside a content rectangle.
struct GUIContentRects
{
    Rectf image;
    Rectf text;
    float totalWidth = 0.0f;
    float totalHeight = 0.0f;
};

class GUIStyle
{
public:
    // Not an aggregate: a stored array of styles makes its elements from empty braces.
    GUIStyle() = default;

    core::string m_Name;
    GUIStyleState m_States[kGUIStyleStateCount];
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    int32_t m_Font = 0;
    int32_t m_Alignment = 0;
    uint8_t m_WordWrap = 0;
    uint8_t m_RichText = 1;
    int32_t m_Clipping = 0;
    int32_t m_ImagePosition = kGUIImageLeft;
    Vector2f m_ContentOffset;
    Vector2f m_ClipOffset;
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    uint8_t m_StretchWidth = 1;
    uint8_t m_StretchHeight = 0;

    /// The stored form (GUIStyleTransfer.h): not the memory order, and without the clip offset.
    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// The style's font, else the skin's default font, else the built-in default; may be null.
    Object* GetCurrentFont() const;
    /// 0 without a font; the font's line spacing, scaled by fontSize (at most 500) when set.
    float GetLineHeight() const;
    /// The text generator of the content in the rectangle; null without text module or font.
    TextMeshGenerator* GetGenerator(const Rectf& rect, const GUIContent& content) const;

    /// The state to draw; falls back to normal (or onNormal) when the chosen one has no background.
    const GUIStyleState& GetStyleState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;

    void Draw(const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    void DrawForControl(const Rectf& rect, const GUIContent& content, int32_t controlID, bool on) const;
    void DrawWithTextSelection(const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
        bool hasKeyboardFocus, bool drawSelectionAsComposition, int32_t first, int32_t last, const ColorRGBAf& cursorColor,
        const ColorRGBAf& selectionColor) const;
    void DrawCursor(const Rectf& rect, const GUIContent& content, int32_t index, const ColorRGBAf& cursorColor) const;

    Vector2f CalcSize(const GUIContent& content) const;
    /// A maximum component of 0 or below is unconstrained.
    Vector2f CalcSizeWithConstraints(const GUIContent& content, const Vector2f& maximum) const;
    float CalcHeight(const GUIContent& content, float width) const;
    void CalcMinMaxWidth(const GUIContent& content, float& minWidth, float& maxWidth) const;
    Vector2f GetCursorPixelPosition(const Rectf& rect, const GUIContent& content, int32_t index) const;
    int32_t GetCursorStringIndex(const Rectf& rect, const GUIContent& content, const Vector2f& point) const;
    int32_t GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const;

private:
    TextMeshGenerator* GetColoredGenerator(const Rectf& rect, const GUIContent& content, const ColorRGBAf& color) const;
    void DrawBackground(const Rectf& rect, const GUIStyleState& state) const;
    void DrawContent(const Rectf& rect, const GUIContent& content, const GUIStyleState& state) const;
    void DrawTextSelection(const Rectf& rect, const GUIContent& content, int32_t first, int32_t last, const ColorRGBAf& cursorColor,
        const ColorRGBAf& selectionColor) const;
    void DrawTextComposition(const Rectf& rect, const GUIContent& content, int32_t first, int32_t last, const GUIStyleState& state) const;
    /// The clip of clipping 1: the content rectangle moved by the offsets, cut to the visible rect.
    Rectf ComputeContentClip(const Rectf& contentRect) const;
};

/// H and V of an alignment 0..8 (any other value: 0, 0).
void GetGUIAlignmentFactors(int32_t alignment, float& horizontal, float& vertical);
/// Places an image and a text block of known sizes inside a content rectangle.
GUIContentRects CalcGUIContentRects(const Rectf& rect, const Vector2f& imageSize, const Vector2f& textSize, int32_t imagePosition,
    int32_t alignment, const Vector2f& contentOffset);
/// The laid-out size of a generator's text (0, 0 for null).
Vector2f GetGUITextSize(const TextMeshGenerator* generator);
/// The size of a texture by instance ID; (0, 0) when it does not resolve.
Vector2f GetGUITextureSize(int32_t textureID);
/// Whether a state's background resolves to a texture.
bool IsGUIStyleStateUsable(const GUIStyleState& state);

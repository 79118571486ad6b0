/*
 * Turns images, plain rectangles and laid-out text into calls on the current GUI device target,
 * with colours packed to 32 bits. Text takes more steps: it is measured, anchored by the style's
 * alignment, snapped to device pixels and drawn with the font's texture.
 */
#include "Runtime/IMGUI/Styles/GUIDrawing.h"

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/IMGUI/Clip/GUIDeviceTarget.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Objects/Object/Object.h"

void DrawGUIImage(const Rectf& rect, int32_t textureID, const ColorRGBAf& color, float left, float right, float top, float bottom)
{
    GetGUIDeviceTarget().DrawImage(rect, textureID, PackGUIColor(color), static_cast<int32_t>(left), static_cast<int32_t>(right),
        static_cast<int32_t>(top), static_cast<int32_t>(bottom));
}

void DrawGUIWhiteRect(const Rectf& rect, const ColorRGBAf& color)
{
    GetGUIDeviceTarget().DrawWhiteRect(rect, PackGUIColor(color));
}

void GetGUITextAnchor(const Rectf& rect, int32_t alignment, float textHeight, float& x, float& y)
{
    if (alignment < 0 || alignment > 8)
    {
        x = y = 0.0f;
        return;
    }
    // Alignments 0 to 8 form a grid of three columns and three rows: 5 gives column 2 and row 1,
    // the right edge at middle height.
    const int32_t column = alignment % 3;
    const int32_t row = alignment / 3;
    x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width * 0.5f : rect.x + rect.width;
    // y is the top of the block, so the text height comes off: in a rectangle at y 10 with height
    // 40, text 20 high starts at 10, 20 or 30.
    y = row == 0 ? rect.y : row == 1 ? rect.y + (rect.height - textHeight) * 0.5f : rect.y + rect.height - textHeight;
}

void DrawGUIText(const Rectf& rect, const TextMeshGenerator& generator, const GUIStyle& style)
{
    const Vector2f size = GetGUITextSize(&generator);
    float x = 0.0f, y = 0.0f;
    GetGUITextAnchor(rect, style.m_Alignment, size.y, x, y);
    GUIDeviceTarget& device = GetGUIDeviceTarget();
    device.AlignPointToDevice(x, y);
    Object* font = style.GetCurrentFont();
    float lineSpacing = 0.0f;
    int32_t fontSize = 0, textureID = 0;
    if (font != nullptr)
        GetTextRenderingModuleInterface().GetFontMetrics(*font, lineSpacing, fontSize, textureID);
    device.DrawTextMesh(generator, textureID, x, y);
}

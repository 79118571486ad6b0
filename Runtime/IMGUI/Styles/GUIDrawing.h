#pragma once
// The GUI's quads and text meshes, drawn at once through the device target in GUI coordinates
// under the GUI matrix, with no culling or batching: clipping is the clip texture's lookup in the
// shaders. The callers set the clip rectangle. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class GUIStyle;
class TextMeshGenerator;

/// The texture (instance ID) as a nine-slice with the insets truncated to whole pixels.
void DrawGUIImage(const Rectf& rect, int32_t textureID, const ColorRGBAf& color, float left, float right, float top, float bottom);
/// The generator's mesh anchored in the rectangle by its alignment, pixel-rounded, with the
/// style's current font's texture.
void DrawGUIText(const Rectf& rect, const TextMeshGenerator& generator, const GUIStyle& style);
/// A plain quad of the built-in white texture (carets, selections, underlines).
void DrawGUIWhiteRect(const Rectf& rect, const ColorRGBAf& color);
/// The anchor point of a laid-out text block of height `textHeight` in the rectangle.
void GetGUITextAnchor(const Rectf& rect, int32_t alignment, float textHeight, float& x, float& y);

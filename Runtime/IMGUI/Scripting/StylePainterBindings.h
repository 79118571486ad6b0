#pragma once
// The internal calls of the script class StylePainter: rectangles, textures and text drawn with
// explicit parameters (no style), through the rounded-rect and clip-text materials. Its native
// object holds no state. Main thread.

void RegisterStylePainterBindings();

#pragma once
// Glyph rasterisation of dynamic fonts (FontImpl::RenderGlyph): the load flags of each rendering
// mode and the one bitmap that turns FreeType's non-grey bitmaps into 8-bit coverage, shared by
// every font and kept between calls. Main thread.
#include <cstdint>

/// FreeType load flags of a font rendering mode: 0 and 3 unhinted, 1 hinted, 2 monochrome; any
/// other mode is reported ("Unknown font rendering mode.") and renders unhinted.
int32_t GetLoadFlagsForRenderingMode(int32_t mode);

/// Frees the conversion bitmap's storage when it was made. The engine's clean-up.
void ReleaseGlyphConversionBitmap();

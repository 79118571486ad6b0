#pragma once
// Stateless colour helpers: HTML colour strings, black-body colours, the active colour space,
// packed 32-bit colour arithmetic, RGBM and RGB9e5 encoding. Pure functions callable from any thread,
// except where a declaration says otherwise.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Containers/String.h"

/// Parses "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hex digits in either case) or one of the 22
/// colour names (case ignored). On failure returns false and leaves out white (255, 255, 255, 255).
[[nodiscard]] bool ParseHtmlColorString(const core::string& text, ColorRGBA32& out);

/// Linear colour of a black body at `kelvin`, clamped to 1000..40000 K; the largest channel is 1, alpha 1.
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin);

/// Answers the active colour space, or -1 while the player settings do not exist.
using ActiveColorSpaceHook = int (*)();
/// Installs the source of GetActiveColorSpace (the player settings layer does at start-up); null removes it.
void SetActiveColorSpaceHook(ActiveColorSpaceHook hook);
/// The player settings' active colour space, or -1 when there are no player settings yet.
int GetActiveColorSpace();

/// One colour component from gamma to linear space (alpha is never converted), in 32-bit floats:
/// the sRGB curve below 1, 1 unchanged, v^2.2 above 1.
float GammaToLinearSpace(float value);
/// The inverse: 0 at or below 0, the sRGB curve below 1, 1 unchanged, v^(1/2.2) above 1.
float LinearToGammaSpace(float value);

/// The channel of `color` selected by mask and shift, times factor / 510 (truncated, at most 255),
/// back in place. With factor = 2 * alpha it premultiplies the channel by alpha / 255.
uint32_t ScalePackedChannel(uint32_t color, uint32_t factor, uint32_t mask, uint32_t shift);

/// (r, g, b) times scale * alpha / 255^2, with alpha 1.
ColorRGBAf PremultipliedColorFromRGBA32(ColorRGBA32 color, int scale);

/// RGBM encoding of the linear colour divided by range: r, g, b bytes and the multiplier in a
/// (the highest byte of the packed word). Black gets the multiplier 6.
ColorRGBA32 EncodeRGBM(const ColorRGBAf& color, int range);

/// One channel as RGB9e5 holds it: 0 at or below 0 and for NaN, the value below 65408, else 65408.
float ClampRGB9E5Component(float value);
/// Shared-exponent RGB 9:9:9:5 of a linear colour: red in bits 0-8, green 9-17, blue 18-26, the
/// exponent (bias 15, 9 mantissa bits) in 27-31. Channels go through ClampRGB9E5Component first.
uint32_t EncodeRGB9E5(float r, float g, float b);

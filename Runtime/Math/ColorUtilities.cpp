/*
 * Parses colour text, derives colours from a temperature, converts between gamma and linear values
 * and packs colours into bytes or a shared-exponent word. Results depend on the arguments alone,
 * except in GetActiveColorSpace, which asks the hook kept in the one shared slot. The encoders
 * pass channels through helpers whose comparisons turn NaN into 0 before a float becomes an
 * integer, a conversion that is undefined for NaN.
 */
#include "Runtime/Math/ColorUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Text/HexText.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
struct HtmlNamedColor
{
    const char* name;
    ColorRGBA32 color;
};

// Searched in order; the first match wins, so later synonyms ("aqua", "magenta") never decide.
constexpr HtmlNamedColor kColorNameTable[] = {
    {"red", {255, 0, 0, 255}},
    {"cyan", {0, 255, 255, 255}},
    {"blue", {0, 0, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},
    {"lightblue", {173, 216, 230, 255}},
    {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},
    {"lime", {0, 255, 0, 255}},
    {"fuchsia", {255, 0, 255, 255}},
    {"white", {255, 255, 255, 255}},
    {"silver", {192, 192, 192, 255}},
    {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},
    {"orange", {255, 165, 0, 255}},
    {"brown", {165, 42, 42, 255}},
    {"maroon", {128, 0, 0, 255}},
    {"green", {0, 128, 0, 255}},
    {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},
    {"teal", {0, 128, 128, 255}},
    {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
};

// NaN fails both comparisons and comes back unchanged, so callers must keep it out beforehand.
float ClampColorUnit(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Rounds a unit value to a byte; NaN ends up as 0 through the clamp's comparisons failing.
uint8_t QuantizeColorUnit(float v)
{
    const float clamped = v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f;
    // Adding a half before truncating rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives
    // 255.5, cut to 255.
    return static_cast<uint8_t>(static_cast<int>(clamped * 255.0f + 0.5f));
}

// Constant initialization makes the slot usable even from other units' static initializers.
constinit SeamSlot<ActiveColorSpaceHook> g_ActiveColorSpaceSlot;
} // namespace

bool ParseHtmlColorString(const core::string& text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    const char* chars = text.c_str();
    const size_t length = text.size();

    // An empty text takes this branch too and matches no name.
    if (length == 0 || chars[0] != '#')
    {
        // A name never holds a zero byte; one inside the text would cut the comparison short.
        if (std::strlen(chars) != length)
            return false;
        for (const HtmlNamedColor& entry : kColorNameTable)
        {
            if (StrICmp(chars, entry.name) == 0)
            {
                out = entry.color;
                return true;
            }
        }
        return false;
    }

    // A '#' and eight digits make nine characters, the longest form. A lone '#' passes here and is
    // refused by the digit count below.
    if (length > 9)
        return false;
    for (size_t i = 1; i < length; ++i)
    {
        if (!IsHexDigit(chars[i]))
            return false;
    }

    // The short forms stand for each digit written twice: #F08 is #FF0088.
    char expanded[8];
    const char* digits = chars + 1;
    size_t digitCount = length - 1;
    // "#F08" becomes "FF0088" with a count of 6, which decodes to (255, 0, 136, 255). The expanded
    // buffer has no terminator, so the count must travel with it.
    if (digitCount == 3 || digitCount == 4)
    {
        for (size_t i = 0; i < digitCount; ++i)
            expanded[2 * i] = expanded[2 * i + 1] = chars[i + 1];
        digits = expanded;
        digitCount *= 2;
    }
    else if (digitCount != 6 && digitCount != 8)
    {
        return false;
    }
    // With three pairs the alpha byte keeps its 255.
    uint8_t bytes[4] = {255, 255, 255, 255};
    HexStringToBytes(digits, digitCount / 2, bytes);
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin)
{
    // Written so that NaN falls to the low end instead of flowing through the fits.
    float clamped = kelvin > 40000.0f ? 40000.0f : kelvin;
    if (!(clamped >= 1000.0f))
        clamped = 1000.0f;
    // The fits take thousands of kelvin: 6500 K is x = 6.5, below the white point, where red stays
    // 1. Above it, blue stays 1.
    const float x = clamped / 1000.0f;
    const float c = x * x;
    const float kWhitePoint = 6.57f;

    ColorRGBAf result(1.0f, 1.0f, 1.0f, 1.0f);
    if (x < kWhitePoint)
    {
        result.g = ClampColorUnit((-399.809f + 414.271f * x + 111.543f * c) / (2779.24f + 164.143f * x + 84.7356f * c));
        result.b = ClampColorUnit((348.963f - 523.53f * x + 183.62f * c) / (2848.82f - 214.52f * x + 78.8614f * c));
    }
    else
    {
        // The two denominators reach zero near x = 3.53 and x = 2.72, out of reach in this branch.
        result.r = ClampColorUnit((1.35651f + 0.216422f * x + 0.000633715f * c) / (-3.24223f + 0.918711f * x));
        result.g = ClampColorUnit((1370.38f + 734.616f * x + 0.689955f * c) / (-4625.69f + 1699.87f * x));
        // 6570 K meets this exactly, as its division rounds to the same float as the constant; all
        // three channels are then fitted.
        if (x == kWhitePoint)
            result.b = ClampColorUnit((348.963f - 523.53f * x + 183.62f * c) / (2848.82f - 214.52f * x + 78.8614f * c));
    }
    return result;
}

void SetActiveColorSpaceHook(ActiveColorSpaceHook hook)
{
    g_ActiveColorSpaceSlot.Set(hook);
}

int GetActiveColorSpace()
{
    // Read once into a local, so a hook removed between the test and the call cannot lead to a
    // null call.
    const ActiveColorSpaceHook hook = g_ActiveColorSpaceSlot.Get();
    return hook != nullptr ? hook() : -1;
}

float GammaToLinearSpace(float value)
{
    // Negative values take this straight part as well and stay negative, whereas
    // LinearToGammaSpace returns 0 for them.
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return powf((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return value;
    return powf(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * powf(value, 0.41666669f) - 0.055f;
    if (value == 1.0f)
        return value;
    return powf(value, 0.45454547f);
}

uint32_t ScalePackedChannel(uint32_t color, uint32_t factor, uint32_t mask, uint32_t shift)
{
    uint32_t v = (color & mask) >> shift;
    // With factor 256 (alpha 128), a channel of 200 gives 51200 / 510 = 100.
    v = (v * factor) / 510u;
    return (v < 255u ? v : 255u) << shift;
}

ColorRGBAf PremultipliedColorFromRGBA32(ColorRGBA32 color, int scale)
{
    // Widened before the multiplication, so a large scale cannot overflow an int. 65025 is 255 *
    // 255: with scale 1 and alpha 255, a channel byte of 255 becomes 1.
    const float k = static_cast<float>(static_cast<int64_t>(scale) * color.a) / 65025.0f;
    return ColorRGBAf(static_cast<float>(color.r) * k, static_cast<float>(color.g) * k, static_cast<float>(color.b) * k, 1.0f);
}

ColorRGBA32 EncodeRGBM(const ColorRGBAf& color, int range)
{
    const float rangeValue = static_cast<float>(range);
    const float r = color.r / rangeValue;
    const float g = color.g / rangeValue;
    const float b = color.b / rangeValue;
    // The floor keeps the divisor m away from zero: 0.02 * 255 = 5.1, rounded up to 6.
    float largest = 0.02f;
    if (r > largest)
        largest = r;
    if (g > largest)
        largest = g;
    if (b > largest)
        largest = b;
    // Rounding up keeps m from falling below the largest channel, so the quotients stay within 1:
    // 0.5 gives 128 / 255. A colour beyond the range has m above 1, stored as 255.
    const float m = std::ceil(largest * 255.0f) / 255.0f;
    return ColorRGBA32(QuantizeColorUnit(r / m), QuantizeColorUnit(g / m), QuantizeColorUnit(b / m), QuantizeColorUnit(m));
}

float ClampRGB9E5Component(float value)
{
    // 511/512 x 2^16: the largest value nine mantissa bits and exponent 31 hold.
    static constexpr float kMax = 65408.0f;
    if (!(value > 0.0f)) // NaN too
        return 0.0f;
    return value < kMax ? value : kMax;
}

uint32_t EncodeRGB9E5(float r, float g, float b)
{
    const float rc = ClampRGB9E5Component(r), gc = ClampRGB9E5Component(g), bc = ClampRGB9E5Component(b);
    const float largest = std::max({rc, gc, bc});
    // The exponent straight from the bits: a logarithm rounds up just below a power of two.
    uint32_t bits;
    std::memcpy(&bits, &largest, sizeof(bits));
    // Zero has exponent bits 0, hence -127, raised here to -16 and stored as 0.
    const int32_t exponent = std::max(-16, int32_t(bits >> 23 & 0xFFu) - 127);
    // 2^(exponent - 8) is at least 2^-24: exact as a float.
    float denominator = float(std::ldexp(1.0, exponent - 8));
    uint32_t stored = uint32_t(exponent + 16);
    // Rounding can reach 512, one more than nine bits hold. For 1.999 the step 1/256 gives 512, so
    // the step doubles, the mantissa becomes 256 and the stored exponent goes from 16 to 17. The
    // clamp at 65408 yields 511 at exponent 31, so the increment cannot pass 31.
    if (std::floor(largest / denominator + 0.5f) == 512.0f)
    {
        denominator *= 2.0f;
        ++stored;
    }
    const auto mantissa = [denominator](float v) { return uint32_t(std::floor(v / denominator + 0.5f)) & 0x1FFu; };
    return mantissa(rc) | mantissa(gc) << 9 | mantissa(bc) << 18 | stored << 27;
}

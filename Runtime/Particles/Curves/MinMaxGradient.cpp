/*
 * Stores a particle colour as a constant, a gradient over t, a random mix of two colours or two
 * gradients, or a random pick along one gradient, and evaluates it. SetMode allocates the
 * gradients a mode reads, and the evaluators then dereference them without a null check, so a mode
 * has to pass through SetMode before any evaluation. Evaluate answers one float colour; Evaluate4
 * and EvaluateBlocks instead turn keys or colours into bytes first and mix those bytes with
 * integer arithmetic. Transfer calls SetMode as well, before it touches a gradient.
 */
#include "Runtime/Particles/Curves/MinMaxGradient.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>  // the 8-bit lerp in 16-bit lanes
#include <new>

#include "Runtime/Math/Gradient/OptimizedGradient.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/MathTypes/GradientTransfer.h"
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr ColorRGBAf kMinMaxGradientWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The block is sized and labelled by hand and the object built in place, so it has to be released
// through FreeParticleGradient, which uses the same label; a plain delete would not match. A null
// source gives a default gradient.
Gradient* CreateParticleGradient(const Gradient* source)
{
    void* block = AllocateMemory(sizeof(Gradient), alignof(Gradient), kMemParticles);
    return source != nullptr ? ::new (block) Gradient(*source) : ::new (block) Gradient();
}

// Takes the pointer by reference and nulls it, so a second call does nothing and SetMode sees the
// gradient as absent and can make it again.
void FreeParticleGradient(Gradient*& gradient)
{
    if (gradient == nullptr)
        return;
    gradient->~Gradient();
    FreeMemory(gradient, kMemParticles);
    gradient = nullptr;
}

ColorRGBAf LerpColor(const ColorRGBAf& from, const ColorRGBAf& to, float t)
{
    return ColorRGBAf{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
        from.a + (to.a - from.a) * t};
}
} // namespace

// Deep copy: each object owns its gradients, including ones its mode does not use at present. The
// mode is copied without SetMode because the source already holds the gradients that mode needs.
MinMaxGradient::MinMaxGradient(const MinMaxGradient& other)
    : m_MinGradient(other.m_MinGradient != nullptr ? CreateParticleGradient(other.m_MinGradient) : nullptr)
    , m_MaxGradient(other.m_MaxGradient != nullptr ? CreateParticleGradient(other.m_MaxGradient) : nullptr)
    , m_MinColor(other.m_MinColor)
    , m_MaxColor(other.m_MaxColor)
    , m_MinMaxState(other.m_MinMaxState)
{
}

MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    // Without this test a self-assignment would free the gradients and then find nothing left to
    // copy.
    if (this == &other)
        return *this;
    ReleaseGradients();
    m_MinGradient = other.m_MinGradient != nullptr ? CreateParticleGradient(other.m_MinGradient) : nullptr;
    m_MaxGradient = other.m_MaxGradient != nullptr ? CreateParticleGradient(other.m_MaxGradient) : nullptr;
    m_MinColor = other.m_MinColor;
    m_MaxColor = other.m_MaxColor;
    m_MinMaxState = other.m_MinMaxState;
    return *this;
}

// Gradients that exist are overwritten in place rather than freed, so their addresses stay valid.
// SetMode comes last and adds those the new mode lacks, which start out default as well.
void MinMaxGradient::Reset(int16_t mode)
{
    m_MinColor = kMinMaxGradientWhite;
    m_MaxColor = kMinMaxGradientWhite;
    if (m_MinGradient != nullptr)
        *m_MinGradient = Gradient();
    if (m_MaxGradient != nullptr)
        *m_MaxGradient = Gradient();
    SetMode(mode);
}

// A mode below the first known one also becomes the random colour mode. Gradients the new mode
// does not use are kept, so switching away and back finds the earlier keys again.
void MinMaxGradient::SetMode(int16_t mode)
{
    // A mode past the known ones takes the path that reads the max gradient: it is made here.
    m_MinMaxState = (mode >= kMinMaxGradientColor && mode <= kMinMaxGradientRandomColor) ? mode : int16_t(kMinMaxGradientRandomColor);
    // This list has to match the modes in which the evaluators and Transfer dereference
    // m_MaxGradient; a mode missing here would lead them to a null pointer.
    const bool needsMax = m_MinMaxState == kMinMaxGradientGradient || m_MinMaxState == kMinMaxGradientTwoGradients
        || m_MinMaxState == kMinMaxGradientRandomColor;
    if (needsMax && m_MaxGradient == nullptr)
        m_MaxGradient = CreateParticleGradient(nullptr);
    if (m_MinMaxState == kMinMaxGradientTwoGradients && m_MinGradient == nullptr)
        m_MinGradient = CreateParticleGradient(nullptr);
}

// The mode stays as it was, so after this call a gradient mode must not be evaluated until SetMode
// or an assignment has supplied its gradients.
void MinMaxGradient::ReleaseGradients()
{
    FreeParticleGradient(m_MinGradient);
    FreeParticleGradient(m_MaxGradient);
}

// In the two-value modes random 0 gives the min side and random 1 the max side.
ColorRGBAf MinMaxGradient::Evaluate(float t, float random) const
{
    switch (m_MinMaxState)
    {
    case kMinMaxGradientGradient:
        return m_MaxGradient->Evaluate(t);
    case kMinMaxGradientTwoColors:
        return LerpColor(m_MinColor, m_MaxColor, random);
    case kMinMaxGradientTwoGradients:
        return LerpColor(m_MinGradient->Evaluate(t), m_MaxGradient->Evaluate(t), random);
    // The draw takes the place of the time: t is ignored and random is the position along the
    // gradient.
    case kMinMaxGradientRandomColor:
        return m_MaxGradient->Evaluate(random);
    default:
        return m_MaxColor;
    }
}

// The max gradient goes to first and the min gradient to second. Outputs the mode has no gradient
// for are left untouched: both in the colour modes, second in the single-gradient modes.
void MinMaxGradient::BuildOptimizedGradients(OptimizedGradient& first, OptimizedGradient& second) const
{
    switch (m_MinMaxState)
    {
    case kMinMaxGradientGradient:
    case kMinMaxGradientRandomColor:
        m_MaxGradient->InitializeOptimized(first);
        break;
    case kMinMaxGradientTwoGradients:
        m_MaxGradient->InitializeOptimized(first);
        m_MinGradient->InitializeOptimized(second);
        break;
    default:
        break;
    }
}

uint8_t ParticleColorChannelToByte(float value)
{
    // NaN fails both comparisons and lands on 0.
    const float clamped = value >= 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
    // Adding a half before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0
    // gives 255.5, cut to 255. The clamp above keeps the value in range, since converting an
    // out-of-range float to an integer is undefined.
    return uint8_t(clamped * 255.0f + 0.5f);
}

ColorRGBA32 ParticleColorToBytes(const ColorRGBAf& color)
{
    return ColorRGBA32(ParticleColorChannelToByte(color.r), ParticleColorChannelToByte(color.g),
        ParticleColorChannelToByte(color.b), ParticleColorChannelToByte(color.a));
}

namespace
{
// Keys in use of one list, never past the slots whatever a script left in the count.
int UsedKeys(uint8_t count)
{
    return count > Gradient::kMaxKeys ? Gradient::kMaxKeys : int(count);
}

// Time in stored units, clamped to the list's first and last key.
float ClampToKeys(float storedTime, const uint16_t* times, int count)
{
    // count has to be at least 1, which the callers' test for two keys ensures. A NaN time fails
    // both comparisons below and is returned as NaN.
    const float first = float(times[0]);
    const float last = float(times[count - 1]);
    return storedTime < first ? first : (storedTime > last ? last : storedTime);
}

// The smallest key i >= 1 whose time is not below the clamped time (the last key when none is).
int FindBlendKey(float clamped, const uint16_t* times, int count)
{
    // Starts at 1 so that key i - 1 exists for the blend. With times 0, 32768 and 65535, a time of
    // 40000 gives 2, and exactly 32768 gives 1. NaN matches no key and gives the last.
    for (int i = 1; i < count; ++i)
    {
        if (clamped <= float(times[i]))
            return i;
    }
    return count - 1;
}

// The first key from 0 whose time is not below the clamped time.
int FindFixedKey(float clamped, const uint16_t* times, int count)
{
    // A key's value covers the stretch that ends at its own time, inclusive: with times 0, 32768
    // and 65535, a time of 40000 takes key 2 and 32768 takes key 1. The negated test makes NaN
    // stop at key 0.
    for (int i = 0; i < count; ++i)
    {
        if (!(float(times[i]) < clamped))
            return i;
    }
    return count - 1;
}

float BlendFraction(float clamped, const uint16_t* times, int i)
{
    const float width = float(times[i]) - float(times[i - 1]);
    // The floor on the width avoids dividing by zero when two keys share a time; distinct stored
    // times differ by at least 1. Keys at 0 and 32768 with a time of 16384 give 0.5.
    const float f = (clamped - float(times[i - 1])) / (width > 0.000001f ? width : 0.000001f);
    // Written so that NaN also becomes 1, which together with FindBlendKey's answer selects the
    // last key.
    return f < 1.0f ? f : 1.0f;
}

// Colour and alpha are two independent lists sharing the slots of m_Keys: slot i holds colour key
// i in r, g, b and alpha key i in a, each with its own time array and count. A list with fewer
// than two keys leaves its channels at 1.
ColorRGBAf BlendAt(const Gradient& gradient, float t)
{
    const float stored = t * 65535.0f;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    const int colors = UsedKeys(gradient.m_NumColorKeys);
    if (colors >= 2)
    {
        const float clamped = ClampToKeys(stored, gradient.m_ColorTimes, colors);
        const int i = FindBlendKey(clamped, gradient.m_ColorTimes, colors);
        const float f = BlendFraction(clamped, gradient.m_ColorTimes, i);
        const ColorRGBAf& from = gradient.m_Keys[i - 1];
        const ColorRGBAf& to = gradient.m_Keys[i];
        color.r = from.r + (to.r - from.r) * f;
        color.g = from.g + (to.g - from.g) * f;
        color.b = from.b + (to.b - from.b) * f;
    }
    const int alphas = UsedKeys(gradient.m_NumAlphaKeys);
    if (alphas >= 2)
    {
        const float clamped = ClampToKeys(stored, gradient.m_AlphaTimes, alphas);
        const int i = FindBlendKey(clamped, gradient.m_AlphaTimes, alphas);
        const float f = BlendFraction(clamped, gradient.m_AlphaTimes, i);
        color.a = gradient.m_Keys[i - 1].a + (gradient.m_Keys[i].a - gradient.m_Keys[i - 1].a) * f;
    }
    return color;
}

// The same two lists as in BlendAt, but each one takes a single key's value without mixing, so
// colour and alpha can step at different times.
ColorRGBAf FixedAt(const Gradient& gradient, float t)
{
    const float stored = t * 65535.0f;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    const int colors = UsedKeys(gradient.m_NumColorKeys);
    if (colors >= 2)
    {
        const ColorRGBAf& key = gradient.m_Keys[FindFixedKey(ClampToKeys(stored, gradient.m_ColorTimes, colors), gradient.m_ColorTimes, colors)];
        color.r = key.r;
        color.g = key.g;
        color.b = key.b;
    }
    const int alphas = UsedKeys(gradient.m_NumAlphaKeys);
    if (alphas >= 2)
        color.a = gradient.m_Keys[FindFixedKey(ClampToKeys(stored, gradient.m_AlphaTimes, alphas), gradient.m_AlphaTimes, alphas)].a;
    return color;
}
} // namespace

// Keeps the floats as they are, so values above 1 survive; the byte versions below clamp and round
// them.
void EvaluateGradientBlendFloat4(const Gradient& gradient, const float t[4], ColorRGBAf out[4])
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = BlendAt(gradient, t[lane]);
}

// Interpolates in float and rounds once at the end. The gradient's own mode is not looked at here,
// so the caller has to have chosen blend.
void EvaluateGradientBlend4(const Gradient& gradient, const float t[4], ColorRGBA32 out[4])
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = ParticleColorToBytes(BlendAt(gradient, t[lane]));
}

void EvaluateGradientFixed4(const Gradient& gradient, const float t[4], ColorRGBA32 out[4])
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = ParticleColorToBytes(FixedAt(gradient, t[lane]));
}

void EvaluateGradient4(const Gradient& gradient, const float t[4], ColorRGBA32 out[4])
{
    // Any mode other than blend is evaluated as fixed, and the choice is made once for all four
    // lanes.
    if (gradient.m_Mode == kGradientModeBlend)
        EvaluateGradientBlend4(gradient, t, out);
    else
        EvaluateGradientFixed4(gradient, t, out);
}

namespace
{
// All sixteen channels in 16-bit lanes: one multiply, add, shift and mask. The 16-bit product may
// wrap, but its bits 8 to 15 are those of the exact step's floor over 256, and only the low byte
// of the sum is kept.
// In line: a run of births lerps thousands of blocks through it.
[[gnu::always_inline]] inline void LerpColorBytes4(__m128i low, __m128i high, const float r[4], ColorRGBA32 out[4])
{
    const __m128i zero = _mm_setzero_si128();
    // Each lane's step k = trunc(clamp(r, 0, 1) × 255); minps and maxps answer their second
    // operand for NaN, so a NaN draw steps by 0.
    const __m128 clamped = _mm_max_ps(_mm_min_ps(_mm_set1_ps(1.0f), _mm_loadu_ps(r)), _mm_setzero_ps());
    // Truncated, not rounded: a draw of 0.5 gives 127, and only a draw of 1 or more gives 255.
    const __m128i k = _mm_cvttps_epi32(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)));
    // Each lane's step in the four 16-bit channels of its colour.
    const __m128i pairs = _mm_packs_epi32(k, k);  // k0 k1 k2 k3 k0 k1 k2 k3
    const __m128i doubled = _mm_unpacklo_epi16(pairs, pairs);  // k0 k0 k1 k1 k2 k2 k3 k3
    // Four copies of k0, then four of k1, in line with the r, g, b, a of colours 0 and 1 once
    // widened to 16 bits.
    const __m128i steps01 = _mm_unpacklo_epi32(doubled, doubled);
    const __m128i steps23 = _mm_unpackhi_epi32(doubled, doubled);
    const __m128i round = _mm_set1_epi16(128);
    const __m128i mask = _mm_set1_epi16(0x00FF);
    const auto lerp = [&](__m128i from, __m128i to, __m128i steps) {
        // From 255 to 0 with step 255: the product -65025 wraps to 511, plus 128 is 639, shifted
        // is 2, and 255 + 2 = 257 is masked to 1. From 0 to 255 it is 65153 >> 8 = 254. A full
        // step can thus end one short of the target, while a step of 0 returns from exactly.
        const __m128i step = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(to, from), steps), round), 8);
        // The mask has to come before the pack below, which saturates: an unmasked 257 would
        // become 255 instead of 1.
        return _mm_and_si128(_mm_add_epi16(from, step), mask);
    };
    const __m128i lanes01 = lerp(_mm_unpacklo_epi8(low, zero), _mm_unpacklo_epi8(high, zero), steps01);
    const __m128i lanes23 = lerp(_mm_unpackhi_epi8(low, zero), _mm_unpackhi_epi8(high, zero), steps23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lanes01, lanes23));
}

// Copies the bytes in memory order, so broadcasting the word gives the same layout as loading four
// equal colours from an array. memcpy avoids reading the struct through an int32_t pointer.
int32_t ColorBits(ColorRGBA32 color)
{
    int32_t bits;
    static_assert(sizeof(bits) == sizeof(color));
    std::memcpy(&bits, &color, sizeof(bits));
    return bits;
}
} // namespace

// All inputs are loaded before the one store, so out may be the same array as lo or hi. No
// alignment is needed.
void LerpColorBytes4(const ColorRGBA32 lo[4], const ColorRGBA32 hi[4], const float r[4], ColorRGBA32 out[4])
{
    LerpColorBytes4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)),
        r, out);
}

// The colours are rounded to bytes before mixing, so the result can differ slightly from Evaluate:
// from 0 to 1 with a draw of 1, this gives 254 where Evaluate gives 1.0.
void MinMaxGradient::EvaluateTwoColors4(const float r[4], ColorRGBA32 out[4]) const
{
    // The two colours go straight into the lanes: four byte-wide stores read back as one vector
    // would stall the load behind them.
    const __m128i low = _mm_set1_epi32(ColorBits(ParticleColorToBytes(m_MinColor)));
    const __m128i high = _mm_set1_epi32(ColorBits(ParticleColorToBytes(m_MaxColor)));
    LerpColorBytes4(low, high, r, out);
}

// Both gradients have to exist and be in blend mode; neither is tested here. The min gradient goes
// into lo, so a draw of 0 gives its colour.
void MinMaxGradient::EvaluateTwoGradients4BlendBlend(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    ColorRGBA32 lo[4];
    ColorRGBA32 hi[4];
    EvaluateGradientBlend4(*m_MinGradient, t, lo);
    EvaluateGradientBlend4(*m_MaxGradient, t, hi);
    LerpColorBytes4(lo, hi, r, out);
}

// Only the choice of keys over time is stepped; the draw still mixes smoothly between the two
// chosen colours.
void MinMaxGradient::EvaluateTwoGradients4FixedFixed(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    ColorRGBA32 lo[4];
    ColorRGBA32 hi[4];
    EvaluateGradientFixed4(*m_MinGradient, t, lo);
    EvaluateGradientFixed4(*m_MaxGradient, t, hi);
    LerpColorBytes4(lo, hi, r, out);
}

// The first word of the suffix is the max gradient's mode and the second the min's: here max
// blends and min is fixed.
void MinMaxGradient::EvaluateTwoGradients4BlendFixed(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    ColorRGBA32 lo[4];
    ColorRGBA32 hi[4];
    EvaluateGradientFixed4(*m_MinGradient, t, lo);
    EvaluateGradientBlend4(*m_MaxGradient, t, hi);
    LerpColorBytes4(lo, hi, r, out);
}

void MinMaxGradient::EvaluateTwoGradients4FixedBlend(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    ColorRGBA32 lo[4];
    ColorRGBA32 hi[4];
    EvaluateGradientBlend4(*m_MinGradient, t, lo);
    EvaluateGradientFixed4(*m_MaxGradient, t, hi);
    LerpColorBytes4(lo, hi, r, out);
}

void MinMaxGradient::Evaluate4(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    switch (m_MinMaxState)
    {
    case kMinMaxGradientGradient:
        EvaluateGradient4(*m_MaxGradient, t, out);
        return;
    case kMinMaxGradientTwoColors:
        EvaluateTwoColors4(r, out);
        return;
    case kMinMaxGradientTwoGradients:
    {
        // Each gradient carries its own mode, so all four pairings can occur. The modes are read
        // once here, which spares the chosen function a test per gradient.
        const bool maxBlend = m_MaxGradient->m_Mode == kGradientModeBlend;
        const bool minBlend = m_MinGradient->m_Mode == kGradientModeBlend;
        if (maxBlend && minBlend)
            EvaluateTwoGradients4BlendBlend(t, r, out);
        else if (maxBlend)
            EvaluateTwoGradients4BlendFixed(t, r, out);
        else if (minBlend)
            EvaluateTwoGradients4FixedBlend(t, r, out);
        else
            EvaluateTwoGradients4FixedFixed(t, r, out);
        return;
    }
    case kMinMaxGradientRandomColor:
        // The draws are passed as the times, and t goes unread.
        EvaluateGradient4(*m_MaxGradient, r, out);
        return;
    default:
    {
        const ColorRGBA32 color = ParticleColorToBytes(m_MaxColor);
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = color;
        return;
    }
    }
}

// The four times in t serve every block, while r and out advance by four: block 2 reads r[8] to
// r[11] and writes out[8] to out[11]. Both need 4 * blocks entries, and zero blocks writes
// nothing.
void MinMaxGradient::EvaluateBlocks(const float t[4], const float* r, ColorRGBA32* out, size_t blocks) const
{
    if (m_MinMaxState == kMinMaxGradientTwoColors)
    {
        // Converted once for the whole run, then mixed by the same function EvaluateTwoColors4
        // uses, so the bytes agree with Evaluate4's.
        const __m128i low = _mm_set1_epi32(ColorBits(ParticleColorToBytes(m_MinColor)));
        const __m128i high = _mm_set1_epi32(ColorBits(ParticleColorToBytes(m_MaxColor)));
        for (size_t block = 0; block < blocks; ++block)
            LerpColorBytes4(low, high, r + 4 * block, out + 4 * block);
        return;
    }
    if (m_MinMaxState == kMinMaxGradientColor)
    {
        const ColorRGBA32 color = ParticleColorToBytes(m_MaxColor);
        for (size_t lane = 0; lane < 4 * blocks; ++lane)
            out[lane] = color;
        return;
    }
    for (size_t block = 0; block < blocks; ++block)
        Evaluate4(t, r + 4 * block, out + 4 * block);
}

namespace
{
// The first form's colour: one word of four bytes, r first.
struct PackedStoredColor
{
    // Opaque white: a word left untouched turns into 1 in every channel.
    uint32_t rgba = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
    ColorRGBAf ToColor() const
    {
        const ColorRGBA32 bytes = ColorRGBA32::FromPacked(rgba);
        // Dividing by 255 maps 255 to exactly 1 and 51 to 0.2, and ParticleColorChannelToByte
        // turns each result back into the same byte.
        return ColorRGBAf{float(bytes.r) / 255.0f, float(bytes.g) / 255.0f, float(bytes.b) / 255.0f, float(bytes.a) / 255.0f};
    }
};
} // namespace

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        // No field refers to an object; the kind still leaves the gradients the mode needs.
        SetMode(m_MinMaxState);
        return;
    }
    else
    {
        // Version 2 stores the colours as floats; version 1 held each as a packed word, which the
        // branch on IsVersionAtMost(1) below still reads.
        transfer.SetVersion(2);
        uint16_t storedMode = uint16_t(m_MinMaxState);
        transfer.Transfer(storedMode, "minMaxState");
        // The mode takes only two bytes, so the stream is aligned before the colours that follow.
        // Moving or dropping this changes the stored layout.
        transfer.Align();
        // The mode has to be settled before the gradients are transferred, since they are
        // dereferenced below. The stored value is compared unsigned, so 65535 becomes the random
        // colour mode. Writing calls SetMode too, to create a gradient the current mode lacks.
        if constexpr (TransferFunction::kIsReading)
            SetMode(storedMode <= uint16_t(kMinMaxGradientRandomColor) ? int16_t(storedMode) : int16_t(kMinMaxGradientRandomColor));
        else
            SetMode(m_MinMaxState);
        bool colorsRead = false;
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            if (transfer.IsVersionAtMost(1))
            {
                // The old words go through locals because their stored type differs from the float
                // members; the flag then keeps the current layout from being read on top of them.
                PackedStoredColor minColor;
                PackedStoredColor maxColor;
                transfer.Transfer(minColor, "minColor");
                transfer.Transfer(maxColor, "maxColor");
                m_MinColor = minColor.ToColor();
                m_MaxColor = maxColor.ToColor();
                colorsRead = true;
            }
        }
        if (!colorsRead)
        {
            transfer.Transfer(m_MinColor, "minColor", kTransferMetaVectorValue);
            transfer.Transfer(m_MaxColor, "maxColor", kTransferMetaVectorValue);
        }
        const bool maxInUse = m_MinMaxState == kMinMaxGradientGradient || m_MinMaxState == kMinMaxGradientTwoGradients
            || m_MinMaxState == kMinMaxGradientRandomColor;
        const bool minInUse = m_MinMaxState == kMinMaxGradientTwoGradients;
        // Gradients the mode does not use are neither stored nor replaced by what a file holds.
        Gradient unused;
        transfer.Transfer(maxInUse ? *m_MaxGradient : unused, "maxGradient");
        // A read may have filled unused with the file's max gradient, so it is set back to default
        // before it stands in for the min gradient.
        unused = Gradient();
        transfer.Transfer(minInUse ? *m_MinGradient : unused, "minGradient");
    }
}

// The template's body is in this source file, so each kind of transfer used elsewhere has to be
// instantiated here or it will not link.
QUELT_INSTANTIATE_STREAM_TRANSFERS(MinMaxGradient)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(MinMaxGradient, TypeTreeBuildTransfer)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(MinMaxGradient, TypeCheckedReadTransfer)

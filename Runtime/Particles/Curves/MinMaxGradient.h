#pragma once
// An animatable particle colour: a colour, a gradient, a random colour between two colours or two
// gradients, or a random colour of one gradient. The gradients are allocated on demand under
// "Particles" and owned by the record. Main thread changes it; jobs read it.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient/Gradient.h"

struct OptimizedGradient;

/// The minMaxState values of a MinMaxGradient.
enum MinMaxGradientMode : int16_t
{
    kMinMaxGradientColor = 0,
    kMinMaxGradientGradient = 1,
    kMinMaxGradientTwoColors = 2,
    kMinMaxGradientTwoGradients = 3,
    kMinMaxGradientRandomColor = 4,
};

class MinMaxGradient
{
public:
    /// Mode 0, both colours white, no gradients.
    MinMaxGradient() = default;
    ~MinMaxGradient() { ReleaseGradients(); }
    MinMaxGradient(const MinMaxGradient& other);
    MinMaxGradient& operator=(const MinMaxGradient& other);

    /// Both colours white, existing gradients back to the default, then SetMode(mode).
    void Reset(int16_t mode);
    /// Stores the mode and creates the gradients it needs: the max gradient for modes 1, 3 and 4,
    /// the min gradient too for mode 3. A mode outside 0 to 4 (damaged data) is stored as the
    /// random colour of one gradient, whose gradient is then created like any other.
    void SetMode(int16_t mode);
    /// The prepared tables of the gradients in use: the max gradient into `first` for modes 1, 3
    /// and 4, the min gradient into `second` for mode 3; nothing for the colour modes.
    void BuildOptimizedGradients(OptimizedGradient& first, OptimizedGradient& second) const;
    /// Frees both gradients.
    void ReleaseGradients();

    /// The colour at normalised age t; `random` picks between the two colours or gradients, or
    /// along the gradient of mode 4.
    ColorRGBAf Evaluate(float t, float random) const;

    /// Four particles' 8-bit colours at normalised times t with random values r, each through the
    /// evaluator the mode and the gradients' own modes pick (lane i for particle i).
    void Evaluate4(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    /// Evaluate4 over `blocks` consecutive blocks of four lanes that share the times t (a batch of
    /// births): the same bytes, the mode and the two colours' bytes worked out once.
    void EvaluateBlocks(const float t[4], const float* r, ColorRGBA32* out, size_t blocks) const;
    /// The random colour between the two colours, lerped in 8 bits.
    void EvaluateTwoColors4(const float r[4], ColorRGBA32 out[4]) const;
    /// The random colour between the two gradients at t, by the gradients' modes (max, then min).
    void EvaluateTwoGradients4BlendBlend(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    void EvaluateTwoGradients4FixedFixed(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    void EvaluateTwoGradients4BlendFixed(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    void EvaluateTwoGradients4FixedBlend(const float t[4], const float r[4], ColorRGBA32 out[4]) const;

    int16_t GetMode() const { return m_MinMaxState; }
    const ColorRGBAf& GetMinColor() const { return m_MinColor; }
    const ColorRGBAf& GetMaxColor() const { return m_MaxColor; }
    void SetMinColor(const ColorRGBAf& color) { m_MinColor = color; }
    void SetMaxColor(const ColorRGBAf& color) { m_MaxColor = color; }
    /// The gradients, null while absent.
    Gradient* GetMinGradient() const { return m_MinGradient; }
    Gradient* GetMaxGradient() const { return m_MaxGradient; }

    static const char* GetTypeString() { return "MinMaxGradient"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    /// "minMaxState" (UInt16, aligned), "minColor", "maxColor", "maxGradient", "minGradient". Only
    /// the gradients the mode uses are stored and read (records made first); the others are
    /// written as the default gradient and read into scratch. The first form's colours are single
    /// "rgba" words; a stored mode outside 0..4 reads as the random colour of one gradient.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    Gradient* m_MinGradient = nullptr;
    Gradient* m_MaxGradient = nullptr;
    ColorRGBAf m_MinColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_MaxColor{1.0f, 1.0f, 1.0f, 1.0f};
    int16_t m_MinMaxState = kMinMaxGradientColor;
};

/// A channel in 8 bits: clamped to [0, 1], times 255, plus 0.5, truncated.
uint8_t ParticleColorChannelToByte(float value);
ColorRGBA32 ParticleColorToBytes(const ColorRGBAf& color);
/// The blend evaluation of a gradient at four normalised times, in floats and in 8 bits.
void EvaluateGradientBlendFloat4(const Gradient& gradient, const float t[4], ColorRGBAf out[4]);
void EvaluateGradientBlend4(const Gradient& gradient, const float t[4], ColorRGBA32 out[4]);
/// The fixed evaluation: each lane takes the first key whose time is not below its own.
void EvaluateGradientFixed4(const Gradient& gradient, const float t[4], ColorRGBA32 out[4]);
/// The gradient's own evaluator by its mode (0 blend, any other fixed).
void EvaluateGradient4(const Gradient& gradient, const float t[4], ColorRGBA32 out[4]);
/// Per lane: lo + ((hi - lo) × trunc(r × 255) + 128) / 256 (floor), each channel modulo 256.
void LerpColorBytes4(const ColorRGBA32 lo[4], const ColorRGBA32 hi[4], const float r[4], ColorRGBA32 out[4]);

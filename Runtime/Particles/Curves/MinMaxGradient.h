#pragma once
// An animatable particle colour: a colour, a gradient, a random colour between two colours or two
// gradients, or a random colour of one gradient. The gradients are allocated on demand under
// "Particles" and owned by the record. Main thread changes it; jobs read it.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient/Gradient.h"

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
    /// the min gradient too for mode 3. Modes outside 0 to 4 are stored as 0.
    void SetMode(int16_t mode);
    /// Frees both gradients.
    void ReleaseGradients();

    /// The colour at normalised age t; `random` picks between the two colours or gradients, or
    /// along the gradient of mode 4.
    ColorRGBAf Evaluate(float t, float random) const;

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
    /// "minMaxState" (int16, aligned), "minColor", "maxColor", "maxGradient", "minGradient". An
    /// absent gradient is written as the default one; a read keeps a stored gradient only where
    /// the mode needs one or one already exists, and a stored mode outside 0..4 reads as 0.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    Gradient* m_MinGradient = nullptr;
    Gradient* m_MaxGradient = nullptr;
    ColorRGBAf m_MinColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_MaxColor{1.0f, 1.0f, 1.0f, 1.0f};
    int16_t m_MinMaxState = kMinMaxGradientColor;
};

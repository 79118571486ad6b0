#pragma once
// The piece every particle curve form is made of: one cubic ((a·u + b)·u + c)·u + d in a
// segment-local time u, its four coefficients in one 16-byte vector so a pass over four particles
// broadcasts each. Plain values; any thread.

struct alignas(16) ParticleCubic
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    float Evaluate(float u) const { return ((a * u + b) * u + c) * u + d; }
    /// Every coefficient times its own factor: (1/4, 1/3, 1/2, 1) turns the cubic into its
    /// integral divided by u, (1/20, 1/12, 1/6, 1/2) into its double integral divided by u².
    ParticleCubic Scaled(float fa, float fb, float fc, float fd) const { return ParticleCubic{a * fa, b * fb, c * fc, d * fd}; }
    ParticleCubic Scaled(float k) const { return Scaled(k, k, k, k); }
    ParticleCubic Integrated() const { return Scaled(1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f); }
    ParticleCubic DoubleIntegrated() const { return Scaled(1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f); }
};

/// The lowest and highest value of a quantity.
struct ParticleValueRange
{
    float minimum;
    float maximum;

    void Widen(float value)
    {
        minimum = value < minimum ? value : minimum;
        maximum = value > maximum ? value : maximum;
    }
    /// The lower of the two minimums and the higher of the two maximums.
    static ParticleValueRange Combined(const ParticleValueRange& a, const ParticleValueRange& b)
    {
        return ParticleValueRange{a.minimum < b.minimum ? a.minimum : b.minimum, a.maximum > b.maximum ? a.maximum : b.maximum};
    }
};

/// The range of a double-integrated form from (0, 0) over the 20 normalised ages 0.05, 0.10 .. 1.00,
/// four at a time.
template<typename Form>
ParticleValueRange SampleDoubleIntegratedRange(const Form& form)
{
    ParticleValueRange range{0.0f, 0.0f};
    for (int i = 0; i < 20; i += 4)
    {
        for (int lane = 0; lane < 4; ++lane)
            range.Widen(form.EvaluateDoubleIntegrated(static_cast<float>(i + lane + 1) * 0.05f));
    }
    return range;
}

#pragma once
// Low-frequency RGB lighting as nine spherical-harmonic terms per colour channel, and the smaller
// four-term form it converts to and from. Light probes, ambient light and renderers accumulate
// lights into it, blend probe sets with weights, evaluate it for directions and pack it into the
// seven shader vectors that materials read. Pure value types: any thread.
//
// Channel-major storage: coefficients 0-8 red, 9-17 green, 18-26 blue. Coefficient i of a
// channel multiplies, for a unit direction (x, y, z): 1; y; z; x; x*y; y*z; 3*z*z - 1; x*z;
// x*x - y*y. The basis normalisation and the cosine-lobe convolution are already folded in, so a
// channel evaluates as the plain sum and comes out in colour units.

class SphericalHarmonicsL2;
struct ColorRGBAf;
struct Vector3f;
struct Vector4f;

/// Four terms (constant, x, y, z) per channel, channel-major.
struct SphericalHarmonicsL1
{
    /// Red (constant, x, y, z), then green, then blue.
    float m_Coefficients[12];

    /// All twelve zero.
    void SetZero();
    /// l_i += other_i * weight for all twelve.
    void AddWeighted(const SphericalHarmonicsL1& other, float weight);
    /// Per channel: constant = c0, x = c3, y = c1, z = c2, copied unscaled (so not the inverse of
    /// SphericalHarmonicsL2::SetFromL1, which doubles the linear terms).
    void SetFromL2(const SphericalHarmonicsL2& sh);
};

class SphericalHarmonicsL2
{
public:
    /// Number of coefficients per colour channel.
    static constexpr int kCoefficientsPerChannel = 9;
    /// Number of stored coefficients.
    static constexpr int kCoefficientCount = 27;
    /// Number of float4 vectors GetShaderConstants writes.
    static constexpr int kShaderConstantCount = 7;

    /// Channel-major coefficients; stored as "sh[ 0]" ... "sh[26]".
    float m_Coefficients[kCoefficientCount];

    /// All 27 coefficients zero.
    void SetZero();
    /// c_i += other_i for all 27.
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    /// c_i += other_i * weight for all 27 (probe blending).
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    /// Adds a colour that evaluates the same in every direction.
    void AddAmbientLight(const ColorRGBAf& color);
    /// Adds a directional light that evaluates to `color` in `direction` (unit length expected,
    /// not normalised here), 1/17 of it opposite and 1.5/17 of it perpendicular.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    /// Writes (r, g, b, 1) for each of `count` directions (used as given, not normalised); a
    /// count of zero or less writes nothing.
    void Evaluate(const Vector3f* directions, int count, ColorRGBAf* out) const;
    /// The seven float4 the shaders read, in order SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC.
    void GetShaderConstants(Vector4f out[kShaderConstantCount]) const;
    /// The nine coefficients of `channel` (0 red, 1 green, 2 blue).
    const float* GetChannel(int channel) const { return m_Coefficients + kCoefficientsPerChannel * channel; }
    /// The nine coefficients of `channel` (0 red, 1 green, 2 blue).
    float* GetChannel(int channel) { return m_Coefficients + kCoefficientsPerChannel * channel; }
    /// Per channel: c0 = constant, c1 = 2y, c2 = 2z, c3 = 2x, the rest zero.
    void SetFromL1(const SphericalHarmonicsL1& l1);
    /// Adds `weight` times the form SetFromL1 would give.
    void AddWeightedL1(const SphericalHarmonicsL1& l1, float weight);
};

/// Type name of the stored form.
inline constexpr const char* kSphericalHarmonicsL2TypeName = "SphericalHarmonicsL2";
/// Name of stored field `index` (0..26): "sh[ 0]" ... "sh[26]"; null outside that range.
const char* GetSphericalHarmonicsL2FieldName(int index);

/*
 * Accumulates light as nine polynomial weights per colour channel and turns those weights into
 * colours for given directions. The normalisation constants are multiplied in when a light is
 * added, so evaluation is a plain polynomial in x, y and z. Within a channel, term 0 is constant,
 * terms 1 to 3 follow y, z, x, and terms 4 to 8 are quadratic. Evaluate reads its weights through
 * GetShaderConstants, so both share one packing. The L1 form keeps four values per channel ordered
 * constant, x, y, z, and the conversions reorder between the two.
 */
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <immintrin.h> // SSE2, present on every x86-64 processor

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// 16*pi/17 rescales the clamped-cosine lobe so that a light evaluates to exactly its colour in its
// own direction.
constexpr float kDirectionalLightScale = 2.956793f;

// Real spherical-harmonic normalisation of each term, and the same constant multiplied by its
// band's clamped-cosine convolution factor (1, 2/3, 1/4). Constant-initialised: valid before main.
constexpr float kSHBasisConstants[9] = {0.2820948f, 0.4886025f, 0.4886025f, 0.4886025f, 1.0925485f,
                                        1.0925485f, 0.9461747f, 1.0925485f, 0.5462742f};
// Entry 6 belongs to 3*z*z - 1, the form used in evaluation, so it also carries a factor 1/3:
// 0.9461747 / 3 / 4 = 0.0788479.
constexpr float kSHConvolvedConstants[9] = {0.2820948f, 0.3257350f, 0.3257350f, 0.3257350f, 0.2731371f,
                                            0.2731371f, 0.0788479f, 0.2731371f, 0.1365685f};

const char* const kSHFieldNames[SphericalHarmonicsL2::kCoefficientCount] = {
    "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
    "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
    "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]",
};
} // namespace

void SphericalHarmonicsL1::SetZero()
{
    for (float& coefficient : m_Coefficients)
        coefficient = 0.0f;
}

void SphericalHarmonicsL1::AddWeighted(const SphericalHarmonicsL1& other, float weight)
{
    for (int index = 0; index < 12; ++index)
        m_Coefficients[index] += other.m_Coefficients[index] * weight;
}

// Keeps the constant and linear terms unscaled and drops the quadratic terms 4 to 8.
void SphericalHarmonicsL1::SetFromL2(const SphericalHarmonicsL2& sh)
{
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* source = sh.GetChannel(channel);
        float* destination = m_Coefficients + 4 * channel;
        destination[0] = source[0];
        destination[1] = source[3];
        destination[2] = source[1];
        destination[3] = source[2];
    }
}

void SphericalHarmonicsL2::SetZero()
{
    for (float& coefficient : m_Coefficients)
        coefficient = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int index = 0; index < kCoefficientCount; ++index)
        m_Coefficients[index] += other.m_Coefficients[index];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int index = 0; index < kCoefficientCount; ++index)
        m_Coefficients[index] += other.m_Coefficients[index] * weight;
}

// Term 0 is evaluated with no further factor, so adding 0.2 here raises the result by 0.2 in every
// direction. Alpha is ignored.
void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBAf& color)
{
    GetChannel(0)[0] += color.r;
    GetChannel(1)[0] += color.g;
    GetChannel(2)[0] += color.b;
}

// The direction must have unit length for the light to return exactly its colour. For white light
// along +Z, evaluated at +Z, the constant, linear and quadratic bands give 4/17 + 8/17 + 5/17 = 1.
void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    const float x = direction.x, y = direction.y, z = direction.z;
    // The polynomial of each term at the light's direction; term 6 uses z*z - 1/3, which is
    // (3*z*z - 1)/3 with the 1/3 folded into its constants.
    const float basis[9] = {1.0f, y, z, x, x * y, y * z, z * z - 1.0f / 3.0f, x * z, x * x - y * y};
    const float channels[3] = {color.r, color.g, color.b};
    for (int channel = 0; channel < 3; ++channel)
    {
        const float s = channels[channel] * kDirectionalLightScale;
        float* coefficients = GetChannel(channel);
        coefficients[0] += s * kSHBasisConstants[0] * kSHConvolvedConstants[0];
        for (int term = 1; term < kCoefficientsPerChannel; ++term)
            coefficients[term] += s * kSHBasisConstants[term] * kSHConvolvedConstants[term] * basis[term];
    }
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f out[kShaderConstantCount]) const
{
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* c = GetChannel(channel);
        // Term 6 stands for c[6] * (3*z*z - 1): its -c[6] is folded into the constant here and
        // 3*c[6] becomes the z*z weight below. With c[6] = 0.1 and z = 1 that is 0.3 - 0.1 = 0.2.
        out[channel] = Vector4f(c[3], c[1], c[2], c[0] - c[6]);
        out[3 + channel] = Vector4f(c[4], c[5], 3.0f * c[6], c[7]);
    }
    out[6] = Vector4f(GetChannel(0)[8], GetChannel(1)[8], GetChannel(2)[8], 1.0f);
}

// Directions are used as given: doubling the length doubles the linear part and quadruples the
// quadratic part. Results are not clamped, and one white light dips to about -0.037 where the
// cosine to its direction is -8/15. A count of zero or less leaves out untouched.
void SphericalHarmonicsL2::Evaluate(const Vector3f* directions, int count, ColorRGBAf* out) const
{
    if (count <= 0)
        return;
    Vector4f constants[kShaderConstantCount];
    GetShaderConstants(constants);
    const Vector4f* shA = constants;
    const Vector4f* shB = constants + 3;
    const Vector4f& shC = constants[6];

    // Lanes are the channels r, g, b and a spare fourth lane: each polynomial term gets one vector
    // of its three channel weights. Alpha is written as 1 directly, since a weight of 0 times an
    // infinite or NaN direction would not stay 0.
    float weights[9][4];
    // Transposes the per-channel constants into per-term rows, so one multiply serves all three
    // channels.
    for (int lane = 0; lane < 3; ++lane)
    {
        weights[0][lane] = shA[lane].x;
        weights[1][lane] = shA[lane].y;
        weights[2][lane] = shA[lane].z;
        weights[3][lane] = shA[lane].w;
        weights[4][lane] = shB[lane].x;
        weights[5][lane] = shB[lane].y;
        weights[6][lane] = shB[lane].z;
        weights[7][lane] = shB[lane].w;
        weights[8][lane] = shC[lane];
    }
    // The load below reads all four floats of a row, so the spare one needs a value.
    for (int term = 0; term < 9; ++term)
        weights[term][3] = 0.0f;

    __m128 w[9];
    for (int term = 0; term < 9; ++term)
        w[term] = _mm_loadu_ps(weights[term]);
    for (int index = 0; index < count; ++index)
    {
        const float x = directions[index].x, y = directions[index].y, z = directions[index].z;
        __m128 sum = _mm_add_ps(_mm_mul_ps(w[0], _mm_set1_ps(x)), _mm_mul_ps(w[1], _mm_set1_ps(y)));
        sum = _mm_add_ps(sum, _mm_mul_ps(w[2], _mm_set1_ps(z)));
        sum = _mm_add_ps(sum, w[3]);
        sum = _mm_add_ps(sum, _mm_mul_ps(w[4], _mm_set1_ps(x * y)));
        sum = _mm_add_ps(sum, _mm_mul_ps(w[5], _mm_set1_ps(y * z)));
        sum = _mm_add_ps(sum, _mm_mul_ps(w[6], _mm_set1_ps(z * z)));
        sum = _mm_add_ps(sum, _mm_mul_ps(w[7], _mm_set1_ps(z * x)));
        sum = _mm_add_ps(sum, _mm_mul_ps(w[8], _mm_set1_ps(x * x - y * y)));
        float lanes[4];
        _mm_storeu_ps(lanes, sum);
        out[index] = ColorRGBAf(lanes[0], lanes[1], lanes[2], 1.0f);
    }
}

void SphericalHarmonicsL2::SetFromL1(const SphericalHarmonicsL1& l1)
{
    // AddWeightedL1 only accumulates into terms 0 to 3, so old values, including the quadratic
    // terms, must be cleared first.
    SetZero();
    AddWeightedL1(l1, 1.0f);
}

void SphericalHarmonicsL2::AddWeightedL1(const SphericalHarmonicsL1& l1, float weight)
{
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* source = l1.m_Coefficients + 4 * channel;
        float* destination = GetChannel(channel);
        destination[0] += source[0] * weight;
        // Linear terms are doubled here but copied unscaled by SetFromL2, so a linear 0.5 taken
        // through both conversions comes back as 1.0.
        destination[1] += 2.0f * source[2] * weight;
        destination[2] += 2.0f * source[3] * weight;
        destination[3] += 2.0f * source[1] * weight;
    }
}

// Returns null for an index outside 0 to 26; otherwise a string literal that the caller must not
// free.
const char* GetSphericalHarmonicsL2FieldName(int index)
{
    if (index < 0 || index >= SphericalHarmonicsL2::kCoefficientCount)
        return nullptr;
    return kSHFieldNames[index];
}

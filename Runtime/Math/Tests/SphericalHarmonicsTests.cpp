/*
 * Checks second-order spherical harmonics lighting with nine coefficients for each of three colour
 * channels. Lights are added to a zeroed set of coefficients and evaluated in chosen directions,
 * then compared with known fractions of the light's colour or with the polynomials written out by
 * hand. The remaining tests cover the packing into shader constants, sums and weights, the
 * conversions to and from the first-order form, and the names of the stored fields. Coefficient
 * order matters throughout: constant, then y, z, x, then the five quadratic terms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// The channel sum written term by term from the polynomials, independent of the shader packing.
float EvaluateChannelDirectly(const SphericalHarmonicsL2& sh, int channel, const Vector3f& n)
{
    // The basis normalisation is already folded into the coefficients, so the plain polynomials
    // can be summed without further factors.
    const float* c = sh.GetChannel(channel);
    const float x = n.x, y = n.y, z = n.z;
    return c[0] + c[1] * y + c[2] * z + c[3] * x + c[4] * x * y + c[5] * y * z + c[6] * (3 * z * z - 1) + c[7] * x * z +
           c[8] * (x * x - y * y);
}

ColorRGBAf EvaluateOne(const SphericalHarmonicsL2& sh, const Vector3f& direction)
{
    // The result starts at -1 in every component, so one that Evaluate fails to write does not
    // look like a valid colour.
    ColorRGBAf result(-1, -1, -1, -1);
    sh.Evaluate(&direction, 1, &result);
    return result;
}

// Colour channels get a tolerance because they are sums of rounded products; alpha is compared
// exactly.
void ExpectColorNear(const ColorRGBAf& actual, const ColorRGBAf& expected, float tolerance)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_EQ(actual.a, expected.a);
}

// The Add methods accumulate into the existing coefficients, so a set has to be cleared before its
// first light.
SphericalHarmonicsL2 Zeroed()
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    return sh;
}
} // namespace

TEST(SphericalHarmonicsL2, AmbientLightEvaluatesTheSameInEveryDirection)
{
    SphericalHarmonicsL2 sh = Zeroed();
    // The light's alpha of 0.9 plays no part: evaluation gives alpha 1.
    sh.AddAmbientLight(ColorRGBAf(0.2f, 0.3f, 0.4f, 0.9f));
    const Vector3f directions[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, Normalize(Vector3f(1, 2, -3))};
    for (const Vector3f& direction : directions)
    {
        SCOPED_TRACE(testing::Message() << direction.x << " " << direction.y << " " << direction.z);
        const ColorRGBAf color = EvaluateOne(sh, direction);
        EXPECT_FLOAT_EQ(color.r, 0.2f);
        EXPECT_FLOAT_EQ(color.g, 0.3f);
        EXPECT_FLOAT_EQ(color.b, 0.4f);
        EXPECT_EQ(color.a, 1.0f);
    }
}

TEST(SphericalHarmonicsL2, DirectionalLightIsBrightestTowardsItsDirection)
{
    SphericalHarmonicsL2 sh = Zeroed();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 0.5f, 0.25f, 1));
    struct Row
    {
        const char* name;
        Vector3f direction;
        float fraction; // of the light's colour
    };
    // Along the light's axis the sum is a + b * cos + c * (3 * cos^2 - 1) with a = 4/17, b = 8/17
    // and c = 2.5/17. Facing the light gives (4 + 8 + 5) / 17 = 1, facing away (4 - 8 + 5) / 17 =
    // 1/17, and perpendicular (4 - 2.5) / 17 = 1.5/17.
    const Row rows[] = {
        {"towards the light", {0, 0, 1}, 1.0f},
        {"away from the light", {0, 0, -1}, 1.0f / 17.0f},
        {"perpendicular along x", {1, 0, 0}, 1.5f / 17.0f},
        {"perpendicular along y", {0, -1, 0}, 1.5f / 17.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ExpectColorNear(EvaluateOne(sh, row.direction), ColorRGBAf(row.fraction, 0.5f * row.fraction, 0.25f * row.fraction, 1), 2e-6f);
    }
}

TEST(SphericalHarmonicsL2, DirectionalLightInAnyDirectionKeepsItsShape)
{
    std::mt19937 engine(17);
    std::normal_distribution<float> gaussian;
    for (int i = 0; i < 200; ++i)
    {
        // Normalising three independent gaussian values gives directions spread evenly over the
        // sphere.
        const Vector3f d = Normalize(Vector3f(gaussian(engine), gaussian(engine), gaussian(engine)));
        SphericalHarmonicsL2 sh = Zeroed();
        sh.AddDirectionalLight(d, ColorRGBAf(1, 1, 1, 1));
        // The constant term is 4/17 of the colour whatever the direction.
        EXPECT_NEAR(sh.GetChannel(1)[0], 0.2352941f, 1e-6f);
        EXPECT_NEAR(EvaluateOne(sh, d).r, 1.0f, 1e-5f);
        EXPECT_NEAR(EvaluateOne(sh, -d).g, 1.0f / 17.0f, 1e-5f);
    }
}

TEST(SphericalHarmonicsL2, EvaluateMatchesTheBasisPolynomials)
{
    std::mt19937 engine(23);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    SphericalHarmonicsL2 sh;
    for (float& coefficient : sh.m_Coefficients)
        coefficient = value(engine);
    // Directions are used as given, so non-unit vectors must follow the same polynomials.
    std::vector<Vector3f> directions(37);
    for (Vector3f& direction : directions)
        direction = Vector3f(value(engine), value(engine), value(engine)) * 1.5f;
    // One colour more than there are directions: the extra one must keep its -9, which shows that
    // Evaluate does not write past the count. As 37 is not a multiple of 4 or 8, a batched
    // evaluation would also have to deal with a remainder.
    std::vector<ColorRGBAf> colors(directions.size() + 1, ColorRGBAf(-9, -9, -9, -9));
    sh.Evaluate(directions.data(), static_cast<int>(directions.size()), colors.data());
    for (size_t i = 0; i < directions.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(colors[i].r, EvaluateChannelDirectly(sh, 0, directions[i]), 1e-5f);
        EXPECT_NEAR(colors[i].g, EvaluateChannelDirectly(sh, 1, directions[i]), 1e-5f);
        EXPECT_NEAR(colors[i].b, EvaluateChannelDirectly(sh, 2, directions[i]), 1e-5f);
        EXPECT_EQ(colors[i].a, 1.0f);
    }
    EXPECT_EQ(colors.back().r, -9.0f);
}

// Only alpha is checked. Even with zero linear and quadratic coefficients the colour channels can
// become NaN, because 0 times NaN or infinity is NaN; alpha must not depend on the direction.
TEST(SphericalHarmonicsL2, EvaluateWritesAlphaOneEvenForNonFiniteDirections)
{
    SphericalHarmonicsL2 sh = Zeroed();
    sh.AddAmbientLight(ColorRGBAf(0.2f, 0.3f, 0.4f, 1));
    const float infinity = INFINITY;
    const Vector3f rows[] = {Vector3f(NAN, 0, 0), Vector3f(0, infinity, 0), Vector3f(-infinity, 1, NAN)};
    for (const Vector3f& direction : rows)
    {
        SCOPED_TRACE(testing::Message() << direction.x << " " << direction.y << " " << direction.z);
        EXPECT_EQ(EvaluateOne(sh, direction).a, 1.0f);
    }
}

TEST(SphericalHarmonicsL2, EvaluateOfNoDirectionsWritesNothing)
{
    SphericalHarmonicsL2 sh = Zeroed();
    sh.AddAmbientLight(ColorRGBAf(1, 1, 1, 1));
    const Vector3f direction(0, 1, 0);
    // The count is signed, and negative values have to behave like zero instead of turning into a
    // huge unsigned length.
    for (int count : {0, -1, -100})
    {
        SCOPED_TRACE(count);
        ColorRGBAf untouched(-3, -3, -3, -3);
        sh.Evaluate(&direction, count, &untouched);
        EXPECT_EQ(untouched, ColorRGBAf(-3, -3, -3, -3));
    }
}

TEST(SphericalHarmonicsL2, ShaderConstantsPackTheChannels)
{
    SphericalHarmonicsL2 sh;
    // Numbering the coefficients from 1 makes each packed value show where it came from.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        sh.m_Coefficients[i] = static_cast<float>(i + 1);
    // The first three vectors hold one channel each as (c3, c1, c2, c0 - c6), to be multiplied by
    // (x, y, z, 1). The next three hold (c4, c5, 3 * c6, c7) for (xy, yz, zz, xz), and the last
    // holds c8 of red, green and blue for x * x - y * y. For red c6 is 7, so its -1 part goes into
    // 1 - 7 and its 3 * z * z part becomes 21.
    Vector4f constants[SphericalHarmonicsL2::kShaderConstantCount];
    sh.GetShaderConstants(constants);
    // Red is 1..9, green 10..18, blue 19..27.
    const Vector4f expected[] = {
        {4, 2, 3, 1 - 7}, {13, 11, 12, 10 - 16}, {22, 20, 21, 19 - 25},
        {5, 6, 21, 8}, {14, 15, 48, 17}, {23, 24, 75, 26},
        {9, 18, 27, 1},
    };
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(constants[i], expected[i]);
    }
}

TEST(SphericalHarmonicsL2, SumsAndWeightsActOnEveryCoefficient)
{
    SphericalHarmonicsL2 a, b;
    // The pairs add up to 100 everywhere, so a skipped or shifted coefficient stands out. All
    // results are whole or half numbers, which floats hold exactly: index 10 gives 10 + 0.5 * 90 =
    // 55.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
    {
        a.m_Coefficients[i] = static_cast<float>(i);
        b.m_Coefficients[i] = static_cast<float>(100 - i);
    }
    SphericalHarmonicsL2 sum = a;
    sum += b;
    SphericalHarmonicsL2 weighted = a;
    weighted.AddWeighted(b, 0.5f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sum.m_Coefficients[i], 100.0f);
        EXPECT_EQ(weighted.m_Coefficients[i], static_cast<float>(i) + 0.5f * static_cast<float>(100 - i));
    }
}

TEST(SphericalHarmonicsL2, FirstOrderConversionsDoubleTheLinearTerms)
{
    SphericalHarmonicsL1 l1;
    for (int i = 0; i < 12; ++i)
        l1.m_Coefficients[i] = static_cast<float>(i + 1); // per channel: constant, x, y, z
    SphericalHarmonicsL2 sh;
    // The filler of 42 shows that SetFromL1 overwrites everything and clears the quadratic terms
    // instead of adding to them.
    for (float& coefficient : sh.m_Coefficients)
        coefficient = 42.0f;
    sh.SetFromL1(l1);
    for (int channel = 0; channel < 3; ++channel)
    {
        SCOPED_TRACE(channel);
        // The first-order form stores x, y, z and the second-order one y, z, x, so the indices are
        // permuted as well as doubled. Red 1, 2, 3, 4 becomes 1, 6, 8, 4.
        const float* c = sh.GetChannel(channel);
        const float* l = l1.m_Coefficients + 4 * channel;
        EXPECT_EQ(c[0], l[0]);
        EXPECT_EQ(c[1], 2 * l[2]);
        EXPECT_EQ(c[2], 2 * l[3]);
        EXPECT_EQ(c[3], 2 * l[1]);
        for (int term = 4; term < 9; ++term)
            EXPECT_EQ(c[term], 0.0f) << term;
    }

    // The way back restores the order but does not halve, so a round trip leaves the constant term
    // alone and doubles the linear ones.
    SphericalHarmonicsL1 back;
    back.SetFromL2(sh);
    for (int channel = 0; channel < 3; ++channel)
    {
        SCOPED_TRACE(channel);
        EXPECT_EQ(back.m_Coefficients[4 * channel + 0], l1.m_Coefficients[4 * channel + 0]);
        for (int axis = 1; axis < 4; ++axis)
            EXPECT_EQ(back.m_Coefficients[4 * channel + axis], 2 * l1.m_Coefficients[4 * channel + axis]) << axis;
    }

    // The weights 0.25 and 0.75 add up to 1, so two weighted additions have to match a single
    // SetFromL1, doubling included.
    SphericalHarmonicsL2 accumulated = Zeroed();
    accumulated.AddWeightedL1(l1, 0.25f);
    accumulated.AddWeightedL1(l1, 0.75f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(accumulated.m_Coefficients[i], sh.m_Coefficients[i]) << i;

    // Within the first-order form nothing is converted; the factor 2 here is only the weight.
    SphericalHarmonicsL1 blended;
    blended.SetZero();
    blended.AddWeighted(l1, 2.0f);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(blended.m_Coefficients[i], 2 * l1.m_Coefficients[i]) << i;
}

TEST(SphericalHarmonicsL2, StoredFieldsAreNamedWithAPaddedIndex)
{
    struct Row
    {
        int index;
        const char* name;
    };
    const Row rows[] = {{0, "sh[ 0]"}, {9, "sh[ 9]"}, {10, "sh[10]"}, {26, "sh[26]"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(GetSphericalHarmonicsL2FieldName(row.index), row.name);
    }
    // The set keeps copies compared by content, so 27 entries mean that no two fields share a
    // name.
    std::set<std::string> names;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        names.insert(GetSphericalHarmonicsL2FieldName(i));
    EXPECT_EQ(names.size(), 27u);
    // Valid indices are 0 to 26; both neighbours of that range give a null pointer, not a name.
    EXPECT_EQ(GetSphericalHarmonicsL2FieldName(27), nullptr);
    EXPECT_EQ(GetSphericalHarmonicsL2FieldName(-1), nullptr);
    EXPECT_STREQ(kSphericalHarmonicsL2TypeName, "SphericalHarmonicsL2");
}

// The GI environment cube from flat and trilight ambient settings, the face conversion of both
// read-back formats, and the change hashes: what they follow and what they leave out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GI/Enlighten/Environment/GIChangeHashes.h"
#include "Runtime/GI/Enlighten/Environment/GIEnvironmentCapture.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/SavedMaterialProperties.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kFaceSize = 4;
// Six faces of 4 x 4 texels with four floats each, 384 in all.
constexpr size_t kCubeFloats = 6 * kFaceSize * kFaceSize * 4;

// A fixed colour space for the fixture's tests, since GetMaterialPropertiesHash mixes the active
// one into its result.
int GIEnvironmentTestColorSpace()
{
    return 0;
}

// Gives each test its own objects and, on request, its own render settings registered as the
// global manager. The code under test reads that global state, so these tests set it up through
// Settings() instead of passing settings in.
class GIEnvironmentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        RenderSettings::InitializeClass();
        SetActiveColorSpaceHook(&GIEnvironmentTestColorSpace);
    }
    // The order matters: the global slot is emptied first, because the settings are among the
    // objects destroyed next and the slot would otherwise point at a dead object. The class
    // cleanup waits until its instances are gone.
    void TearDown() override
    {
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, nullptr);
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        SetActiveColorSpaceHook(nullptr);
        RenderSettings::CleanupClass();
    }
    // Creates an object the fixture owns: it goes into m_Objects and TearDown destroys it, so a
    // test must not destroy it as well.
    template <class Class>
    Class* Make()
    {
        Object* object = CreateObjectOfType(Class::GetClassTypeRecord());
        EXPECT_NE(object, nullptr);
        object->Reset();
        m_Objects.push_back(object);
        // The cast holds because the object was created from the type record of this same Class.
        return static_cast<Class*>(object);
    }
    // Creates and registers the settings at the first call and returns the same object afterwards,
    // so a test can change one value at a time and keep the rest.
    RenderSettings& Settings()
    {
        if (m_Settings == nullptr)
        {
            m_Settings = Make<RenderSettings>();
            EXPECT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, m_Settings));
        }
        return *m_Settings;
    }

    // Null until Settings() is first called. It does not own the object; m_Objects does.
    RenderSettings* m_Settings = nullptr;
    std::vector<Object*> m_Objects;
};

/// The texel (r, g, b, a) of face f at (x, y).
const float* Texel(const std::vector<float>& cube, int32_t face, int32_t x, int32_t y)
{
    // For face 1, x 2, y 3 the offset is ((1 x 4 + 3) x 4 + 2) x 4 = 120 floats.
    return cube.data() + ((size_t(face) * kFaceSize + size_t(y)) * kFaceSize + size_t(x)) * 4;
}

// Repeats the hashing step of the code under test, so that expected hashes can be built by hand.
// The value must have the same type as there, because its size is hashed too.
template <class Value>
void Chain(Hash128& hash, const Value& value)
{
    SpookyHash128(&value, sizeof(value), &hash.hashData.u64[0], &hash.hashData.u64[1]);
}
} // namespace

TEST_F(GIEnvironmentTest, FlatAmbientFillsEveryTexelWithItsLinearColour)
{
    Settings().SetAmbientMode(RenderSettings::kAmbientFlat);
    Settings().SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    // Filled with -1, which no expected texel holds, so a texel left unwritten fails the checks.
    std::vector<float> cube(kCubeFloats, -1.0f);
    ASSERT_TRUE(RenderGIEnvironment(kFaceSize, cube.data()));
    for (size_t texel = 0; texel < kCubeFloats / 4; ++texel)
    {
        SCOPED_TRACE(texel);
        // Gamma 0.5 is ((0.5 + 0.055) / 1.055) ^ 2.4 in linear, about 0.21404.
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(cube[texel * 4 + size_t(c)], 0.21404f, 1e-5f);
        ASSERT_EQ(cube[texel * 4 + 3], 1.0f);
    }
    // The null check sits in RenderGIEnvironment; FillGIEnvironmentFlat on its own would return
    // true for a null output.
    EXPECT_FALSE(RenderGIEnvironment(kFaceSize, nullptr));

    // Skybox mode without a skybox material is the flat fill of the sky colour.
    Settings().SetAmbientMode(RenderSettings::kAmbientSkybox);
    std::vector<float> skyboxless(kCubeFloats, -1.0f);
    ASSERT_TRUE(RenderGIEnvironment(kFaceSize, skyboxless.data()));
    // Exact equality is fair here, since both cubes come from the same fill with the same colour.
    EXPECT_EQ(skyboxless, cube);
}

TEST_F(GIEnvironmentTest, TrilightPaintsTheSkyOnTheUpFaceAndTheEquatorAround)
{
    Settings().SetAmbientMode(RenderSettings::kAmbientGradient);
    Settings().SetAmbientSkyColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    Settings().SetAmbientEquatorColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    Settings().SetAmbientGroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    std::vector<float> cube(kCubeFloats, -1.0f);
    ASSERT_TRUE(RenderGIEnvironment(kFaceSize, cube.data()));
    for (int32_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        // Face 2 is +Y, the one face that takes the sky colour. Black for the equator and ground
        // makes a misplaced face visible.
        const float expected = face == 2 ? 1.0f : 0.0f;
        for (int32_t y = 0; y < kFaceSize; ++y)
            for (int32_t x = 0; x < kFaceSize; ++x)
            {
                const float* texel = Texel(cube, face, x, y);
                // Compared exactly, because 1 and 0 become the bytes 255 and 0, which divide back
                // to exactly 1 and 0.
                ASSERT_EQ(texel[0], expected);
                ASSERT_EQ(texel[1], expected);
                ASSERT_EQ(texel[2], expected);
                ASSERT_EQ(texel[3], 1.0f);
            }
    }
    // The ground colour goes down (face 3), the equator's to the four sides.
    Settings().SetAmbientGroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    // Red above 1 and green below 0 are there to reach both ends of the clamp in QuantiseByte.
    Settings().SetAmbientEquatorColor(ColorRGBAf(2.0f, -1.0f, 0.0f, 1.0f));
    ASSERT_TRUE(RenderGIEnvironment(kFaceSize, cube.data()));
    // 0.5 is stored as byte 128, or 0.50196, whose linear value is 0.21586. The tolerance is fine
    // enough to tell this from the 0.21404 of an unrounded 0.5.
    EXPECT_NEAR(Texel(cube, 3, 1, 1)[0], 0.21586f, 1e-5f) << "byte 128 made linear";
    EXPECT_EQ(Texel(cube, 0, 2, 3)[0], 1.0f) << "clamped to 1";
    EXPECT_EQ(Texel(cube, 5, 0, 0)[1], 0.0f) << "clamped to 0";
}

// Needs no fixture, because the conversion works from its arguments and reads no render settings.
TEST(GIEnvironmentFaces, AFaceIsMadeLinearWithTheIntensityInGammaSpace)
{
    struct Row
    {
        const char* name;
        int32_t format;
        bool gammaValues;
        float intensity;
        // The red value as the image holds it: a byte number for ARGB32, the float itself for ARGB
        // float.
        float stored;
        float expected;
    };
    // The linear value of gamma 0.5, about 0.21404, computed in double apart from the engine's own
    // conversion.
    const double half = std::pow((0.5 + 0.055) / 1.055, 2.4);
    // In the second row byte 51 is 0.2, doubled to 0.4 before it is made linear. In the fourth the
    // stored linear value has gamma 0.25, which doubles to 0.5 and gives `half`.
    const Row rows[] = {
        {"bytes holding gamma values", kTexFormatARGB32, true, 1.0f, 128.0f, float(std::pow((128.0 / 255.0 + 0.055) / 1.055, 2.4))},
        {"gamma values times the intensity", kTexFormatARGB32, true, 2.0f, 51.0f, float(std::pow((0.4 + 0.055) / 1.055, 2.4))},
        {"floats holding linear values", kTexFormatARGBFloat, false, 1.0f, float(half), float(half)},
        {"linear values, intensity applied to their gamma", kTexFormatARGBFloat, false, 2.0f, float(std::pow((0.25 + 0.055) / 1.055, 2.4)),
            float(half)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Sized for the larger format at 16 bytes a texel; the ARGB32 rows use only the first 16
        // of the 64 bytes.
        std::vector<uint8_t> pixels(2 * 2 * 16, 0);
        ImageView image;
        image.format = row.format;
        image.width = 2;
        image.height = 2;
        image.rowBytes = row.format == kTexFormatARGB32 ? 8 : 32;
        image.data = pixels.data();
        for (int texel = 0; texel < 4; ++texel)
        {
            if (row.format == kTexFormatARGB32)
            {
                // An alpha of 7 differs from the 1 the conversion must write, so copying it
                // through would fail the alpha check.
                const uint8_t argb[4] = {7, uint8_t(row.stored), 0, 0};
                std::memcpy(pixels.data() + texel * 4, argb, 4);
            }
            else
            {
                const float argb[4] = {7.0f, row.stored, 0.0f, 0.0f};
                std::memcpy(pixels.data() + texel * 16, argb, 16);
            }
        }
        std::vector<float> cube(6 * 2 * 2 * 4, -1.0f);
        ConvertGIEnvironmentFace(image, 1, cube.data(), row.gammaValues, row.intensity);
        // Skips the 16 floats of face 0, then three texels, to reach the last texel of face 1. A
        // wrong face or row offset would show up here.
        const float* texel = cube.data() + 2 * 2 * 4 + 3 * 4;
        EXPECT_NEAR(texel[0], row.expected, 2e-5f);
        EXPECT_EQ(texel[3], 1.0f) << "the image's own alpha is ignored";
        EXPECT_EQ(cube[0], -1.0f) << "other faces untouched";
    }
    // Another format writes nothing.
    std::vector<uint8_t> pixels(2 * 2 * 8, 0);
    // The sizes are consistent for 8-byte texels, two per 16-byte row, so it is the format check
    // that turns this image away.
    ImageView half16 {kTexFormatRGBAHalf, 2, 2, 16, pixels.data()};
    std::vector<float> cube(6 * 2 * 2 * 4, -1.0f);
    ConvertGIEnvironmentFace(half16, 0, cube.data(), true, 1.0f);
    EXPECT_EQ(cube[0], -1.0f);
}

TEST_F(GIEnvironmentTest, TheEnvironmentHashMixesTheModeAndOnlyANonBlackFlatColour)
{
    // Repeats the constant that is private to the capture source. When the version there is
    // changed, this one has to follow or the expected hashes no longer match.
    constexpr int32_t kVersion = 201512230;
    Settings().SetAmbientMode(RenderSettings::kAmbientFlat);
    Settings().SetAmbientSkyColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    Hash128 black;
    // The cast makes the enumerator four bytes wide, as the mode is when GetGIEnvironmentHash
    // hashes it.
    Chain(black, int32_t(RenderSettings::kAmbientFlat));
    Chain(black, kVersion);
    EXPECT_EQ(GetGIEnvironmentHash(), black) << "a black flat environment hashes the mode and the constant only";

    Settings().SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    const Hash128 flat = GetGIEnvironmentHash();
    EXPECT_NE(flat, black);
    Settings().SetAmbientMode(RenderSettings::kAmbientSkybox);
    const Hash128 skyboxless = GetGIEnvironmentHash();
    EXPECT_NE(skyboxless, flat);
    // The two differ only by the mode mixed in.
    const float linear = GammaToLinearSpace(0.5f);
    // The hash takes the colour after conversion to linear, with alpha unchanged, so the expected
    // value is built the same way.
    const ColorRGBAf sky(linear, linear, linear, 1.0f);
    for (int32_t mode : {int32_t(RenderSettings::kAmbientSkybox), int32_t(RenderSettings::kAmbientFlat)})
    {
        Hash128 expected;
        // Colour, mode, version is the order used by GetGIEnvironmentHash; any other order gives a
        // different hash.
        Chain(expected, sky);
        Chain(expected, mode);
        Chain(expected, kVersion);
        EXPECT_EQ(expected, mode == RenderSettings::kAmbientFlat ? flat : skyboxless) << "mode " << mode;
    }

    Settings().SetAmbientMode(RenderSettings::kAmbientGradient);
    const Hash128 trilight = GetGIEnvironmentHash();
    // Only the ground colour changes between the two hashes, so nothing else can account for the
    // difference.
    Settings().SetAmbientGroundColor(ColorRGBAf(0.1f, 0.0f, 0.0f, 1.0f));
    EXPECT_NE(GetGIEnvironmentHash(), trilight) << "the ground colour counts in trilight mode";
}

TEST(GIChangeHashes, QuantisedHashesIgnoreChangesBelowAThousandth)
{
    const Hash128 origin = HashQuantisedVector3(0.0f, 0.0f, 1.0f);
    // 0.0004 scales to 0.4 and with the added half to 0.9, which truncates to 0 as the origin
    // does. The 0.0006 below reaches 1.1 and becomes 1.
    EXPECT_EQ(HashQuantisedVector3(0.0004f, 0.0f, 1.0f), origin);
    EXPECT_NE(HashQuantisedVector3(0.0006f, 0.0f, 1.0f), origin);
    float matrix[16] = {};
    const Hash128 zero = HashQuantisedMatrix(matrix);
    matrix[13] = 0.0004f;
    EXPECT_EQ(HashQuantisedMatrix(matrix), zero);
    // 0.002 becomes 2.5 and then 2, so a change in a single element is enough to alter the matrix
    // hash.
    matrix[13] = 0.002f;
    EXPECT_NE(HashQuantisedMatrix(matrix), zero);

    Hash128 a, b;
    a.hashData.u64[0] = 1;
    b.hashData.u64[1] = 2;
    EXPECT_NE(Hash128Combine(Hash128(), a, b), Hash128Combine(Hash128(), b, a)) << "the order counts";
}

TEST_F(GIEnvironmentTest, TheMaterialHashFollowsHowTheMaterialRendersNotWhichTextureItHolds)
{
    EXPECT_EQ(GetMaterialPropertiesHash(nullptr), Hash128());
    Material* material = Make<Material>();
    QueltPropertySheet& saved = material->GetSavedProperties();
    saved.m_Floats[PropertyNameToId("_Glossiness")] = 0.5f;
    saved.m_Colors[PropertyNameToId("_Color")] = {1.0f, 0.5f, 0.25f, 1.0f};
    // The reference stays in use while m_Colors grows further down; that is fine because
    // m_TexEnvs, the container it points into, gets no further entries.
    QueltTexEnv& mainTex = saved.m_TexEnvs[PropertyNameToId("_MainTex")];
    const Hash128 first = GetMaterialPropertiesHash(material);
    EXPECT_NE(first, Hash128());

    // Only the reference changes here, so an unchanged hash shows that no part of it is mixed in.
    mainTex.m_Texture = 12345;
    EXPECT_EQ(GetMaterialPropertiesHash(material), first) << "the texture reference is left out";
    mainTex.m_Scale[0] = 2.0f;
    const Hash128 scaled = GetMaterialPropertiesHash(material);
    EXPECT_NE(scaled, first) << "its scale counts";
    // Even a black colour alters the hash, since the property adds an entry of its own with its
    // name hashed in.
    saved.m_Colors[PropertyNameToId("_EmissionColor")] = {0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_NE(GetMaterialPropertiesHash(material), scaled);
}

/*
 * Exercises the light record from creation to last release: its defaults, the clamping of its
 * settings, the values derived from them, its cookie data, its matrices and its copies. Most tests
 * build a fresh record, write raw fields into it, call CheckConsistency or PrecalcDerivedValues,
 * and compare the fields those calls leave behind. The two steps are tested apart, so a test that
 * only derives values must itself supply settings that make sense. Records are counted by
 * reference, and the later tests check that copies, shared falloff tables, command buffers and the
 * light manager keep those counts balanced. Tests that depend on graphics or quality settings put
 * a temporary manager into the global table first, because the record's results change with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/CommandBuffers/LightEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

namespace
{
// Matched as a substring of the logged text, so the validation message has to keep this wording
// for the cookie test to count it.
constexpr char kSharedLightSquareCookieMessage[] = "Spotlight cookies must be square (width and height must be equal)";
// Differs from the 0 a newly created record holds, so a log entry carrying this ID must have taken
// it from the record under test.
constexpr int32_t kSharedLightOwnerID = 4242;

// A record reset as a new light's, owned by the test.
struct SharedLightRecord
{
    SharedLightRecord() : data(SharedLightData::Create(kMemDefault))
    {
        data->Reset();
        data->ownerInstanceID = kSharedLightOwnerID;
    }
    // Drops the one reference that Create gave. A test that adds references of its own has to
    // release them itself, or the record outlives this holder.
    ~SharedLightRecord() { data->Release(); }
    // A copied holder would release the same single reference a second time.
    SharedLightRecord(const SharedLightRecord&) = delete;
    SharedLightRecord& operator=(const SharedLightRecord&) = delete;
    SharedLightData* operator->() const { return data; }

    SharedLightData* data;
};

// EXPECT_FLOAT_EQ allows four units in the last place, which near zero is next to nothing, so an
// expected 0 must be met practically exactly.
void ExpectSharedLightVector(const Vector4f& actual, float x, float y, float z, float w, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, x) << what;
    EXPECT_FLOAT_EQ(actual.y, y) << what;
    EXPECT_FLOAT_EQ(actual.z, z) << what;
    EXPECT_FLOAT_EQ(actual.w, w) << what;
}

// Each listed field of `a` equals the one of `b` byte for byte; a failure names the field's place.
template<class... Members>
void ExpectSharedLightFieldsEqual(const SharedLightData& a, const SharedLightData& b, Members... members)
{
    // Counts from zero in argument order, which holds because a fold over the comma operator runs
    // left to right. In the copy test below, "field 2" is therefore m_CullingMask.
    int32_t place = 0;
    const auto expectEqual = [&](auto member) {
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ here, while two
        // NaNs with the same bits are equal. A struct member with padding inside would have that
        // padding compared too.
        EXPECT_EQ(std::memcmp(&(a.*member), &(b.*member), sizeof(a.*member)), 0) << "field " << place;
        ++place;
    };
    (expectEqual(members), ...);
}

// Installs a global manager for the test's lifetime and puts the previous one back.
class SharedLightGlobalManager
{
public:
    // The classes are registered before the manager is created from its type. The old entry is
    // saved before the slot is overwritten, so the destructor can restore it even if it was null.
    SharedLightGlobalManager(int32_t slot, const TypeRecord* type) : m_Slot(slot)
    {
        EnsureAllClassesRegistered();
        m_Manager = static_cast<GameManager*>(CreateObjectOfType(type));
        m_Manager->Reset();
        FillGlobalManagerTableTypes();
        m_Previous = GetGlobalManagerTable().instances[slot];
        GetGlobalManagerTable().instances[slot] = m_Manager;
    }
    ~SharedLightGlobalManager()
    {
        // The slot is restored before the manager is destroyed, so the table at no time points at
        // a destroyed object. Two guards on the same slot must end in reverse order, as nested
        // scopes do.
        GetGlobalManagerTable().instances[m_Slot] = m_Previous;
        DestroyObjectInstance(m_Manager);
    }
    SharedLightGlobalManager(const SharedLightGlobalManager&) = delete;
    SharedLightGlobalManager& operator=(const SharedLightGlobalManager&) = delete;
    // The cast is unchecked: T must be the class whose type record was given to the constructor.
    template<class T>
    T& Get() const { return *static_cast<T*>(m_Manager); }

private:
    int32_t m_Slot;
    GameManager* m_Manager = nullptr;
    GameManager* m_Previous = nullptr;
};
} // namespace

TEST(SharedLightData, ANewRecordHoldsTheConstructorValuesAndAResetOneTheLightDefaults)
{
    // Uses Create directly because the test holder resets its record, which would hide the values
    // the constructor sets.
    SharedLightData* data = SharedLightData::Create(kMemDefault);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    EXPECT_EQ(data->GetReferenceCount(), 1);
    EXPECT_EQ(data->ownerInstanceID, 0);
    EXPECT_EQ(data->m_BakingOutput.probeOcclusionLightIndex, -1);
    EXPECT_EQ(data->m_BakingOutput.occlusionMaskChannel, -1);
    EXPECT_EQ(data->m_BakingOutput.lightmappingMask, 0);
    EXPECT_EQ(data->m_Cookie, 0);
    EXPECT_EQ(data->cookieTextureID, 0u);
    EXPECT_EQ(data->m_Shadows.m_Type, 0);
    EXPECT_EQ(data->m_Shadows.m_Resolution, -1);
    EXPECT_EQ(data->m_Shadows.m_CustomResolution, -1);
    EXPECT_FLOAT_EQ(data->m_Shadows.m_Strength, 1.0f);
    EXPECT_FLOAT_EQ(data->m_Shadows.m_Bias, 0.05f);
    EXPECT_FLOAT_EQ(data->m_Shadows.m_NormalBias, 0.4f);
    EXPECT_FLOAT_EQ(data->m_Shadows.m_NearPlane, 0.2f);
    ExpectSharedLightVector(data->shaderRecord.position, 0, 0, 0, 1, "position");
    ExpectSharedLightVector(data->shaderRecord.spotDirection, 0, 0, 1, 1, "spot direction");
    EXPECT_EQ(data->shaderRecord.type, 1);
    EXPECT_FLOAT_EQ(data->shaderRecord.range, 0.0f);
    // The buffer lists exist from creation on, with no reset needed first.
    ASSERT_NE(data->m_CommandBuffers, nullptr);
    EXPECT_EQ(data->m_CommandBuffers->GetEventCount(), RenderEventCommandBuffers::kLightEventCount);
    EXPECT_EQ(std::memcmp(&data->localToWorld, &Matrix4x4f::identity, sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(std::memcmp(&data->worldToLocal, &Matrix4x4f::identity, sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(data->falloff.table, nullptr);
    for (float sample : data->falloff.samples)
        EXPECT_EQ(sample, 0.0f);

    // A reset after changed settings gives the defaults and the values they derive.
    data->m_Type = kLightSpot;
    // A 90 degree cone has a cotangent of 1 at its half angle. Deriving before the reset makes the
    // derived fields differ from the defaults, so a reset that restored only the settings would
    // fail below.
    data->m_SpotAngle = 90.0f;
    data->m_Intensity = 3.0f;
    data->m_CullingMask = 1;
    data->m_Shadows.m_Bias = 4.0f;
    data->PrecalcDerivedValues();
    data->Reset();
    // The default cone is 30 degrees, so the half angle is 15: its cotangent is 3.7320507 and one
    // over its cosine is 1.0352762. The area range is 0.5 * sqrt(199) for a 1 x 1 light of
    // intensity 1.
    EXPECT_FLOAT_EQ(data->spotCotangent, 3.7320507f);
    EXPECT_FLOAT_EQ(data->spotInverseCosine, 1.0352762f);
    EXPECT_FLOAT_EQ(data->areaRange, 7.053368f);
    EXPECT_EQ(data->m_CullingMask, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(data->m_ColorTemperature, 6570.0f);
    EXPECT_EQ(data->m_Type, kLightPoint);
    EXPECT_FLOAT_EQ(data->m_Intensity, 1.0f);
    EXPECT_FLOAT_EQ(data->m_Range, 10.0f);
    EXPECT_FLOAT_EQ(data->m_SpotAngle, 30.0f);
    EXPECT_EQ(data->m_Lightmapping, kLightmappingRealtime);
    EXPECT_FLOAT_EQ(data->m_Shadows.m_Bias, 0.05f);
    EXPECT_FLOAT_EQ(data->finalColor.r, 1.0f);
    EXPECT_FLOAT_EQ(data->m_BounceIntensity, 1.0f);

    // The reset's derived values are those the reset settings derive.
    SharedLightData* derived = SharedLightData::CreateCopy(*data);
    // Derives on a copy so that data keeps the values the reset left, and the two sets can be
    // compared. The tolerance lets them differ in the last bits.
    derived->PrecalcDerivedValues();
    EXPECT_NEAR(derived->spotCotangent, data->spotCotangent, 1e-5f);
    EXPECT_NEAR(derived->spotInverseCosine, data->spotInverseCosine, 1e-6f);
    EXPECT_NEAR(derived->areaRange, data->areaRange, 1e-5f);
    derived->Release();
    data->Release();
}

TEST(SharedLightData, ValidationClampsEverySettingIntoItsRange)
{
    // One broken setting and the condition that must hold after validation. Lambdas without
    // captures convert to plain function pointers, so the table needs no other storage.
    struct Case
    {
        const char* what;
        void (*set)(SharedLightData&);
        bool (*holds)(const SharedLightData&);
    };
    // The least obvious rows concern the near plane, whose lower bound fits the smaller of 0.1 and
    // a hundredth of the range: range 5 gives 0.05, while range 50 would give 0.5 and is held at
    // 0.1. The range must be clamped first: -5 becomes 0, the bound becomes 0, and a near plane of
    // -1 ends at 0 rather than at -0.05. The NaN row matters because comparisons with NaN are
    // false, so a clamp that only asks whether the value is below 0 would let it through.
    const Case cases[] = {
        {"bake mode 3 becomes realtime", [](SharedLightData& d) { d.m_Lightmapping = 3; },
            [](const SharedLightData& d) { return d.m_Lightmapping == kLightmappingRealtime; }},
        {"bake mode 1 stays", [](SharedLightData& d) { d.m_Lightmapping = 1; },
            [](const SharedLightData& d) { return d.m_Lightmapping == kLightmappingMixed; }},
        {"an area light is always baked", [](SharedLightData& d) { d.m_Type = kLightArea; d.m_Lightmapping = 4; },
            [](const SharedLightData& d) { return d.m_Lightmapping == kLightmappingBaked; }},
        {"an area light with a bad bake mode is baked", [](SharedLightData& d) { d.m_Type = kLightArea; d.m_Lightmapping = 9; },
            [](const SharedLightData& d) { return d.m_Lightmapping == kLightmappingBaked; }},
        {"spot angle 0", [](SharedLightData& d) { d.m_SpotAngle = 0.0f; },
            [](const SharedLightData& d) { return d.m_SpotAngle == 1.0f; }},
        {"spot angle 200", [](SharedLightData& d) { d.m_SpotAngle = 200.0f; },
            [](const SharedLightData& d) { return d.m_SpotAngle == 179.0f; }},
        {"near plane 0 at range 5", [](SharedLightData& d) { d.m_Shadows.m_NearPlane = 0.0f; d.m_Range = 5.0f; },
            [](const SharedLightData& d) { return std::fabs(d.m_Shadows.m_NearPlane - 0.05f) < 1e-6f; }},
        {"near plane 0 at range 50", [](SharedLightData& d) { d.m_Shadows.m_NearPlane = 0.0f; d.m_Range = 50.0f; },
            [](const SharedLightData& d) { return std::fabs(d.m_Shadows.m_NearPlane - 0.1f) < 1e-6f; }},
        {"near plane 20", [](SharedLightData& d) { d.m_Shadows.m_NearPlane = 20.0f; },
            [](const SharedLightData& d) { return d.m_Shadows.m_NearPlane == 10.0f; }},
        {"near plane bound from the clamped range", [](SharedLightData& d) { d.m_Shadows.m_NearPlane = -1.0f; d.m_Range = -5.0f; },
            [](const SharedLightData& d) { return d.m_Range == 0.0f && d.m_Shadows.m_NearPlane == 0.0f; }},
        {"negative type", [](SharedLightData& d) { d.m_Type = -3; }, [](const SharedLightData& d) { return d.m_Type == 0; }},
        {"type above area", [](SharedLightData& d) { d.m_Type = 7; }, [](const SharedLightData& d) { return d.m_Type == 3; }},
        {"negative intensity", [](SharedLightData& d) { d.m_Intensity = -2.0f; },
            [](const SharedLightData& d) { return d.m_Intensity == 0.0f; }},
        {"not-a-number intensity", [](SharedLightData& d) { d.m_Intensity = std::numeric_limits<float>::quiet_NaN(); },
            [](const SharedLightData& d) { return d.m_Intensity == 0.0f; }},
        {"negative area size", [](SharedLightData& d) { d.m_AreaSize = Vector2f(-1.0f, 3.0f); },
            [](const SharedLightData& d) { return d.m_AreaSize.x == 0.0f && d.m_AreaSize.y == 3.0f; }},
        {"negative cookie size", [](SharedLightData& d) { d.m_CookieSize = -1.0f; },
            [](const SharedLightData& d) { return d.m_CookieSize == 0.0f; }},
        {"shadow bias", [](SharedLightData& d) { d.m_Shadows.m_Bias = 11.0f; d.m_Shadows.m_NormalBias = -1.0f; },
            [](const SharedLightData& d) { return d.m_Shadows.m_Bias == 10.0f && d.m_Shadows.m_NormalBias == 0.0f; }},
        {"normal bias above 3", [](SharedLightData& d) { d.m_Shadows.m_NormalBias = 5.0f; },
            [](const SharedLightData& d) { return d.m_Shadows.m_NormalBias == 3.0f; }},
        {"shadow strength", [](SharedLightData& d) { d.m_Shadows.m_Strength = 2.0f; },
            [](const SharedLightData& d) { return d.m_Shadows.m_Strength == 1.0f; }},
        {"bounce intensity", [](SharedLightData& d) { d.m_BounceIntensity = -0.5f; },
            [](const SharedLightData& d) { return d.m_BounceIntensity == 0.0f; }},
    };
    for (const Case& c : cases)
    {
        // A fresh record for each case keeps one case's broken setting from reaching the next.
        SharedLightRecord light;
        c.set(*light.data);
        LogCapture log;
        light->CheckConsistency();
        EXPECT_TRUE(c.holds(*light.data)) << c.what;
        // Clamping is silent: a corrected setting must not produce a log entry.
        EXPECT_TRUE(log.Empty()) << c.what;
    }
}

class SharedLightCookieTest : public TextureTestBase
{
protected:
    // Makes a cookie texture with real storage, since validation looks at its kind and size. For a
    // cubemap the height is ignored, because each of the six faces is width x width.
    Texture* MakeCookie(bool cube, int32_t width, int32_t height)
    {
        if (cube)
        {
            Cubemap* cubemap = MakeTexture<Cubemap>();
            EXPECT_TRUE(cubemap->CreatePixelStorage(width, width, kTexFormatRGBA32, 0u, 6, -1, 0));
            return cubemap;
        }
        Texture2D* texture = MakeTexture2D();
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, kTexFormatRGBA32, 0u, 1, -1, 0));
        return texture;
    }
};

TEST_F(SharedLightCookieTest, ValidationDropsCookiesTheLightTypeCannotUseAndReportsOnlyANonSquareSpotCookie)
{
    struct Case
    {
        const char* what;
        int32_t type;
        bool cube;
        int32_t width, height;
        bool kept;
        // Counts only entries that contain the square cookie text. The loop over all entries
        // further down checks who they belong to.
        size_t messages;
    };
    // A point light keeps only a cubemap, a spot light only a square 2D texture, and a directional
    // light a 2D texture of either shape. A message appears only when the kind fits the spot light
    // but the shape does not; a wrong kind is dropped without one.
    const Case cases[] = {
        {"point light with a 2D cookie", kLightPoint, false, 64, 64, false, 0},
        {"point light with a cubemap", kLightPoint, true, 32, 32, true, 0},
        {"spot light with a 256 x 128 cookie", kLightSpot, false, 256, 128, false, 1},
        {"spot light with a square cookie", kLightSpot, false, 64, 64, true, 0},
        {"spot light with a cubemap", kLightSpot, true, 32, 32, false, 0},
        {"directional light with a cubemap", kLightDirectional, true, 32, 32, false, 0},
        {"directional light with a non-square cookie", kLightDirectional, false, 256, 128, true, 0},
    };
    for (const Case& c : cases)
    {
        SharedLightRecord light;
        light->m_Type = c.type;
        Texture* cookie = MakeCookie(c.cube, c.width, c.height);
        // Writes the ID straight into the field rather than through SetCookie, so CheckConsistency
        // alone decides what happens to it.
        light->m_Cookie = cookie->GetInstanceID();
        LogCapture log;
        light->CheckConsistency();
        EXPECT_EQ(light->m_Cookie, c.kept ? cookie->GetInstanceID() : 0) << c.what;
        EXPECT_EQ(log.CountContaining(kSharedLightSquareCookieMessage), c.messages) << c.what;
        for (const CapturedLogEntry& entry : log.Entries())
        {
            // The entry must name the light that owns the record, since the record is no object
            // that a log entry could point to.
            EXPECT_EQ(entry.instanceID, kSharedLightOwnerID) << c.what;
            EXPECT_EQ(entry.type, kLogTypeError) << c.what;
        }
    }

    // A reference that resolves to nothing is kept for when its texture arrives.
    SharedLightRecord light;
    // The record is a point light after its reset, and that type drops a texture that is not a
    // cubemap. An ID that finds no texture must therefore be left alone before the kind is judged,
    // or the reference would be lost for good.
    light->m_Cookie = 0x7FFFFFF0;
    light->CheckConsistency();
    EXPECT_EQ(light->m_Cookie, 0x7FFFFFF0);
}

TEST_F(SharedLightCookieTest, TheCookieDataFollowTheResolvedTextureAndOnlyTheHandleIsClearedWithoutOne)
{
    SharedLightRecord light;
    Texture* cookie = MakeCookie(false, 64, 32);
    // Set before SetCookie, because the decode values checked below are taken from the texture
    // when the cookie is assigned.
    cookie->StoreLightmapFormat(1);
    light->SetCookie(cookie);
    EXPECT_EQ(light->m_Cookie, cookie->GetInstanceID());
    EXPECT_EQ(light->cookieTextureID, cookie->GetTextureID());
    EXPECT_EQ(light->cookieDimension, cookie->GetDimension());
    EXPECT_FLOAT_EQ(light->cookieWidth, 64.0f);
    EXPECT_FLOAT_EQ(light->cookieHeight, 32.0f);
    float texelX = 0.0f, texelY = 0.0f;
    cookie->GetTexelSize(texelX, texelY);
    EXPECT_FLOAT_EQ(light->cookieTexelSize.x, texelX);
    EXPECT_FLOAT_EQ(light->cookieTexelSize.y, texelY);
    // Format 1 decodes with a range of 2 while the colour space is not linear.
    ExpectSharedLightVector(light->cookieHDRDecodeValues, 2.0f, 1.0f, 0.0f, 0.0f, "decode");

    // Clearing resets the ID and the texture handle but leaves the old size and dimension in
    // place. A width of 64 thus does not show that a cookie is set; the handle does.
    light->SetCookie(nullptr);
    EXPECT_EQ(light->m_Cookie, 0);
    EXPECT_EQ(light->cookieTextureID, 0u);
    EXPECT_FLOAT_EQ(light->cookieWidth, 64.0f);
    EXPECT_EQ(light->cookieDimension, cookie->GetDimension());
}

TEST(SharedLightData, TheFinalColourIsLinearEitherWayAndOnlyLinearIntensityUsesTheColourTemperature)
{
    // PrecalcDerivedValues gives different colours depending on this manager's linear intensity
    // setting, so the test needs one it can switch freely.
    SharedLightGlobalManager graphics(kGlobalManagerGraphicsSettings, GraphicsSettings::GetClassTypeRecord());
    struct Case
    {
        bool linearIntensity;
        bool useTemperature;
        ColorRGBAf expected;
    };
    const float linearHalf = GammaToLinearSpace(0.5f);
    const ColorRGBAf warm = CorrelatedColorTemperatureToRGB(3000.0f);
    // Without linear intensity the colour is scaled first and converted afterwards: 0.5 * 2 = 1,
    // which stays 1 in linear space, and the temperature is ignored. With it, 0.5 is converted
    // first to about 0.214 and then doubled to about 0.428, with the temperature tint multiplied
    // in when it is enabled. Alpha ends at 2 in all four cases.
    const Case cases[] = {
        {false, false, ColorRGBAf(1.0f, 1.0f, 1.0f, 2.0f)},
        {false, true, ColorRGBAf(1.0f, 1.0f, 1.0f, 2.0f)},
        {true, false, ColorRGBAf(linearHalf * 2.0f, linearHalf * 2.0f, linearHalf * 2.0f, 2.0f)},
        {true, true, ColorRGBAf(linearHalf * warm.r * 2.0f, linearHalf * warm.g * 2.0f, linearHalf * warm.b * 2.0f, 2.0f)},
    };
    for (const Case& c : cases)
    {
        graphics.Get<GraphicsSettings>().SetLightsUseLinearIntensity(c.linearIntensity);
        SharedLightRecord light;
        light->m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        light->m_Intensity = 2.0f;
        light->m_UseColorTemperature = c.useTemperature ? 1 : 0;
        // Set in every case, also where the flag is off, to show that the flag and the graphics
        // setting decide whether it counts, not the value.
        light->m_ColorTemperature = 3000.0f;
        light->PrecalcDerivedValues();
        const std::string what = std::to_string(c.linearIntensity) + "/" + std::to_string(c.useTemperature);
        EXPECT_NEAR(light->finalColor.r, c.expected.r, 1e-5f) << what;
        EXPECT_NEAR(light->finalColor.g, c.expected.g, 1e-5f) << what;
        EXPECT_NEAR(light->finalColor.b, c.expected.b, 1e-5f) << what;
        EXPECT_FLOAT_EQ(light->finalColor.a, c.expected.a) << what;
    }
    // The documented figure: about 0.428 per channel with linear intensity.
    EXPECT_NEAR(linearHalf * 2.0f, 0.428f, 1e-3f);
    graphics.Get<GraphicsSettings>().SetLightsUseLinearIntensity(false);
}

TEST(SharedLightData, TheAreaRangeGrowsWithIntensityAndIsZeroBelowTheVisibleThreshold)
{
    struct Case
    {
        float intensity;
        Vector2f size;
        float expected;
    };
    // The expected range is half the longer side times sqrt(200 * intensity - 1). For intensity 1
    // and size 2 x 4 that is 2 * sqrt(199), about 28.2. At 0.005 the root's argument reaches 0,
    // and below that it would be negative, so the range must be 0 instead of NaN. The two huge
    // intensities overflow to infinity when multiplied by 200, and infinity times a half size of 0
    // would again be NaN.
    const Case cases[] = {
        {1.0f, Vector2f(1.0f, 1.0f), 7.053368f},
        {1.0f, Vector2f(2.0f, 4.0f), 0.5f * 4.0f * std::sqrt(199.0f)},
        {1.0f, Vector2f(6.0f, 4.0f), 0.5f * 6.0f * std::sqrt(199.0f)},
        {0.005f, Vector2f(1.0f, 1.0f), 0.0f},
        {0.004f, Vector2f(1.0f, 1.0f), 0.0f},
        {3.4028235e38f, Vector2f(0.0f, 0.0f), 0.0f},
        {8.45702e37f, Vector2f(1.4013e-45f, 0.0f), 0.0f}, // half the size is 0, the reach infinite
        {0.001f, Vector2f(1.0f, 1.0f), 0.0f},
        {0.0f, Vector2f(3.0f, 3.0f), 0.0f},
    };
    for (const Case& c : cases)
    {
        SharedLightRecord light;
        light->m_Intensity = c.intensity;
        light->m_AreaSize = c.size;
        light->PrecalcDerivedValues();
        // A NaN would fail the next check as well, but here the failure says plainly what went
        // wrong.
        EXPECT_FALSE(std::isnan(light->areaRange)) << c.intensity;
        EXPECT_NEAR(light->areaRange, c.expected, 1e-4f) << c.intensity;
    }
}

TEST(SharedLightData, TheSpotValuesFollowHalfTheConeAngle)
{
    // The first and last angles are the limits validation clamps to, where the cotangent or the
    // inverse cosine grows largest.
    const float angles[] = {1.0f, 30.0f, 90.0f, 179.0f};
    for (const float angle : angles)
    {
        SharedLightRecord light;
        light->m_SpotAngle = angle;
        light->PrecalcDerivedValues();
        const double half = angle * 0.5 * 3.14159265358979 / 180.0;
        // The tolerance is relative because the results span several orders of magnitude: at 1
        // degree the cotangent is about 114.6, at 179 degrees only about 0.0087. One absolute
        // tolerance would be too tight for the first or meaningless for the second.
        EXPECT_NEAR(light->spotCotangent, 1.0 / std::tan(half), 1e-3 * (1.0 / std::tan(half))) << angle;
        EXPECT_NEAR(light->spotInverseCosine, 1.0 / std::cos(half), 1e-3 * (1.0 / std::cos(half))) << angle;
    }
}

TEST(SharedLightData, TheShaderRecordDescribesEachLightTypeAsTheShadersSeeIt)
{
    // A light at (1, 2, 3) turned 90 degrees about Y: its forward axis is +X.
    const Vector3f position(1.0f, 2.0f, 3.0f);
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.5707964f);
    struct Case
    {
        int32_t type;
        Vector4f position;
        Vector4f spotDirection;
        float attenuation;
        float spotAngle;
    };
    // Point and spot lights store their position with w = 1; a directional light stores its
    // direction there with w = 0. Attenuation is 25 divided by the squared range, so range 4 gives
    // 25 / 16 = 1.5625, and it is 0 for a directional light, which does not fade with distance.
    // Only a spot light passes on its cone angle of 40; the others write -1.
    const Case cases[] = {
        {kLightSpot, Vector4f(1, 2, 3, 1), Vector4f(1, 0, 0, 0), 25.0f / 16.0f, 40.0f},
        {kLightDirectional, Vector4f(1, 0, 0, 0), Vector4f(1, 0, 0, 0), 0.0f, -1.0f},
        {kLightPoint, Vector4f(1, 2, 3, 1), Vector4f(1, 0, 0, 0), 25.0f / 16.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        SharedLightRecord light;
        light->m_Type = c.type;
        light->m_Range = 4.0f;
        light->m_SpotAngle = 40.0f;
        light->m_Color = ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f);
        // The matrix must be in place before the values are derived, as the position and the
        // forward axis in the shader record come from it.
        light->localToWorld.SetTR(position, rotation);
        light->PrecalcDerivedValues();
        const LightShaderRecord& record = light->shaderRecord;
        EXPECT_NEAR(record.position.x, c.position.x, 1e-5f) << c.type;
        EXPECT_NEAR(record.position.y, c.position.y, 1e-5f) << c.type;
        EXPECT_NEAR(record.position.z, c.position.z, 1e-5f) << c.type;
        EXPECT_EQ(record.position.w, c.position.w) << c.type;
        EXPECT_NEAR(record.spotDirection.x, c.spotDirection.x, 1e-5f) << c.type;
        EXPECT_NEAR(record.spotDirection.z, c.spotDirection.z, 1e-5f) << c.type;
        EXPECT_EQ(record.spotDirection.w, 0.0f) << c.type;
        EXPECT_FLOAT_EQ(record.attenuation, c.attenuation) << c.type;
        EXPECT_FLOAT_EQ(record.spotAngle, c.spotAngle) << c.type;
        EXPECT_FLOAT_EQ(record.range, 4.0f) << c.type;
        EXPECT_EQ(record.type, c.type) << c.type;
        // Without player settings the colour space is not gamma: the colour stays linear.
        EXPECT_FLOAT_EQ(record.color.g, light->finalColor.g) << c.type;
    }

    // An area light writes only colour, range and type; its range is the area range of the
    // settings just derived, not of the previous ones.
    SharedLightRecord area;
    area->m_Type = kLightArea;
    area->m_Intensity = 2.0f;
    area->m_AreaSize = Vector2f(2.0f, 2.0f);
    area->PrecalcDerivedValues();
    EXPECT_FLOAT_EQ(area->shaderRecord.range, area->areaRange);
    // Half of side 2 times sqrt(200 * 2 - 1) is about 19.97. The reset had left about 7.05, so a
    // shader record written before the new area range was derived would show that older number.
    EXPECT_NEAR(area->areaRange, std::sqrt(399.0f), 1e-4f);
    // This is still the position the constructor wrote, because an area light leaves the field
    // untouched.
    ExpectSharedLightVector(area->shaderRecord.position, 0, 0, 0, 1, "area keeps its position");
    EXPECT_EQ(area->shaderRecord.spotAngle, 0.0f);
    EXPECT_EQ(area->shaderRecord.type, kLightArea);

    // A type outside 0-3 is reported and writes only colour, range and type.
    SharedLightRecord unknown;
    // CheckConsistency would clamp 9 to 3, so the test derives without validating to reach the
    // unsupported case.
    unknown->m_Type = 9;
    LogCapture log;
    unknown->PrecalcDerivedValues();
    // An assertion rather than an expectation, because the next line reads the first entry and
    // needs one to exist.
    ASSERT_EQ(log.CountContaining("Unsupported light type"), 1u);
    EXPECT_EQ(log.Entries()[0].instanceID, kSharedLightOwnerID);
    EXPECT_EQ(unknown->shaderRecord.type, 9);
    // The range is the light's own default of 10, not the area range, which is used only for area
    // lights.
    EXPECT_FLOAT_EQ(unknown->shaderRecord.range, 10.0f);
    EXPECT_EQ(unknown->shaderRecord.attenuation, 0.0f);
}

TEST(SharedLightData, TheBakeTypeAndShadowResolutionFollowTheirRules)
{
    struct BakeCase
    {
        int32_t type;
        int32_t mask;
        uint32_t expected;
    };
    // An area light reports the area type whatever its mask. For the other types a mask of 0 gives
    // the default type, and a nonzero mask is returned unchanged, so a spot light with 6 yields 6.
    const BakeCase bakes[] = {
        {kLightArea, 0, kLightBakeTypeArea}, {kLightArea, 4, kLightBakeTypeArea}, {kLightPoint, 0, kLightBakeTypeDefault},
        {kLightSpot, 6, 6u}, {kLightDirectional, 1, 1u},
    };
    for (const BakeCase& c : bakes)
    {
        SharedLightRecord light;
        light->m_Type = c.type;
        light->m_BakingOutput.lightmappingMask = c.mask;
        EXPECT_EQ(light->GetLightmapBakeType(), c.expected) << c.type << " " << c.mask;
    }

    SharedLightGlobalManager quality(kGlobalManagerQualitySettings, QualitySettings::GetClassTypeRecord());
    SharedLightRecord light;
    // The light has no shadow resolution of its own yet, so it must follow the quality level, and
    // read it anew on each call since the level changes between them.
    for (const int32_t level : {0, 2, 3})
    {
        quality.Get<QualitySettings>().SetShadowResolution(level);
        EXPECT_EQ(light->GetShadowResolution(), level);
    }
    // The quality level is still 3 from the loop, so a result of 1 can only come from the light's
    // own setting.
    light->m_Shadows.m_Resolution = 1;
    EXPECT_EQ(light->GetShadowResolution(), 1);
}

TEST(SharedLightData, TheMatricesTakeTheTransformsPositionAndRotationWithoutScale)
{
    EnsureAllClassesRegistered();
    GameObject& gameObject = CreateGameObject("Shared Light Transform", {"Transform"});
    Transform& transform = *gameObject.GetTransform();
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 0.5f);
    transform.SetPositionAndRotation(Vector3f(3.0f, -1.0f, 2.0f), rotation);
    // If the scale of 4 reached the matrices, the rotated point would land four times as far from
    // the transform's position and the comparison below would fail.
    transform.SetLocalScale(Vector3f(4.0f, 4.0f, 4.0f));
    SharedLightRecord light;
    light->UpdateMatrices(transform);
    const Vector3f local(1.0f, 2.0f, 3.0f);
    const Vector3f world = light->localToWorld.MultiplyPoint3(local);
    const Vector3f expected = RotateVectorByQuat(rotation, local) + Vector3f(3.0f, -1.0f, 2.0f);
    EXPECT_NEAR(world.x, expected.x, 1e-5f);
    EXPECT_NEAR(world.y, expected.y, 1e-5f);
    EXPECT_NEAR(world.z, expected.z, 1e-5f);
    // The way back must return the starting point, which shows that the second matrix is the
    // inverse of the first and leaves out the scale as well.
    const Vector3f back = light->worldToLocal.MultiplyPoint3(world);
    EXPECT_NEAR(back.x, local.x, 1e-5f);
    EXPECT_NEAR(back.y, local.y, 1e-5f);
    EXPECT_NEAR(back.z, local.z, 1e-5f);
    DestroyObject(&gameObject);
}

TEST(SharedLightData, ReleasingASharedRecordOnlyDecrementsAndTheLastReleaseFreesItWithItsTable)
{
    // Taken before anything is allocated, so that comparing against it at the end reveals a record
    // or table that was not freed.
    const int64_t before = GetMemoryLabelLiveBytes(kMemRenderer);
    SharedLightData* data = SharedLightData::Create(kMemRenderer);
    const float samples[kLightFalloffTableSize] = {1.0f};
    // The record takes over the table's single reference: the test does not release the table
    // itself, and the record's last release has to.
    data->falloff.table = LightFalloffTable::Create(kMemRenderer, samples);
    data->AddReference();
    data->Release();
    EXPECT_EQ(data->GetReferenceCount(), 1);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemRenderer), before);
    data->Release();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemRenderer), before);
}

TEST(SharedLightData, ACopyTakesEveryFieldWithACountOfItsOwnAndOneMoreTableReference)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemRenderer);
    // The settings that follow mostly differ from the reset defaults, because a field the copy
    // forgot would otherwise match by chance.
    SharedLightData* source = SharedLightData::Create(kMemRenderer);
    source->Reset();
    source->ownerInstanceID = 77;
    source->m_Color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    source->m_CullingMask = 0x55u;
    source->m_Type = kLightSpot;
    source->m_Intensity = 3.5f;
    source->m_Range = 12.0f;
    source->m_AreaSize = Vector2f(2.0f, 5.0f);
    source->m_SpotAngle = 45.0f;
    source->m_CookieSize = 3.0f;
    source->m_RenderMode = 2;
    source->m_BakingOutput = LightBakingOutput{3, 1, 6};
    source->m_Lightmapping = kLightmappingMixed;
    source->hasCookie = 1;
    source->m_DrawHalo = 1;
    source->m_Cookie = 99;
    source->cookieTextureID = 5;
    source->cookieDimension = 2;
    source->cookieVRUsage = 1;
    source->cookieTexelSize = Vector2f(0.5f, 0.25f);
    source->cookieWidth = 2.0f;
    source->cookieHeight = 4.0f;
    source->cookieHDRDecodeValues = Vector4f(2, 1, 0, 0);
    source->m_ColorTemperature = 4000.0f;
    source->m_UseColorTemperature = 1;
    source->m_Shadows = ShadowSettings{2, 3, 512, 0.5f, 0.1f, 0.2f, 0.3f};
    source->m_BounceIntensity = 0.75f;
    source->localToWorld.SetTR(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf());
    source->worldToLocal.SetTRInverse(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf());
    source->PrecalcDerivedValues();
    for (int32_t i = 0; i < kLightFalloffSampleCount; ++i)
        source->falloff.samples[i] = float(i) * 0.5f;
    source->falloff.table = LightFalloffTable::Create(kMemRenderer, source->falloff.samples);
    // Raises the source's count to 2, so a copy that took the count along with the fields would
    // show 2 instead of 1.
    source->AddReference();

    SharedLightData* copy = SharedLightData::CreateCopy(*source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetReferenceCount(), 1);
    // The copy allocates under the source's memory label, which is why the byte count at the end
    // covers both records.
    EXPECT_EQ(copy->m_MemLabel, kMemRenderer);
    EXPECT_EQ(copy->falloff.table, source->falloff.table);
    // The table is shared, not duplicated: one reference belongs to the source and one to the
    // copy.
    EXPECT_EQ(source->falloff.table->GetReferenceCount(), 2);
    // Each record owns its own set of buffer lists. Sharing the pointer would let the release of
    // one record take the lists from the other.
    EXPECT_NE(copy->m_CommandBuffers, source->m_CommandBuffers);
    // Every field from the owner to the falloff samples is equal byte for byte (field by field:
    // the padding between them is nobody's).
    ExpectSharedLightFieldsEqual(*copy, *source, &SharedLightData::ownerInstanceID, &SharedLightData::m_Color,
        &SharedLightData::m_CullingMask, &SharedLightData::m_Type, &SharedLightData::m_Intensity,
        &SharedLightData::m_Range, &SharedLightData::m_AreaSize, &SharedLightData::m_SpotAngle,
        &SharedLightData::m_CookieSize, &SharedLightData::spotCotangent, &SharedLightData::spotInverseCosine,
        &SharedLightData::m_RenderMode, &SharedLightData::m_BakingOutput, &SharedLightData::m_Lightmapping,
        &SharedLightData::hasCookie, &SharedLightData::m_DrawHalo, &SharedLightData::m_Cookie,
        &SharedLightData::cookieTextureID, &SharedLightData::cookieDimension, &SharedLightData::cookieVRUsage,
        &SharedLightData::cookieTexelSize, &SharedLightData::cookieWidth, &SharedLightData::cookieHeight,
        &SharedLightData::cookieHDRDecodeValues, &SharedLightData::m_ColorTemperature,
        &SharedLightData::m_UseColorTemperature, &SharedLightData::m_Shadows, &SharedLightData::shaderRecord,
        &SharedLightData::finalColor, &SharedLightData::areaRange, &SharedLightData::localToWorld,
        &SharedLightData::worldToLocal, &SharedLightData::m_BounceIntensity);
    // Compared apart from the list above because a pointer to member cannot name an array inside a
    // nested struct, and comparing the whole falloff would include the table pointer.
    EXPECT_EQ(std::memcmp(copy->falloff.samples, source->falloff.samples, sizeof(source->falloff.samples)), 0);

    // Releasing the copy gives back its table reference and nothing more, so the source's table
    // stays usable.
    copy->Release();
    EXPECT_EQ(source->falloff.table->GetReferenceCount(), 1);
    // Two releases are needed, one for the creation and one for the reference added above. Only
    // the second frees the record and its table.
    source->Release();
    source->Release();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemRenderer), before);
}

TEST(SharedLightData, MakingASharedRecordUniqueKeepsTheScriptsBuffersOnThePrivateCopy)
{
    SharedLightData* data = SharedLightData::Create(kMemDefault);
    data->Reset();
    data->m_Intensity = 2.5f;
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemDefault);
    ASSERT_TRUE(data->m_CommandBuffers->AddCommandBuffer(0, buffer, 1));
    SharedLightData* held = data;
    // With a count of 2 the record is shared, which is the case in which a private copy has to be
    // made.
    held->AddReference(); // a view still holds the record

    // Changes the caller's pointer to the new record and gives up the caller's reference to the
    // old one, whose count drops from 2 to 1.
    MakeSharedLightDataUnique(data);
    ASSERT_NE(data, held);
    EXPECT_FLOAT_EQ(data->m_Intensity, 2.5f);
    EXPECT_EQ(held->GetReferenceCount(), 1);
    ASSERT_EQ(data->m_CommandBuffers->GetCommandBuffers(0)->size(), 1u);
    // The original buffer object goes to the private copy, and the record still held elsewhere
    // gets a different one in its place. A script that kept a pointer to its buffer therefore goes
    // on editing the one on its own light.
    EXPECT_EQ((*data->m_CommandBuffers->GetCommandBuffers(0))[0], buffer);
    ASSERT_EQ(held->m_CommandBuffers->GetCommandBuffers(0)->size(), 1u);
    EXPECT_NE((*held->m_CommandBuffers->GetCommandBuffers(0))[0], buffer);

    // Empties the private record's lists first, then the test releases the reference it got when
    // it created the buffer.
    data->RemoveAllCommandBuffers();
    EXPECT_TRUE(data->m_CommandBuffers->IsEmpty());
    buffer->Release();
    held->Release();
    data->Release();
}

TEST(LightManager, ListsTheRecordsOfActiveLightsWithAReferenceEach)
{
    LightManager manager;
    SharedLightData* a = SharedLightData::Create(kMemDefault);
    SharedLightData* b = SharedLightData::Create(kMemDefault);
    manager.AddLight(a);
    manager.AddLight(b);
    // Adding a record twice or adding null changes nothing: two entries remain, and the count of
    // the first is 2, one for its creation and one for the manager.
    manager.AddLight(a);
    manager.AddLight(nullptr);
    ASSERT_EQ(manager.GetLightCount(), 2);
    EXPECT_EQ(manager.GetLights()[0], a);
    EXPECT_EQ(a->GetReferenceCount(), 2);
    manager.RemoveLight(a);
    // The second removal finds no entry and must not release again, or the count would fall to 0
    // while the test still uses the record.
    manager.RemoveLight(a);
    ASSERT_EQ(manager.GetLightCount(), 1);
    EXPECT_EQ(manager.GetLights()[0], b);
    EXPECT_EQ(a->GetReferenceCount(), 1);
    a->Release();
    b->AddReference();
    {
        LightManager other;
        other.AddLight(b);
        // The four references are the creation, the first manager, the one added above and this
        // second manager.
        EXPECT_EQ(b->GetReferenceCount(), 4);
    }
    // The destroyed manager gave back its reference without an explicit removal.
    EXPECT_EQ(b->GetReferenceCount(), 3);
    // These two releases leave a count of 1, which belongs to the first manager and is given back
    // when it goes out of scope.
    b->Release();
    b->Release();
}

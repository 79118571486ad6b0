// Shadow support: the enabled tests over the capability presets and quality levels, the shadow
// keywords a pass context gets, the cascade built-ins on the tracing device, the shadow map size
// limits, and which renderer types are handed a light's casters.
#include "Runtime/Rendering/Shadows/Tests/ShadowTestFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/GfxDevice/Services/RenderingSupportServices.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ShadowCullingData.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"

namespace
{
// The names stand in keyword-index order, so entry i belongs to index kShadowsDepthKeyword + i:
// "SHADOWS_DEPTH" is 5, "SHADOWS_SOFT" is 8 and "SHADOWS_SINGLE_CASCADE" is 10. The helper below
// subtracts the first index to find a name, so a reordered entry would mislabel its results.
constexpr const char* kShadowKeywordNames[] = {"SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE"};

/// The shadow keywords 5 to 9 that are on, in index order, without their "SHADOWS_" prefix.
std::string ShadowKeywordsOn(const GlobalShaderState& context)
{
    std::string on;
    // The loop ends at split spheres, index 9. The single-cascade keyword, 10, is therefore not
    // reported here and counts as one of the others that the set-keyword tests expect unchanged.
    for (int32_t keyword = kShadowsDepthKeyword; keyword <= kShadowsSplitSpheresKeyword; ++keyword)
    {
        // Adding 8 to the name's pointer steps over the eight characters of "SHADOWS_". A space
        // goes in only when something was already written, so keywords 6 and 8 give "SCREEN SOFT"
        // and no keyword gives an empty string.
        if (context.GetKeywords().IsEnabled(keyword))
            on += std::string(on.empty() ? "" : " ") + (kShadowKeywordNames[keyword - kShadowsDepthKeyword] + 8);
    }
    return on;
}

/// The keyword bits other than 5 to 9.
ShaderKeywordBits OtherThanShadowTypeKeywords(const GlobalShaderState& context)
{
    // This is a copy, so switching bits off in it leaves the context's own keywords as they are.
    // Taken before and after a call, two such copies are equal exactly when the call kept to
    // keywords 5 to 9.
    ShaderKeywordBits bits = context.GetKeywords();
    for (int32_t keyword = kShadowsDepthKeyword; keyword <= kShadowsSplitSpheresKeyword; ++keyword)
        bits.Disable(keyword);
    return bits;
}

/// Every keyword 0 to 15 on, or none.
void StartKeywords(GlobalShaderState& context, bool allOn)
{
    // The reset comes first so that nothing from the previous row survives. Without it a keyword
    // left on by one row could satisfy the next one's expectation.
    context.GetKeywords().Reset();
    if (allOn)
        for (int32_t keyword = 0; keyword < 16; ++keyword)
            context.GetKeywords().Enable(keyword);
}

using ShadowSupportTest = ShadowTest;
} // namespace

TEST(ShadowKeywords, TheShadowKeywordsHaveTheIndicesOfTheBuiltinRegistrationOrder)
{
    // The other keyword tests work with index ranges and offsets into the name table. This check
    // ties those indices to the names, so a shifted registration fails here by name rather than as
    // a puzzling mismatch elsewhere.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(GetShaderKeywordIndex(kShadowKeywordNames[i]), kShadowsDepthKeyword + i) << kShadowKeywordNames[i];
}

TEST(ShadowKeywords, SetShadowKeywordsGivesSoftOnlyWhenAllowedSplitSpheresOnlyWithSelectorOneAndOneSamplingKeyword)
{
    // The expected text lists the keywords in index order, which puts "SOFT" (8) before
    // "SPLIT_SPHERES" (9) whatever order the code switches them on in.
    struct Row
    {
        int32_t shadowType;
        int32_t selector;
        bool screenSpace;
        bool softAllowed;
        const char* expected;
    };
    // One of "DEPTH" and "SCREEN" is on in each row, chosen by screenSpace alone, even for a light
    // without shadows. "SOFT" needs both a soft light and permission, and selector 1 adds split
    // spheres only when the shadow type is not none: the {none, 1} row expects plain "DEPTH".
    const Row rows[] = {
        {kLightShadowsSoft, 0, false, false, "DEPTH"},
        {kLightShadowsSoft, 1, false, false, "DEPTH SPLIT_SPHERES"},
        {kLightShadowsSoft, 0, false, true, "DEPTH SOFT"},
        {kLightShadowsSoft, 1, true, true, "SCREEN SOFT SPLIT_SPHERES"},
        {kLightShadowsHard, 1, true, true, "SCREEN SPLIT_SPHERES"},
        {kLightShadowsHard, 0, false, true, "DEPTH"},
        {kLightShadowsNone, 1, false, true, "DEPTH"},
        {kLightShadowsNone, 0, true, true, "SCREEN"},
    };
    GlobalShaderState context{GlobalShaderState::WorkingCopy()};
    for (const Row& row : rows)
    {
        // Both starting states are needed. From none, a keyword that should be switched on but is
        // not shows up; from all on, one that should be switched off but was merely left alone
        // does.
        for (const bool allOn : {false, true})
        {
            SCOPED_TRACE(std::string(row.expected) + (allOn ? ", from every keyword on" : ", from none"));
            StartKeywords(context, allOn);
            // Taken after the starting state is set and before the call, because it is the
            // reference for the comparison below.
            const ShaderKeywordBits others = OtherThanShadowTypeKeywords(context);
            SetShadowKeywords(context, row.shadowType, row.selector, row.screenSpace, row.softAllowed);
            EXPECT_EQ(ShadowKeywordsOn(context), row.expected);
            EXPECT_TRUE(OtherThanShadowTypeKeywords(context) == others) << "a keyword outside 5 to 9 changed";
        }
    }
}

TEST(ShadowKeywords, SetLightShadowKeywordsGivesSplitSpheresToDirectionalLightsAloneAndTheCubeToPointLights)
{
    struct Row
    {
        int32_t lightType;
        int32_t shadowType;
        int32_t selector;
        bool screenSpace;
        bool softAllowed;
        const char* expected;
    };
    // Selector 1 reaches split spheres only on directional lights; spot, point and area rows pass
    // it too and expect none. A point light takes "CUBE" in place of "DEPTH", but screenSpace wins
    // over the light type: the point row with it on expects "SCREEN SOFT" and no cube. An area
    // light falls back to "DEPTH".
    const Row rows[] = {
        // A soft light with soft shadows not allowed: no "SOFT", and split spheres only with selector 1.
        {kLightDirectional, kLightShadowsSoft, 0, false, false, "DEPTH"},
        {kLightDirectional, kLightShadowsSoft, 1, false, false, "DEPTH SPLIT_SPHERES"},
        {kLightDirectional, kLightShadowsSoft, 1, true, true, "SCREEN SOFT SPLIT_SPHERES"},
        {kLightDirectional, kLightShadowsNone, 1, false, true, "DEPTH"},
        // A spot light never gets split spheres.
        {kLightSpot, kLightShadowsSoft, 1, false, true, "DEPTH SOFT"},
        {kLightSpot, kLightShadowsHard, 1, true, true, "SCREEN"},
        {kLightSpot, kLightShadowsSoft, 1, false, false, "DEPTH"},
        {kLightPoint, kLightShadowsHard, 0, false, true, "CUBE"},
        {kLightPoint, kLightShadowsSoft, 1, false, true, "CUBE SOFT"},
        {kLightPoint, kLightShadowsSoft, 1, true, true, "SCREEN SOFT"},
        {kLightArea, kLightShadowsHard, 1, false, true, "DEPTH"},
    };
    GlobalShaderState context{GlobalShaderState::WorkingCopy()};
    for (const Row& row : rows)
    {
        for (const bool allOn : {false, true})
        {
            SCOPED_TRACE(std::string("light type ") + std::to_string(row.lightType) + ": " + row.expected +
                (allOn ? ", from every keyword on" : ", from none"));
            // The start state is rebuilt for both passes of a row, since the call in the previous
            // pass has already changed the same context.
            StartKeywords(context, allOn);
            const ShaderKeywordBits others = OtherThanShadowTypeKeywords(context);
            SetLightShadowKeywords(context, row.lightType, row.shadowType, row.selector, row.screenSpace, row.softAllowed);
            EXPECT_EQ(ShadowKeywordsOn(context), row.expected);
            EXPECT_TRUE(OtherThanShadowTypeKeywords(context) == others) << "a keyword outside 5 to 9 changed";
        }
    }
}

TEST(ShadowKeywords, ClearShadowKeywordsClearsFiveToTenAndNothingElse)
{
    GlobalShaderState context{GlobalShaderState::WorkingCopy()};
    // Starting with 0 to 15 all on makes both mistakes visible: a shadow keyword that stays on,
    // and a neighbour that is switched off.
    StartKeywords(context, true);
    ClearShadowKeywords(context);
    // Expected on are 0 to 4 and 11 to 15. Clearing covers index 10, the single-cascade keyword,
    // which the set-keyword tests require to be left untouched, so clearing is wider than setting.
    for (int32_t keyword = 0; keyword < 16; ++keyword)
        EXPECT_EQ(context.GetKeywords().IsEnabled(keyword), keyword < 5 || keyword > 10) << keyword;
}

TEST_F(ShadowSupportTest, TheCascadeBuiltinsTakeMatricesOneToThreeTheSplitsTheSpheresAndTheScalesAgainstCascadeZero)
{
    // The places written are the built-ins of those names.
    EXPECT_STREQ(GetBuiltinVectorParamName(53), "_LightSplitsNear");
    // The checks further down address the built-ins by bare number. Pinning number to name first
    // means a renumbered table fails here, instead of letting those checks read some other
    // parameter.
    EXPECT_STREQ(GetBuiltinVectorParamName(54), "_LightSplitsFar");
    EXPECT_STREQ(GetBuiltinVectorParamName(55), "quelt_ShadowSplitSpheres0");
    EXPECT_STREQ(GetBuiltinVectorParamName(58), "quelt_ShadowSplitSpheres3");
    EXPECT_STREQ(GetBuiltinVectorParamName(59), "quelt_ShadowSplitSqRadii");
    EXPECT_STREQ(GetBuiltinVectorParamName(60), "quelt_ShadowCascadeScales");
    EXPECT_STREQ(GetBuiltinMatrixParamName(7), "quelt_WorldToShadow1");
    EXPECT_STREQ(GetBuiltinMatrixParamName(9), "quelt_WorldToShadow3");

    Matrix4x4f matrices[4];
    // The first column is built as (0.6 s, 0.8 s, 0), whose length is s because 0.36 + 0.64 = 1.
    // Splitting it over two elements means that code reading just the first element as the scale
    // would not get the right length.
    const float scales[4] = {2.0f, 1.0f, 0.5f, 0.0f};
    for (int32_t i = 0; i < 4; ++i)
    {
        matrices[i].SetZero();
        // The first column's length is the cascade's scale; the rest marks which matrix went where.
        matrices[i].Get(0, 0) = scales[i] * 0.6f;
        matrices[i].Get(1, 0) = scales[i] * 0.8f;
        // The corner element is 10, 11, 12 or 13, so a matrix that lands in the wrong place is
        // recognised by this one number.
        matrices[i].Get(3, 3) = 10.0f + static_cast<float>(i);
    }
    // Five borders enclose four cascades: cascade i runs from splits[i] to splits[i + 1]. The near
    // vector is therefore expected to hold entries 0 to 3 and the far vector entries 1 to 4.
    const float splits[5] = {0.3f, 5.0f, 15.0f, 40.0f, 100.0f};
    // The fourth component goes into the radii vector as it stands: 4 is expected back as 4, not
    // as 16. Callers thus hand over radii that are already squared.
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 1), Vector4f(4, 5, 6, 4), Vector4f(7, 8, 9, 9), Vector4f(0, 1, 0, 16)};
    BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    // Matrix 6 is given a known value that differs from matrices[0], whose corner is 10. If the
    // call wrote cascade 0's matrix there, the byte comparison after the loop would fail.
    values.GetWritableMatrixParam(6).SetIdentity();
    values.ClearDirty();

    struct Row
    {
        int32_t cascadeCount;
        bool singleCascade;
    };
    // Only counts above 1 switch the single-cascade keyword off; 0 is treated like 1. Putting 0
    // last also means that the values read after the loop must still be in place after a call with
    // no cascades.
    const Row rows[] = {{1, true}, {2, false}, {4, false}, {0, true}};
    GlobalShaderState context{GlobalShaderState::WorkingCopy()};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.cascadeCount);
        // The dirty mark is cleared for each row so that the check after the call cannot be met by
        // an earlier row's writes.
        values.ClearDirty();
        // From the opposite state, so that both directions show.
        if (row.singleCascade)
            context.GetKeywords().Disable(kShadowsSingleCascadeKeyword);
        else
            context.GetKeywords().Enable(kShadowsSingleCascadeKeyword);
        SetCascadedShadowParameters(matrices, row.cascadeCount, splits, spheres, context);
        EXPECT_TRUE(values.IsDirty());
        EXPECT_EQ(context.GetKeywords().IsEnabled(kShadowsSingleCascadeKeyword), row.singleCascade);
    }
    // Compared byte for byte, so even a rewrite of a single element of the identity matrix would
    // be noticed.
    EXPECT_EQ(std::memcmp(values.GetMatrixParam(6).m_Data, Matrix4x4f::identity.m_Data, sizeof(Matrix4x4f)), 0)
        << "matrix 0 is the light pass's own";
    // Places 7, 8 and 9 must hold the corners 11, 12 and 13, which shows that the cascade index
    // and the place advance together.
    for (int32_t i = 1; i < 4; ++i)
        EXPECT_FLOAT_EQ(values.GetMatrixParam(6 + i).Get(3, 3), 10.0f + static_cast<float>(i));
    const Vector4f nearSplits = values.GetVectorParam(53);
    const Vector4f farSplits = values.GetVectorParam(54);
    EXPECT_EQ(nearSplits.x, 0.3f);
    EXPECT_EQ(nearSplits.w, 40.0f);
    EXPECT_EQ(farSplits.x, 5.0f);
    EXPECT_EQ(farSplits.w, 100.0f);
    // The z values 3, 6, 9 and 0 all differ, so a sphere written to another cascade's place is
    // caught by this one component.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(values.GetVectorParam(55 + i).z, spheres[i].z);
    const Vector4f radii = values.GetVectorParam(59);
    EXPECT_EQ(radii.x, 1.0f);
    EXPECT_EQ(radii.y, 4.0f);
    EXPECT_EQ(radii.z, 9.0f);
    EXPECT_EQ(radii.w, 16.0f);
    // Each scale is cascade 0's column length divided by the cascade's own: 2 / 2 = 1, 2 / 1 = 2
    // and 2 / 0.5 = 4.
    const Vector4f cascadeScales = values.GetVectorParam(60);
    EXPECT_EQ(cascadeScales.x, 1.0f);
    EXPECT_NEAR(cascadeScales.y, 2.0, 1e-5);
    EXPECT_NEAR(cascadeScales.z, 4.0, 1e-5);
    // A cascade that does not exist has an all-zero matrix: a large, finite scale.
    EXPECT_TRUE(std::isfinite(cascadeScales.w));
    // The fourth column has length 0, so a plain division would give infinity. The expected 2.0e6
    // equals 2 / 1e-6, and the tolerance of 1 allows for float rounding at that size.
    EXPECT_NEAR(cascadeScales.w, 2.0e6, 1.0);
}

TEST_F(ShadowSupportTest, ShadowMapMaxSizesFollowTheDeviceLimitsAndThe480MegabyteRule)
{
    struct Row
    {
        GpuCapabilitiesPreset preset;
        const char* name;
        int32_t lightType;
        int32_t customResolution;
        int32_t shift;
        int32_t expected;
    };
    // A custom resolution above 0 lifts the type's own ceiling to 8192, and neither low memory nor
    // the shift lowers that, while the device's texture limit still does. The shift matters here
    // only for directional lights on low memory, where 1 halves 4096 to 2048; with enough memory a
    // shift of 2 leaves 4096.
    const Row rows[] = {
        {GpuCapabilitiesPreset::kLlvmpipeLike, "llvmpipe", kLightDirectional, 0, 0, 4096},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "llvmpipe", kLightDirectional, 0, 2, 4096},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "llvmpipe", kLightDirectional, 100, 0, 8192},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "llvmpipe", kLightSpot, 0, 0, 2048},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "llvmpipe", kLightSpot, 100, 0, 8192},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "llvmpipe", kLightPoint, 0, 0, 1024},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "llvmpipe", kLightPoint, 100, 0, 8192},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "llvmpipe", kLightArea, 0, 0, 8192},
        {GpuCapabilitiesPreset::kGraphicsMemoryBelow480MB, "below 480 MB", kLightDirectional, 0, 0, 4096},
        {GpuCapabilitiesPreset::kGraphicsMemoryBelow480MB, "below 480 MB", kLightDirectional, 0, 1, 2048},
        {GpuCapabilitiesPreset::kGraphicsMemoryBelow480MB, "below 480 MB", kLightDirectional, 5, 1, 8192},
        {GpuCapabilitiesPreset::kGraphicsMemoryBelow480MB, "below 480 MB", kLightSpot, 0, 0, 1024},
        {GpuCapabilitiesPreset::kGraphicsMemoryBelow480MB, "below 480 MB", kLightPoint, 0, 0, 512},
        {GpuCapabilitiesPreset::kMaxRenderTextureSize1024, "1024 render textures", kLightDirectional, 0, 0, 1024},
        {GpuCapabilitiesPreset::kMaxRenderTextureSize1024, "1024 render textures", kLightSpot, 100, 0, 1024},
        // Point lights are bounded by the cube-map size, which that preset leaves at 16384.
        {GpuCapabilitiesPreset::kMaxRenderTextureSize1024, "1024 render textures", kLightPoint, 100, 0, 8192},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.name) + ", light type " + std::to_string(row.lightType) + ", custom " +
            std::to_string(row.customResolution) + ", shift " + std::to_string(row.shift));
        // The preset has to be in place before the size is asked for, because the function takes
        // no capabilities as arguments and the answer differs between presets.
        UsePreset(row.preset);
        EXPECT_EQ(GetShadowMapMaxSize(row.lightType, row.customResolution, row.shift), row.expected);
    }
}

TEST_F(ShadowSupportTest, ShadowMapSizesAreNextPowersOfTwoOfTheCoveredPixelsWithinTheirLimits)
{
    // A rectangle that is not a number fails ordinary comparisons, so it could slip past a clamp.
    // The row that uses it expects the lower limit of 16.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        GpuCapabilitiesPreset preset;
        const char* name;
        int32_t width;
        int32_t height;
        int32_t lightType;
        float rectWidth;
        float rectHeight;
        int32_t shift;
        int32_t customResolution;
        int32_t expected;
    };
    // The 500 and 540 wide views lie on either side of a power of two: 1900 rounds to 2048, 2052
    // to 4096. Lower limits are 32 for directional and 16 for spot and point lights; the tiny view
    // gives 30, rounds to 32 and stays there despite a shift of 3. A custom resolution replaces
    // the covered pixels and ignores the shift, so 700 with shift 3 gives 1024. The largest
    // int32_t has no next power of two in its type, yet must come out as 8192. Other light types
    // get 128.
    const Row rows[] = {
        // int(3.8 x 1920) = 7296, next power of two 8192, limited to 4096.
        {GpuCapabilitiesPreset::kLlvmpipeLike, "directional 1920 x 1080", 1920, 1080, kLightDirectional, 1, 1, 0, 0, 4096},
        {GpuCapabilitiesPreset::kGraphicsMemoryBelow480MB, "directional 1920 x 1080, shift 1, below 480 MB", 1920, 1080,
            kLightDirectional, 1, 1, 1, 0, 2048},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "directional 500 wide: 1900", 500, 300, kLightDirectional, 1, 1, 0, 0, 2048},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "directional 540 wide: 2052", 540, 300, kLightDirectional, 1, 1, 0, 0, 4096},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "directional 540 wide, shift 1", 540, 300, kLightDirectional, 1, 1, 1, 0, 2048},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "directional on a tiny view", 8, 8, kLightDirectional, 1, 1, 3, 0, 32},
        // max(0.25 x 1920, 0.5 x 1080) = 540 pixels.
        {GpuCapabilitiesPreset::kLlvmpipeLike, "spot over 540 pixels", 1920, 1080, kLightSpot, 0.25f, 0.5f, 0, 0, 2048},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "spot over 540 pixels, shift 1", 1920, 1080, kLightSpot, 0.25f, 0.5f, 1, 0, 1024},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "point over 540 pixels", 1920, 1080, kLightPoint, 0.25f, 0.5f, 0, 0, 1024},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "point over 540 pixels, shift 2", 1920, 1080, kLightPoint, 0.25f, 0.5f, 2, 0, 256},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "spot over two pixels", 1920, 1080, kLightSpot, 0.001f, 0.001f, 0, 0, 16},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "point with a rectangle that is not a number", 1920, 1080, kLightPoint, nan, nan,
            0, 0, 16},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "spot with a negative rectangle", 1920, 1080, kLightSpot, -1, -1, 0, 0, 16},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "spot with custom 700", 1920, 1080, kLightSpot, 0.25f, 0.5f, 3, 700, 1024},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "directional with custom 3000", 1920, 1080, kLightDirectional, 1, 1, 0, 3000,
            4096},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "point with the largest custom resolution", 1920, 1080, kLightPoint, 1, 1, 0,
            std::numeric_limits<int32_t>::max(), 8192},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "area", 1920, 1080, kLightArea, 1, 1, 0, 0, 128},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "a type no light has", 1920, 1080, 7, 1, 1, 0, 0, 128},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        UsePreset(row.preset);
        EXPECT_EQ(CalculateShadowMapSize(row.width, row.height, row.lightType, row.rectWidth, row.rectHeight, row.shift,
                      row.customResolution),
            row.expected);
    }
}

TEST_F(ShadowSupportTest, ShadowsAreEnabledWithTheDeviceCapabilitiesAndTheQualityLevelsShadows)
{
    struct Row
    {
        GpuCapabilitiesPreset preset;
        const char* name;
        int32_t shadows;
        float distance;
        bool checkDistance;
        bool expected;
    };
    // The distance counts only when the caller asks for it: distance 0 gives false with the check
    // and true without. Shadow level 0 or a device without the needed capabilities gives false
    // even when the distance is not checked.
    const Row rows[] = {
        {GpuCapabilitiesPreset::kLlvmpipeLike, "llvmpipe, all shadows", 2, 40.0f, true, true},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "check-distance with distance 0", 2, 0.0f, true, false},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "distance 0 without the check", 2, 0.0f, false, true},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "quality without shadows", 0, 40.0f, false, false},
        {GpuCapabilitiesPreset::kLlvmpipeLike, "hard shadows only", 1, 40.0f, true, true},
        {GpuCapabilitiesPreset::kReportsNothing, "a device that reports nothing", 2, 40.0f, false, false},
        // Without depth comparison shadows are drawn into depth textures instead.
        {GpuCapabilitiesPreset::kNoNativeShadowMaps, "no native shadow maps", 2, 40.0f, true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        UsePreset(row.preset);
        SetQualityShadows(row.shadows, row.distance);
        EXPECT_EQ(ShadowsEnabled(row.checkDistance), row.expected);
    }

    // No quality settings: nothing to say shadows are wanted.
    UsePreset(GpuCapabilitiesPreset::kLlvmpipeLike);
    // The manager table is global, so the entry is put back below for whatever uses it next. The
    // check in between is an EXPECT, which carries on after a failure, so the restoring line is
    // still reached.
    GetGlobalManagerTable().instances[kGlobalManagerQualitySettings] = nullptr;
    EXPECT_FALSE(ShadowsEnabled(false));
    GetGlobalManagerTable().instances[kGlobalManagerQualitySettings] = m_Quality;
}

TEST_F(ShadowSupportTest, TheDeviceLayersShadowQuestionIsAnsweredFromTheCapabilities)
{
    struct Row
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each edits just
        // the capabilities its row is about.
        void (*change)(GpuCapabilities& caps);
        bool expected;
    };
    // Shadow maps and sampled depth textures are both required. Of the two formats one is enough:
    // losing the shadow-map format alone still gives true, as the depth format can take its place,
    // and only losing both gives false.
    const Row rows[] = {
        {"llvmpipe", [](GpuCapabilities&) {}, true},
        {"no shadow maps", [](GpuCapabilities& caps) { caps.hasShadowMaps = false; }, false},
        {"no sampled depth textures", [](GpuCapabilities& caps) { caps.hasNativeDepthTexture = false; }, false},
        {"depth textures but no shadow-map format",
            [](GpuCapabilities& caps) { caps.supportsRenderTextureFormat[kRTFormatShadowMap] = false; }, true},
        {"no format to draw shadows into",
            [](GpuCapabilities& caps) {
                caps.supportsRenderTextureFormat[kRTFormatShadowMap] = false;
                caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
            },
            false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Built afresh for each row and filled from the preset before the change is applied, so
        // that one row's missing capability does not carry over into the next.
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        row.change(caps);
        m_Device->SetCaps(caps);
        EXPECT_EQ(DeviceSupportsShadows(), row.expected);
        // The rendering installation puts this answer behind the device layer's seam.
        EXPECT_EQ(SupportsShadows(), row.expected);
    }
}

TEST_F(ShadowSupportTest, SoftShadowsNeedAllShadowsADistanceAndADeviceThatDoesNotRuleThemOut)
{
    struct Row
    {
        bool rulesOut;
        int32_t shadows;
        float distance;
        bool expected;
    };
    // Shadow level 1 is too low and 2 is enough; the row with 3 shows that the level is a lower
    // bound and not an exact match. The first and last rows differ only in the device's veto, so
    // the veto alone turns true into false.
    const Row rows[] = {
        {false, 2, 40.0f, true},
        {false, 1, 40.0f, false},
        {false, 2, 0.0f, false},
        {false, 3, 1.0f, true},
        {true, 2, 40.0f, false},
    };
    for (const Row& row : rows)
    {
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.rulesOutSoftShadows = row.rulesOut;
        m_Device->SetCaps(caps);
        EXPECT_EQ(SoftShadowsEnabled(row.shadows, row.distance), row.expected)
            << row.rulesOut << " " << row.shadows << " " << row.distance;
    }
}

namespace
{
class ShadowCasterTestRenderer : public RendererInterface
{
public:
    explicit ShadowCasterTestRenderer(uint32_t type) : RendererInterface(type) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

// What one callback received. The renderers are copied out because the array behind the pointer
// belongs to the caller, while the parameters stay a pointer so that the test can check it is the
// very same object.
struct ShadowCasterCall
{
    int32_t type;
    const void* userData;
    std::vector<RendererInterface*> renderers;
    const CullingParameters* parameters;
    float matrixMarker;
};

// The plain callbacks get no user data, so they need a shared place to write to. The list outlives
// a call, which is why the test clears it before each round.
std::vector<ShadowCasterCall>& ShadowCasterCalls()
{
    static std::vector<ShadowCasterCall> s_Calls;
    return s_Calls;
}

template <int32_t kType>
void RecordShadowCasters(RendererInterface* const* renderers, int32_t count, const CullingParameters* parameters,
    const Matrix4x4f& worldToLight)
{
    // The type comes from the template argument, not from the renderers, so a list delivered to
    // the wrong type's callback shows as a mismatch. Every kType is also a separate function with
    // its own address to register.
    ShadowCasterCalls().push_back({kType, nullptr, std::vector<RendererInterface*>(renderers, renderers + count), parameters,
        worldToLight.Get(0, 3)});
}

void RecordShadowCastersWithUserData(const void* userData, RendererInterface* const* renderers, int32_t count,
    const CullingParameters* parameters, const Matrix4x4f& worldToLight)
{
    // The type is fixed at 9, so this one is meaningful only when registered for type 9. The user
    // data is stored as received to tell its call from the plain one's.
    ShadowCasterCalls().push_back({9, userData, std::vector<RendererInterface*>(renderers, renderers + count), parameters,
        worldToLight.Get(0, 3)});
}
} // namespace

TEST(ShadowCasterPreparation, OnlyRendererTypesWithCallbacksReceiveTheirVisibleCastersInCullingOrder)
{
    ShadowCasterCalls().clear();
    // Types 2 and 9 prepare their casters; type 5 casters are visible too but nobody asked for them.
    ShadowCasterTestRenderer a2(2), b2(2), c9(9), d5(5), e9(9), f2(2);
    // Positions matter, as the caster lists below refer to nodes by index: 0 is a2, 1 is d5, 2 is
    // c9 and 3 has no renderer.
    std::vector<CullingNode> staticNodes = {CullingNode(&a2, 0), CullingNode(&d5, 0), CullingNode(&c9, 0),
        CullingNode(nullptr, 0)};
    std::vector<CullingNode> dynamicNodes = {CullingNode(&b2, 0), CullingNode(&e9, 0), CullingNode(&f2, 0)};
    std::vector<AABB> staticBounds(staticNodes.size()), dynamicBounds(dynamicNodes.size());
    CullResults results;
    // The node lists point straight into the vectors above, so those must stay alive and must not
    // be resized while the results are in use.
    results.m_Parameters.m_SceneNodeLists[kSceneNodeListStatic] = {staticBounds.data(), staticNodes.data(), staticNodes.size()};
    results.m_Parameters.m_SceneNodeLists[kSceneNodeListDynamic] = {dynamicBounds.data(), dynamicNodes.data(), dynamicNodes.size()};

    // The null renderer's slot and an index past the list are skipped.
    int32_t staticCasters[] = {2, 0, 1, 3, 17};
    // The static indices 2, 0, 1, 3, 17 stand for c9, a2, d5, a null renderer and nothing; the
    // dynamic ones 2, 1, 0 for f2, e9, b2. Sorted by type with static before dynamic, type 2 gets
    // a2, f2, b2 and type 9 gets c9, e9. Counting down here proves that culling order is kept, not
    // node order.
    int32_t dynamicCasters[] = {2, 1, 0};
    ShadowCullingData casters;
    casters.m_TemporaryArrays[kSceneNodeListStatic] = staticCasters;
    casters.m_TemporaryArrayCounts[kSceneNodeListStatic] = 5;
    casters.m_TemporaryArrays[kSceneNodeListDynamic] = dynamicCasters;
    casters.m_TemporaryArrayCounts[kSceneNodeListDynamic] = 3;

    SharedLightData* light = SharedLightData::Create(kMemDefault);
    ASSERT_NE(light, nullptr);
    // A value the callbacks read back from the same element, which shows that the matrix they are
    // given is this light's world-to-local one.
    light->worldToLocal.Get(0, 3) = 42.0f;

    CallbackRegistry& callbacks = GetCallbackRegistry();
    // Only the address is used, to recognise the user data; the value plays no part.
    const int marker = 0;
    callbacks.shadowCasterCulling[2].Register(&RecordShadowCasters<2>);
    callbacks.shadowCasterCulling[9].Register(&RecordShadowCastersWithUserData, &marker);
    callbacks.shadowCasterCulling[9].Register(&RecordShadowCasters<9>);
    PrepareShadowCasterRenderers(casters, results, *light);
    // The registry is global, so the callbacks are removed right after the call and before any
    // check. The ASSERT below leaves the test on failure and would otherwise leave them
    // registered. The entry with user data is removed with the same pointer it was registered
    // with.
    callbacks.shadowCasterCulling[2].Unregister(&RecordShadowCasters<2>);
    callbacks.shadowCasterCulling[9].Unregister(&RecordShadowCastersWithUserData, &marker);
    callbacks.shadowCasterCulling[9].Unregister(&RecordShadowCasters<9>);

    const std::vector<ShadowCasterCall>& calls = ShadowCasterCalls();
    // An ASSERT, since the lines below index the first three calls. Three are expected because
    // type 2 has one callback and type 9 has two, each called once with its whole list and not
    // once per renderer.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].type, 2);
    EXPECT_EQ(calls[0].renderers, (std::vector<RendererInterface*>{&a2, &f2, &b2}));
    // Type 9's entries in registration order, the one with user data getting it.
    EXPECT_EQ(calls[1].type, 9);
    EXPECT_EQ(calls[1].userData, &marker);
    EXPECT_EQ(calls[2].type, 9);
    EXPECT_EQ(calls[2].userData, nullptr);
    // Both type 9 callbacks must see the same full list; the first does not use up the casters for
    // the second.
    for (size_t i = 1; i < 3; ++i)
        EXPECT_EQ(calls[i].renderers, (std::vector<RendererInterface*>{&c9, &e9}));
    for (const ShadowCasterCall& call : calls)
    {
        EXPECT_EQ(call.parameters, &results.m_Parameters);
        EXPECT_EQ(call.matrixMarker, 42.0f);
        for (RendererInterface* renderer : call.renderers)
            EXPECT_NE(renderer, &d5) << "a type without callbacks received a caster";
    }

    // Without any callback nothing is called at all.
    ShadowCasterCalls().clear();
    // The same casters go in again, so an empty record can only come from the missing callbacks
    // and not from missing input.
    PrepareShadowCasterRenderers(casters, results, *light);
    EXPECT_TRUE(ShadowCasterCalls().empty());
    light->Release();
}

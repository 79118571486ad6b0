// The light's animatable properties: registered with the animation module under kind 25 only when
// the module is present, withdrawn before the table is freed, and each curve writes the light as
// its setter does (a record of its own, clamps, recomputed values).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Player/Geometry/AnimatableFloatProperties.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/Lights/LightAnimatedProperties.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Stands in for the animation module: it reports itself as present and merely records what is
// registered, so the tests can take the light's binding out of the map and drive it directly,
// without an animation playing.
class LightRecordingAnimationModule final : public AnimationModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void RegisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t kind, CustomFloatPropertyBinding* binding) override
    {
        registrations[kind] = {&type, binding};
    }
    void UnregisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t kind) override
    {
        (void)type;
        registrations.erase(kind);
    }

    // Keyed by kind, so a second registration under one kind would replace the first. Both
    // pointers are borrowed and of use only until the kind is withdrawn.
    std::map<int32_t, std::pair<const TypeRecord*, CustomFloatPropertyBinding*>> registrations;
};

class LightAnimatedPropertiesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        CreateLightManager();
        // Has to come before InitializeClass, which registers the table only if it finds a module
        // at that moment.
        SetAnimationModuleInterface(&m_Animation);
        Light::InitializeClass();
        m_Light = static_cast<Light*>(MakeNotedTestObject(Light::GetClassTypeRecord(), m_Objects));
        m_Light->Reset();
        m_Light->OnSettingChanged();
    }
    void TearDown() override
    {
        DestroyObjectsMadeForTest(m_Objects);
        // Runs while the recording module is still set, so that the withdrawal reaches it. The
        // light is already destroyed by then, and the manager outlives both.
        Light::CleanupClass();
        SetAnimationModuleInterface(nullptr);
        DestroyLightManager();
        TearDownObjectModelForTest();
    }

    /// A curve on the light bound by `path`; its binding is null when the path binds nothing.
    CustomBoundCurve Bind(const char* path)
    {
        CustomBoundCurve curve;
        // Indexing the map adds an empty entry when the kind is not registered. The binding is
        // then null and the caller gets an unbound curve.
        const CustomFloatPropertyBinding* binding = m_Animation.registrations[kLightAnimationBinding].second;
        uint32_t attribute = 0;
        if (binding == nullptr || !binding->GenerateBinding(path, false, attribute))
            return curve;
        curve.target = m_Light;
        curve.customType = kLightAnimationBinding;
        // The binding is filled in last and only if BindValue accepts the light, so a non-null
        // binding is the one sign of success that Write and Read test for.
        if (binding->BindValue(*m_Light, attribute, curve) != nullptr)
            curve.binding = binding;
        return curve;
    }
    void Write(const char* path, float value)
    {
        const CustomBoundCurve curve = Bind(path);
        // A failed ASSERT in a helper returns from the helper alone; the calling test carries on
        // with its next line.
        ASSERT_NE(curve.binding, nullptr) << path;
        curve.binding->SetFloatValue(curve, value);
    }
    float Read(const char* path)
    {
        const CustomBoundCurve curve = Bind(path);
        // The odd value matches no expectation in these tests, so a path that fails to bind cannot
        // pass as a genuine 0.
        return curve.binding != nullptr ? curve.binding->GetFloatValue(curve) : -12345.0f;
    }

    LightRecordingAnimationModule m_Animation;
    std::vector<Object*> m_Objects;
    Light* m_Light = nullptr;
};
} // namespace

TEST_F(LightAnimatedPropertiesTest, TheTableIsRegisteredForLightsUnderKind25)
{
    // Counted before anything indexes the map, since indexing would create the entry this line
    // looks for.
    ASSERT_EQ(m_Animation.registrations.count(kLightAnimationBinding), 1u);
    EXPECT_EQ(m_Animation.registrations[kLightAnimationBinding].first, Light::GetClassTypeRecord());
    const AnimatableFloatProperties* table = GetLightAnimatedProperties();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetCount(), 15u);
    EXPECT_EQ(table->GetHash(0), AnimatablePropertyPathHash("m_Color.r"));
    EXPECT_EQ(table->GetHash(12), AnimatablePropertyPathHash("m_SpotAngle"));
    EXPECT_EQ(Bind("m_Flare").binding, nullptr) << "a path no entry has binds nothing";

    // The fixture's TearDown calls CleanupClass again after this, so a second cleanup with no
    // table left has to be harmless.
    Light::CleanupClass();
    EXPECT_TRUE(m_Animation.registrations.empty());
    EXPECT_EQ(GetLightAnimatedProperties(), nullptr);
}

TEST_F(LightAnimatedPropertiesTest, CurvesWriteTheLightAsItsSettersDo)
{
    SharedLightData* held = &m_Light->GetLightData();
    // The extra reference makes the record shared, which forces the next write to copy it. It also
    // keeps the old record alive, so its address cannot be reused and spoil the comparison below.
    held->AddReference(); // a culling result holds the record
    Write("m_Color.g", 0.5f);
    ASSERT_NE(&m_Light->GetLightData(), held) << "the record was made the light's own first";
    held->Release();
    // Fetched after the write: a reference taken earlier would still name the old record.
    const SharedLightData& data = m_Light->GetLightData();
    EXPECT_EQ(data.m_Color.r, 1.0f);
    EXPECT_EQ(data.m_Color.g, 0.5f);
    EXPECT_EQ(data.m_Color.b, 1.0f);
    EXPECT_EQ(data.m_Color.a, 1.0f);
    EXPECT_LT(m_Light->GetLightData().finalColor.g, m_Light->GetLightData().finalColor.r) << "recomputed";
    EXPECT_EQ(Read("m_Color.g"), 0.5f);

    struct Case
    {
        const char* path;
        float written;
        float read;
    };
    // The rows run in order on one light. The halo switch goes by the size of the value, not its
    // sign: 0.0005 reads back as off, while 0.002 and -0.002 both read back as on.
    const Case cases[] = {
        {"m_Range", -3.0f, 0.0f},
        {"m_Range", 12.0f, 12.0f},
        {"m_SpotAngle", 250.0f, 179.0f},
        {"m_Intensity", -1.0f, 0.0f},
        {"m_CookieSize", 4.0f, 4.0f},
        {"m_DrawHalo", 0.0005f, 0.0f},
        {"m_DrawHalo", 0.002f, 1.0f},
        {"m_DrawHalo", -0.002f, 1.0f},
        {"m_Shadows.m_Strength", 3.0f, 3.0f}, // stored unclamped; the shadow code reads it later
        {"m_Shadows.m_NearPlane", 0.0f, 0.0f},
        {"m_ColorTemperature", 3200.0f, 3200.0f},
        {"m_UseColorTemperature", 1.0f, 1.0f},
        {"m_UseColorTemperature", 0.0005f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        Write(c.path, c.written);
        EXPECT_FLOAT_EQ(Read(c.path), c.read);
    }
    // The switch leaves the temperature alone.
    EXPECT_FLOAT_EQ(m_Light->GetLightData().m_ColorTemperature, 3200.0f);
}

TEST(LightAnimatedProperties, WithoutTheAnimationModuleNoTableExists)
{
    // Uses no fixture, so no module is set when the class is initialised. CleanupClass must then
    // cope with there being no table to withdraw.
    SetUpObjectModelForTest().Build();
    Light::InitializeClass();
    EXPECT_EQ(GetLightAnimatedProperties(), nullptr);
    Light::CleanupClass();
    TearDownObjectModelForTest();
}

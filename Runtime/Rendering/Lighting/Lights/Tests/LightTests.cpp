// The light component: its stored form and the conversions of older data, the setters and their
// clamps, copy on write against a reader holding the record (command buffers included), the
// falloff tables and their cache, and the light manager's list and transform tracking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/LightAttenuation.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/Lights/Tests/StoredLightLayout.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// The colour space hook is a plain function without state, so the value it returns has to live in
// a global. SetUp puts it back to 0, gamma space; the conversion test uses 1 for linear space.
int g_LightTestColorSpace = 0;
int LightTestColorSpace() { return g_LightTestColorSpace; }

class LightTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        Light::InitializeClass();
        CreateLightManager();
        g_LightTestColorSpace = 0;
        SetActiveColorSpaceHook(&LightTestColorSpace);
    }
    void TearDown() override
    {
        // Objects go first, so that active lights leave the manager's list while the manager still
        // exists.
        DestroyObjectsMadeForTest(m_Objects);
        DestroyLightManager();
        Light::CleanupClass();
        SetActiveColorSpaceHook(nullptr);
        TearDownObjectModelForTest();
    }

    /// A light as creation leaves it, reset, on an inactive GameObject with a Transform.
    Light& MakeLight()
    {
        // MakeNotedTestObject notes each object in m_Objects, which is how TearDown finds it. The
        // GameObject stays inactive so that a test can finish setting up the light before the
        // manager lists it.
        GameObject* gameObject = static_cast<GameObject*>(MakeNotedTestObject(GameObject::GetClassTypeRecord(), m_Objects));
        gameObject->Reset();
        Transform* transform = static_cast<Transform*>(MakeNotedTestObject(Transform::GetClassTypeRecord(), m_Objects));
        transform->Reset();
        gameObject->InsertComponentFirst(*transform);
        Light* light = static_cast<Light*>(MakeNotedTestObject(Light::GetClassTypeRecord(), m_Objects));
        light->Reset();
        gameObject->AppendComponent(*light);
        return *light;
    }
    /// MakeLight on an active GameObject: the light is in the manager.
    Light& MakeActiveLight()
    {
        Light& light = MakeLight();
        light.GetGameObjectPtr()->Activate();
        return light;
    }
    /// A light that is only a stored form's target.
    Light& MakeBareLight()
    {
        // Has no GameObject and so never enters the manager; that is enough for reading, writing
        // and clamping.
        Light* light = static_cast<Light*>(MakeNotedTestObject(Light::GetClassTypeRecord(), m_Objects));
        light->Reset();
        return *light;
    }

    // TearDown destroys what is listed here. A test that destroys an object itself must take it
    // out first, as the sun test does.
    std::vector<Object*> m_Objects;
};

using LightStoredOld = StoredLightLayout;

/// Data that stores the bounce intensity under its old name.
struct LightStoredOldBounce
{
    float indirect = 0.25f;
    // Gives the type name of the real component, so the data is read as a light's and the field
    // renames registered for lights can apply.
    static const char* GetTypeString() { return "Light"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The current version, so no conversion by version takes part and the renamed field is all
        // that is tested.
        transfer.SetVersion(8);
        transfer.Transfer(indirect, "m_IndirectIntensity");
    }
};

/// The stored form of a light: the tree of its layout and its bytes.
StoredObject StoreLight(Light& light)
{
    // The tree and the bytes come from the same light, so the type-checked reader gets a
    // description that fits the data exactly.
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &light, int32_t(sizeof(Light)));
    build.TransferRoot(light, "Light");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(light);
    return stored;
}
} // namespace

TEST_F(LightTest, TheStoredFormListsTheSettingsInOrderAndRoundTripsByteForByte)
{
    Light& light = MakeBareLight();
    light.SetType(kLightSpot);
    light.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    light.SetIntensity(2.5f);
    light.SetSpotAngle(45.0f);
    light.SetDrawHalo(true);
    light.SetAlreadyLightmapped(true);
    // Written straight into the record. EnsureUniqueLightData is asked first so that a record
    // someone else holds would not be changed. The mask has a different value in each of its three
    // low bytes, so swapped or lost bytes would show.
    light.EnsureUniqueLightData().m_CullingMask = 0x20304u;
    light.EnsureUniqueLightData().m_ColorTemperature = 4000.0f;
    light.EnsureUniqueLightData().m_UseColorTemperature = 1;

    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &light, int32_t(sizeof(Light)));
    build.TransferRoot(light, "Light");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 8);
    struct Row
    {
        const char* path;
        const char* type;
    };
    const Row rows[] = {
        {"m_Enabled", "UInt8"},
        {"m_Type", "int"},
        {"m_Color", "ColorRGBA"},
        {"m_Intensity", "float"},
        {"m_Range", "float"},
        {"m_SpotAngle", "float"},
        {"m_CookieSize", "float"},
        {"m_Shadows", "ShadowSettings"},
        {"m_Shadows.m_NearPlane", "float"},
        {"m_Cookie", "PPtr<Texture>"},
        {"m_DrawHalo", "bool"},
        {"m_BakingOutput", "LightBakingOutput"},
        {"m_BakingOutput.lightmappingMask", "int"},
        {"m_Flare", "PPtr<Flare>"},
        {"m_RenderMode", "int"},
        {"m_CullingMask", "BitField"},
        {"m_Lightmapping", "int"},
        {"m_AreaSize", "Vector2f"},
        {"m_BounceIntensity", "float"},
        {"m_ColorTemperature", "float"},
        {"m_UseColorTemperature", "bool"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
    }

    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(light);
    Light& read = MakeBareLight();
    ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
    // Writing the second light again and comparing the bytes covers every stored field at once,
    // including those not checked by name below.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), written);
    EXPECT_FLOAT_EQ(read.GetLightData().m_Intensity, 2.5f);
    EXPECT_FLOAT_EQ(read.GetLightData().m_SpotAngle, 45.0f);
    EXPECT_EQ(read.GetLightData().m_DrawHalo, 1);
    EXPECT_EQ(read.GetLightData().m_CullingMask, 0x20304u);
    // This mask is what SetAlreadyLightmapped(true) left in the baking output; older data flagged
    // as lightmapped is converted to the same value.
    EXPECT_EQ(read.GetLightData().m_BakingOutput.lightmappingMask, 0x20002);
    EXPECT_EQ(read.GetLightData().m_UseColorTemperature, 1);

    // The type-checked read of the current version converts nothing.
    const StoredObject stored = StoreLight(light);
    Light& checked = MakeBareLight();
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, checked, 0, GetFieldRenameRegistry(), "Light").outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(checked), written);
}

TEST_F(LightTest, OlderDataIsConvertedAsItsVersionNeeds)
{
    struct Case
    {
        const char* what;
        int32_t version;
        int colorSpace;
        float intensity;
        float spotAngle;
        bool actuallyLightmapped;
        float expectedIntensity;
        float expectedCookieSize;
        int32_t expectedMask;
        float expectedTemperature;
        uint8_t expectedUseTemperature;
    };
    // Conversions add up for older data: the version 2 row doubles its intensity from 1 to 2, as
    // version 5 does, and also derives the cookie size, 2 x 40 = 80. In the first row 0.5 doubles
    // to 1, which the step to gamma leaves at 1. Data before version 8 ends with a temperature of
    // 6570 and the switch off.
    const Case cases[] = {
        {"version 5 in linear space: doubled, 1 stays 1", 5, 1, 0.5f, 30.0f, false, 1.0f, 10.0f, 0, 6570.0f, 0},
        {"version 5 in gamma space: doubled", 5, 0, 0.6f, 30.0f, false, 1.2f, 10.0f, 0, 6570.0f, 0},
        {"version 5 in linear space: doubled, then to gamma", 5, 1, 0.1f, 30.0f, false, LinearToGammaSpace(0.2f), 10.0f,
            0, 6570.0f, 0},
        {"version 2: the cookie size is twice the spot angle", 2, 0, 1.0f, 40.0f, false, 2.0f, 80.0f, 0, 6570.0f, 0},
        {"version 6 flagged as lightmapped: baked", 6, 0, 1.0f, 30.0f, true, 1.0f, 10.0f, 0x20002, 6570.0f, 0},
        {"version 6 not lightmapped: no baking result", 6, 0, 1.0f, 30.0f, false, 1.0f, 10.0f, 0, 6570.0f, 0},
        {"version 7: no colour temperature", 7, 0, 1.0f, 30.0f, false, 1.0f, 10.0f, 0, 6570.0f, 0},
        {"version 8: as stored", 8, 1, 0.5f, 30.0f, false, 0.5f, 10.0f, 0, 3000.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set before the read, because the conversion asks for the colour space while it reads.
        g_LightTestColorSpace = c.colorSpace;
        LightStoredOld old;
        // The version decides both what the layout writes and which conversions the reader
        // applies.
        old.version = c.version;
        old.intensity = c.intensity;
        old.spotAngle = c.spotAngle;
        old.actuallyLightmapped = c.actuallyLightmapped;
        const StoredObject stored = StoreObject(old);
        Light& light = MakeBareLight();
        // A baking result the old data cannot hold must not survive its read.
        light.EnsureUniqueLightData().m_BakingOutput = LightBakingOutput{3, 2, 0x40004};
        const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, light, 0, GetFieldRenameRegistry(), "Light");
        EXPECT_FALSE(result.outOfRange);
        const SharedLightData& data = light.GetLightData();
        // Compared with a tolerance, since the expected value may have gone through the gamma
        // curve.
        EXPECT_NEAR(data.m_Intensity, c.expectedIntensity, 1e-6f);
        EXPECT_FLOAT_EQ(data.m_CookieSize, c.expectedCookieSize);
        EXPECT_FLOAT_EQ(data.m_ColorTemperature, c.expectedTemperature);
        EXPECT_EQ(data.m_UseColorTemperature, c.expectedUseTemperature);
        // Up to version 6 the baking result is derived from the lightmapped flag. For the version
        // 7 and 8 rows expectedMask is not compared.
        if (c.version <= 6)
        {
            EXPECT_EQ(data.m_BakingOutput.lightmappingMask, c.expectedMask);
            // The light started with 3 and 2 in its baking output, so -1 here shows that the read
            // reset them instead of leaving them alone.
            EXPECT_EQ(data.m_BakingOutput.probeOcclusionLightIndex, -1);
            EXPECT_EQ(data.m_BakingOutput.occlusionMaskChannel, -1);
        }
    }
}

TEST_F(LightTest, EveryStoredVersionReadsAndThenRoundTripsInTheCurrentForm)
{
    // Runs up to the constant, so raising the stored version brings the new one into this test by
    // itself.
    for (int32_t version = 1; version <= kLightStoredVersion; ++version)
    {
        SCOPED_TRACE(version);
        LightStoredOld old;
        old.version = version;
        old.intensity = 0.75f;
        old.drawHalo = true;
        old.cullingMask.m_Bits = 0x8001u;
        const StoredObject stored = StoreObject(old);
        Light& light = MakeBareLight();
        const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, light, 0, GetFieldRenameRegistry(), "Light");
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(light.GetLightData().m_CullingMask, 0x8001u);
        EXPECT_EQ(light.GetLightData().m_DrawHalo, 1);
        const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(light);
        // Older data cannot match byte for byte, because a light is written in the current form
        // whatever version it was read from.
        if (version == kLightStoredVersion)
        {
            EXPECT_EQ(written, stored.bytes) << "the current layout is the light's own";
        }
        // A converted light must not be converted a second time. In gamma space the 0.75 of
        // version 5 data becomes 1.5 on the first read; doubling it again would give 3 and
        // different bytes.
        Light& again = MakeBareLight();
        ReadStoredBytes<BinaryStreamReadTransfer>(written, again);
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(again), written);
    }
}

TEST_F(LightTest, TheOldNameOfTheBounceIntensityFillsIt)
{
    LightStoredOldBounce old;
    const StoredObject stored = StoreObject(old);
    Light& light = MakeBareLight();
    // The data holds nothing but the old field name, so 0.25 can reach m_BounceIntensity only
    // through the rename registry.
    ReadTypeChecked(stored.tree, stored.bytes, light, 0, GetFieldRenameRegistry(), "Light");
    EXPECT_FLOAT_EQ(light.GetLightData().m_BounceIntensity, 0.25f);
}

TEST_F(LightTest, StoredValuesThatAreNoNumbersAreRepairedByTheConsistencyCheck)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    LightStoredOld old;
    // The three kinds of bad value are spread over the fields: a NaN, an infinity above the range
    // and one below it.
    old.range = nan;
    old.spotAngle = infinity;
    old.intensity = -infinity;
    const StoredObject stored = StoreObject(old);
    Light& light = MakeBareLight();
    ReadTypeChecked(stored.tree, stored.bytes, light, 0, GetFieldRenameRegistry(), "Light");
    // Set after the read and directly in the record, so that CheckConsistency is the step that has
    // to deal with it.
    light.EnsureUniqueLightData().m_Shadows.m_Strength = nan;
    light.CheckConsistency();
    const SharedLightData& data = light.GetLightData();
    // Comparisons with NaN are false, so a plain "less than the minimum" test would let it
    // through. The check must send NaN to the lower bound, while +infinity goes to the upper
    // bound, 179.
    EXPECT_EQ(data.m_Range, 0.0f);
    EXPECT_EQ(data.m_SpotAngle, 179.0f);
    EXPECT_EQ(data.m_Intensity, 0.0f);
    EXPECT_EQ(data.m_Shadows.m_Strength, 0.0f);
    // Derived values are computed from the repaired settings. A NaN left in one of them could
    // spread into areaRange.
    light.OnSettingChanged();
    EXPECT_FALSE(std::isnan(light.GetLightData().areaRange));
}

TEST_F(LightTest, SettersClampAsTheRecordsRulesSay)
{
    struct Case
    {
        const char* what;
        float spotAngle;
        float expectedSpotAngle;
    };
    const Case cases[] = {
        {"an angle of 0 becomes 1", 0.0f, 1.0f},
        {"an angle of 200 becomes 179", 200.0f, 179.0f},
        {"an angle inside is kept", 60.0f, 60.0f},
    };
    Light& light = MakeBareLight();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        light.SetSpotAngle(c.spotAngle);
        EXPECT_FLOAT_EQ(light.GetLightData().m_SpotAngle, c.expectedSpotAngle);
        // The cotangent is that of half the clamped angle: dividing by 360 instead of 180 halves
        // it on the way to radians. For 60 degrees that is 1 / tan(30 degrees), about 1.732.
        // Computing it from the unclamped 0 would divide by zero.
        EXPECT_NEAR(light.GetLightData().spotCotangent, 1.0f / std::tan(c.expectedSpotAngle * 3.1415927f / 360.0f), 1e-3f);
    }
    light.SetRange(5.0f);
    // A direct write to the record is not clamped. The consistency check is what lifts the near
    // plane, to 0.05 for this light with a range of 5.
    light.EnsureUniqueLightData().m_Shadows.m_NearPlane = 0.0f;
    light.CheckConsistency();
    EXPECT_FLOAT_EQ(light.GetLightData().m_Shadows.m_NearPlane, 0.05f);
    light.SetIntensity(-2.0f);
    EXPECT_EQ(light.GetLightData().m_Intensity, 0.0f);
    light.SetRange(-3.0f);
    EXPECT_EQ(light.GetLightData().m_Range, 0.0f);
    // Changing the type changes more than the type: an area light is switched to baked
    // lightmapping, and GetRange answers with the derived areaRange instead of m_Range, which the
    // line above left at 0.
    light.SetType(kLightArea);
    EXPECT_EQ(light.GetLightData().m_Lightmapping, kLightmappingBaked);
    EXPECT_FLOAT_EQ(light.GetRange(), light.GetLightData().areaRange);
}

TEST_F(LightTest, ALightTypeOutsideTheFourIsReportedAgainstTheLight)
{
    Light& light = MakeActiveLight();
    // Must exist before the setter runs, or the message would not be captured.
    LogCapture log;
    light.SetType(7);
    // An ASSERT, because the next line reads the first entry and needs one to be there.
    ASSERT_EQ(log.CountContaining("Unsupported light type"), 1u);
    EXPECT_EQ(log.Entries()[0].instanceID, light.GetInstanceID());
    // The consistency check then brings it back into range.
    light.CheckConsistency();
    // 7 is brought to the last type in range, not to a default one.
    EXPECT_EQ(light.GetLightData().m_Type, kLightArea);
}

TEST_F(LightTest, ASetterOnARecordAReaderHoldsGivesTheLightANewRecordWithItsCommandBuffers)
{
    Light& light = MakeActiveLight();
    light.SetIntensity(2.0f);
    // Create hands the test a reference of its own, given back by the Release at the end.
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemDefault);
    ASSERT_TRUE(light.AddCommandBuffer(0, buffer, 1));
    // A second light is needed to tell "replaced in place" from "removed and appended": with one
    // light both leave the new record at index 0.
    Light& other = MakeActiveLight();
    SharedLightData* held = &light.GetLightData();
    // The manager's own reference does not make the record shared: no copy for a plain setter.
    light.SetIntensity(2.0f);
    ASSERT_EQ(&light.GetLightData(), held);

    // The record now has three references: the light's, the manager's and this one. The third
    // makes it shared, so the next setter has to copy.
    held->AddReference(); // a culling result holds the record
    light.SetIntensity(3.0f);
    SharedLightData* own = &light.GetLightData();
    ASSERT_NE(own, held);
    EXPECT_FLOAT_EQ(held->m_Intensity, 2.0f) << "the reader's values stay as they were";
    EXPECT_FLOAT_EQ(own->m_Intensity, 3.0f);
    EXPECT_EQ(own->GetReferenceCount(), 2) << "the light's and the manager's";
    // Both the light and the manager let go of the old record, 3 - 2 = 1. If the manager kept its
    // reference, it would go on listing values the light no longer has.
    EXPECT_EQ(held->GetReferenceCount(), 1) << "the reader's alone";
    // The copy carries the command buffers along; without that, a light would lose them whenever a
    // setter ran during culling.
    ASSERT_EQ(own->m_CommandBuffers->GetCommandBuffers(0)->size(), 1u);
    EXPECT_EQ((*own->m_CommandBuffers->GetCommandBuffers(0))[0], buffer);
    // The manager lists the new record in the light's place.
    ASSERT_EQ(GetLightManager()->GetLightCount(), 2);
    EXPECT_EQ(GetLightManager()->GetLights()[0], own);
    EXPECT_EQ(GetLightManager()->GetLights()[1], &other.GetLightData());
    // The way back from a record to its light follows the light's current record, so the detached
    // one leads to no light.
    EXPECT_EQ(Light::FindLightOfData(*own), &light);
    EXPECT_EQ(Light::FindLightOfData(*held), nullptr);
    // Gives up the last reference, so held must not be used after this line.
    held->Release();

    LogCapture log;
    // A null buffer is refused with false and a message, and the list stays as it was.
    EXPECT_FALSE(light.AddCommandBuffer(0, nullptr, 1));
    EXPECT_EQ(log.CountContaining("null CommandBuffer passed to Light.AddCommandBuffer"), 1u);
    // The record drops its hold on the buffer before the test gives up the creator's reference.
    own->RemoveAllCommandBuffers();
    buffer->Release();
}

TEST_F(LightTest, TheManagerListsEnabledLightsAndMovesAReenabledOneToTheEnd)
{
    Light& first = MakeActiveLight();
    Light& second = MakeActiveLight();
    LightManager& manager = *GetLightManager();
    ASSERT_EQ(manager.GetLightCount(), 2);
    first.SetEnabled(false);
    ASSERT_EQ(manager.GetLightCount(), 1);
    first.SetEnabled(true);
    ASSERT_EQ(manager.GetLightCount(), 2);
    // Disabling takes the light out of the list and enabling appends it, so the order is that of
    // the last enabling, not of creation.
    EXPECT_EQ(manager.GetLights()[0], &second.GetLightData());
    EXPECT_EQ(manager.GetLights()[1], &first.GetLightData());
    // The light itself is still enabled here; an inactive GameObject is enough to take it off the
    // list.
    first.GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(manager.GetLightCount(), 1);
}

TEST_F(LightTest, AMovedLightIsRefreshedWithoutAnExplicitCall)
{
    Light& light = MakeActiveLight();
    Transform& transform = *light.GetGameObjectPtr()->GetTransform();
    LightManager& manager = *GetLightManager();
    // Takes in the changes left over from creating the light, so that the move below is the only
    // one pending.
    manager.RefreshChangedLights();
    EXPECT_TRUE(manager.IsTransformCurrent(transform));
    transform.SetPosition(Vector3f(3.0f, -2.0f, 7.0f));
    EXPECT_FALSE(manager.IsTransformCurrent(transform));
    // Refreshes this one light, in contrast to RefreshChangedLights, which goes by the changes
    // noted for the watched transforms.
    manager.UpdateLight(light);
    EXPECT_TRUE(manager.IsTransformCurrent(transform));
    // Column 3 of the matrix holds the translation, which is the light's world position.
    const Vector4f position = light.GetLightData().localToWorld.GetColumn(3);
    EXPECT_FLOAT_EQ(position.x, 3.0f);
    EXPECT_FLOAT_EQ(position.y, -2.0f);
    EXPECT_FLOAT_EQ(position.z, 7.0f);

    // A disabled light is no longer watched: its moves are not reported.
    light.SetEnabled(false);
    transform.SetPosition(Vector3f(1.0f, 1.0f, 1.0f));
    manager.RefreshChangedLights();
    // The x of 3 dates from the last refresh before the light was disabled; had the move to 1 been
    // reported, it would be 1.
    EXPECT_FLOAT_EQ(light.GetLightData().localToWorld.GetColumn(3).x, 3.0f);
}

// The sun of a scene without a stored one is the main light of its culling, among the lights
// that light anything at all.
TEST_F(LightTest, TheSunIsTheStoredLightElseTheMainUsefulDirectionalLight)
{
    // Settings are made before Activate, so the light enters the manager's list already complete.
    // Lights are listed in the order of these calls, which decides ties.
    const auto directional = [this](float intensity, int32_t shadows) -> Light& {
        Light& light = MakeLight();
        light.SetType(kLightDirectional);
        light.SetIntensity(intensity);
        light.SetShadows(shadows);
        light.GetGameObjectPtr()->Activate();
        return light;
    };
    RenderSettings& settings =
        *static_cast<RenderSettings*>(MakeNotedTestObject(RenderSettings::GetClassTypeRecord(), m_Objects));
    settings.Reset();
    EXPECT_EQ(settings.GetSun(), nullptr) << "no lights, no sun";

    Light& unshadowed = directional(1.0f, 0);
    EXPECT_EQ(settings.GetSun(), &unshadowed);
    // Sixteen times over for its shadows: 0.2 x 16 beats 1.
    Light& shadowed = directional(0.2f, 1);
    EXPECT_EQ(settings.GetSun(), &shadowed);
    // Brighter still, but none of these may be the main light.
    Light& notImportant = directional(50.0f, 1);
    notImportant.EnsureUniqueLightData().m_RenderMode = 2;
    Light& baked = directional(50.0f, 1);
    baked.SetAlreadyLightmapped(true);
    Light& seenByNoLayer = directional(50.0f, 1);
    seenByNoLayer.EnsureUniqueLightData().m_CullingMask = 0;
    Light& tooDim = directional(0.0005f, 0);
    Light& hidden = directional(50.0f, 1);
    // Covers the full set of hide flags that rules a light out. The value used further down, 0x1D,
    // lacks just the bit 0x20, and the light counts again.
    hidden.SetHideFlags(0x3D);
    // At 100 without shadows it would still beat 3.2; it loses because it is not directional.
    Light& point = MakeActiveLight();
    point.SetIntensity(100.0f);
    EXPECT_EQ(settings.GetSun(), &shadowed);
    // The same score again: the earlier light stays the sun.
    Light& twin = directional(0.2f, 1);
    EXPECT_EQ(settings.GetSun(), &shadowed);
    // Disabling removes the light from the list, which leaves the twin's 3.2 ahead of the
    // unshadowed light's 1.
    shadowed.SetEnabled(false);
    EXPECT_EQ(settings.GetSun(), &twin);
    // Hidden in only some of the ways, a light still counts.
    hidden.SetHideFlags(0x1D);
    EXPECT_EQ(settings.GetSun(), &hidden);
    (void)tooDim;
    (void)baked;

    // A stored sun is the sun whatever its type, while it resolves to a light.
    settings.SetSun(&point);
    EXPECT_EQ(settings.GetSun(), &point);
    // Stores an object that exists but is a GameObject. The search then takes over as if nothing
    // were stored, and the light with 800 wins.
    settings.SetSun(point.GetGameObjectPtr());
    EXPECT_EQ(settings.GetSun(), &hidden) << "a stored object that is no light";
    settings.SetSun(&unshadowed);
    // Taken out of the list first, or TearDown would destroy the light a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &unshadowed));
    DestroyObject(&unshadowed);
    EXPECT_EQ(settings.GetSun(), &hidden) << "a stored light that was destroyed";
}

TEST(LightAttenuation, TheCurveIsCutToZeroOverTheLastFifthOfTheRange)
{
    struct Case
    {
        float t;
        float expected;
    };
    // The parameter is the squared distance over the squared range, so the last fifth starts at
    // 0.8 x 0.8 = 0.64. Up to there the curve is 1 / (1 + 25t): 1 / 17 at 0.64. From there a
    // linear factor falls to 0 at t = 1: at 0.82 it is (1 - 0.82) / 0.36 = 0.5, applied to 1 /
    // 21.5. Beyond the range the result stays 0.
    const Case cases[] = {
        {0.0f, 1.0f},
        {0.64f, 1.0f / 17.0f},
        {0.82f, 0.5f / 21.5f},
        {1.0f, 0.0f},
        {1.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(LightAttenuation(c.t), c.expected, 1e-4f);
    }
}

TEST_F(LightTest, FalloffTablesAreSharedByTheirSamplesAndRefusedForOtherCounts)
{
    LightManager& manager = *GetLightManager();
    LightFalloffTable* defaultTable = manager.GetDefaultFalloffTable();
    ASSERT_NE(defaultTable, nullptr);
    for (int32_t i = 0; i < kLightFalloffTableSize; ++i)
        EXPECT_FLOAT_EQ(defaultTable->GetSamples()[i], LightAttenuation(kDefaultLightFalloffSampleDistances[i]));
    // The ends of the block are 0, 0 and 1. Between them lie thirteen places, 2 to 14, as many as
    // there are samples.
    EXPECT_EQ(defaultTable->m_ValueBlock[0], 0.0f);
    EXPECT_EQ(defaultTable->m_ValueBlock[1], 0.0f);
    EXPECT_EQ(defaultTable->m_ValueBlock[15], 1.0f);

    Light& a = MakeActiveLight();
    Light& b = MakeActiveLight();
    EXPECT_EQ(a.GetLightData().falloff.table, defaultTable) << "a reset light is on the default table";

    const float zeros[13] = {};
    // Thirteen zeros are accepted but mean "the default table": no table is made and the cache
    // stays empty.
    ASSERT_TRUE(a.SetFalloffTable(zeros, 13));
    EXPECT_EQ(a.GetLightData().falloff.table, defaultTable);
    EXPECT_EQ(manager.GetFalloffCache().GetCount(), 0);

    ASSERT_TRUE(a.SetFalloffTable(defaultTable->GetSamples(), 13));
    EXPECT_EQ(a.GetLightData().falloff.table, defaultTable) << "the default's own samples";

    float samples[13];
    // A straight ramp from 1 down to 0, for example 0.75 at index 3. It differs from the default
    // curve, so a table of its own is needed.
    for (int32_t i = 0; i < 13; ++i)
        samples[i] = 1.0f - float(i) / 12.0f;
    ASSERT_TRUE(a.SetFalloffTable(samples, 13));
    ASSERT_TRUE(b.SetFalloffTable(samples, 13));
    LightFalloffTable* shared = a.GetLightData().falloff.table;
    ASSERT_NE(shared, defaultTable);
    // The second light finds the first one's table by its samples, so equal falloffs cost one
    // table and one cache entry.
    EXPECT_EQ(b.GetLightData().falloff.table, shared);
    EXPECT_EQ(manager.GetFalloffCache().GetCount(), 1);
    EXPECT_EQ(shared->GetReferenceCount(), 3) << "two lights and the cache";
    EXPECT_FLOAT_EQ(a.GetLightData().falloff.samples[3], samples[3]);

    // A count other than 13 is refused before anything changes, and the light keeps the table it
    // had.
    EXPECT_FALSE(a.SetFalloffTable(samples, 12));
    EXPECT_FALSE(a.SetFalloffTable(samples, 14));
    EXPECT_EQ(a.GetLightData().falloff.table, shared);

    // A written and read light is back on the default table.
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(a);
    // The falloff is not part of the stored form, so reading cannot bring the custom table back
    // and must not leave the old one in place.
    ReadStoredBytes<BinaryStreamReadTransfer>(written, a);
    EXPECT_EQ(a.GetLightData().falloff.table, defaultTable);

    // Null with a count of 0 is the accepted way to clear the falloff, unlike the other wrong
    // counts above.
    ASSERT_TRUE(b.SetFalloffTable(nullptr, 0));
    EXPECT_EQ(b.GetLightData().falloff.table, defaultTable);
    // Three references less those of the two lights leaves one. A light that failed to release its
    // table when changing it would show here.
    EXPECT_EQ(shared->GetReferenceCount(), 1) << "the cache keeps the table it made";
}

TEST(LightFalloffCache, SortingKeepsOneEntryPerKey)
{
    LightFalloffCache cache;
    float first[13] = {};
    float second[13] = {};
    first[0] = 0.5f;
    second[0] = 0.25f;
    LightFalloffTable* a = LightFalloffTable::Create(kMemGI, first);
    LightFalloffTable* b = LightFalloffTable::Create(kMemGI, second);
    // Equal samples give an equal key, so this is a different table under the same key as the
    // first.
    LightFalloffTable* sameAsA = LightFalloffTable::Create(kMemGI, first);
    cache.Append(*a);
    cache.Append(*b);
    // Append only adds and marks the cache as unsorted; the duplicate stays until the next search.
    cache.Append(*sameAsA);
    EXPECT_TRUE(cache.IsDirty());
    // Find sorts first if anything was appended and drops duplicates while doing so, which is why
    // the flag and the count are checked after it.
    LightFalloffTable* found = cache.Find(HashLightFalloffSamples(first));
    EXPECT_FALSE(cache.IsDirty());
    EXPECT_EQ(cache.GetCount(), 2);
    ASSERT_NE(found, nullptr);
    // Which of the two equal entries survives the sort is left open, so the test accepts either
    // one.
    EXPECT_TRUE(found == a || found == sameAsA);
    EXPECT_EQ(cache.Find(HashLightFalloffSamples(second)), b);
    float missing[13] = {};
    missing[12] = 1.0f;
    EXPECT_EQ(cache.Find(HashLightFalloffSamples(missing)), nullptr);
    // The dropped duplicate lost the cache's reference: only the creator's is left.
    EXPECT_EQ((found == a ? sameAsA : a)->GetReferenceCount(), 1);
    // Gives back the three references from Create; those the cache took for its own entries are
    // separate.
    a->Release();
    b->Release();
    sameAsA->Release();
}

// A view culls the lights of the scenes its mask names, and in stereo gives each eye the
// rectangle that eye's own projection gives.
TEST_F(LightTest, AViewCullsTheLightsOfItsScenesAndGivesEachEyeItsRectangle)
{
    Light& light = MakeActiveLight();
    light.SetType(kLightPoint);
    light.SetRange(2.0f);
    // Ten units in front of a view that looks along -z, well between the clip planes, and off
    // centre, so that the two eyes see it in different places.
    light.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.5f, 0.0f, -10.0f));
    // Brings the new position into the light's record, which is what culling reads.
    GetLightManager()->RefreshChangedLights();

    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, 100.0f);
    Matrix4x4f leftEye = projection;
    Matrix4x4f rightEye = projection;
    Matrix4x4f shift;
    shift.SetTranslate(Vector3f(0.3f, 0.0f, 0.0f));
    // The shift is applied to a world point before the projection: the left eye sees the light at
    // x = 0.5 + 0.3 = 0.8, the right eye at 0.5 - 0.3 = 0.2.
    leftEye = projection * shift;
    shift.SetTranslate(Vector3f(-0.3f, 0.0f, 0.0f));
    rightEye = projection * shift;
    ScriptableCullingParameters camera{};
    camera.m_ViewDirection = Vector3f(0.0f, 0.0f, -1.0f);
    camera.m_NearClip = 0.3f;
    camera.m_FarClip = 100.0f;
    camera.m_CullingMatrix = projection;
    camera.m_LeftEyeWorldToClip = leftEye;
    camera.m_RightEyeWorldToClip = rightEye;
    camera.m_Culling.m_CullingMask = 0xFFFFFFFFu;

    struct Culled
    {
        size_t count = 0;
        uint8_t stereo = 0;
        float rects[2][4] = {};
    };
    // Runs one complete culling and copies out what the test compares. Each call works on its own
    // copy of the camera, so one run cannot affect the next.
    auto cull = [&](uint64_t sceneMask, uint8_t stereo, const Matrix4x4f& cullingMatrix) {
        ScriptableCullingParameters view = camera;
        view.m_CullingMatrix = cullingMatrix;
        CullResults results;
        CullingParameters& parameters = results.m_Parameters;
        // The planes always come from the unshifted projection, whatever matrix was passed in, so
        // runs for different eyes test the same volume and differ only in their rectangles.
        ExtractProjectionPlanes(projection, parameters.m_CullingPlanes);
        parameters.m_CullingPlaneCount = 6;
        parameters.m_CullingMask = 0xFFFFFFFFu;
        parameters.m_SceneMask = sceneMask;
        parameters.m_Stereo = stereo;
        ScheduleLightCulling(view, parameters, results);
        // Culling runs as scheduled jobs. The visible lights may be read only once those have
        // finished.
        results.SyncAllJobs();
        Culled culled;
        culled.count = results.m_VisibleLights.m_Lights.size();
        // With any other number of lights the rectangles stay zero, and the caller's check of the
        // count reports it.
        if (culled.count == 1)
        {
            culled.stereo = results.m_VisibleLights.m_Lights[0].m_Stereo;
            std::memcpy(culled.rects, results.m_VisibleLights.m_Lights[0].m_ScreenRects, sizeof(culled.rects));
        }
        // The visible list holds references to the light records. They are released by hand, after
        // the rectangles have been copied.
        SharedLightDataArray::Release(results.m_VisibleLights.m_Lights);
        return culled;
    };

    EXPECT_EQ(cull(kDefaultCullingSceneMask, 0, projection).count, 1u);
    // The light's game object is in the default scene only.
    EXPECT_EQ(cull(0x1ull, 0, projection).count, 0u);
    EXPECT_EQ(cull(0x1ull | kDefaultCullingSceneMask, 0, projection).count, 1u);

    const Culled stereo = cull(kDefaultCullingSceneMask, 1, projection);
    // The reference runs: culling without stereo, with one eye's matrix as the culling matrix,
    // puts that eye's rectangle first, where the stereo run must have the same numbers.
    const Culled left = cull(kDefaultCullingSceneMask, 0, leftEye);
    const Culled right = cull(kDefaultCullingSceneMask, 0, rightEye);
    ASSERT_EQ(stereo.count, 1u);
    EXPECT_EQ(stereo.stereo, 1);
    EXPECT_EQ(left.stereo, 0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(stereo.rects[0][i], left.rects[0][i]) << i;
        EXPECT_FLOAT_EQ(stereo.rects[1][i], right.rects[0][i]) << i;
        // Without stereo the second rectangle stays empty.
        EXPECT_EQ(left.rects[1][i], 0.0f) << i;
    }
    // Guards the comparison above: if both eyes gave the same rectangle, using one eye's matrix
    // for both would go unnoticed.
    EXPECT_NE(stereo.rects[0][0], stereo.rects[1][0]);
}

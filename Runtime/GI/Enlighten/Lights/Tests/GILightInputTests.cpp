// Lights as the GI kit receives them: the records byte for byte, the bounce colour, which lights
// are sent to a real kit update manager (threaded and not), the falloff table a queued command
// keeps alive until the kit has its own copy, the change hash, and which lights are gathered.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GI/Enlighten/Lights/GILightInput.h"
#include "Runtime/GI/Kit/MultithreadCpuUpdateManager.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Answers for the active colour space through the hook that SetUp installs. While it returns 0,
// GetGILightColor has to convert, so a colour of 0.5 is expected as 0.2140411.
int GILightTestColorSpace()
{
    return 0;
}

class GILightInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: MakeLight creates objects by type record, so the object model comes
        // first, then the Light class, then the manager that MakeLight lists its lights in.
        SetUpObjectModelForTest().Build();
        Light::InitializeClass();
        CreateLightManager();
        SetActiveColorSpaceHook(&GILightTestColorSpace);
    }
    void TearDown() override
    {
        for (Enlighten::MultithreadCpuUpdateManager* manager : m_Managers)
            manager->Release();
        // The lights are listed in the light manager, so they are destroyed while it still exists;
        // the object model they were built on goes last.
        DestroyObjectsMadeForTest(m_Objects);
        DestroyLightManager();
        Light::CleanupClass();
        SetActiveColorSpaceHook(nullptr);
        TearDownObjectModelForTest();
    }

    /// An active light of the type at `position`, listed in the light manager.
    Light& MakeLight(int32_t type, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = static_cast<GameObject*>(MakeNotedTestObject(GameObject::GetClassTypeRecord(), m_Objects));
        gameObject->Reset();
        Transform* transform = static_cast<Transform*>(MakeNotedTestObject(Transform::GetClassTypeRecord(), m_Objects));
        transform->Reset();
        gameObject->InsertComponentFirst(*transform);
        Light* light = static_cast<Light*>(MakeNotedTestObject(Light::GetClassTypeRecord(), m_Objects));
        light->Reset();
        gameObject->AppendComponent(*light);
        light->SetType(type);
        transform->SetPosition(position);
        gameObject->Activate();
        // Brings the shared light data up to date with the type and position set above, because
        // the records are built from that data and not from the Transform. A test that turns the
        // light later calls this again before it makes a record.
        GetLightManager()->UpdateLight(*light);
        return *light;
    }
    static Transform& TransformOf(Light& light) { return *GetTransformOfObject(&light); }

    // Makes a kit manager that runs commands on its own thread or, with false, at once. The
    // fixture keeps it in m_Managers and TearDown releases it, so a test must not release it as
    // well.
    Enlighten::MultithreadCpuUpdateManager& MakeManager(bool threaded)
    {
        Enlighten::UpdateManagerProperties properties;
        properties.m_UseCommandThread = threaded;
        Enlighten::MultithreadCpuUpdateManager* manager = Enlighten::CreateMultithreadCpuUpdateManager(properties);
        EXPECT_NE(manager, nullptr);
        m_Managers.push_back(manager);
        return *manager;
    }

    std::vector<Object*> m_Objects;
    std::vector<Enlighten::MultithreadCpuUpdateManager*> m_Managers;
};

// Copies a value out of the raw bytes, which avoids a cast that could break alignment or aliasing
// rules. There is no bounds check: offset plus the size of Value must stay within the record.
template <class Value>
Value At(const void* record, size_t offset)
{
    Value value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(value));
    return value;
}

// Checks the half-open range from first up to but not including end: 4 and 16 cover bytes 4 to 15,
// the gap between the kit type and the first vector.
bool ZeroBytes(const void* record, size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i)
        if (static_cast<const uint8_t*>(record)[i] != 0)
            return false;
    return true;
}

/// A command that holds the kit's command thread until it is let go, so that what is queued
/// behind it is certainly still in the ring.
struct HoldCommandThread
{
    std::atomic<bool>* release;
    void Execute(Enlighten::MultithreadCpuUpdateManager&)
    {
        // The acquire load pairs with the release store in the test. The loop spins without
        // sleeping, and the flag it reads belongs to the test, so the flag has to outlive the
        // command.
        while (!release->load(std::memory_order_acquire))
        {
        }
    }
};
} // namespace

// Reads the records by byte offset instead of by field name, so a field that is moved, resized or
// padded differently fails here even if the code still compiles.
TEST_F(GILightInputTest, TheRecordsLieAtTheKitsOffsets)
{
    Light& spot = MakeLight(kLightSpot, Vector3f(1.0f, 2.0f, 3.0f));
    spot.SetSpotAngle(90.0f);
    spot.SetRange(5.0f);
    spot.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    GetLightManager()->UpdateLight(spot);
    const SharedLightData& data = spot.GetLightData();
    const GISpotLightRecord record = MakeGISpotLightRecord(data);
    ASSERT_EQ(sizeof(record), 96u);

    EXPECT_EQ(At<int32_t>(&record, 0), 0) << "kit type spot";
    EXPECT_TRUE(ZeroBytes(&record, 4, 16));
    EXPECT_EQ(At<Vector4f>(&record, 16), Vector4f(1.0f, 2.0f, 3.0f, 1.0f));
    EXPECT_EQ(At<Vector4f>(&record, 32), Vector4f(0.0f, 0.0f, 1.0f, 0.0f)) << "the Transform's forward";
    const Vector4f colour = At<Vector4f>(&record, 48);
    EXPECT_FLOAT_EQ(colour.x, 1.0f);
    EXPECT_NEAR(colour.y, 0.2140411f, 1e-6f);
    EXPECT_EQ(At<int32_t>(&record, 64), 0);
    EXPECT_EQ(At<float>(&record, 68), 5.0f);
    EXPECT_FLOAT_EQ(At<float>(&record, 72), float(3.14159265358979323846 / 2.0));
    EXPECT_EQ(At<float>(&record, 76), float(2.0 * std::atan(0.71875)));
    // The record points into the light's table instead of copying it, so the pointer is good only
    // while something keeps the table alive; that is why the command holds a reference.
    EXPECT_EQ(At<const float*>(&record, 80), data.falloff.table != nullptr ? data.falloff.table->m_ValueBlock : nullptr);

    Light& point = MakeLight(kLightPoint, Vector3f(-1.0f, 0.5f, 4.0f));
    point.SetRange(7.0f);
    const GIPointLightRecord pointRecord = MakeGIPointLightRecord(point.GetLightData());
    ASSERT_EQ(sizeof(pointRecord), 64u);
    EXPECT_EQ(At<int32_t>(&pointRecord, 0), 1);
    EXPECT_TRUE(ZeroBytes(&pointRecord, 4, 16));
    EXPECT_EQ(At<Vector4f>(&pointRecord, 16), Vector4f(-1.0f, 0.5f, 4.0f, 1.0f));
    EXPECT_EQ(At<int32_t>(&pointRecord, 48), 0);
    EXPECT_EQ(At<float>(&pointRecord, 52), 7.0f);

    Light& sun = MakeLight(kLightDirectional);
    // A quarter turn about X takes the forward (0, 0, 1) to (0, -1, 0). UpdateLight follows so
    // that the shared data the record is made from has the new direction.
    TransformOf(sun).SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 3.14159265f / 2.0f));
    GetLightManager()->UpdateLight(sun);
    const GIDirectionalLightRecord sunRecord = MakeGIDirectionalLightRecord(sun.GetLightData());
    ASSERT_EQ(sizeof(sunRecord), 64u);
    EXPECT_EQ(At<int32_t>(&sunRecord, 0), 2);
    EXPECT_TRUE(ZeroBytes(&sunRecord, 4, 16));
    const Vector4f direction = At<Vector4f>(&sunRecord, 16);
    EXPECT_NEAR(direction.y, -1.0f, 1e-6f) << "forward turned down by the rotation";
    EXPECT_EQ(direction.w, 0.0f);
    EXPECT_EQ(At<int32_t>(&sunRecord, 48), -1);
}

TEST_F(GILightInputTest, TheBounceColourIsMadeLinearWhenLightsAreNotLinear)
{
    struct Row
    {
        const char* name;
        float colour, intensity, bounce;
        float expected;
    };
    // Colour, intensity and bounce are multiplied first and the product chooses the curve: 1 * 2 *
    // 1 = 2 is above 1 and gives 2 to the power 2.2, about 4.595, while 1 * 1 * 0.5 = 0.5 gives
    // 0.2140411.
    const Row rows[] = {
        {"exactly 1 after scaling stays 1", 0.5f, 2.0f, 1.0f, 1.0f},
        {"0.5 follows the sRGB curve", 0.5f, 1.0f, 1.0f, 0.2140411f},
        {"above 1 takes the 2.2 power", 1.0f, 2.0f, 1.0f, std::pow(2.0f, 2.2f)},
        {"the bounce scales before the curve", 1.0f, 1.0f, 0.5f, 0.2140411f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SharedLightData* data = SharedLightData::Create(kMemDefault);
        data->m_Color = ColorRGBAf(row.colour, row.colour, row.colour, 0.5f);
        data->m_Intensity = row.intensity;
        data->m_BounceIntensity = row.bounce;
        const Vector4f colour = GetGILightColor(*data);
        EXPECT_NEAR(colour.x, row.expected, 1e-5f);
        EXPECT_NEAR(colour.z, row.expected, 1e-5f);
        EXPECT_FLOAT_EQ(colour.w, 0.5f * row.intensity * row.bounce) << "alpha is scaled, never converted";
        data->Release();
    }
}

TEST_F(GILightInputTest, OnlySpotPointAndDirectionalLightsWithABounceReachTheKit)
{
    struct Row
    {
        const char* name;
        int32_t type;
        float bounce;
        bool sent;
    };
    // Only a bounce of exactly 0 keeps a light of a supported type back: -1 is still sent, so a
    // check for values above 0 would fail the last row.
    const Row rows[] = {
        {"spot", kLightSpot, 1.0f, true},
        {"point", kLightPoint, 1.0f, true},
        {"directional", kLightDirectional, 1.0f, true},
        {"area", kLightArea, 1.0f, false},
        {"no bounce", kLightPoint, 0.0f, false},
        {"negative bounce", kLightPoint, -1.0f, true},
    };
    for (bool threaded : {false, true})
    {
        Enlighten::MultithreadCpuUpdateManager& manager = MakeManager(threaded);
        ASSERT_EQ(manager.IsThreaded(), threaded);
        // Each row gets its own guid, 1 to 6, so the search cannot find a light left by an earlier
        // row. The count may start again for the second manager, which holds its own lights.
        uint64_t id = 1;
        for (const Row& row : rows)
        {
            SCOPED_TRACE(testing::Message() << row.name << (threaded ? " threaded" : " at once"));
            Light& light = MakeLight(row.type);
            light.GetLightData().m_BounceIntensity = row.bounce;
            const Geo::GeoGuid guid {id++, 7};
            EXPECT_EQ(UpdateGILight(guid, light.GetLightData(), &manager), row.sent);
            // On the threaded manager the light is added later by the command thread; without the
            // flush the search could run before the command.
            manager.FlushCommands();
            const Enlighten::InputLight* kitLight = manager.FindSolverLight(guid);
            ASSERT_EQ(kitLight != nullptr, row.sent);
            if (kitLight != nullptr)
            {
                EXPECT_EQ(kitLight->m_Type, GetGIKitLightType(row.type));
            }
        }
        EXPECT_FALSE(UpdateGILight({99, 0}, MakeLight(kLightPoint).GetLightData(), nullptr));
    }
    EXPECT_EQ(GetGIKitLightType(kLightSpot), 0);
    EXPECT_EQ(GetGIKitLightType(kLightPoint), 1);
    EXPECT_EQ(GetGIKitLightType(kLightDirectional), 2);
    EXPECT_EQ(GetGIKitLightType(kLightArea), -1);
}

TEST_F(GILightInputTest, AQueuedCommandKeepsTheFalloffTableUntilTheKitHasItsCopy)
{
    Enlighten::MultithreadCpuUpdateManager& manager = MakeManager(true);
    // The kit's light storage grows with its first light: that light goes in before the count
    // is taken, and the light under test replaces it, so only the table can change the count.
    const Geo::GeoGuid guid {3, 4};
    ASSERT_TRUE(UpdateGILight(guid, MakeLight(kLightSpot).GetLightData(), &manager));
    manager.FlushCommands();
    std::atomic<bool> release {false};
    manager.EnqueueCommand(HoldCommandThread {&release});

    float samples[kLightFalloffTableSize];
    // The values fall by a twelfth per sample, for example 0.75 at index 3, so each is different
    // and a copy shifted by one entry would show.
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        samples[i] = 1.0f - float(i) / 12.0f;
    const int64_t bytesWithoutTable = GetMemoryLabelLiveBytes(kMemGI);
    LightFalloffTable* table = LightFalloffTable::Create(kMemGI, samples);
    ASSERT_NE(table, nullptr);

    Light& light = MakeLight(kLightSpot);
    SharedLightData& data = light.GetLightData();
    // The references go 1, 2, 1: Create gives the test one, Replace adds the light's, and Release
    // drops the test's.
    LightFalloffTable::Replace(data.falloff.table, table);
    table->Release();
    EXPECT_EQ(table->GetReferenceCount(), 1);
    ASSERT_TRUE(UpdateGILight(guid, data, &manager));
    EXPECT_EQ(table->GetReferenceCount(), 2) << "the queued command holds one";
    // The light changes its table while the command waits: the light's reference goes.
    LightFalloffTable::Replace(data.falloff.table, nullptr);
    EXPECT_EQ(table->GetReferenceCount(), 1) << "only the command keeps the table alive";

    release.store(true, std::memory_order_release);
    // Waits until the light command has run, so that the byte count and the kit's light can be
    // read without racing the command thread.
    manager.FlushCommands();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGI), bytesWithoutTable) << "the command let the table go once it ran";
    const Enlighten::InputLight* kitLight = manager.FindSolverLight(guid);
    ASSERT_NE(kitLight, nullptr);
    ASSERT_NE(kitLight->m_FalloffTable, nullptr);
    // The kit's table holds the samples from entry 2 on, so sample 3, which is 0.75, is expected
    // at entry 5.
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        EXPECT_EQ(kitLight->m_FalloffTable[2 + i], samples[i]) << "the kit reads its own copy";
}

TEST_F(GILightInputTest, TheHashFollowsWhatTheGIDependsOn)
{
    Light& sun = MakeLight(kLightDirectional, Vector3f(1.0f, 1.0f, 1.0f));
    const Hash128 placed = ComputeGILightHash(sun);
    EXPECT_EQ(ComputeGILightHash(sun), placed) << "nothing changed";

    // No UpdateLight follows the moves in this test: the hash has to notice a changed Transform
    // without it.
    TransformOf(sun).SetPosition(Vector3f(30.0f, -4.0f, 2.0f));
    EXPECT_EQ(ComputeGILightHash(sun), placed) << "a directional light moved";
    TransformOf(sun).SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.01f));
    const Hash128 turned = ComputeGILightHash(sun);
    EXPECT_NE(turned, placed) << "a directional light turned";

    sun.GetLightData().m_ColorTemperature += 1.0f;
    EXPECT_NE(ComputeGILightHash(sun), turned) << "colour temperature counts even when not in use";

    Light& point = MakeLight(kLightPoint, Vector3f(1.0f, 1.0f, 1.0f));
    const Hash128 pointPlaced = ComputeGILightHash(point);
    // Position counts in steps of a thousandth: 1.0004 stays in the step of 1.0, while 1.002 is
    // two steps on. LightStep builds a light's identity from this hash, so the smaller move does
    // not make it remove and add the light again.
    TransformOf(point).SetPosition(Vector3f(1.0f, 1.0f, 1.0004f));
    EXPECT_EQ(ComputeGILightHash(point), pointPlaced) << "below a thousandth";
    TransformOf(point).SetPosition(Vector3f(1.0f, 1.0f, 1.002f));
    EXPECT_NE(ComputeGILightHash(point), pointPlaced) << "a point light moved";
}

TEST_F(GILightInputTest, GatheringTakesLiveLitLightsOfTheMask)
{
    Light& realtime = MakeLight(kLightPoint);
    Light& dark = MakeLight(kLightPoint);
    dark.SetIntensity(0.0f);
    Light& disabled = MakeLight(kLightSpot);
    disabled.SetEnabled(false);
    Light& area = MakeLight(kLightArea);
    Light& inactive = MakeLight(kLightDirectional);
    inactive.GetGameObjectPtr()->SetActive(false);

    dynamic_array<Light*> lights(kMemTempAlloc);
    EXPECT_EQ(CollectGILights(0, lights), 0);
    EXPECT_TRUE(lights.empty());
    EXPECT_EQ(CollectGILights(0x10000, lights), 1);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0], &realtime);

    lights.clear();
    // The mask is a bit test and not a comparison: 0x20002 & 0x20000 is not 0, so the area light
    // is gathered here even though UpdateGILight refuses to send one.
    EXPECT_EQ(CollectGILights(0x20000, lights), 1) << "an area light's bake type is 0x20002";
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0], &area);
}

TEST_F(GILightInputTest, EachCommandCarriesItsRecordGuidFlagsAndValues)
{
    Light& spot = MakeLight(kLightSpot);
    Light& sun = MakeLight(kLightDirectional);
    const Geo::GeoGuid guid {5, 6};
    // The command takes the falloff table beside the record, since the record has only a pointer
    // to the table's values and holds no reference itself.
    const GISpotLightCommand spotCommand(MakeGISpotLightRecord(spot.GetLightData()), guid, spot.GetLightData().falloff.table);
    const GIDirectionalLightCommand sunCommand(MakeGIDirectionalLightRecord(sun.GetLightData()), guid);
    struct Row
    {
        const char* name;
        // A reference into the command, so the commands above must outlive the rows.
        const GILightCommandTail& tail;
        uint8_t firstFlag;
    };
    for (const Row& row : {Row {"spot", spotCommand.m_Tail, 0}, Row {"directional", sunCommand.m_Tail, 1}})
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.tail.guid, guid);
        EXPECT_EQ(row.tail.flags[0], row.firstFlag);
        EXPECT_EQ(row.tail.flags[1], 1);
        EXPECT_EQ(row.tail.values[0], 0);
        EXPECT_EQ(row.tail.values[1], 1);
    }
    EXPECT_EQ(spotCommand.GetFalloffReference(), spot.GetLightData().falloff.table);
    EXPECT_EQ(sunCommand.GetFalloffReference(), nullptr) << "a directional light has no falloff";
}

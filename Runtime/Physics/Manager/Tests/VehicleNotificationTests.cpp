// What the physics module tells the vehicles module, heard by a recording module published for
// the test: its start and shutdown, its scene's creation and release, the steps (which run for
// vehicles alone), a vehicle body's mass and shapes, and the wheels that go with the body's kit
// body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

namespace
{
class RecordingVehicles final : public VehiclesModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool HasVehicles() const override { return hasVehicles; }
    void OnShapeDestroyed(Collider& collider) override { Add("shape " + Name(collider)); }
    void UpdateVehicles(float dt) override { Add("update " + std::to_string(dt)); }
    void UpdateSprungMasses(KitVehicle& vehicle, float mass) override
    {
        Add(std::string(&vehicle == expectedVehicle ? "sprung " : "sprung of another vehicle ") + std::to_string(mass));
    }
    Collider* GetWheelCollider(KitVehicle&, uint32_t slot) override
    {
        ++wheelQueries;
        return slot == 1 ? wheel : nullptr;
    }
    void FlagVehicleDirty(uint32_t index) override { Add("dirty " + std::to_string(index)); }
    void InitVehicleSDK() override { Add("init"); }
    void CreateSceneResources() override { Add("scene"); }
    void ReleaseSceneResources() override { Add("release scene"); }
    void CloseVehicleSDK() override { Add("close"); }

    std::string Take()
    {
        std::string text = log;
        log.clear();
        return text;
    }

    bool hasVehicles = false;
    const KitVehicle* expectedVehicle = nullptr;
    Collider* wheel = nullptr;
    int wheelQueries = 0;

private:
    void Add(const std::string& entry) { log += (log.empty() ? "" : ", ") + entry; }
    static std::string Name(const Collider& collider)
    {
        return collider.GetGameObjectPtr() != nullptr ? collider.GetGameObjectPtr()->GetName() : "?";
    }

    std::string log;
};

class VehicleNotificationTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        SetVehiclesModuleInterface(&m_Vehicles);
        PhysicsModuleTest::SetUp();
        m_Vehicles.expectedVehicle = Vehicle();
    }
    void TearDown() override
    {
        PhysicsModuleTest::TearDown();
        SetVehiclesModuleInterface(nullptr);
    }
    // Never looked into by the physics module: it only hands the vehicle back to its module.
    KitVehicle* Vehicle() { return reinterpret_cast<KitVehicle*>(&m_VehicleStorage); }

    RecordingVehicles m_Vehicles;
    alignas(16) unsigned char m_VehicleStorage[16] = {};
};

TEST_F(VehicleNotificationTest, TheModuleHearsOfThePhysicsStartItsSceneAndItsShutdown)
{
    // Set up heard the start: the scene first, then the module's own start.
    EXPECT_EQ(m_Vehicles.Take(), "scene, init");
    TearDown();
    SetVehiclesModuleInterface(&m_Vehicles);
    EXPECT_EQ(m_Vehicles.Take(), "release scene, close");
    SetUp();
    EXPECT_EQ(m_Vehicles.Take(), "scene, init");
}

TEST_F(VehicleNotificationTest, AStepRunsForVehiclesAloneAndUpdatesThemBeforeTheSceneSimulates)
{
    MakeGameObject("ground", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    m_Vehicles.Take();
    // No moving body and no vehicle: no step at all.
    const double before = m_Manager->GetLastSimulationTime();
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(m_Vehicles.Take(), "");
    EXPECT_EQ(m_Manager->GetLastSimulationStep(), 0.0f);
    m_Vehicles.hasVehicles = true;
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(m_Vehicles.Take(), "update " + std::to_string(0.02f));
    EXPECT_EQ(m_Manager->GetLastSimulationStep(), 0.02f);
    EXPECT_GE(m_Manager->GetLastSimulationTime(), before);
}

TEST_F(VehicleNotificationTest, AVehicleBodysMassAndShapesReachTheModule)
{
    GameObject& car = MakeGameObject("car", {"Rigidbody"}, Vector3f(0.0f, 2.0f, 0.0f));
    Rigidbody& body = *Get<Rigidbody>(car);
    // Without a vehicle the body says nothing.
    body.SetMass(3.0f);
    car.AddComponentByName("SphereCollider", nullptr);
    m_Vehicles.Take();
    EXPECT_EQ(body.GetVehicleIndex(), -1);

    body.SetVehicle(Vehicle(), 3);
    body.SetMass(2.0f);
    body.SetInertiaTensorRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(m_Vehicles.Take(), "sprung " + std::to_string(2.0f) + ", sprung " + std::to_string(2.0f));
    GameObject& bumper = MakeGameObject("bumper", {}, Vector3f(0.0f, 2.0f, 1.0f));
    ASSERT_TRUE(bumper.GetTransform()->SetParent(car.GetTransform(), Transform::kWorldPositionStays));
    bumper.AddComponentByName("BoxCollider", nullptr);
    ASSERT_EQ(Get<BoxCollider>(bumper)->GetRigidbody(), &body);
    EXPECT_EQ(m_Vehicles.Take(), "dirty 3");
    DestroyObject(Get<BoxCollider>(bumper));
    EXPECT_EQ(m_Vehicles.Take(), "shape bumper");
    ASSERT_TRUE(bumper.GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays));
    body.SetVehicle(nullptr, 3);
    EXPECT_EQ(body.GetVehicleIndex(), -1);
}

TEST_F(VehicleNotificationTest, TheWheelsGoWithTheBodysKitBodyAndComeBackOnTheNewOne)
{
    GameObject& car = MakeGameObject("car", {"Rigidbody", "BoxCollider"}, Vector3f(0.0f, 2.0f, 0.0f));
    // The wheel stands in for the vehicles module's wheel collider: a collider under the body.
    GameObject& wheel = MakeGameObject("wheel", {}, Vector3f(1.0f, 1.5f, 0.0f));
    ASSERT_TRUE(wheel.GetTransform()->SetParent(car.GetTransform(), Transform::kWorldPositionStays));
    wheel.AddComponentByName("SphereCollider", nullptr);
    SphereCollider& wheelCollider = *Get<SphereCollider>(wheel);
    Rigidbody& body = *Get<Rigidbody>(car);
    body.SetVehicle(Vehicle(), 0);
    m_Vehicles.wheel = &wheelCollider;
    m_Vehicles.Take();

    // A rebuild of the kit body (a deactivation) asks for every slot and puts the wheel back on.
    car.SetActive(false);
    EXPECT_EQ(m_Vehicles.wheelQueries, static_cast<int>(Rigidbody::kMaxWheelSlots));
    car.SetActive(true);
    EXPECT_EQ(m_Vehicles.wheelQueries, static_cast<int>(2 * Rigidbody::kMaxWheelSlots));
    ASSERT_NE(wheelCollider.GetShape(), nullptr);
    EXPECT_EQ(wheelCollider.GetRigidbody(), &body);
    EXPECT_NE(m_Vehicles.Take().find("dirty 0"), std::string::npos);

    // The body going away leaves its wheel on a static actor of its own.
    DestroyObject(&body);
    EXPECT_GT(m_Vehicles.wheelQueries, static_cast<int>(2 * Rigidbody::kMaxWheelSlots));
    ASSERT_NE(wheelCollider.GetShape(), nullptr);
    EXPECT_EQ(wheelCollider.GetRigidbody(), nullptr);
    m_Vehicles.wheel = nullptr;
    ASSERT_TRUE(wheel.GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays));
}
} // namespace

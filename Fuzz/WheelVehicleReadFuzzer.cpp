// A body with wheel colliders (and a chassis box under it) from untrusted bytes on a fixture
// floor, stepped 50 times with torques and steer angles taken from the same bytes; after each step
// every wheel's ground hit and world pose are read. Checked on every input:
// - every read is refused or yields a vehicle whose poses, ground-hit forces and slips and wheel
//   spins stay finite through the steps;
// - at most 20 wheels are attached to the body;
// - "Physics" memory is back where it was once the scene and the kit are torn down.
//
// Input: byte 0 bit 0 picks the read (type-checked under the current layout, else binary); then
// records of [kind] [length, 16-bit little-endian] [bytes]: kind % 3 is 0 for the body's
// Rigidbody (the first such record; a wheel record before it gives the body its defaults), 1 for
// a WheelCollider on the next of 24 wheel GameObjects under the body, 2 for the controls (the bytes as floats: per step and wheel a motor
// torque, a brake torque and a steer angle, taken in turn and from the start again when spent).
// A record of length 0 keeps the class's defaults. QUELT_FUZZ_WRITE_SEEDS=<folder> writes the
// seeds from the classes' own writers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Fuzz/PhysicsFuzzObjects.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsModuleService.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Physics/Vehicles/WheelGroundHit.h"

namespace
{
constexpr int kWheelFuzzGameObjects = 24;
constexpr int kWheelFuzzSteps = 50;
constexpr int kMostWheelsAttached = 20;

struct WheelFuzzState
{
    WheelFuzzState()
    {
        FillGlobalManagerTableTypes();
        // Kept for the whole run, so every input's "Physics" count starts with them.
        CreatePhysicsModuleInterface();
        CreateVehiclesModuleInterface();
    }
};

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckWheel(const WheelCollider& wheel)
{
    QUELT_FUZZ_CHECK(std::isfinite(wheel.GetRpm()), "a wheel's spin is not finite");
    Vector3f position;
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    wheel.GetWorldPose(position, rotation);
    if (wheel.IsAttached())
    {
        QUELT_FUZZ_CHECK(IsFinite(position), "a wheel's pose is not finite");
        QUELT_FUZZ_CHECK(std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
                std::isfinite(rotation.w),
            "a wheel's rotation is not finite");
    }
    WheelGroundHit hit;
    if (wheel.GetGroundHit(hit))
    {
        QUELT_FUZZ_CHECK(IsFinite(hit.contactPoint) && IsFinite(hit.contactNormal), "a ground hit is not finite");
        QUELT_FUZZ_CHECK(std::isfinite(hit.suspensionForce) && std::isfinite(hit.longitudinalSlip) &&
                std::isfinite(hit.lateralSlip),
            "a ground hit's force or slip is not finite");
    }
}

// The car's body from the bytes (the defaults for none); false, and no body, when the reader
// refused them.
bool AddFuzzedBody(GameObject& car, bool typeChecked, const uint8_t* data, size_t size)
{
    Rigidbody* body = static_cast<Rigidbody*>(CreateObjectOfType(Rigidbody::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(body != nullptr, "a body to read into could not be made");
    const bool read = ReadPhysicsFuzzObject(*body, "Rigidbody", typeChecked, data, size);
    // A read reference may name any object: the body joins only the car.
    body->SetGameObjectInternal(nullptr);
    if (!read)
    {
        DestroyObjectInstance(body);
        return false;
    }
    body->CheckConsistency();
    car.AppendComponent(*body);
    // A chassis box gives the body its inertia and something to land on if it tips: a body of
    // wheels alone keeps inertia (1, 1, 1) and spins off them at the first uneven push.
    GameObject& chassis = CreateGameObject("chassis", {"Transform"});
    chassis.GetTransform()->SetLocalScale(Vector3f(1.6f, 0.4f, 4.0f));
    QUELT_FUZZ_CHECK(chassis.GetTransform()->SetParent(car.GetTransform(), Transform::kWorldPositionStays),
        "the chassis could not join the car");
    chassis.GetTransform()->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
    chassis.AddComponentByName("BoxCollider", nullptr);
    return true;
}

// Wheel `index`'s place under the car: left and right in turn, the rows alternately ahead of and
// behind the centre and closing in on it, so every count from four up stands on both axles.
Vector3f WheelPlace(int index)
{
    const int row = index / 2;
    const float side = row % 2 == 0 ? 1.0f : -1.0f;
    return Vector3f(index % 2 == 0 ? 0.8f : -0.8f, 0.0f, side * (1.3f - 0.2f * float(row / 2)));
}

// The next control float from the bytes, from the start again when they are spent; 0 for none.
float NextControl(const uint8_t* controls, size_t size, size_t& cursor)
{
    if (size < sizeof(float))
        return 0.0f;
    if (cursor + sizeof(float) > size)
        cursor = 0;
    float value = 0.0f;
    std::memcpy(&value, controls + cursor, sizeof(float));
    cursor += sizeof(float);
    return value;
}

void AppendRecord(std::vector<uint8_t>& seed, uint8_t kind, const std::vector<uint8_t>& bytes)
{
    seed.push_back(kind);
    seed.push_back(static_cast<uint8_t>(bytes.size() & 0xFF));
    seed.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    seed.insert(seed.end(), bytes.begin(), bytes.end());
}

// A 1500 kg body with four default wheels, and the same with 22 wheels (two past the limit), both
// with controls that drive and steer; each in the binary and the type-checked form.
void WriteSeeds(const char* folder)
{
    Rigidbody* body = static_cast<Rigidbody*>(CreateObjectOfType(Rigidbody::GetClassTypeRecord()));
    WheelCollider* wheel = static_cast<WheelCollider*>(CreateObjectOfType(WheelCollider::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(body != nullptr && wheel != nullptr, "the seed objects could not be made");
    body->Reset();
    body->SetMass(1500.0f);
    wheel->Reset();
    const std::vector<uint8_t> bodyBytes = WriteFuzzRoot(*body, "Rigidbody");
    const std::vector<uint8_t> wheelBytes = WriteFuzzRoot(*wheel, "WheelCollider");
    // The four-wheel car drives on its rear wheels and steers its front ones every step; the
    // 22-wheel one takes three wheels' controls in turn, so every wheel drives, brakes and steers.
    const std::vector<float> carControls = {0.0f, 0.0f, 15.0f, 0.0f, 0.0f, 15.0f, 400.0f, 0.0f, 0.0f, 400.0f, 0.0f, 0.0f};
    const std::vector<float> manyWheelControls = {400.0f, 0.0f, 30.0f, 400.0f, 0.0f, -30.0f, 0.0f, 2000.0f, 0.0f};
    for (const int wheels : {4, 22})
    {
        const std::vector<float>& controls = wheels == 4 ? carControls : manyWheelControls;
        std::vector<uint8_t> controlBytes(controls.size() * sizeof(float));
        std::memcpy(controlBytes.data(), controls.data(), controlBytes.size());
        std::vector<uint8_t> seed;
        AppendRecord(seed, 0, bodyBytes);
        for (int w = 0; w < wheels; ++w)
            AppendRecord(seed, 1, wheelBytes);
        AppendRecord(seed, 2, controlBytes);
        const std::string name = std::string("car-") + std::to_string(wheels) + "-wheels";
        WriteFuzzSeedFile(folder, (name + "-binary").c_str(), 0, seed);
        WriteFuzzSeedFile(folder, (name + "-typechecked").c_str(), 1, seed);
    }
    DestroyObjectInstance(wheel);
    DestroyObjectInstance(body);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzObjectState<WheelFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    const int64_t physicsBytes = GetMemoryLabelLiveBytes(kMemPhysics);
    PhysicsManager* manager = &BeginPhysicsFuzzWorld();

    // The collider comes after the pose, so its shape is made at the floor's size.
    GameObject& floor = CreateGameObject("floor", {"Transform"});
    floor.GetTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
    floor.GetTransform()->SetLocalScale(Vector3f(200.0f, 1.0f, 200.0f));
    floor.AddComponentByName("BoxCollider", nullptr);
    GameObject& car = CreateGameObject("car", {"Transform"});
    car.GetTransform()->SetPosition(Vector3f(0.0f, 1.2f, 0.0f));
    bool hasBody = false;
    std::vector<WheelCollider*> wheels;
    const uint8_t* controls = nullptr;
    size_t controlSize = 0;

    FuzzRecordReader records(data, size, 1);
    FuzzRecord record;
    while (records.Next(record))
    {
        const uint8_t kind = record.kind;
        const uint8_t* bytes = record.bytes;
        const size_t length = record.length;
        if (kind % 3 == 0)
        {
            if (!hasBody)
                hasBody = AddFuzzedBody(car, typeChecked, bytes, length);
        }
        else if (kind % 3 == 1)
        {
            if (wheels.size() >= size_t(kWheelFuzzGameObjects))
                continue;
            if (!hasBody)
                hasBody = AddFuzzedBody(car, typeChecked, nullptr, 0);
            WheelCollider* wheel = static_cast<WheelCollider*>(CreateObjectOfType(WheelCollider::GetClassTypeRecord()));
            QUELT_FUZZ_CHECK(wheel != nullptr, "a wheel to read into could not be made");
            const bool read = ReadPhysicsFuzzObject(*wheel, "WheelCollider", typeChecked, bytes, length);
            wheel->SetGameObjectInternal(nullptr);
            if (!read)
            {
                DestroyObjectInstance(wheel);
                continue;
            }
            const int index = static_cast<int>(wheels.size());
            GameObject& holder = CreateGameObject("wheel", {"Transform"});
            QUELT_FUZZ_CHECK(holder.GetTransform()->SetParent(car.GetTransform(), Transform::kWorldPositionStays),
                "a wheel could not join the car");
            holder.GetTransform()->SetLocalPosition(WheelPlace(index));
            wheel->CheckConsistency();
            holder.AppendComponent(*wheel);
            // As after a load: an attached wheel pushes what was read into its slot.
            wheel->ApplyLoadedState(0);
            wheels.push_back(wheel);
        }
        else
        {
            controls = bytes;
            controlSize = length;
        }
    }

    size_t cursor = 0;
    for (int step = 0; step < kWheelFuzzSteps; ++step)
    {
        int attached = 0;
        for (WheelCollider* wheel : wheels)
        {
            wheel->SetMotorTorque(NextControl(controls, controlSize, cursor));
            wheel->SetBrakeTorque(NextControl(controls, controlSize, cursor));
            wheel->SetSteerAngle(NextControl(controls, controlSize, cursor));
            attached += wheel->IsAttached() ? 1 : 0;
        }
        QUELT_FUZZ_CHECK(attached <= kMostWheelsAttached, "more than 20 wheels are attached to the body");
        manager->Simulate(0.02f);
        CheckFinitePose(car);
        for (WheelCollider* wheel : wheels)
            CheckWheel(*wheel);
    }

    // The wheels' GameObjects go with the car, their parent.
    DestroyGameObject(car);
    DestroyGameObject(floor);
    EndPhysicsFuzzWorld(*manager);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics) == physicsBytes, "physics memory outlived the scene");
    return 0;
}

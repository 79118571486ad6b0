/*
 * Builds the shared scene record out of engine objects, advances it by fixed steps and takes it
 * down again. The constructor makes the floor, the trigger, the bodies and then the joints, which
 * find their body by index, and on request the stairs, the walker and the car. Step sets the
 * clock, drives the walker and the car, and only then simulates. The scene record and the physics
 * manager are held by reference, so both must outlive the object.
 */
#include "Tests/PhysicsGame/PhysicsGameNativeScene.h"

#include <cmath>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Joints/ConfigurableJoint.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Tests/PhysicsGame/PhysicsGameComponents.h"

namespace
{
// Finds a component by its class's type record and casts it to that class. Callers that
// dereference the result do so unchecked, so the component has to be added beforehand.
template<class T>
T* ComponentOf(GameObject& gameObject)
{
    return static_cast<T*>(FindComponentOfType(gameObject, *T::GetClassTypeRecord()));
}

// The collider of the body's shape, sized from its record.
Collider& ShapeCollider(GameObject& gameObject, const PhysicsGameBody& body)
{
    switch (body.shape)
    {
        case PhysicsGameShape::kSphere:
        {
            SphereCollider& sphere = *ComponentOf<SphereCollider>(gameObject);
            ConfigurePhysicsGameShape(sphere, body);
            return sphere;
        }
        case PhysicsGameShape::kCapsule:
        {
            CapsuleCollider& capsule = *ComponentOf<CapsuleCollider>(gameObject);
            ConfigurePhysicsGameShape(capsule, body);
            return capsule;
        }
        // The box case leaves the switch, so a shape without a case of its own would also be
        // looked up as a BoxCollider.
        case PhysicsGameShape::kBox: break;
    }
    BoxCollider& box = *ComponentOf<BoxCollider>(gameObject);
    ConfigurePhysicsGameShape(box, body);
    return box;
}

// The car's yaw is in degrees and the quaternion helper takes radians: 90 becomes about 1.571.
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
} // namespace

PhysicsGameNativeScene::PhysicsGameNativeScene(const PhysicsGameScene& scene, PhysicsManager& manager, bool withWalkerAndCar)
    : m_Scene(scene), m_Manager(manager)
{
    m_Manager.SetGravity(scene.gravity);

    std::vector<Vector3f> points;
    std::vector<uint16_t> triangles;
    PhysicsGameFloorMesh(scene, points, triangles);
    m_FloorMesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    m_FloorMesh->SetName("Floor");
    m_FloorMesh->SetVertices(points.data(), uint32_t(points.size()));
    m_FloorMesh->SetIndices16(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, false);
    m_Floor = &CreateGameObject("Floor", {"Transform", "MeshCollider"});
    MeshCollider& floor = *ComponentOf<MeshCollider>(*m_Floor);
    floor.SetMaterial(MakeMaterial(scene.floorMaterial)->GetInstanceID());
    floor.SetSharedMesh(m_FloorMesh->GetInstanceID());

    m_Trigger = &CreateGameObject(scene.trigger.name.c_str(), {"Transform"});
    m_Trigger->GetTransform()->SetPosition(scene.trigger.position);
    m_Trigger->AddComponentByName("BoxCollider", nullptr);
    BoxCollider& slab = *ComponentOf<BoxCollider>(*m_Trigger);
    slab.SetSize(scene.trigger.size);
    slab.SetIsTrigger(true);

    // One object is pushed per record, in record order, so m_Bodies[i] belongs to scene.bodies[i];
    // the joints below and Body(index) rely on that.
    for (const PhysicsGameBody& body : scene.bodies)
    {
        GameObject& gameObject = CreateGameObject(body.name.c_str(), {"Transform"});
        gameObject.GetTransform()->SetPositionAndRotation(body.position, body.rotation);
        gameObject.AddComponentByName("Rigidbody", nullptr);
        gameObject.AddComponentByName(PhysicsGameColliderClass(body.shape), nullptr);
        // ShapeCollider looks the collider up, so it has to be added before this. Each body gets a
        // material of its own, even when its settings equal another's.
        ShapeCollider(gameObject, body).SetMaterial(MakeMaterial(body.material)->GetInstanceID());
        Rigidbody& rigidbody = *ComponentOf<Rigidbody>(gameObject);
        rigidbody.SetMass(body.mass);
        rigidbody.SetAngularDrag(0.0f);
        rigidbody.SetVelocity(body.velocity);
        m_Bodies.push_back(&gameObject);
    }

    for (const PhysicsGameJoint& joint : scene.joints)
    {
        GameObject& gameObject = *m_Bodies[size_t(joint.body)];
        const bool hinge = joint.kind == PhysicsGameJointKind::kHinge;
        gameObject.AddComponentByName(hinge ? "HingeJoint" : "ConfigurableJoint", nullptr);
        Joint* made = hinge ? static_cast<Joint*>(ComponentOf<HingeJoint>(gameObject)) : ComponentOf<ConfigurableJoint>(gameObject);
        ConfigurePhysicsGameJoint(*made, joint);
        m_Joints.push_back(made);
    }

    // Leaving here keeps m_Walker and m_Car null and m_Wheels empty, the states that Step, CarBody
    // and the destructor test for.
    if (!withWalkerAndCar)
        return;
    // SimpleMove moves by the frame's time: each step is one frame of the fixed timestep, as
    // with the game's capture frame rate.
    if (GetTimeManager() == nullptr)
    {
        // m_Time is set only when the scene makes the manager itself, so the destructor leaves one
        // that was already installed alone.
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time);
        // Time 0 is what the step count times the timestep gives before the first Step.
        m_Time->SetFrameTime(0.0);
    }
    for (const PhysicsGameStairStep& stair : scene.stairs)
    {
        GameObject& step = CreateGameObject("Stair", {"Transform"});
        step.GetTransform()->SetPosition(stair.position);
        step.AddComponentByName("BoxCollider", nullptr);
        ComponentOf<BoxCollider>(step)->SetSize(stair.size);
        m_Stairs.push_back(&step);
    }

    const PhysicsGameController& walker = scene.controller;
    GameObject& walkerObject = CreateGameObject(walker.name.c_str(), {"Transform"});
    walkerObject.GetTransform()->SetPosition(walker.position);
    walkerObject.AddComponentByName("CharacterController", nullptr);
    m_Walker = ComponentOf<CharacterController>(walkerObject);
    m_Walker->SetHeight(walker.height);
    m_Walker->SetRadius(walker.radius);
    m_Walker->SetStepOffset(walker.stepOffset);

    // The body first, then the chassis and the wheels under it (each wheel finds the body above).
    const PhysicsGameCar& car = scene.car;
    m_Car = &CreateGameObject(car.name.c_str(), {"Transform"});
    m_Car->GetTransform()->SetPositionAndRotation(car.position,
        AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), car.yaw * kDegreesToRadians));
    m_Car->AddComponentByName("Rigidbody", nullptr);
    Rigidbody& carBody = *ComponentOf<Rigidbody>(*m_Car);
    carBody.SetMass(car.mass);
    carBody.SetAngularDrag(0.0f);
    // Makes a part below the car at a pose given in the car's space. Parenting that keeps the
    // world pose leaves a local rotation that undoes the car's yaw, so the local position and
    // rotation are set after it.
    auto child = [this](const char* name, const Vector3f& local, const Vector3f& scale) -> GameObject& {
        GameObject& part = CreateGameObject(name, {"Transform"});
        part.GetTransform()->SetLocalScale(scale);
        part.GetTransform()->SetParent(m_Car->GetTransform(), Transform::kWorldPositionStays);
        part.GetTransform()->SetLocalPosition(local);
        part.GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        return part;
    };
    // The collider gets no size here; chassisSize acts through the part's scale, 1.6 by 0.4 by 4
    // for the game's car.
    child("Chassis", car.chassisOffset, car.chassisSize).AddComponentByName("BoxCollider", nullptr);
    carBody.SetCenterOfMass(car.centerOfMass);
    for (const Vector3f& place : car.wheels)
    {
        GameObject& holder = child("Wheel", place, Vector3f(1.0f, 1.0f, 1.0f));
        holder.AddComponentByName("WheelCollider", nullptr);
        WheelCollider& wheel = *ComponentOf<WheelCollider>(holder);
        ConfigurePhysicsGameWheel(wheel, car);
        m_Wheels.push_back(&wheel);
    }
}

// GameObjects go first, with their colliders, and only then the mesh and the materials those
// colliders refer to. The joints need no step of their own, being components of the bodies'
// objects.
PhysicsGameNativeScene::~PhysicsGameNativeScene()
{
    // The chassis and the wheels go with the car, their parent.
    if (m_Car != nullptr)
        DestroyGameObject(*m_Car);
    if (m_Walker != nullptr)
        DestroyGameObject(*m_Walker->GetGameObjectPtr());
    for (GameObject* stair : m_Stairs)
        DestroyGameObject(*stair);
    for (GameObject* body : m_Bodies)
        DestroyGameObject(*body);
    DestroyGameObject(*m_Trigger);
    DestroyGameObject(*m_Floor);
    DestroyObjectInstance(m_FloorMesh);
    for (PhysicMaterial* material : m_Materials)
        DestroyObjectInstance(material);
    if (m_Time != nullptr)
    {
        // Cleared from the global table first, so that the table does not point at a destroyed
        // manager.
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Time);
    }
}

void PhysicsGameNativeScene::Step()
{
    ++m_Steps;
    // The time is the step count times the timestep, not a running sum, so rounding does not build
    // up. It is set before SimpleMove, which moves by the frame's time.
    if (TimeManager* time = GetTimeManager())
        time->SetFrameTime(double(m_Steps) * double(m_Scene.fixedTimestep));
    if (m_Walker != nullptr)
        m_Walker->SimpleMove(m_Scene.controller.direction * m_Scene.controller.speed);
    // Runs once, on the step whose number equals torqueFromStep: for 50, the fiftieth call, with
    // 49 steps already simulated. Wheels 2 and 3 are the rear pair.
    if (!m_Wheels.empty() && m_Steps == m_Scene.car.torqueFromStep)
        for (size_t i = 2; i < m_Wheels.size(); ++i)
            m_Wheels[i]->SetMotorTorque(m_Scene.car.motorTorque);
    m_Manager.Simulate(m_Scene.fixedTimestep);
}

Rigidbody* PhysicsGameNativeScene::CarBody() const
{
    return m_Car != nullptr ? ComponentOf<Rigidbody>(*m_Car) : nullptr;
}

Rigidbody& PhysicsGameNativeScene::Body(size_t index) const
{
    return *ComponentOf<Rigidbody>(*m_Bodies[index]);
}

// Makes a new material on each call and keeps it in m_Materials until the destructor. Reset comes
// before the settings so that they are laid over its values.
PhysicMaterial* PhysicsGameNativeScene::MakeMaterial(const PhysicsGameMaterial& settings)
{
    PhysicMaterial* material = static_cast<PhysicMaterial*>(CreateObjectOfType(PhysicMaterial::GetClassTypeRecord()));
    material->Reset();
    ConfigurePhysicsGameMaterial(*material, settings);
    material->ApplyLoadedState(0);
    m_Materials.push_back(material);
    return material;
}

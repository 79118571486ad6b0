#pragma once
// The physics game's scene built on the player's components directly, without scripts or a data
// folder: the floor's mesh and mesh collider, a Rigidbody and collider for every body (with its
// material and starting velocity), the trigger slab and the joints, and unless left out the
// stairs, the walking controller and the car; each step does first what the game's scripts do
// in their fixed update (the controller's SimpleMove, the car's rear torque from its step on).
// The physics module must be running with its service object (meshes cook through it), the
// physics manager installed and, for the car, the vehicles module published; without a time
// manager the scene installs one whose frames are its steps. The scene is torn down with the
// object, before the module. Main thread.
#include <vector>

#include "Tests/PhysicsGame/PhysicsGameScene.h"

class CharacterController;
class GameObject;
class Joint;
class Mesh;
class PhysicMaterial;
class PhysicsManager;
class Rigidbody;
class TimeManager;
class WheelCollider;

class PhysicsGameNativeScene
{
public:
    PhysicsGameNativeScene(const PhysicsGameScene& scene, PhysicsManager& manager, bool withWalkerAndCar = true);
    ~PhysicsGameNativeScene();
    PhysicsGameNativeScene(const PhysicsGameNativeScene&) = delete;
    PhysicsGameNativeScene& operator=(const PhysicsGameNativeScene&) = delete;

    const PhysicsGameScene& Scene() const { return m_Scene; }
    /// One fixed step of the scene's timestep.
    void Step();
    /// The body's GameObject and Rigidbody, in the scene's order.
    GameObject& BodyObject(size_t index) const { return *m_Bodies[index]; }
    Rigidbody& Body(size_t index) const;
    /// The joint of the scene's joint `index`.
    Joint& JointOf(size_t index) const { return *m_Joints[index]; }
    GameObject& Floor() const { return *m_Floor; }
    GameObject& Trigger() const { return *m_Trigger; }
    /// Null when left out.
    CharacterController* Walker() const { return m_Walker; }
    Rigidbody* CarBody() const;
    /// The car's wheels, front pair first (empty when left out).
    const std::vector<WheelCollider*>& CarWheels() const { return m_Wheels; }
    /// The fixed steps taken.
    int StepsTaken() const { return m_Steps; }

private:
    PhysicMaterial* MakeMaterial(const PhysicsGameMaterial& material);

    const PhysicsGameScene& m_Scene;
    PhysicsManager& m_Manager;
    Mesh* m_FloorMesh = nullptr;
    GameObject* m_Floor = nullptr;
    GameObject* m_Trigger = nullptr;
    std::vector<GameObject*> m_Bodies;
    std::vector<Joint*> m_Joints;
    std::vector<PhysicMaterial*> m_Materials;
    std::vector<GameObject*> m_Stairs;
    CharacterController* m_Walker = nullptr;
    GameObject* m_Car = nullptr;
    std::vector<WheelCollider*> m_Wheels;
    int m_Steps = 0;
    /// The time manager the scene installed, when none was.
    TimeManager* m_Time = nullptr;
};

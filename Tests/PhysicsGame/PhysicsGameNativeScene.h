#pragma once
// The physics game's scene built on the player's components directly, without scripts or a data
// folder: the floor's mesh and mesh collider, a Rigidbody and collider for every body (with its
// material and starting velocity), the trigger slab and the joints. The physics module must be
// running with its service object (meshes cook through it) and the physics manager installed;
// the scene is torn down with the object, before the module. Main thread.
#include <vector>

#include "Tests/PhysicsGame/PhysicsGameScene.h"

class GameObject;
class Joint;
class Mesh;
class PhysicMaterial;
class PhysicsManager;
class Rigidbody;

class PhysicsGameNativeScene
{
public:
    PhysicsGameNativeScene(const PhysicsGameScene& scene, PhysicsManager& manager);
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
};

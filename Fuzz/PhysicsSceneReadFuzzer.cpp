// Physics settings, materials, rigid bodies, constant forces and box, sphere, capsule and mesh
// colliders from untrusted bytes, put on up to 16 GameObjects, activated and stepped 20 times on the
// real kit scene. Checked on every input:
// - every read is refused or yields objects that step with finite Transform poses;
// - the layer matrix has 32 rows;
// - a terrain collider on the stand-in terrain's data has a shape once its GameObject is active;
// - "Physics" memory is back where it was once the scene and the kit are torn down.
//
// Input: byte 0 bit 0 picks the read (type-checked under the current layout, else binary); then
// records of [kind] [length, 16-bit little-endian] [bytes]: kind % 8 is the class (0 the physics
// manager, 1 a physic material, 2 a rigid body, 3 a box collider, 4 a sphere collider, 5 a capsule
// collider, 6 a constant force, 7 a mesh collider), kind / 8 % 16 the GameObject a component joins.
// A record of length 0 keeps the class's defaults. A mesh collider's mesh is the target's own cube
// (a read reference may name any object), cooked through the physics module's object. Byte 0 bits
// 1-2 give the class-4 records another class: 1 a stored mesh (class 43), which the mesh colliders
// after it cook instead of the cube; 2 a terrain collider, on the data of a 33 x 33 stand-in
// terrain (bit 3: on the data its stored reference names instead).
#include <cstdint>
#include <type_traits>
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
#include "Runtime/Physics/Bodies/ConstantForce.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsModuleService.h"
#include "Runtime/Physics/Terrain/TerrainCollider.h"
#include "Runtime/Physics/Terrain/TerrainPhysicsModule.h"
#include "Runtime/Physics/Terrain/Tests/TerrainStandIn.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
constexpr int kPhysicsFuzzGameObjects = 16;
constexpr int kPhysicsFuzzSteps = 20;

struct PhysicsFuzzState
{
    PhysicsFuzzState()
    {
        FillGlobalManagerTableTypes();
        // Kept for the whole run, so every input's "Physics" count starts with it.
        CreatePhysicsModuleInterface();
        if (!GetTerrainPhysicsModuleInterface().IsModulePresent())
            CreateTerrainPhysicsModuleInterface();
    }
};

enum PhysicsFuzzClassFour : uint8_t
{
    kClassFourSphere = 0,
    kClassFourMesh = 1,
    kClassFourTerrain = 2,
};

// The unit cube, twelve triangles facing out.
Mesh* MakeFuzzCube()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(mesh != nullptr, "the cube mesh could not be made");
    Vector3f points[8];
    for (int i = 0; i < 8; ++i)
        points[i] = Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    static const uint16_t kTriangles[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6,
        1, 3, 5, 3, 7, 5};
    mesh->SetVertices(points, 8);
    mesh->SetIndices16(kTriangles, 36, 0, kPrimitiveTriangles, false);
    return mesh;
}

template<class T>
void AddFuzzedComponent(GameObject*& gameObject, const char* rootName, bool typeChecked, const uint8_t* data, size_t size,
    int32_t meshInstanceID = 0)
{
    T* component = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(component != nullptr, "a component to read into could not be made");
    const bool read = ReadPhysicsFuzzObject(*component, rootName, typeChecked, data, size);
    // A read reference may name any object: the component joins only its own GameObject.
    component->SetGameObjectInternal(nullptr);
    if (!read || (gameObject != nullptr && FindComponentOfType(*gameObject, *T::GetClassTypeRecord()) != nullptr))
    {
        DestroyObjectInstance(component);
        return;
    }
    if (gameObject == nullptr)
        gameObject = &CreateGameObject("fuzzed", {"Transform"});
    component->CheckConsistency();
    if constexpr (std::is_same_v<T, MeshCollider>)
        component->SetSharedMesh(meshInstanceID);
    if constexpr (std::is_same_v<T, TerrainCollider>)
        if (meshInstanceID != 0)
            component->SetTerrainData(meshInstanceID);
    gameObject->AppendComponent(*component);
}

// A stored mesh for the mesh colliders after it, validated as a load validates it; null when the
// bytes are refused.
Mesh* ReadFuzzedMesh(bool typeChecked, const uint8_t* data, size_t size)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(mesh != nullptr, "a mesh to read into could not be made");
    if (!ReadPhysicsFuzzObject(*mesh, "Mesh", typeChecked, data, size))
    {
        DestroyObjectInstance(mesh);
        return nullptr;
    }
    mesh->ValidateLoadedGeometry();
    return mesh;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzObjectState<PhysicsFuzzState>();
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    const uint8_t classFour = uint8_t((data[0] >> 1) & 3);
    const bool storedTerrainReference = (data[0] & 8) != 0;
    const int64_t physicsBytes = GetMemoryLabelLiveBytes(kMemPhysics);
    PhysicsManager* manager = &BeginPhysicsFuzzWorld();
    GameObject* gameObjects[kPhysicsFuzzGameObjects] = {};
    std::vector<PhysicMaterial*> materials;
    Mesh* cube = MakeFuzzCube();
    std::vector<Mesh*> meshes;
    int32_t collidersMesh = cube->GetInstanceID();
    auto* terrain = new TerrainModuleStandIn();
    // The stand-in takes any object as terrain data.
    Object* terrainData = CreateObjectOfType(PhysicMaterial::GetClassTypeRecord());
    QUELT_FUZZ_CHECK(terrainData != nullptr, "the stand-in terrain's data object could not be made");
    terrain->Add(*terrainData, 33, 33, Vector3f(0.5f, 2.0f, 0.5f), 8000);

    FuzzRecordReader records(data, size, 1);
    FuzzRecord record;
    while (records.Next(record))
    {
        const uint8_t kind = record.kind;
        const uint8_t* bytes = record.bytes;
        const size_t length = record.length;
        GameObject*& target = gameObjects[(kind / 8) % kPhysicsFuzzGameObjects];
        switch (kind % 8)
        {
            case 0:
                if (ReadPhysicsFuzzObject(*manager, "PhysicsManager", typeChecked, bytes, length))
                    manager->ApplyLoadedState(0);
                else
                    manager->Reset();
                break;
            case 1:
            {
                PhysicMaterial* material = static_cast<PhysicMaterial*>(CreateObjectOfType(PhysicMaterial::GetClassTypeRecord()));
                if (ReadPhysicsFuzzObject(*material, "PhysicMaterial", typeChecked, bytes, length))
                {
                    material->ApplyLoadedState(0);
                    materials.push_back(material);
                }
                else
                    DestroyObjectInstance(material);
                break;
            }
            case 2: AddFuzzedComponent<Rigidbody>(target, "Rigidbody", typeChecked, bytes, length); break;
            case 3: AddFuzzedComponent<BoxCollider>(target, "BoxCollider", typeChecked, bytes, length); break;
            case 5: AddFuzzedComponent<CapsuleCollider>(target, "CapsuleCollider", typeChecked, bytes, length); break;
            case 6: AddFuzzedComponent<ConstantForce>(target, "ConstantForce", typeChecked, bytes, length); break;
            case 7: AddFuzzedComponent<MeshCollider>(target, "MeshCollider", typeChecked, bytes, length, collidersMesh); break;
            default:
                if (classFour == kClassFourMesh)
                {
                    if (Mesh* mesh = ReadFuzzedMesh(typeChecked, bytes, length))
                    {
                        meshes.push_back(mesh);
                        collidersMesh = mesh->GetInstanceID();
                    }
                }
                else if (classFour == kClassFourTerrain)
                    AddFuzzedComponent<TerrainCollider>(target, "TerrainCollider", typeChecked, bytes, length,
                        storedTerrainReference ? 0 : terrainData->GetInstanceID());
                else
                    AddFuzzedComponent<SphereCollider>(target, "SphereCollider", typeChecked, bytes, length);
                break;
        }
    }
    QUELT_FUZZ_CHECK(manager->GetLayerCollisionMatrix().size() == 32, "the layer matrix does not have 32 rows");

    for (int step = 0; step < kPhysicsFuzzSteps; ++step)
        manager->Simulate(0.02f);
    for (GameObject* gameObject : gameObjects)
    {
        if (gameObject == nullptr)
            continue;
        CheckFinitePose(*gameObject);
        auto* collider = static_cast<TerrainCollider*>(FindComponentOfType(*gameObject, *TerrainCollider::GetClassTypeRecord()));
        // A terrain collider on a moving body is refused its shape.
        if (collider != nullptr && collider->GetTerrainData() == terrainData && collider->GetEnabled() &&
            FindComponentOfType(*gameObject, *Rigidbody::GetClassTypeRecord()) == nullptr)
            QUELT_FUZZ_CHECK(collider->GetShape() != nullptr, "a terrain collider on the stand-in's data has no shape");
    }

    for (GameObject* gameObject : gameObjects)
        if (gameObject != nullptr)
            DestroyGameObject(*gameObject);
    for (PhysicMaterial* material : materials)
        DestroyObjectInstance(material);
    // The meshes give their kept collision meshes back to the module before the kit goes.
    DestroyObjectInstance(cube);
    for (Mesh* mesh : meshes)
        DestroyObjectInstance(mesh);
    delete terrain;
    DestroyObjectInstance(terrainData);
    EndPhysicsFuzzWorld(*manager);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics) == physicsBytes, "physics memory outlived the scene");
    return 0;
}

#include "Runtime/Player/Geometry/CreatePrimitive.h"

#include <iterator>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Geometry/PrimitiveServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"

namespace
{
// How a shape's collider is set up once the mesh is in place.
enum class ColliderSetup
{
    kKeepDefaults,
    kCapsuleHeightTwo,
    kResetToMesh,
};

struct PrimitiveRow
{
    const char* name;
    const char* colliderClass;
    int32_t colliderClassID;
    const char* meshName;
    ColliderSetup setup;
};

constexpr int32_t kMeshClassID = 43;
constexpr int32_t kMeshFilterClassID = 33;
constexpr int32_t kRendererClassID = 25;
constexpr float kCapsuleHeight = 2.0f;

// By type. The cylinder takes a capsule collider, the nearest simple collider to its shape.
const PrimitiveRow kPrimitiveRows[] = {
    {"Sphere", "SphereCollider", 135, "New-Sphere.fbx", ColliderSetup::kKeepDefaults},
    {"Capsule", "CapsuleCollider", 136, "New-Capsule.fbx", ColliderSetup::kCapsuleHeightTwo},
    {"Cylinder", "CapsuleCollider", 136, "New-Cylinder.fbx", ColliderSetup::kCapsuleHeightTwo},
    {"Cube", "BoxCollider", 65, "Cube.fbx", ColliderSetup::kResetToMesh},
    {"Plane", "MeshCollider", 64, "New-Plane.fbx", ColliderSetup::kResetToMesh},
    {"Quad", "MeshCollider", 64, "Quad.fbx", ColliderSetup::kResetToMesh},
};

Component* FindComponentOfClassID(const GameObject& gameObject, int32_t classID)
{
    const TypeRecord* type = FindTypeByPersistentID(classID);
    return type != nullptr ? FindComponentOfType(gameObject, *type) : nullptr;
}
}  // namespace

GameObject* CreatePrimitive(int32_t type)
{
    // Read as unsigned, so negative types are out of range too.
    const uint32_t index = static_cast<uint32_t>(type);
    if (index >= std::size(kPrimitiveRows))
        return nullptr;
    const PrimitiveRow& row = kPrimitiveRows[index];
    GameObject& gameObject = CreateGameObject(row.name, {"MeshFilter", row.colliderClass, "MeshRenderer"});
    PrimitiveServices& services = GetPrimitiveServices();

    Object* mesh = GetBuiltinResourceByPath(FindTypeByPersistentID(kMeshClassID), core::string(row.meshName));
    Component* meshFilter = FindComponentOfClassID(gameObject, kMeshFilterClassID);
    if (meshFilter != nullptr && mesh != nullptr)
        services.SetSharedMesh(*meshFilter, mesh->GetInstanceID());

    if (Component* collider = FindComponentOfClassID(gameObject, row.colliderClassID))
    {
        switch (row.setup)
        {
            case ColliderSetup::kKeepDefaults:
                break;
            case ColliderSetup::kCapsuleHeightTwo:
                services.SetCapsuleHeight(*collider, kCapsuleHeight);
                break;
            case ColliderSetup::kResetToMesh:
                // Resetting fits the collider to the mesh the filter now holds.
                ResetAndApplyObject(*collider);
                break;
        }
    }

    if (Component* renderer = FindComponentOfClassID(gameObject, kRendererClassID))
        services.SetMaterial(*renderer, services.GetBuiltinStandardMaterial(), 0);
    return &gameObject;
}

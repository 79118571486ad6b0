#include "Runtime/Player/Geometry/CreatePrimitive.h"

#include <iterator>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Geometry/PrimitiveServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"

namespace
{
// How a shape's collider is set up once the mesh is in place.
enum class PrimitiveColliderSetup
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
    PrimitiveColliderSetup setup;
};

constexpr int32_t kPrimitiveMeshClassID = 43;
constexpr int32_t kPrimitiveMeshFilterClassID = 33;
constexpr int32_t kPrimitiveRendererClassID = 25;
constexpr float kPrimitiveCapsuleHeight = 2.0f;

// By type. The cylinder takes a capsule collider, the nearest simple collider to its shape.
const PrimitiveRow kPrimitiveRows[] = {
    {"Sphere", "SphereCollider", 135, "New-Sphere.fbx", PrimitiveColliderSetup::kKeepDefaults},
    {"Capsule", "CapsuleCollider", 136, "New-Capsule.fbx", PrimitiveColliderSetup::kCapsuleHeightTwo},
    {"Cylinder", "CapsuleCollider", 136, "New-Cylinder.fbx", PrimitiveColliderSetup::kCapsuleHeightTwo},
    {"Cube", "BoxCollider", 65, "Cube.fbx", PrimitiveColliderSetup::kResetToMesh},
    {"Plane", "MeshCollider", 64, "New-Plane.fbx", PrimitiveColliderSetup::kResetToMesh},
    {"Quad", "MeshCollider", 64, "Quad.fbx", PrimitiveColliderSetup::kResetToMesh},
};

Component* FindPrimitiveComponent(const GameObject& gameObject, int32_t classID)
{
    const TypeRecord* type = FindTypeByPersistentID(classID);
    return type != nullptr ? FindComponentOfType(gameObject, *type) : nullptr;
}

// A player built without the physics module still knows the collider classes by name, but cannot
// make one: the primitive then goes without a collider, quietly, rather than logging a failure.
bool CanCreateCollider(const PrimitiveRow& row)
{
    return IsCreatableType(FindTypeByPersistentID(row.colliderClassID));
}
}  // namespace

GameObject* CreatePrimitive(int32_t type)
{
    // Read as unsigned, so negative types are out of range too.
    const uint32_t index = static_cast<uint32_t>(type);
    if (index >= std::size(kPrimitiveRows))
        return nullptr;
    const PrimitiveRow& row = kPrimitiveRows[index];
    GameObject& gameObject = CanCreateCollider(row) ? CreateGameObject(row.name, {"MeshFilter", row.colliderClass, "MeshRenderer"})
                                                    : CreateGameObject(row.name, {"MeshFilter", "MeshRenderer"});
    PrimitiveServices& services = GetPrimitiveServices();

    Object* mesh = GetBuiltinResourceByPath(FindTypeByPersistentID(kPrimitiveMeshClassID), core::string(row.meshName));
    Component* meshFilter = FindPrimitiveComponent(gameObject, kPrimitiveMeshFilterClassID);
    if (meshFilter != nullptr && mesh != nullptr)
        services.SetSharedMesh(*meshFilter, mesh->GetInstanceID());

    if (Component* collider = FindPrimitiveComponent(gameObject, row.colliderClassID))
    {
        switch (row.setup)
        {
            case PrimitiveColliderSetup::kKeepDefaults:
                break;
            case PrimitiveColliderSetup::kCapsuleHeightTwo:
                services.SetCapsuleHeight(*collider, kPrimitiveCapsuleHeight);
                break;
            case PrimitiveColliderSetup::kResetToMesh:
                // Resetting fits the collider to the mesh the filter now holds.
                ResetAndApplyObject(*collider);
                break;
        }
    }

    if (Component* renderer = FindPrimitiveComponent(gameObject, kPrimitiveRendererClassID))
        services.SetMaterial(*renderer, services.GetBuiltinStandardMaterial(), 0);
    return &gameObject;
}

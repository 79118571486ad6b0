/*
 * Gives other engine modules their way into physics: one object behind the module interface that
 * runs overlap queries, reads and writes bodies, describes collider shapes, and makes and releases
 * collision meshes and height fields. CreatePhysicsModuleInterface builds and publishes it, and
 * DestroyPhysicsModuleInterface withdraws it before freeing it. Callers pass base-typed components
 * and objects, so the methods that need a certain class test the type record before they cast. The
 * object holds no state of its own: the manager and the query are looked up on each call, and
 * while they are absent the call does nothing or answers false.
 */
#include "Runtime/Physics/Manager/PhysicsModuleService.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Physics/Cooking/MeshCooking.h"
#include "Runtime/Physics/Kit/KitHeightField.h"
#include "Runtime/Physics/Kit/KitMemoryStream.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsReports.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Physics/Services/ManagedCollision.h"
#include "Runtime/Physics/Terrain/PhysicsHeightFields.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/CapsulePrimitiveServices.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"

namespace
{
// Sine and cosine of 45 degrees, the half angle a quaternion needs for a quarter turn.
constexpr float kHalfRoot2 = 0.70710677f;

// True for T and for classes derived from it. The static_casts below rely on this test having
// passed first.
template<class T>
bool IsOfClass(const Component& component)
{
    return component.GetTypeRecord()->IsDerivedFrom(*T::GetClassTypeRecord());
}

// Taking the array by reference fixes its length at three, so a field of another size does not
// compile.
void StoreVector(const Vector3f& value, float (&out)[3])
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
}

// Stored as x, y, z, w, the order in which SetRigidbodyState reads the four values back.
void StoreRotation(const Quaternionf& value, float (&out)[4])
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    out[3] = value.w;
}

class PhysicsModuleService final : public PhysicsModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }

    void OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
        int32_t queryTriggerInteraction, PhysicsColliderVisitor& visitor) override
    {
        // The cast keeps the mask's bits: -1 becomes 0xFFFFFFFF, with the bit of every layer set.
        if (PhysicsQuery* query = GetPhysicsQuery())
            query->OverlapBoxWithCallback(centre, halfExtents, rotation, static_cast<uint32_t>(layerMask), queryTriggerInteraction, visitor);
    }

    void GetColliders(GameObject& gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Component*>& outColliders) override
    {
        // Entries the caller already had in the list are not filtered; the pass over disabled
        // colliders starts behind them.
        const size_t first = outColliders.size();
        gameObject.GetComponentsOfType(includeInactive, *Collider::GetClassTypeRecord(), outColliders);
        if (includeDisabled)
            return;
        // A disabled one takes the last entry in its place: the order of the rest is not kept.
        for (size_t i = first; i < outColliders.size();)
        {
            // The index moves on only past an enabled collider, because the entry moved into a
            // freed place has not been tested yet. With A, b, C, D and only b disabled, D takes
            // b's place and is tested next, leaving A, D, C. A disabled last entry is assigned to
            // itself and then popped.
            if (static_cast<const Collider*>(outColliders[i])->GetEnabled())
                ++i;
            else
            {
                outColliders[i] = outColliders.back();
                outColliders.pop_back();
            }
        }
    }

    // A component that is not a Rigidbody is ignored without a report. The values go through the
    // body's own setters, pose first and velocities after.
    void SetRigidbodyState(Component& component, const PhysicsRigidbodyState& state) override
    {
        if (!IsOfClass<Rigidbody>(component))
            return;
        Rigidbody& body = static_cast<Rigidbody&>(component);
        body.SetPosition(Vector3f(state.position[0], state.position[1], state.position[2]));
        body.SetRotation(Quaternionf(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]));
        body.SetVelocity(Vector3f(state.velocity[0], state.velocity[1], state.velocity[2]));
        body.SetAngularVelocity(Vector3f(state.angularVelocity[0], state.angularVelocity[1], state.angularVelocity[2]));
    }
    // On false, outState is left as the caller had it.
    bool GetRigidbodyState(Component& component, PhysicsRigidbodyState& outState) override
    {
        if (!IsOfClass<Rigidbody>(component))
            return false;
        const Rigidbody& body = static_cast<const Rigidbody&>(component);
        StoreVector(body.GetPosition(), outState.position);
        StoreRotation(body.GetRotation(), outState.rotation);
        StoreVector(body.GetVelocity(), outState.velocity);
        StoreVector(body.GetAngularVelocity(), outState.angularVelocity);
        return true;
    }
    bool GetRigidbodyVelocity(Component& component, Vector3f& outVelocity) override
    {
        if (!IsOfClass<Rigidbody>(component))
            return false;
        outVelocity = static_cast<const Rigidbody&>(component).GetVelocity();
        return true;
    }
    // On false, which means there is no manager, outGravity keeps its old value.
    bool GetGravity(Vector3f& outGravity) override
    {
        const PhysicsManager* manager = GetPhysicsManagerIfExists();
        if (manager == nullptr)
            return false;
        outGravity = manager->GetGravity();
        return true;
    }
    // False covers two cases: a body that is not kinematic and a component that is no body at all.
    bool IsKinematic(Component& component) override
    {
        return IsOfClass<Rigidbody>(component) && static_cast<const Rigidbody&>(component).GetIsKinematic();
    }

    // Describes a mesh, box, sphere or capsule collider by world position, rotation and size. The
    // result is built in a local and copied out at the end, so a false answer leaves outShape
    // unchanged. What the size means depends on the kind: scale factors for a mesh, full
    // dimensions for the others.
    bool DescribeColliderShape(Component* component, PhysicsColliderShape& outShape) override
    {
        if (component == nullptr || !IsOfClass<Collider>(*component) || component->GetGameObjectPtr() == nullptr)
            return false;
        const Transform* transform = component->GetGameObjectPtr()->GetTransform();
        if (transform == nullptr)
            return false;
        PhysicsColliderShape shape;
        shape.collider = component;
        const Quaternionf rotation = transform->GetRotation();
        if (IsOfClass<MeshCollider>(*component))
        {
            Mesh* mesh = static_cast<MeshCollider*>(component)->ResolveMesh();
            if (mesh == nullptr)
                return false;
            shape.kind = PhysicsColliderShape::kMesh;
            Vector3f position;
            Quaternionf meshRotation;
            transform->GetPositionAndRotation(position, meshRotation);
            StoreVector(position, shape.position);
            StoreRotation(meshRotation, shape.rotation);
            // Only the diagonal is taken, one scale factor per axis; shear in the matrix has no
            // place in the description.
            const Matrix3x3f scale = transform->GetWorldScaleMatrix();
            StoreVector(Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2)), shape.size);
            shape.mesh = mesh;
        }
        else if (IsOfClass<BoxCollider>(*component))
        {
            BoxCollider& box = *static_cast<BoxCollider*>(component);
            shape.kind = PhysicsColliderShape::kBox;
            StoreVector(transform->TransformPoint(box.GetCenter()), shape.position);
            StoreRotation(rotation, shape.rotation);
            // Extents are half sizes, so an extent of 0.5 becomes an edge of 1.
            StoreVector(box.GetGlobalExtents() * 2.0f, shape.size);
        }
        else if (IsOfClass<SphereCollider>(*component))
        {
            const SphereCollider& sphere = *static_cast<SphereCollider*>(component);
            const Vector3f lossy = transform->GetLossyScale();
            // A sphere stays round under uneven scale by following the axis with the largest
            // magnitude; the sign of a mirrored axis is dropped. Radius 0.5 under scale (1, -3, 2)
            // gives largest 3 and diameter 3.
            const float largest = std::fmax(std::fabs(lossy.x), std::fmax(std::fabs(lossy.y), std::fabs(lossy.z)));
            const float diameter = 2.0f * std::fabs(sphere.GetRadius()) * largest;
            shape.kind = PhysicsColliderShape::kSphere;
            StoreVector(transform->TransformPoint(sphere.GetCenter()), shape.position);
            StoreRotation(rotation, shape.rotation);
            StoreVector(Vector3f(diameter, diameter, diameter), shape.size);
        }
        else if (IsOfClass<CapsuleCollider>(*component))
        {
            const CapsuleCollider& capsule = *static_cast<CapsuleCollider*>(component);
            float radius = 0.0f;
            float length = 0.0f;
            capsule.GetScaledSize(Vector3f(1.0f, 1.0f, 1.0f), radius, length);
            shape.kind = PhysicsColliderShape::kCapsule;
            StoreVector(capsule.GetWorldCenter(), shape.position);
            // The description stands a capsule along its own Y: the quarter turn carries Y onto X or Z.
            Quaternionf upright = rotation;
            // The turn stands on the right of the product, so it acts in the collider's own space
            // before the Transform's rotation. Minus 90 degrees about Z takes Y to X for direction
            // 0, and plus 90 about X takes Y to Z for direction 2. Other directions keep the
            // Transform's rotation.
            if (capsule.GetDirection() == 0)
                upright = rotation * Quaternionf(0.0f, 0.0f, -kHalfRoot2, kHalfRoot2);
            else if (capsule.GetDirection() == 2)
                upright = rotation * Quaternionf(kHalfRoot2, 0.0f, 0.0f, kHalfRoot2);
            StoreRotation(upright, shape.rotation);
            // The length excludes the two round caps, so one radius is added at each end: radius
            // 0.5 and length 1 give a size of (1, 2, 1).
            StoreVector(Vector3f(2.0f * radius, length + 2.0f * radius, 2.0f * radius), shape.size);
        }
        else
        {
            // Reached by a Collider of some other class, which passes the first test but has no
            // kind here.
            return false;
        }
        outShape = shape;
        return true;
    }

    // A record of 0 gives null. Any other value is used as a pointer, so the step's record must
    // still exist when this is called.
    MonoObject* CreateManagedCollision(uint64_t collisionRecord) override
    {
        // The value the collision messages carry is the address of the step's record.
        const auto* record = reinterpret_cast<const CollisionRecord*>(static_cast<uintptr_t>(collisionRecord));
        return record != nullptr ? NewManagedCollision(*record) : nullptr;
    }

    // Answers 0 for a component that is not a collider.
    int32_t GetColliderMaterial(Component& component) override
    {
        return IsOfClass<Collider>(component) ? static_cast<const Collider&>(component).GetMaterial() : 0;
    }
    int32_t GetMeshColliderMesh(Component& component) override
    {
        return IsOfClass<MeshCollider>(component) ? static_cast<const MeshCollider&>(component).GetSharedMesh() : 0;
    }

    // Null for an object that is not a Mesh. The result stands for a kit mesh, which the release
    // methods below convert back and release.
    PhysicsCollisionMesh* CreateMeshCollision(Object& mesh, bool convex) override
    {
        if (!mesh.GetTypeRecord()->IsDerivedFrom(*Mesh::GetClassTypeRecord()))
            return nullptr;
        return CollisionMeshFromKitMesh(CreatePhysicsMeshFromMesh(static_cast<Mesh&>(mesh), convex, false, Matrix4x4f::identity, 0, 0.0f));
    }
    // An object that is not a Mesh leaves outBytes empty, so bytes from an earlier call cannot be
    // mistaken for its result. The leading :: on the cooking call selects the free function;
    // without it the name would find this method.
    void CookPhysicsMeshToBytes(Object& mesh, bool convex, bool inflate, bool firstWordFlag, dynamic_array<uint8_t>& outBytes) override
    {
        if (!mesh.GetTypeRecord()->IsDerivedFrom(*Mesh::GetClassTypeRecord()))
        {
            outBytes.clear();
            return;
        }
        ::CookPhysicsMeshToBytes(static_cast<const Mesh&>(mesh), convex, inflate, firstWordFlag, outBytes);
    }
    PhysicsCollisionMesh* CreateMeshCollisionFromBytes(bool convex, const uint8_t* data, size_t length) override
    {
        // The stream counts in 32 bits: a longer block is no cooked mesh and must not wrap.
        if (data == nullptr || length == 0 || length > UINT32_MAX)
            return nullptr;
        // Only read from: the stream wraps the caller's block without owning or growing it.
        KitMemoryStream stream(const_cast<uint8_t*>(data), static_cast<uint32_t>(length), kMemPhysics);
        // The flag picks the reader, so it must match the kind of mesh the bytes were cooked as.
        // The casts give both branches the one type the conditional needs.
        KitMeshBase* mesh = convex ? static_cast<KitMeshBase*>(KitCreateConvexMesh(stream))
                                   : static_cast<KitMeshBase*>(KitCreateTriangleMesh(stream));
        return mesh != nullptr ? CollisionMeshFromKitMesh(mesh) : nullptr;
    }
    uint32_t GetMaxHeightFieldSide() const override { return kKitMaxHeightFieldSide; }
    PhysicsHeightField* CreateHeightField(const PhysicsHeightFieldDescription& description) override
    {
        return CreatePhysicsHeightField(description);
    }
    void ModifyHeightFieldSamples(PhysicsHeightField* field, int32_t row, int32_t column,
        const PhysicsHeightFieldDescription& description) override
    {
        ModifyPhysicsHeightFieldSamples(field, row, column, description);
    }
    void ReleaseHeightField(PhysicsHeightField* field) override { ReleasePhysicsHeightField(field); }
    // Null is accepted and does nothing, so a failed creation's result can be passed on.
    void ReleaseTriangleMesh(PhysicsCollisionMesh* mesh) override
    {
        if (mesh != nullptr)
            KitMeshFromCollisionMesh(mesh)->Release();
    }
    void ReleaseConvexMesh(PhysicsCollisionMesh* mesh) override
    {
        if (mesh != nullptr)
            KitMeshFromCollisionMesh(mesh)->Release();
    }

    // Does nothing while the manager's auto-sync setting is off, or without a manager.
    void AutoSyncTransforms() override
    {
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->AutoSyncTransforms();
    }
    bool GetAutoSyncTransforms() override
    {
        const PhysicsManager* manager = GetPhysicsManagerIfExists();
        return manager != nullptr && manager->GetAutoSyncTransforms();
    }
    // Without a manager the value is dropped, not kept for one created later.
    void SetAutoSyncTransforms(bool on) override
    {
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->SetAutoSyncTransforms(on);
    }
};

// Null whenever no service is published; both functions below test it, which makes a repeated call
// of either harmless.
PhysicsModuleService* s_PhysicsModuleService = nullptr;
} // namespace

// Runs as the module's initialise callback. If memory runs out, nothing is published and the
// capsule services are not installed.
void CreatePhysicsModuleInterface()
{
    if (s_PhysicsModuleService != nullptr)
        return;
    // The option turns a failed allocation into null, which the next test handles. The object is
    // then constructed in place, so its destruction has to be done by hand too.
    void* memory = AllocateMemory(sizeof(PhysicsModuleService), 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return;
    s_PhysicsModuleService = new (memory) PhysicsModuleService;
    SetPhysicsModuleInterface(s_PhysicsModuleService);
    InstallCapsulePrimitiveServices();
}

void DestroyPhysicsModuleInterface()
{
    if (s_PhysicsModuleService == nullptr)
        return;
    // Withdrawn first, so that nobody can fetch the object through the interface while it is being
    // destroyed.
    SetPhysicsModuleInterface(nullptr);
    RemoveCapsulePrimitiveServices();
    // Placement new has no matching delete: the destructor is called explicitly, then the block
    // goes back under the label it was allocated with.
    s_PhysicsModuleService->~PhysicsModuleService();
    FreeMemory(s_PhysicsModuleService, kMemPhysics);
    // Clearing the pointer lets a later CreatePhysicsModuleInterface build a new service.
    s_PhysicsModuleService = nullptr;
}

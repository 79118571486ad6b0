// The cloth's colliders: sphere colliders alone or joined into tapered capsules, and capsule
// colliders as two spheres (the Cloth component's SetUpColliders and UpdateCollisionSpheres).
#include "Runtime/Physics/Cloth/Cloth.h"

#include <algorithm>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitCloth.h"

namespace
{
const SphereCollider* ResolveClothSphere(int32_t id)
{
    return static_cast<const SphereCollider*>(ResolveReferenceOfClass(id, SphereCollider::GetClassTypeRecord()));
}

const CapsuleCollider* ResolveClothCapsule(int32_t id)
{
    return static_cast<const CapsuleCollider*>(ResolveReferenceOfClass(id, CapsuleCollider::GetClassTypeRecord()));
}

// An id that is not in the list gives list.size(), which is both the sign that it is absent and
// the index it will have once push_back adds it.
uint32_t SphereListIndex(const dynamic_array<int32_t>& list, int32_t id)
{
    return static_cast<uint32_t>(std::find(list.begin(), list.end(), id) - list.begin());
}
} // namespace

// Builds two things that must agree: the list of distinct sphere ids, and the capsules as pairs of
// indices into the sphere array that UpdateCollisionSpheres sends. Does nothing until Create has
// made the kit cloth, which is why Create calls it itself.
void Cloth::SetUpColliders()
{
    if (m_KitCloth == nullptr)
        return;
    m_SphereList.clear();
    m_SphereList.reserve(2 * (m_CapsuleColliders.size() + m_SphereColliders.size()));
    dynamic_array<uint32_t> capsules(kMemTempAlloc);
    for (const ClothSphereColliderPair& pair : m_SphereColliders)
    {
        // An id of 0 and an id that no longer resolves to a sphere collider are treated alike:
        // that side of the pair is absent.
        const bool aLive = pair.first != 0 && ResolveClothSphere(pair.first) != nullptr;
        const bool bLive = pair.second != 0 && ResolveClothSphere(pair.second) != nullptr;
        const uint32_t i = SphereListIndex(m_SphereList, pair.first);
        if (aLive && i == m_SphereList.size())
            m_SphereList.push_back(pair.first);
        // Looked up only after the first sphere was added, so that j counts it. On an empty list
        // the pair (4, 9) gives i = 0 and j = 1, and the pair (4, 4) finds index 0 again and adds
        // nothing.
        const uint32_t j = SphereListIndex(m_SphereList, pair.second);
        if (bLive && j == m_SphereList.size())
            m_SphereList.push_back(pair.second);
        // A pair with one live side stays a lone sphere, and a sphere paired with itself has no
        // length to span, so neither makes a capsule.
        if (aLive && bLive && pair.first != pair.second)
        {
            capsules.push_back(i);
            capsules.push_back(j);
        }
    }
    // Spheres of capsule colliders are numbered after those in m_SphereList, two for each live
    // collider. With 3 listed spheres and 2 capsule colliders the pairs are (3, 4) and (5, 6).
    uint32_t n = static_cast<uint32_t>(m_SphereList.size());
    for (const ClothCapsuleColliderReference& capsule : m_CapsuleColliders)
        if (capsule.collider != 0 && ResolveClothCapsule(capsule.collider) != nullptr)
        {
            capsules.push_back(n);
            capsules.push_back(n + 1);
            n += 2;
        }
    UpdateCollisionSpheres();
    // The whole list replaces the kit cloth's capsules, so that assigning the colliders again
    // does not pile up copies of the same capsules.
    m_KitCloth->SetCollisionCapsules(capsules.data(), static_cast<uint32_t>(capsules.size() / 2));
}

// Sends fresh centres and radii without touching the capsule pairs, so it can run alone when
// colliders move. The order, m_SphereList first and then two spheres for each capsule collider, is
// the numbering those pairs rely on.
void Cloth::UpdateCollisionSpheres()
{
    if (m_KitCloth == nullptr)
        return;
    const Transform* root = FindRootBone();
    if (root == nullptr)
        return;
    // Takes world points into the root's position and rotation but keeps world size, which matches
    // particles that already carry the root's scale.
    const Matrix4x4f toCloth = root->GetWorldToLocalMatrixNoScale();
    dynamic_array<KitClothSphere> spheres(kMemTempAlloc);
    for (int32_t id : m_SphereList)
        if (const SphereCollider* sphere = ResolveClothSphere(id))
        {
            const Transform* transform = sphere->GetGameObjectPtr() != nullptr ? sphere->GetGameObjectPtr()->GetTransform() : nullptr;
            const Vector3f centre = transform != nullptr ? transform->TransformPoint(sphere->GetCenter()) : sphere->GetCenter();
            spheres.push_back({toCloth.MultiplyPoint3(centre), sphere->GetScaledRadius()});
        }
    for (const ClothCapsuleColliderReference& reference : m_CapsuleColliders)
        if (const CapsuleCollider* capsule = ResolveClothCapsule(reference.collider))
        {
            float radius = 0.0f, length = 0.0f;
            capsule->GetScaledSize(Vector3f(1.0f, 1.0f, 1.0f), radius, length);
            const Matrix4x4f world = toCloth * capsule->GetWorldMatrix();
            // The two end spheres lie on the capsule's local x axis, half the length to either
            // side: a length of 2 puts them at x = 1 and x = -1.
            const float h = length * 0.5f;
            spheres.push_back({world.MultiplyPoint3(Vector3f(h, 0.0f, 0.0f)), radius});
            spheres.push_back({world.MultiplyPoint3(Vector3f(-h, 0.0f, 0.0f)), radius});
        }
    // The kit keeps at most 32 spheres; more are left out, with the capsules that name them.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(spheres.size()), kKitMaxClothSpheres);
    m_KitCloth->SetCollisionSpheres(spheres.data(), count);
}

#pragma once
// The stored forms of the cloth's list elements: a coefficient pair, a pair of sphere-collider
// references and a capsule-collider reference. Included by the cloth's transfer unit.
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Physics/Cloth/Cloth.h"

struct ClothSphereColliderReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<SphereCollider>";
};

template<class TransferFunction>
void ClothConstrainCoefficients::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(maxDistance, "maxDistance");
    transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
}

template<class TransferFunction>
void ClothSphereColliderPair::Transfer(TransferFunction& transfer)
{
    StoredReference<ClothSphereColliderReferenceNames> a, b;
    a.m_InstanceID = first;
    b.m_InstanceID = second;
    transfer.Transfer(a, "first");
    transfer.Transfer(b, "second");
    first = a.m_InstanceID;
    second = b.m_InstanceID;
}

template<class TransferFunction>
void ClothCapsuleColliderReference::Transfer(TransferFunction& transfer)
{
    transfer.TransferObjectReference(collider);
}

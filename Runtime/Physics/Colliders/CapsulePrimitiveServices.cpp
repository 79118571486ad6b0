/*
 * Puts an object into the chain of primitive services that answers the capsule height itself and
 * passes the rest on through m_Next. That pointer is also the sign that the object is installed,
 * so installing and removing both test it first.
 */
#include "Runtime/Physics/Colliders/CapsulePrimitiveServices.h"

#include "Runtime/Player/Geometry/PrimitiveServices.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"

namespace
{
class CapsulePrimitiveServices final : public PrimitiveServices
{
public:
    void SetSharedMesh(Component& meshFilter, int32_t meshID) override { m_Next->SetSharedMesh(meshFilter, meshID); }
    void SetCapsuleHeight(Component& capsuleCollider, float height) override
    {
        // A component of another class is left alone, which keeps the cast valid.
        if (capsuleCollider.IsDerivedFrom(*CapsuleCollider::GetClassTypeRecord()))
            static_cast<CapsuleCollider&>(capsuleCollider).SetHeight(height);
    }
    int32_t GetBuiltinStandardMaterial() override { return m_Next->GetBuiltinStandardMaterial(); }
    void SetMaterial(Component& renderer, int32_t materialID, int32_t index) override
    {
        m_Next->SetMaterial(renderer, materialID, index);
    }

    PrimitiveServices* m_Next = nullptr;
};

constinit CapsulePrimitiveServices s_CapsulePrimitiveServices;
} // namespace

void InstallCapsulePrimitiveServices()
{
    // A second install would make m_Next point at this very object, and a forwarded call would
    // then call itself without end.
    if (s_CapsulePrimitiveServices.m_Next != nullptr)
        return;
    s_CapsulePrimitiveServices.m_Next = &GetPrimitiveServices();
    SetPrimitiveServices(&s_CapsulePrimitiveServices);
}

void RemoveCapsulePrimitiveServices()
{
    if (s_CapsulePrimitiveServices.m_Next == nullptr)
        return;
    // Only while it is still the installed object: a later one keeps its place.
    if (&GetPrimitiveServices() == &s_CapsulePrimitiveServices)
        SetPrimitiveServices(s_CapsulePrimitiveServices.m_Next);
    s_CapsulePrimitiveServices.m_Next = nullptr;
}

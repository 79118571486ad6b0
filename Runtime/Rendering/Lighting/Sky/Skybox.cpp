/*
 * Keeps a sky material as an instance ID and resolves it at each request, so no material pointer
 * is held between calls. The same ID is what the transfer stores, and a camera's lookup reaches it
 * through the GameObject both components share.
 */
#include "Runtime/Rendering/Lighting/Sky/Skybox.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Materials/Material.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Skybox, 45)

namespace
{
struct SkyboxMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};
} // namespace

Skybox::Skybox(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

Skybox::~Skybox() = default;

Material* Skybox::GetMaterial() const
{
    return static_cast<Material*>(ResolveReferenceOfClass(m_CustomSkybox, Material::GetClassTypeRecord()));
}

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox = material != nullptr ? material->GetInstanceID() : 0;
}

Material* FindCustomSkyboxMaterial(const Behaviour& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    const Skybox* skybox = static_cast<const Skybox*>(FindComponentOfType(*gameObject, *Skybox::GetClassTypeRecord()));
    // A disabled Skybox gives the same null as a missing one, and so does an enabled one whose
    // reference is 0 or resolves to no material.
    return skybox != nullptr && skybox->GetEnabled() ? skybox->GetMaterial() : nullptr;
}

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The field is a bare integer, so a temporary reference carries it together with its type
    // string; without the copy back, an ID that was read would be lost.
    StoredReference<SkyboxMaterialReferenceNames> material;
    material.m_InstanceID = m_CustomSkybox;
    transfer.Transfer(material, "m_CustomSkybox");
    m_CustomSkybox = material.m_InstanceID;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Skybox)

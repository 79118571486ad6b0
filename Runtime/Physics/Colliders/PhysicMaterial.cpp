/*
 * Holds the friction, bounce and combine settings of a physics material and mirrors them onto a
 * kit material that it creates and releases itself. Loading fills the fields, after which
 * ApplyLoadedState repairs the frictions, creates the kit material if needed and writes the
 * settings to it. The setters change a field first and then the live kit material, if there is
 * one. Combine modes are stored in the kit's order and converted where scripts read or write them.
 * Colliders that need a private material get a copy marked with their instance ID as owner.
 */
#include "Runtime/Physics/Colliders/PhysicMaterial.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsScene.h"

namespace
{
// Files can hold an arbitrary integer, so the range is checked before the cast. A stored 7 or -1
// becomes average.
KitCombineMode ToKitCombine(int32_t stored)
{
    return stored >= kKitCombineAverage && stored <= kKitCombineMax ? static_cast<KitCombineMode>(stored) : kKitCombineAverage;
}

// NaN needs its own test because std::clamp compares with less-than, which is false for NaN, and
// would hand the NaN back.
float ClampBounciness(float value)
{
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}
} // namespace

QUELT_IMPLEMENT_CATALOGUE_CLASS(PhysicMaterial, 134)

int32_t ConvertCombineMode(int32_t mode)
{
    // Swaps 1 and 2 and leaves 0 and 3 alone, so applying it twice gives the input back: script 1
    // is stored as 2, and a stored 2 reads as 1. Both directions of conversion depend on this.
    static const int32_t kTable[] = {0, 2, 1, 3};
    return mode >= 0 && mode <= 3 ? kTable[mode] : 0;
}

PhysicMaterial::PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

PhysicMaterial::~PhysicMaterial()
{
    // Does nothing when ReleaseBeforeDestroy has already run, since the pointer is null by then.
    ReleaseKitMaterial();
}

void PhysicMaterial::Reset()
{
    Super::Reset();
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
}

void PhysicMaterial::ReleaseBeforeDestroy()
{
    ReleaseKitMaterial();
    Super::ReleaseBeforeDestroy();
}

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // None of the five fields is an object reference, so a pass that only remaps references has
    // nothing to visit here.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        transfer.Transfer(m_DynamicFriction, "dynamicFriction");
        transfer.Transfer(m_StaticFriction, "staticFriction");
        transfer.Transfer(m_Bounciness, "bounciness");
        transfer.Transfer(m_FrictionCombine, "frictionCombine");
        transfer.Transfer(m_BounceCombine, "bounceCombine");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(PhysicMaterial)

void PhysicMaterial::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Stored values come from files: the kit only ever sees what the setters would allow.
    if (!(m_DynamicFriction >= 0.0f) || !std::isfinite(m_DynamicFriction))
        m_DynamicFriction = 0.0f;
    // The negated comparison also catches NaN; the isfinite test adds positive infinity.
    // Bounciness is not repaired in the field but clamped wherever it is passed to the kit.
    if (!(m_StaticFriction >= 0.0f) || !std::isfinite(m_StaticFriction))
        m_StaticFriction = 0.0f;
    // Without the kit the loaded fields simply stay in place and no kit material is made.
    KitPhysics* physics = GetKitPhysics();
    if (physics == nullptr)
        return;
    if (m_KitMaterial == nullptr)
    {
        // If creation fails the pointer stays null, and ApplyProperties below then returns without
        // writing.
        m_KitMaterial = physics->CreateMaterial(m_StaticFriction, m_DynamicFriction, ClampBounciness(m_Bounciness));
        if (m_KitMaterial == nullptr)
            ReportLogEntry("Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.",
                0, "", 0, kLogModeError, GetInstanceID());
    }
    ApplyProperties();
    UpdateKitDefaultMaterialIfDefault();
}

void PhysicMaterial::ApplyProperties(KitMaterial* target) const
{
    // An explicit target wins, which lets the same code fill a material that this object does not
    // own.
    KitMaterial* material = target != nullptr ? target : m_KitMaterial;
    if (material == nullptr)
        return;
    material->SetDynamicFriction(m_DynamicFriction >= 0.0f && std::isfinite(m_DynamicFriction) ? m_DynamicFriction : 0.0f);
    material->SetStaticFriction(m_StaticFriction >= 0.0f && std::isfinite(m_StaticFriction) ? m_StaticFriction : 0.0f);
    material->SetRestitution(ClampBounciness(m_Bounciness));
    material->SetFrictionCombineMode(ToKitCombine(m_FrictionCombine));
    material->SetRestitutionCombineMode(ToKitCombine(m_BounceCombine));
}

bool PhysicMaterial::IsDefaultMaterial() const
{
    // Instance ID 0 stands for no default material, so it is ruled out before the IDs are
    // compared.
    const PhysicsManager* manager = GetPhysicsManagerIfExists();
    return manager != nullptr && manager->GetDefaultMaterial() != 0 && manager->GetDefaultMaterial() == GetInstanceID();
}

void PhysicMaterial::UpdateKitDefaultMaterial() const
{
    // Should the kit have no default material, the null argument makes ApplyProperties write to
    // the own kit material instead.
    ApplyProperties(GetKitDefaultMaterial());
}

void PhysicMaterial::UpdateKitDefaultMaterialIfDefault() const
{
    if (IsDefaultMaterial())
        UpdateKitDefaultMaterial();
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial == nullptr)
        return;
    // The kit material is released only while the kit exists. Once the kit is gone the pointer is
    // just dropped, and clearing it makes a second call harmless.
    if (GetKitPhysics() != nullptr)
        m_KitMaterial->Release();
    m_KitMaterial = nullptr;
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    // Written as a negation so that NaN, which fails every ordered comparison, is reported too.
    // Positive infinity passes here and is turned into 0 when stored.
    if (!(value >= 0.0f))
    {
        ReportError(FormatString("Physics material %s cannot have dynamicFriction = %f", GetName(), value).c_str());
        value = 0.0f;
    }
    m_DynamicFriction = std::isfinite(value) ? value : 0.0f;
    if (m_KitMaterial != nullptr)
        m_KitMaterial->SetDynamicFriction(m_DynamicFriction);
}

void PhysicMaterial::SetStaticFriction(float value)
{
    if (!(value >= 0.0f))
    {
        ReportError(FormatString("Physics material %s cannot have staticFriction = %f", GetName(), value).c_str());
        value = 0.0f;
    }
    m_StaticFriction = std::isfinite(value) ? value : 0.0f;
    if (m_KitMaterial != nullptr)
        m_KitMaterial->SetStaticFriction(m_StaticFriction);
}

void PhysicMaterial::SetBounciness(float value)
{
    // The report shows the value as given, before clamping: 1.5 is stored as 1, while -0.2 and NaN
    // are stored as 0.
    if (!(value >= 0.0f && value <= 1.0f))
        ReportError(FormatString("Physics material %s cannot have bounciness = %f", GetName(), value).c_str());
    m_Bounciness = ClampBounciness(value);
    if (m_KitMaterial != nullptr)
        m_KitMaterial->SetRestitution(m_Bounciness);
    UpdateKitDefaultMaterialIfDefault();
}

void PhysicMaterial::SetFrictionCombine(int32_t scriptMode)
{
    // Changes from script order to kit order, so script 1 (multiply) is stored as 2. ToKitCombine
    // below changes no order; it only checks the range and casts.
    m_FrictionCombine = ConvertCombineMode(scriptMode);
    if (m_KitMaterial != nullptr)
        m_KitMaterial->SetFrictionCombineMode(ToKitCombine(m_FrictionCombine));
    UpdateKitDefaultMaterialIfDefault();
}

void PhysicMaterial::SetBounceCombine(int32_t scriptMode)
{
    m_BounceCombine = ConvertCombineMode(scriptMode);
    if (m_KitMaterial != nullptr)
        m_KitMaterial->SetRestitutionCombineMode(ToKitCombine(m_BounceCombine));
    UpdateKitDefaultMaterialIfDefault();
}

int32_t PhysicMaterial::GetFrictionCombine() const
{
    // The same conversion undoes the one in the setter. A stored value outside 0 to 3 reads as 0,
    // average, which agrees with what the kit was given.
    return ConvertCombineMode(m_FrictionCombine);
}

int32_t PhysicMaterial::GetBounceCombine() const
{
    return ConvertCombineMode(m_BounceCombine);
}

PhysicMaterial::Properties PhysicMaterial::GetProperties() const
{
    return Properties{m_FrictionCombine, m_BounceCombine, m_DynamicFriction, m_StaticFriction, m_Bounciness};
}

// Copies the fields only, with no checks and no kit call. The caller has to run ApplyLoadedState
// or ApplyProperties afterwards for the kit to see them.
void PhysicMaterial::SetProperties(const Properties& properties)
{
    m_FrictionCombine = properties.frictionCombine;
    m_BounceCombine = properties.bounceCombine;
    m_DynamicFriction = properties.dynamicFriction;
    m_StaticFriction = properties.staticFriction;
    m_Bounciness = properties.bounciness;
}

PhysicMaterial* GetInstantiatedPhysicMaterial(PhysicMaterial* material, int32_t colliderInstanceID)
{
    // Ownership is matched by instance ID, so repeated calls for one collider return the same copy
    // instead of stacking up new ones.
    if (material != nullptr && material->GetOwner() == colliderInstanceID)
        return material;
    PhysicMaterial* copy = static_cast<PhysicMaterial*>(CreateObjectOfType(PhysicMaterial::GetClassTypeRecord()));
    if (copy == nullptr)
        return material;
    copy->Reset();
    if (material == nullptr)
        copy->SetName("Default (Instance)");
    else
    {
        copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
        copy->SetProperties(material->GetProperties());
    }
    copy->SetOwner(colliderInstanceID);
    // Comes last because it creates the kit material from the fields, which must already hold the
    // copied values.
    copy->ApplyLoadedState(0);
    return copy;
}

/*
 * Holds the friction and bounciness of a 2D surface and keeps both finite and in range. The
 * setters and CheckConsistency share one clamp, while Transfer reads and writes the fields raw, so
 * loaded values are in range only after CheckConsistency has run. ResolvePhysicsMaterial2D turns
 * an instance ID into a material.
 */
#include "Runtime/2D/Physics/Materials/PhysicsMaterial2D.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(PhysicsMaterial2D, 62)

namespace
{
// A plain min/max clamp lets NaN through, and a NaN friction poisons every contact it mixes into.
float ClampMaterial2DValue(float value, float fallback)
{
    // NaN must be caught first, because both comparisons below are false for it. Infinities need
    // no case of their own: they end at 0 or at the maximum.
    if (std::isnan(value))
        return fallback;
    if (value < 0.0f)
        return 0.0f;
    if (value > PhysicsMaterial2D::kMaxValue)
        return PhysicsMaterial2D::kMaxValue;
    return value;
}
} // namespace

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

PhysicsMaterial2D::~PhysicsMaterial2D() = default;

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = kDefaultFriction;
    m_Bounciness = kDefaultBounciness;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampMaterial2DValue(m_Friction, kDefaultFriction);
    m_Bounciness = ClampMaterial2DValue(m_Bounciness, kDefaultBounciness);
}

void PhysicsMaterial2D::SetFriction(float friction)
{
    m_Friction = ClampMaterial2DValue(friction, kDefaultFriction);
}

void PhysicsMaterial2D::SetBounciness(float bounciness)
{
    m_Bounciness = ClampMaterial2DValue(bounciness, kDefaultBounciness);
}

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The remapping pass concerns object references, and these two floats hold none.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The order and the names are part of the stored form; changing either affects data
        // already saved.
        transfer.Transfer(m_Friction, "friction");
        transfer.Transfer(m_Bounciness, "bounciness");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(PhysicsMaterial2D)

PhysicsMaterial2D* ResolvePhysicsMaterial2D(int32_t instanceID)
{
    // Objects made at run time have their own (negative) IDs: look in memory first, then load.
    Object* object = DereferencePPtr(instanceID);
    // An ID that belongs to another class gives null too, so the cast below only sees a material
    // or a class derived from it.
    if (object == nullptr || !object->IsDerivedFrom(*PhysicsMaterial2D::GetClassTypeRecord()))
        return nullptr;
    return static_cast<PhysicsMaterial2D*>(object);
}

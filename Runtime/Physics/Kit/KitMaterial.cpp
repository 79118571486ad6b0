/*
 * Each setter checks its argument before it touches the field, so a refused value leaves the
 * material as it was, and each accepted value is passed on through NoteMaterialChange. Release and
 * the loss of the last shape reference both hand the object to KitPhysics, which owns its storage
 * and destroys it. Combine uses nothing but its arguments.
 */
#include "Runtime/Physics/Kit/KitMaterial.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Physics/Kit/KitPhysics.h"

KitMaterial::KitMaterial(KitPhysics& physics, float staticFriction, float dynamicFriction, float restitution)
    : m_Physics(physics), m_StaticFriction(staticFriction), m_DynamicFriction(dynamicFriction), m_Restitution(restitution)
{
}

void KitMaterial::SetStaticFriction(float value)
{
    // Negating the comparison also refuses NaN, for which it is false; isfinite then stops
    // positive infinity.
    if (!(value >= 0.0f) || !std::isfinite(value))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitMaterial::SetStaticFriction: friction must be finite and not negative", __FILE__, __LINE__);
        return;
    }
    m_StaticFriction = value;
    m_Physics.NoteMaterialChange();
}

void KitMaterial::SetDynamicFriction(float value)
{
    if (!(value >= 0.0f) || !std::isfinite(value))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitMaterial::SetDynamicFriction: friction must be finite and not negative", __FILE__, __LINE__);
        return;
    }
    m_DynamicFriction = value;
    m_Physics.NoteMaterialChange();
}

void KitMaterial::SetRestitution(float value)
{
    // The upper bound already shuts out infinity, so no isfinite test is needed.
    if (!(value >= 0.0f && value <= 1.0f))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitMaterial::SetRestitution: restitution must be in [0, 1]", __FILE__, __LINE__);
        return;
    }
    m_Restitution = value;
    m_Physics.NoteMaterialChange();
}

void KitMaterial::SetFrictionCombineMode(KitCombineMode mode)
{
    if (mode < kKitCombineAverage || mode > kKitCombineMax)
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitMaterial::SetFrictionCombineMode: unknown combine mode", __FILE__, __LINE__);
        return;
    }
    m_FrictionCombine = mode;
    m_Physics.NoteMaterialChange();
}

void KitMaterial::SetRestitutionCombineMode(KitCombineMode mode)
{
    if (mode < kKitCombineAverage || mode > kKitCombineMax)
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitMaterial::SetRestitutionCombineMode: unknown combine mode", __FILE__, __LINE__);
        return;
    }
    m_RestitutionCombine = mode;
    m_Physics.NoteMaterialChange();
}

void KitMaterial::Release()
{
    // This object may be gone when the call returns: without shape references it is freed at once.
    m_Physics.ReleaseMaterial(this);
}

void KitMaterial::RemoveShapeReference()
{
    // The count stops at zero instead of wrapping. A listed material survives with no references;
    // a released one is destroyed by the call, so no member may be touched after it.
    if (m_ShapeReferences > 0 && --m_ShapeReferences == 0 && m_Released)
        m_Physics.FreeReleasedMaterial(this);
}

float KitMaterial::Combine(float a, KitCombineMode modeA, float b, KitCombineMode modeB)
{
    // Two shapes asking for different modes: nothing says which wins, so the layer takes the larger
    // mode, as the numbering already orders them from the mildest to the strongest rule.
    switch (std::max(modeA, modeB))
    {
        case kKitCombineMin: return std::min(a, b);
        // For example, 0.5 in average mode (0) against 0.4 in multiply mode (2) is decided by mode
        // 2 and gives 0.2.
        case kKitCombineMultiply: return a * b;
        case kKitCombineMax: return std::max(a, b);
        case kKitCombineAverage:
        default: return (a + b) * 0.5f;
    }
}

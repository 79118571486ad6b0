// The Collider2D operations that scripts reach through the bindings (and that Rigidbody2D uses
// for density and bounds): composite use, density and material values, bounds and point tests.
#include <algorithm>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactQueries.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Queries/OverlapQueries2D.h"
#include "Runtime/2D/Physics/Queries/RayQueries2D.h"
#include "Runtime/2D/Physics/Queries/ShapeCastQueries2D.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/Shape.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// GetBounds, OverlapPoint, Raycast and Cast call this before they read poses or the transform, so
// that a move made since the last sync can count in the answer. Without a manager it does nothing.
void SyncPhysics2DTransformsIfAuto()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->SyncTransformsIfAuto();
}
} // namespace

void Collider2D::SetUsedByComposite(bool usedByComposite)
{
    // Every assignment is refused here, even one of false: m_UsedByComposite keeps its old value
    // and the shapes are left alone.
    if (GetCompositeCapability() == 0)
    {
        // Both lookups can give null, and a null pointer must not reach %s, hence the substitute
        // texts in the call below.
        const TypeRecord* type = GetTypeRecord();
        const GameObject* gameObject = GetGameObjectPtr();
        ReportLogEntry(FormatString("%s.usedByComposite assign attempt for '%s' is not valid as collider is not "
                                    "capable of being composited.",
                           type != nullptr ? type->className : "Collider2D",
                           gameObject != nullptr ? gameObject->GetName() : "")
                           .c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    m_UsedByComposite = usedByComposite;
    // The shapes are recreated even when the flag already had this value, so a repeated assignment
    // costs a full rebuild.
    RecreateShapes(nullptr);
}

void Collider2D::ApplyDensity(const Rigidbody2D* rigidbody)
{
    // The collider's own density counts only on a dynamic body with auto mass. With m_Density at
    // 2.5, such a body's fixtures get 2.5, while a kinematic body, a body without auto mass or a
    // null rigidbody gives them 1. Only the fixture field is written here; the body's mass is not
    // recomputed.
    const bool autoMass = rigidbody != nullptr && rigidbody->GetUseAutoMass() && rigidbody->GetBodyType() == Rigidbody2D::kDynamic;
    const float density = autoMass ? m_Density : 1.0f;
    for (solver2d::b2Fixture* fixture : m_Shapes)
        fixture->m_Density = density;
}

float Collider2D::GetFriction() const
{
    // The first fixture speaks for all of them. The material is consulted only while no fixture
    // exists.
    if (!m_Shapes.empty())
        return m_Shapes[0]->m_Friction;
    // GetMaterialProperties takes both values by reference, so they start at the fallbacks in case
    // it leaves one unset; the bounciness is then dropped.
    float friction = kFallbackFriction;
    float bounciness = kFallbackBounciness;
    GetMaterialProperties(friction, bounciness);
    return friction;
}

float Collider2D::GetBounciness() const
{
    if (!m_Shapes.empty())
        return m_Shapes[0]->m_Restitution;
    float friction = kFallbackFriction;
    float bounciness = kFallbackBounciness;
    GetMaterialProperties(friction, bounciness);
    return bounciness;
}

// Merges the bounds of every child of every fixture in the body's current pose. On false, min and
// max are left untouched, so callers must test the result before reading them.
bool Collider2D::GetShapeBounds(Vector2f& min, Vector2f& max) const
{
    if (m_Shapes.empty())
        return false;
    // Every fixture sits on the first fixture's body.
    const solver2d::b2Pose& pose = m_Shapes[0]->GetBody()->m_Pose;
    // The first bounds must replace the zeroed total, not merge with it. Otherwise a single box
    // from (3, 3) to (4, 4) would come out as (0, 0) to (4, 4).
    bool any = false;
    solver2d::b2Bounds total = {};
    for (const solver2d::b2Fixture* fixture : m_Shapes)
    {
        const solver2d::b2Shape* shape = fixture->GetShape();
        for (int32_t child = 0; child < shape->ChildCount(); ++child)
        {
            solver2d::b2Bounds bounds;
            shape->ComputeBounds(&bounds, pose, child, false);
            if (!any)
                total = bounds;
            else
            {
                total.lowerBound = {std::min(total.lowerBound.x, bounds.lowerBound.x),
                    std::min(total.lowerBound.y, bounds.lowerBound.y)};
                total.upperBound = {std::max(total.upperBound.x, bounds.upperBound.x),
                    std::max(total.upperBound.y, bounds.upperBound.y)};
            }
            any = true;
        }
    }
    // Fixtures whose shapes have no children give no bounds either, and the zeroed total must not
    // be reported as a box at the origin.
    if (!any)
        return false;
    min = Vector2f(total.lowerBound.x, total.lowerBound.y);
    max = Vector2f(total.upperBound.x, total.upperBound.y);
    return true;
}

void Collider2D::GetBounds(Vector3f& center, Vector3f& extent) const
{
    SyncPhysics2DTransformsIfAuto();
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Vector2f low;
    Vector2f high;
    // A collider without usable shapes reports a box of no size at its transform's position.
    if (!GetShapeBounds(low, high))
    {
        center = position;
        extent = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    // The extent is half the size, and z comes from the transform because the shapes are flat. Low
    // (1, 2), high (5, 4) and z 7 give center (3, 3, 7) and extent (2, 1, 0).
    center = Vector3f((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, position.z);
    extent = Vector3f((high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, 0.0f);
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    SyncPhysics2DTransformsIfAuto();
    return Physics2DQueries::ColliderContainsPoint(*this, point);
}

int32_t Collider2D::Raycast(const Vector2f& direction, const QueryFilter2D& filter, RaycastHit2D* output, int32_t maximum,
    float distance)
{
    if (maximum <= 0)
        return 0;
    SyncPhysics2DTransformsIfAuto();
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The ray starts at the collider's offset taken through the transform, not at the object's
    // position. An unrotated object at (10, 0) with scale 2 and offset (1, 0) starts it at (12,
    // 0).
    const Vector3f origin =
        transform != nullptr ? transform->TransformPoint(Vector3f(m_Offset.x, m_Offset.y, 0.0f)) : Vector3f(m_Offset.x, m_Offset.y, 0.0f);
    // Here distance comes before maximum, while ColliderCast below takes maximum first. Swapped
    // arguments would still compile, since float and int32_t convert to each other.
    return Physics2DQueries::Raycast(Vector2f(origin.x, origin.y), direction, filter, this, true, output, distance, maximum);
}

int32_t Collider2D::Cast(const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSiblingColliders,
    RaycastHit2D* output, int32_t maximum, float distance)
{
    SyncPhysics2DTransformsIfAuto();
    // The test follows the sync, so it sees the shape list as the sync leaves it.
    if (maximum <= 0 || m_Shapes.empty())
        return 0;
    return Physics2DQueries::ColliderCast(*this, direction, filter, ignoreSiblingColliders, output, maximum, distance);
}

bool Collider2D::IsTouching(const Collider2D* other) const
{
    // Null and the collider itself are answered with false before the contact query, which
    // therefore gets two distinct colliders.
    return other != nullptr && other != this && Physics2DContactQueries::IsTouchingPair(this, other);
}

bool Collider2D::IsTouching(const Collider2D* other, const QueryFilter2D& filter) const
{
    return other != nullptr && other != this && Physics2DContactQueries::IsTouchingPairWithFilter(this, other, filter);
}

bool Collider2D::IsTouching(const QueryFilter2D& filter) const
{
    return Physics2DContactQueries::IsTouchingWithFilter(this, filter);
}

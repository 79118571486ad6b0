/*
 * Gives the occlusion area its defaults and turns its local box into world space. Both world
 * getters look up the Transform through the GameObject on each call, so nothing is cached, and
 * fall back to local values when either is missing.
 */
#include "Runtime/Rendering/Occlusion/OcclusionArea.h"

#include <cmath>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(OcclusionArea, 192)

OcclusionArea::OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

OcclusionArea::~OcclusionArea() = default;

void OcclusionArea::Reset()
{
    Component::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_IsViewVolume = true;
}

namespace
{
const Transform* OcclusionAreaTransform(const OcclusionArea& area)
{
    const GameObject* gameObject = area.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
} // namespace

Vector3f OcclusionArea::GetWorldCenter() const
{
    const Transform* transform = OcclusionAreaTransform(*this);
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

Vector3f OcclusionArea::GetWorldExtent() const
{
    const Transform* transform = OcclusionAreaTransform(*this);
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // The absolute value keeps extents non-negative under mirrored scale: scale -2 with size 3
    // gives |-6| * 0.5 = 3. Rotation is not applied.
    return Vector3f(std::fabs(scale.x * m_Size.x) * 0.5f, std::fabs(scale.y * m_Size.y) * 0.5f,
        std::fabs(scale.z * m_Size.z) * 0.5f);
}

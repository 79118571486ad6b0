/*
 * Keeps a projector's settings usable, keeps it listed in the render manager while it is active,
 * and turns its settings and transform into the matrices used to draw and cull it.
 * CheckConsistency has to run after the fields change and before ComputeMatrices, which divides by
 * the distance between the clip planes without testing it. AddToManager files the projector under
 * a render queue derived from its material, and both RemoveFromManager and the destructor take it
 * out again.
 */
#include "Runtime/Rendering/Culling/Projector.h"

#include <cmath>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Projector, 119, &Projector::RegisterFieldRenames, nullptr, nullptr)

namespace
{
constexpr float kProjectorMinimumClipGap = 0.01f;
constexpr float kProjectorMinimumNear = 0.01f;
constexpr float kProjectorMinimumMagnitude = 1e-8f;

// Keeps the sign: zero becomes the positive minimum.
float ProjectorAwayFromZero(float value)
{
    // Values of at least the minimum size pass unchanged, and -1e-9 becomes -1e-8. NaN fails both
    // comparisons, so it too ends as the positive minimum.
    if (std::fabs(value) >= kProjectorMinimumMagnitude)
        return value;
    return value < 0.0f ? -kProjectorMinimumMagnitude : kProjectorMinimumMagnitude;
}
} // namespace

Projector::Projector(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

Projector::~Projector()
{
    // A projector destroyed without being deactivated first must not stay in the registry.
    if (IsAddedToManager())
    {
        if (RenderManager* manager = GetRenderManager())
            manager->RemoveProjector(this);
    }
}

void Projector::RegisterFieldRenames()
{
    // The first field name is the older spelling, the second the current member, so data stored
    // under the old name still finds its field.
    RegisterFieldRename("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldRename("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    // Far from the origin the smallest gap is below a float step of the near plane: the far plane
    // is then the next float past it, so that the planes still never meet.
    const auto awayFromNear = [this](float direction) {
        // Near a million floats are 0.0625 apart, so adding 0.01 rounds back to the near plane and
        // nextafter gives 1000000.0625 instead.
        const float far = m_NearClipPlane + direction * kProjectorMinimumClipGap;
        return far != m_NearClipPlane ? far : std::nextafter(m_NearClipPlane, direction * INFINITY);
    };
    if (m_Orthographic)
    {
        // An orthographic projector may have a negative near plane or a far plane before the near
        // one, so only the size of the gap is corrected and its side is kept: near 5 and far 4.995
        // give far 4.99.
        const float gap = m_FarClipPlane - m_NearClipPlane;
        if (std::fabs(gap) < kProjectorMinimumClipGap)
            m_FarClipPlane = awayFromNear(gap < 0.0f ? -1.0f : 1.0f);
    }
    else
    {
        // The near plane is settled first because the far plane is measured from it: near -1 and
        // far 0 become 0.01 and 0.02. The equality test below catches large values where near +
        // 0.01 rounds to near and "less than" alone would miss equal planes.
        if (m_NearClipPlane < kProjectorMinimumNear)
            m_NearClipPlane = kProjectorMinimumNear;
        if (m_FarClipPlane < m_NearClipPlane + kProjectorMinimumClipGap || m_FarClipPlane == m_NearClipPlane)
            m_FarClipPlane = awayFromNear(1.0f);
    }
    m_FieldOfView = ProjectorAwayFromZero(m_FieldOfView);
    m_AspectRatio = ProjectorAwayFromZero(m_AspectRatio);
    m_OrthographicSize = ProjectorAwayFromZero(m_OrthographicSize);
}

Material* Projector::GetMaterial() const
{
    return static_cast<Material*>(ResolveReferenceOfClass(m_Material, Material::GetClassTypeRecord()));
}

void Projector::AddToManager()
{
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return;
    // Removing first means that a repeated call leaves one entry, filed under the material's
    // current queue.
    manager->RemoveProjector(this);
    // The key is taken now only: a later change of the material or its queue does not move it.
    manager->AddProjector(this, GetProjectorRenderQueue(GetMaterial()));
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManager())
        manager->RemoveProjector(this);
}

void Projector::ComputeMatrices(Matrix4x4f& projector, Matrix4x4f& distance, Matrix4x4f& clip, Matrix4x4f& culling) const
{
    const float n = m_NearClipPlane;
    const float f = m_FarClipPlane;
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        const float s = m_OrthographicSize;
        const float a = m_AspectRatio;
        // The size is half the height: size 10 with aspect 2 spans -20 to 20 across and -10 to 10
        // up.
        projection.SetOrtho(-s * a, s * a, -s, s, n, f);
    }
    else
    {
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, n, f);
    }

    Matrix4x4f worldToProjector = Matrix4x4f::identity;
    if (const Transform* transform = GetTransformOfObject(this))
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        // Only position and rotation go in, so the transform's scale does not change the
        // projection. Without a transform the projector sits at the world origin.
        worldToProjector.SetTRInverse(position, rotation);
    }

    Matrix4x4f flip;
    // The projector looks along its +z axis, while the projection matrices expect the view along
    // -z.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f toTexture;
    toTexture.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    Matrix4x4f halve;
    halve.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    // x takes the z coordinate: the distance along the forward axis.
    Matrix4x4f depthToX = Matrix4x4f::identity;
    depthToX.Get(0, 0) = 0.0f;
    depthToX.Get(0, 2) = 1.0f;

    culling = projection * flip * worldToProjector;
    // Applied from right to left. Halving x and y before the projection also halves them in clip
    // space, and the translation then adds 0.5 * w, so after the divide -1..1 becomes 0..1.
    projector = toTexture * projection * flip * halve * worldToProjector;

    Matrix4x4f scale;
    scale.SetScale(Vector3f(1.0f / f, 1.0f / f, 1.0f / f));
    // x becomes z / f: with a far plane of 100, a point 50 ahead gives 0.5. This must be computed
    // before the scale matrix is refilled below.
    distance = depthToX * scale * worldToProjector;

    const float range = 1.0f / (f - n);
    scale.SetScale(Vector3f(range, range, range));
    Matrix4x4f shift;
    shift.SetTranslate(Vector3f(-n, -n, -n));
    // The shift comes before the scale, so x is (z - n) / (f - n): 0 at the near plane and 1 at
    // the far plane.
    clip = depthToX * scale * shift * worldToProjector;
}

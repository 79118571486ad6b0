#include "Runtime/Terrain/Trees/TreeImposterRenderer.h"

#include <limits>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

namespace
{
/// Degrees a radian, as the float the imposter camera is turned by.
constexpr float kTreeImposterDegreesPerRadian = 57.2957763671875f;
} // namespace

TreeImposterRenderer::TreeImposterRenderer(const TreeDatabase& database)
    : m_Layout(ComputeTreeImposterAtlasLayout(database.GetPrototypeData())),
      m_LastAngleX(std::numeric_limits<float>::infinity()), m_LastAngleY(std::numeric_limits<float>::infinity())
{
}

bool TreeImposterRenderer::UpdateImposters(float angleX, float angleY)
{
    // Until the atlas is drawn on the device every call is a refresh.
    if (!TreeImpostersNeedRendering(m_Atlas != nullptr, m_LastAngleX, m_LastAngleY, angleX, angleY))
        return false;
    m_LastAngleX = angleX;
    m_LastAngleY = angleY;
    // The camera turned by the view's pitch and yaw, in degrees as a Transform's Euler angles.
    const float toRadians = 1.0f / kTreeImposterDegreesPerRadian;
    const Vector3f degrees(angleX * kTreeImposterDegreesPerRadian, angleY * kTreeImposterDegreesPerRadian, 0.0f);
    m_BillboardCameraMatrix = QuaternionToMatrix4x4(EulerToQuaternion(degrees * toRadians));
    // A camera looks down its Transform's +z while view space looks down −z.
    for (int32_t row = 0; row < 3; ++row)
        m_BillboardCameraMatrix.Get(row, 2) = -m_BillboardCameraMatrix.Get(row, 2);
    return true;
}

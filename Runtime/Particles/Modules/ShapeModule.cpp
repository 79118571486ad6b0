#include "Runtime/Particles/Modules/ShapeModule.h"

#include <cmath>

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

namespace
{
int32_t ClampIndex(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}
} // namespace

void ParticleMultiModeParameter::Reset(float defaultValue)
{
    value = defaultValue;
    mode = 0;
    spread = 0.0f;
    speed.Reset(kMinMaxCurveScalar, 1.0f);
}

template<class TransferFunction>
void ParticleMultiModeParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(mode, "mode");
    transfer.Transfer(spread, "spread");
    transfer.Transfer(speed, "speed");
}

ShapeModule::ShapeModule() : ParticleSystemModule(kParticleModuleShape)
{
    Reset();
}

void ShapeModule::Reset()
{
    SetEnabled(false);
    type = kShapeCone;
    angle = 25.0f;
    length = 5.0f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    position = Vector3f(0.0f, 0.0f, 0.0f);
    rotation = Vector3f(0.0f, 0.0f, 0.0f);
    scale = Vector3f(1.0f, 1.0f, 1.0f);
    placementMode = 0;
    mesh = 0;
    meshRenderer = 0;
    skinnedMeshRenderer = 0;
    meshMaterialIndex = 0;
    meshNormalOffset = 0.0f;
    useMeshMaterialIndex = false;
    useMeshColors = true;
    alignToDirection = false;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    randomPositionAmount = 0.0f;
    radius.Reset(1.0f);
    arc.Reset(360.0f);
    SeedRandom4(random, 0);
    for (float& value : runningValues)
        value = 0.0f;
    NotifyReset();
}

void ShapeModule::OnPlay(uint32_t seed)
{
    SeedRandom4(random, seed);
    for (float& value : runningValues)
        value = 0.0f;
}

void ShapeModule::CheckConsistency()
{
    type = ClampIndex(type, 0, kLastShapeType);
    placementMode = ClampIndex(placementMode, 0, 2);
    angle = ClampToRange(angle, 0.0f, 90.0f);
    radius.value = AtLeast(radius.value, 0.01f);
    radius.spread = ClampToRange(radius.spread, 0.0f, 1.0f);
    radiusThickness = ClampToRange(radiusThickness, 0.0f, 1.0f);
    boxThickness.x = ClampToRange(boxThickness.x, 0.0f, 1.0f);
    boxThickness.y = ClampToRange(boxThickness.y, 0.0f, 1.0f);
    boxThickness.z = ClampToRange(boxThickness.z, 0.0f, 1.0f);
    length = AtLeast(length, 0.0f);
    arc.value = ClampToRange(arc.value, 0.0f, 360.0f);
    arc.spread = ClampToRange(arc.spread, 0.0f, 1.0f);
    donutRadius = AtLeast(donutRadius, 0.01f);
    randomDirectionAmount = ClampToRange(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = ClampToRange(sphericalDirectionAmount, 0.0f, 1.0f);
    randomPositionAmount = AtLeast(randomPositionAmount, 0.0f);
    scale.x = AtLeast(scale.x, 0.0f);
    scale.y = AtLeast(scale.y, 0.0f);
    scale.z = AtLeast(scale.z, 0.0f);
}

void ShapeModule::ExpandBounds(MinMaxAABB& box, const Vector3f& emitterScale, float nearDistance, float farDistance) const
{
    const float r = radius.value;
    const float angleRadians = angle / 360.0f * 2.0f * 3.14159265358979f;
    const float spread = std::sin(angleRadians);
    switch (type)
    {
        case kShapeSphere: box = MinMaxAABB(Vector3f(-r, -r, -r), Vector3f(r, r, r)); break;
        case kShapeHemisphere: box = MinMaxAABB(Vector3f(-r, -r, 0.0f), Vector3f(r, r, r)); break;
        case kShapeCone: box = MinMaxAABB(Vector3f(-r, -r, 0.0f), Vector3f(r, r, 0.0f)); break;
        case kShapeBox:
        case kShapeBoxShell:
        case kShapeBoxEdge: box = MinMaxAABB(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)); break;
        case kShapeMesh:
        case kShapeMeshRenderer:
        case kShapeSkinnedMeshRenderer: box = MinMaxAABB(Vector3f(), Vector3f()); break;
        case kShapeConeVolume:
        {
            const float h = spread * length + r;
            box = MinMaxAABB(Vector3f(-h, -h, 0.0f), Vector3f(h, h, std::cos(angleRadians) * length));
            break;
        }
        case kShapeCircle: box = MinMaxAABB(Vector3f(-r, -r, -0.1f), Vector3f(r, r, 0.1f)); break;
        case kShapeLine: box = MinMaxAABB(Vector3f(-r, -0.1f, -0.1f), Vector3f(r, 0.1f, 0.1f)); break;
        case kShapeDonut:
        {
            const float outer = r + donutRadius;
            box = MinMaxAABB(Vector3f(-outer, -outer, -donutRadius), Vector3f(outer, outer, donutRadius));
            break;
        }
        default: break;
    }
    box.m_Min = Scale(Scale(box.m_Min, scale), emitterScale);
    box.m_Max = Scale(Scale(box.m_Max, scale), emitterScale);

    Vector3f lowest(-1.0f, -1.0f, -1.0f);
    Vector3f highest(1.0f, 1.0f, 1.0f);
    // With a random direction only the cone keeps its own range.
    const bool coneRange = type == kShapeCone || (type == kShapeConeVolume && !(randomDirectionAmount > 0.0f));
    if (randomDirectionAmount > 0.0f)
    {
        nearDistance = std::fabs(nearDistance);
        farDistance = std::fabs(farDistance);
    }
    else if (type == kShapeHemisphere)
        lowest.z = 0.0f;
    else if (type == kShapeBox || type == kShapeBoxShell || type == kShapeBoxEdge)
    {
        lowest = Vector3f(0.0f, 0.0f, 0.0f);
        highest = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (type == kShapeLine)
    {
        lowest = Vector3f(0.0f, 0.0f, 0.0f);
        highest = Vector3f(0.0f, 1.0f, 0.0f);
    }
    if (coneRange)
    {
        lowest = Vector3f(-spread, -spread, 0.0f);
        highest = Vector3f(spread, spread, 1.0f);
    }
    (void)nearDistance;
    box.m_Min = Min(box.m_Min, box.m_Min + lowest * farDistance);
    box.m_Max = Max(box.m_Max, box.m_Max + highest * farDistance);
}

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxThickness, "boxThickness");
    transfer.Transfer(radiusThickness, "radiusThickness");
    transfer.Transfer(donutRadius, "donutRadius");
    transfer.Transfer(position, "m_Position");
    transfer.Transfer(rotation, "m_Rotation");
    transfer.Transfer(scale, "m_Scale");
    transfer.Transfer(placementMode, "placementMode");
    TransferParticleReference<MeshReferenceNames>(transfer, mesh, "m_Mesh");
    TransferParticleReference<MeshRendererReferenceNames>(transfer, meshRenderer, "m_MeshRenderer");
    TransferParticleReference<SkinnedMeshRendererReferenceNames>(transfer, skinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(meshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(meshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(useMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(useMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    transfer.Align();
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    transfer.Transfer(randomPositionAmount, "randomPositionAmount");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(arc, "arc");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ShapeModule)

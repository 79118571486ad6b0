#include "Runtime/Particles/Modules/ShapeModule.h"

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

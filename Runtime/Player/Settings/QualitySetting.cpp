#include "Runtime/Player/Settings/QualitySetting.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr int32_t kQualitySettingVersion = 2;
// Levels of this version or older stored the bool "syncToVBL" in place of "vSyncCount".
constexpr int32_t kQualitySettingSyncToVBLVersion = 1;
// The type-tree node of the four-cascade splits carries this flag; its "x", "y", "z" do not.
constexpr uint32_t kQualityCascadeSplitNodeFlag = 0x200000;
constexpr float kQualityMinimumLodBias = 0.01f;

// The counts that take only some values round to the nearest one below (1 at least for weights).
int32_t QualityAntiAliasingInRange(int32_t samples)
{
    if (samples < 2)
        return 0;
    if (samples < 4)
        return 2;
    if (samples < 8)
        return 4;
    return 8;
}

// Cascades and blend weights both take 1, 2 or 4.
int32_t QualityOneTwoOrFour(int32_t count)
{
    if (count <= 1)
        return 1;
    if (count >= 4)
        return 4;
    return 2;
}
}

QualitySetting::QualitySetting() : name("Very Low")
{
}

int32_t QualitySetting::ShadowCascadesInRange(int32_t cascades)
{
    return QualityOneTwoOrFour(cascades);
}

void QualitySetting::ClampToStoredRanges()
{
    if (pixelLightCount < 0)
        pixelLightCount = 0;
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = ShadowCascadesInRange(shadowCascades);
    antiAliasing = QualityAntiAliasingInRange(antiAliasing);
    if (shadowDistance < 0.0f)
        shadowDistance = 0.0f;
    if (shadowNearPlaneOffset < 0.0f)
        shadowNearPlaneOffset = 0.0f;
    blendWeights = QualityOneTwoOrFour(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 10);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 2);
    // Written so that a bias that is not a number fails the test and is mended too.
    if (!(lodBias > kQualityMinimumLodBias))
        lodBias = kQualityMinimumLodBias;
    vSyncCount = std::clamp(vSyncCount, 0, 2);
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
}

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kQualitySettingVersion);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    TransferWithNodeFlag(transfer, shadowCascade4Split, "shadowCascade4Split", kQualityCascadeSplitNodeFlag);
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", kTransferMetaHidden);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
    transfer.Align();

    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        if (transfer.IsVersionAtMost(kQualitySettingSyncToVBLVersion))
        {
            // A level that lacks the switch too keeps the count it had before the read.
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            if (transfer.DidReadLastField())
                vSyncCount = syncToVBL ? 1 : 0;
        }
    }
}

QUELT_INSTANTIATE_STREAM_TRANSFERS(QualitySetting)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(QualitySetting, TypeTreeBuildTransfer)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(QualitySetting, TypeCheckedReadTransfer)

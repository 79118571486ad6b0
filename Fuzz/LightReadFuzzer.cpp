// The stored form of a light (class 108) from untrusted bytes, read by the binary read or
// type-checked under the layout of one stored version 1 to 8, then checked, recomputed and handed
// to the light manager. Checked on every input:
// - no read runs past its bytes or leaves a field open;
// - an accepted light, after its consistency check, holds a record inside its rules: a type of
//   0 to 3, a bake mode of 1, 2 or 4, numbers that are numbers and inside their ranges, the
//   default falloff table; its derived values are numbers as well;
// - written back in the current form it reads again to the same bytes;
// - the manager lists it and brings it up to date without touching anything else, and no
//   temporary job memory is left behind.
//
// Input: byte 0 picks the read (bit 0: type-checked; bits 1 to 3: the stored version - 1); the
// rest is the object's bytes.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/Lights/Tests/StoredLightLayout.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
struct LightReadFuzzState
{
    Light* read = nullptr;
    Light* again = nullptr;
    std::vector<TypeTree*> layouts;

    LightReadFuzzState()
    {
        CreateLightManager();
        read = static_cast<Light*>(CreateObjectOfType(Light::GetClassTypeRecord()));
        again = static_cast<Light*>(CreateObjectOfType(Light::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(read != nullptr && again != nullptr, "a light to read into could not be made");
        for (int32_t version = 1; version <= kLightStoredVersion; ++version)
        {
            StoredLightLayout layout;
            layout.version = version;
            TypeTree* tree = new TypeTree(kMemTempAlloc);
            TypeTreeBuildTransfer build;
            build.Init(tree, 0, &layout, int32_t(sizeof(layout)));
            build.TransferRoot(layout, "Light");
            layouts.push_back(tree);
        }
    }
};

bool LightFuzzInside(float value, float lowest, float highest)
{
    return std::isfinite(value) && value >= lowest && value <= highest;
}

void CheckFuzzedLightRecord(const SharedLightData& data)
{
    QUELT_FUZZ_CHECK(data.m_Type >= kLightSpot && data.m_Type <= kLightArea, "a checked light has a type outside 0 to 3");
    QUELT_FUZZ_CHECK(data.m_Lightmapping == kLightmappingMixed || data.m_Lightmapping == kLightmappingBaked ||
            data.m_Lightmapping == kLightmappingRealtime,
        "a checked light has an unknown bake mode");
    QUELT_FUZZ_CHECK(data.m_Type != kLightArea || data.m_Lightmapping == kLightmappingBaked, "an area light is not baked");
    const float kHuge = 3.4028235e38f;
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Range, 0.0f, kHuge), "a checked range is no number or negative");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Intensity, 0.0f, kHuge), "a checked intensity is no number or negative");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_SpotAngle, 1.0f, 179.0f), "a checked spot angle is outside 1 to 179");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_CookieSize, 0.0f, kHuge), "a checked cookie size is no number or negative");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_AreaSize.x, 0.0f, kHuge) && LightFuzzInside(data.m_AreaSize.y, 0.0f, kHuge),
        "a checked area size is no number or negative");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_BounceIntensity, 0.0f, kHuge), "a checked bounce intensity is no number");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Shadows.m_Strength, 0.0f, 1.0f), "a checked shadow strength is outside 0 to 1");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Shadows.m_Bias, 0.0f, 10.0f), "a checked shadow bias is outside 0 to 10");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Shadows.m_NormalBias, 0.0f, 3.0f), "a checked normal bias is outside 0 to 3");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Shadows.m_NearPlane, 0.0f, 10.0f), "a checked near plane is outside 0 to 10");
    QUELT_FUZZ_CHECK(!std::isnan(data.spotCotangent) && !std::isnan(data.spotInverseCosine),
        "the spot values of a checked light are no numbers");
    QUELT_FUZZ_CHECK(!std::isnan(data.areaRange), "the area range of a checked light is no number");
    const LightManager* manager = GetLightManager();
    QUELT_FUZZ_CHECK(data.falloff.table == manager->GetDefaultFalloffTable(), "a read light is not on the default table");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LightReadFuzzState& state = FuzzObjectState<LightReadFuzzState>();
    if (size < 1)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    const int32_t version = ((data[0] >> 1) & 7) + 1;
    Light& light = *state.read;
    // Nothing an earlier input left may be read again.
    light.Reset();
    const bool accepted = typeChecked
        ? ReadTypeCheckedFuzzRoot(*state.layouts[size_t(version - 1)], light, "Light", data + 1, size - 1, 0)
        : ReadFuzzRoot(light, "Light", data + 1, size - 1);
    if (!accepted)
        return 0;
    light.CheckConsistency();
    light.OnSettingChanged();
    CheckFuzzedLightRecord(light.GetLightData());

    const std::vector<uint8_t> written = WriteFuzzRoot(light, "Light");
    state.again->Reset();
    QUELT_FUZZ_CHECK(ReadFuzzRoot(*state.again, "Light", written.data(), written.size()), "a written light was refused");
    QUELT_FUZZ_CHECK(WriteFuzzRoot(*state.again, "Light") == written, "a written light read back as another");

    LightManager& manager = *GetLightManager();
    SharedLightData* record = &light.GetLightData();
    manager.AddLight(record);
    QUELT_FUZZ_CHECK(manager.GetLightCount() == 1 && manager.GetLights()[0] == record, "the manager lost the light");
    manager.UpdateLight(light);
    QUELT_FUZZ_CHECK(&light.GetLightData() == record, "bringing a light up to date replaced its record");
    manager.RemoveLight(record);
    QUELT_FUZZ_CHECK(manager.GetLightCount() == 0, "the manager kept a removed light");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == 0, "temporary job memory was left behind");
    return 0;
}

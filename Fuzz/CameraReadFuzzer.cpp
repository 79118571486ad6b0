// The stored form of cameras (class 20) from untrusted bytes, read by the binary read or
// type-checked under its current layout, then repaired, turned into culling parameters and used to
// cull the fixed scene of 64 nodes (FuzzCullingScene.h) on the null device. Checked on every input:
// - no read runs past its bytes or leaves a field open, and an accepted record written back reads
//   again to the same bytes;
// - the culling of an accepted camera finishes with every visible index inside its node list, in
//   ascending order, and leaves no "TempJobAlloc" memory behind.
//
// Input: byte 0 picks the read (bit 0: type-checked); the rest is the object's bytes.
#include <cstdint>
#include <memory>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzCullingScene.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"

namespace
{
struct CameraFuzzState
{
    CameraFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
    }

    NullGfxDevice* device = nullptr;
    FuzzCullingScene scene;
    FuzzObjectTarget<Camera> camera{"Camera", FuzzObjectReset::kBeforeEachRead};
};

void CullWithFuzzedCamera(CameraFuzzState& state, Camera& camera)
{
    camera.CheckConsistency();
    auto parameters = std::make_unique<ScriptableCullingParameters>();
    if (!camera.GetCullingParameters(*parameters))
        return;
    {
        CullResults results;
        static_cast<CullingParametersBase&>(results.m_Parameters) = parameters->m_Culling;
        const CullingParameters& job = results.m_Parameters;
        state.scene.FillParameters(results);
        CullScene(*parameters, results);
        for (int list = 0; list < kSceneNodeListCount; ++list)
        {
            const IndexList& visible = results.m_Output.m_Visible[list];
            QUELT_FUZZ_CHECK(visible.m_Size >= 0 && static_cast<uint64_t>(visible.m_Size) <= job.m_SceneNodeLists[list].m_Count,
                "a visible list is longer than its node list");
            for (int32_t i = 0; i < visible.m_Size; ++i)
            {
                QUELT_FUZZ_CHECK(visible.m_Indices[i] >= 0 &&
                        static_cast<uint64_t>(visible.m_Indices[i]) < job.m_SceneNodeLists[list].m_Count,
                    "a visible index lies outside its node list");
                QUELT_FUZZ_CHECK(i == 0 || visible.m_Indices[i] > visible.m_Indices[i - 1], "visible indices are not ascending");
            }
        }
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == 0, "a culling left per-frame memory behind");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CameraFuzzState& state = FuzzObjectState<CameraFuzzState>();
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    if (state.camera.RoundTrip(typeChecked, data + 1, size - 1))
    {
        // A read reference may name any object: the camera is kept off every GameObject.
        state.camera.read->SetGameObjectInternal(nullptr);
        CullWithFuzzedCamera(state, *state.camera.read);
    }
    state.camera.read->SetGameObjectInternal(nullptr);
    state.camera.again->SetGameObjectInternal(nullptr);
    return 0;
}

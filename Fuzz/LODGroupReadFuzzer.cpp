// The stored form of LOD groups (class 205) from untrusted bytes, read by the binary read or
// type-checked under its current layout, checked for consistency as loading does, then bound to a
// fixture of renderers (meshes and a billboard) and evaluated by a LOD group manager for three
// cameras over ten frames of a settable clock. Checked on every input:
// - no read runs past its bytes or leaves a field open, and an accepted record written back reads
//   again to the same bytes;
// - an accepted group keeps at most eight levels, and every camera's mask for it selects only
//   existing levels and the culled bit just above them;
// - binding marks only renderers the levels list, and unbinding leaves none linked.
// Out-of-range writes into the manager's arrays are the sanitizers' to catch.
//
// Input: byte 0 picks the read (bit 0: type-checked) and byte 1 the cameras' field of view and
// orthographic mix; the rest is the object's bytes.
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"

namespace
{
constexpr int kLODGroupFuzzRendererCount = 5;
constexpr int kLODGroupFuzzCameraCount = 3;
constexpr int kLODGroupFuzzFrameCount = 10;

double& LODGroupFuzzNow()
{
    static double now = 1.0;
    return now;
}

double LODGroupFuzzReadClock()
{
    return LODGroupFuzzNow();
}

// Points every stored renderer reference at one of the fixture's renderers (or the empty slot), so
// that the levels bind real objects whatever IDs the bytes hold.
class LODGroupFuzzRendererRemap : public RemapFunctor
{
public:
    explicit LODGroupFuzzRendererRemap(const int32_t* ids) : m_IDs(ids) {}
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        if (m_First)
        {
            // The component's GameObject reference comes first: the group stays off GameObjects.
            m_First = false;
            return 0;
        }
        const uint32_t slot = uint32_t(instanceID) % uint32_t(kLODGroupFuzzRendererCount + 1);
        return slot == uint32_t(kLODGroupFuzzRendererCount) ? 0 : m_IDs[slot];
    }

private:
    const int32_t* m_IDs;
    bool m_First = true;
};

struct LODGroupFuzzState
{
    LODGroupFuzzState()
    {
        services.m_GetTimeSinceStartup = &LODGroupFuzzReadClock;
        SetApplicationServices(&services);
        // The last one is a billboard, so that groups may end in one.
        for (int i = 0; i < kLODGroupFuzzRendererCount; ++i)
        {
            const TypeRecord* type = i + 1 == kLODGroupFuzzRendererCount ? BillboardRenderer::GetClassTypeRecord()
                                                                          : MeshRenderer::GetClassTypeRecord();
            renderers[i] = static_cast<Renderer*>(CreateObjectOfType(type));
            QUELT_FUZZ_CHECK(renderers[i] != nullptr, "a fixture renderer could not be made");
            rendererIDs[i] = renderers[i]->GetInstanceID();
        }
    }

    ApplicationServices services;
    Renderer* renderers[kLODGroupFuzzRendererCount] = {};
    int32_t rendererIDs[kLODGroupFuzzRendererCount] = {};
    FuzzObjectTarget<LODGroup> group{"LODGroup", FuzzObjectReset::kBeforeEachRead};
    LODGroupManager manager{kMemRenderer};
};

bool LODGroupFuzzListsRenderer(const LODGroup& group, const Renderer& renderer)
{
    for (int32_t level = 0; level < group.GetLODCount(); ++level)
    {
        for (int32_t id : group.GetLOD(level).renderers)
        {
            if (id == renderer.GetInstanceID())
                return true;
        }
    }
    return false;
}

void EvaluateFuzzedLODGroup(LODGroupFuzzState& state, LODGroup& group, uint8_t view)
{
    LODGroupFuzzRendererRemap remap(state.rendererIDs);
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, true);
    transfer.SetRemapFunctor(&remap);
    transfer.TransferRoot(group, "LODGroup");

    group.CheckConsistency();
    const int32_t levels = group.GetLODCount();
    QUELT_FUZZ_CHECK(levels >= 0 && levels <= kMaximumLODLevels, "a consistent group holds more than eight levels");

    LODGroupManager& manager = state.manager;
    const uint32_t index = manager.AddLODGroup(group, group.GetWorldReferencePoint(), false, group.GetWorldSpaceSize());
    QUELT_FUZZ_CHECK(index == 1 && manager.GetGroupCount() == 2, "the group did not take the first slot");
    group.SetLODGroupIndex(index);
    group.RegisterRenderers();
    for (Renderer* renderer : state.renderers)
    {
        QUELT_FUZZ_CHECK((renderer->GetLODGroup() == &group) == LODGroupFuzzListsRenderer(group, *renderer),
            "binding linked a renderer the levels do not list, or missed one");
    }

    // Masks may hold the levels and the culled bit above the last one; eight levels fill the byte.
    const uint32_t allowed = levels >= kMaximumLODLevels ? 0xFFu : ((2u << uint32_t(levels)) - 1u);
    for (int frame = 0; frame < kLODGroupFuzzFrameCount; ++frame)
    {
        LODGroupFuzzNow() += 0.05 + 0.3 * double(frame % 3 == 2);
        for (int camera = 0; camera < kLODGroupFuzzCameraCount; ++camera)
        {
            LODParameters parameters{};
            parameters.m_IsOrthographic = (view >> camera) & 1;
            parameters.m_CameraPosition = Vector3f(0.0f, 0.0f, float(frame * (camera + 1)) * 4.0f - 10.0f);
            parameters.m_FieldOfView = 10.0f + float(view) * 0.6f;
            parameters.m_OrthographicSize = 0.5f + float(frame) * float(camera);
            const LODDataArray data = manager.GetCameraLODData(100 + camera, parameters, 0.1f);
            QUELT_FUZZ_CHECK(data.m_GroupCount == 2, "a camera's table does not cover the groups");
            QUELT_FUZZ_CHECK((data.m_ActiveLODMasks[index] & ~allowed) == 0, "a mask selects a level the group lacks");
            manager.RemoveStaleCameraLODData();
        }
    }

    group.UnregisterRenderers();
    manager.RemoveLODGroup(index);
    group.SetLODGroupIndex(0);
    for (Renderer* renderer : state.renderers)
        QUELT_FUZZ_CHECK(renderer->GetLODGroup() == nullptr, "a renderer stayed linked after unbinding");
    QUELT_FUZZ_CHECK(manager.GetGroupCount() == 1, "the removed group stayed in the manager");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LODGroupFuzzState& state = FuzzObjectState<LODGroupFuzzState>();
    if (size < 2)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    if (state.group.RoundTrip(typeChecked, data + 2, size - 2))
        EvaluateFuzzedLODGroup(state, *state.group.read, data[1]);
    // A read reference may name any object: both groups are kept off every GameObject.
    state.group.read->SetGameObjectInternal(nullptr);
    state.group.again->SetGameObjectInternal(nullptr);
    return 0;
}

// The command buffer execution cases on the scene's own device (GL or Vulkan, direct or through
// the threaded client), run after the cmdbuf scene's frame: the walker's stop at an unknown kind
// with the state put back, a missing built-in target, a temporary bound and then gone, a pass out
// of range, material data acquired per execution, a viewport that stays, and a built-in id past
// the store. They need the built-in copy material (the scene's blits load it) and make their own
// mesh and buffers, destroyed before they return.
#include "Tests/GfxScene/GfxSceneCommandBufferCases.h"

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/GfxScene/GfxScene.h"

namespace
{
// One case's buffer, named "Test" as the messages expect, executed with the global shader state.
class SceneCmdCase
{
public:
    // The case owns the buffer from Create until the destructor's Release, so a case may return
    // early at any point.
    SceneCmdCase() : m_Buffer(RenderingCommandBuffer::Create(kMemRenderer)) { m_Buffer->SetName("Test"); }
    // Run leaves the material data its executions acquired on the buffer, so CleanupAfterExecution
    // has to come before Release gives the buffer up.
    ~SceneCmdCase()
    {
        m_Buffer->CleanupAfterExecution();
        m_Buffer->Release();
        m_Queue.Cleanup();
    }
    // The destructor releases a raw pointer, so a copied case would release the same buffer twice.
    SceneCmdCase(const SceneCmdCase&) = delete;
    SceneCmdCase& operator=(const SceneCmdCase&) = delete;

    RenderingCommandBuffer& Buffer() { return *m_Buffer; }
    // Executing does not consume the recorded commands, so a case may call this more than once.
    // Flags of 1 leave the buffer's last state in place, which the temporary case relies on.
    void Run(int32_t flags = 0) { m_Buffer->Execute(GetGlobalShaderState(), m_Queue, flags, nullptr); }

private:
    RenderingCommandBuffer* m_Buffer;
    RenderNodeQueue m_Queue;
};

// A null name gives nameID -1, for targets chosen by type alone, such as (3, nullptr). A temporary
// is type 0 with its name, such as (0, "_Tmp").
RenderTargetIdentifier SceneCmdTarget(int32_t type, const char* name)
{
    RenderTargetIdentifier target;
    target.type = type;
    target.nameID = name != nullptr ? PropertyNameToId(name) : -1;
    return target;
}

// One triangle in one sub-mesh, uploaded to the scene's device.
Mesh* MakeSceneCmdTriangle(GfxDevice& device)
{
    // The caller owns the mesh and must release its device buffers before destroying it. No vertex
    // positions are written here, as the cases check messages and counts and not pixels.
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->ResizeVertices(3, 0x01);
    dynamic_array<uint8_t> indices(kMemVertexData);
    // Indices are stored as 16-bit values, low byte first, so 0, 1, 2 become the bytes 0 0 1 0 2
    // 0. The high byte is a fixed zero, which holds only for indices below 256.
    for (uint16_t index : {0, 1, 2})
    {
        indices.push_back(uint8_t(index));
        indices.push_back(0);
    }
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = 3;
    subMesh.vertexCount = 3;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(indices, subMeshes);
    mesh->UpdateDeviceBuffers(device);
    return mesh;
}

// An empty failure string means the case passed; any other text is logged as the reason.
bool ReportSceneCmdCase(GfxSceneContext& context, const char* name, const std::string& failure)
{
    if (failure.empty())
        context.Log("cmdbuf-case %s: ok\n", name);
    else
        context.Log("cmdbuf-case %s: FAILED %s\n", name, failure.c_str());
    return failure.empty();
}

// The unknown kind comes first, or after a depth bias that the restore must undo.
std::string SceneCmdUnknownKind(GfxDevice& device)
{
    for (const bool biasFirst : {false, true})
    {
        SceneCmdCase test;
        if (biasFirst)
            test.Buffer().SetGlobalDepthBias(4.0f, 2.0f);
        // The size before the next command is recorded is the offset where that command will
        // start: 0 in the first round, the length of the first depth bias in the second.
        const uint64_t unknownAt = test.Buffer().GetSizeInBytes();
        test.Buffer().SetGlobalDepthBias(8.0f, 6.0f);
        const int32_t unknown = 45;
        // The command's kind is its leading int32, so overwriting four bytes turns a well-formed
        // depth bias into kind 45. The data pointer is fetched after recording, since appending
        // may move the stream.
        std::memcpy(test.Buffer().GetStream().GetData() + unknownAt, &unknown, sizeof(unknown));
        // A known starting bias makes the restore visible: in the second round the buffer sets 4
        // and 2, stops at kind 45, and the device must be back at 0 and 0.
        device.SetGlobalDepthBias(0.0f, 0.0f);
        LogCapture log;
        test.Run();
        // Neither start value is 0, so a getter that wrote nothing would fail the check below.
        float bias = -1.0f, slope = -1.0f;
        device.GetGlobalDepthBias(bias, slope);
        const char* message = biasFirst ? "Unknown RenderingCommandBuffer command: 45 (previous command: 32) in Test"
                                        : "Unknown RenderingCommandBuffer command: 45 (previous command: 40) in Test";
        if (log.CountContaining(message) != 1)
            return biasFirst ? "the unknown kind after a depth bias was not reported once" : "the unknown kind was not reported once";
        if (bias != 0.0f || slope != 0.0f)
            return "the depth bias was not put back";
    }
    return "";
}

std::string SceneCmdMissingBuiltin(Material& copy)
{
    RenderManager* manager = GetRenderManager();
    // The camera is remembered by ID and put back right after Run, ahead of the checks, so that a
    // failing case still leaves the manager as it was.
    const int32_t camera = manager != nullptr ? manager->GetCurrentCameraID() : 0;
    if (manager != nullptr)
        manager->SetCurrentCameraOnly(nullptr);
    RenderTexture* active = RenderTexture::GetActive(0);
    SceneCmdCase test;
    test.Buffer().Blit(SceneCmdTarget(1, nullptr), SceneCmdTarget(3, nullptr), &copy, 0, Vector2f(1, 1), Vector2f(0, 0));
    LogCapture log;
    test.Run();
    if (manager != nullptr)
        manager->SetCurrentCameraID(camera);
    if (log.CountContaining("CommandBuffer: built-in render texture type 3 not found while executing Test (Blit destination)") != 1)
        return "the missing depth texture was not warned about";
    // A blit whose destination cannot be found must leave the active target alone as well as warn.
    if (RenderTexture::GetActive(0) != active)
        return "the active target changed";
    return "";
}

std::string SceneCmdTemporary()
{
    RenderTexture* active = RenderTexture::GetActive(0);
    const int32_t tmp = PropertyNameToId("_Tmp");
    RenderTextureDescriptorRecord desc;
    desc.width = 32;
    desc.height = 32;
    desc.colorFormat = kRTFormatColor8888;
    desc.depthFormat = 1;
    desc.flags = kRenderCommandTempRTBaseFlags;
    {
        // Kept state: the temporary is the target the buffer leaves bound.
        SceneCmdCase test;
        test.Buffer().GetTemporaryRT(tmp, desc, 1);
        test.Buffer().SetRenderTarget_Single(SceneCmdTarget(0, "_Tmp"), 0, -1, 0);
        test.Buffer().ClearRenderTarget(1, ColorRGBAf(1, 0, 0, 1), 0, 1.0f);
        test.Run(1);
        RenderTexture* temporary = test.Buffer().FindTempRT(tmp);
        // The null test matters because the active target may itself be null, and comparing two
        // nulls would count as bound.
        const bool bound = temporary != nullptr && RenderTexture::GetActive(0) == temporary;
        // The earlier target comes back before the block ends, because the destructor then cleans
        // up the buffer that holds the temporary.
        RenderTexture::SetActive(active);
        if (!bound)
            return std::string("SetRenderTarget did not bind the temporary (") + (temporary == nullptr ? "none made" : "another target bound") + ")";
    }
    SceneCmdCase test;
    test.Buffer().GetTemporaryRT(tmp, desc, 1);
    // The release is recorded between the creation and the bind, so the name is already gone when
    // the third command looks it up during the same execution.
    test.Buffer().ReleaseTemporaryRT(tmp);
    test.Buffer().SetRenderTarget_Single(SceneCmdTarget(0, "_Tmp"), 0, -1, 0);
    LogCapture log;
    test.Run();
    if (log.CountContaining("CommandBuffer: temporary render texture _Tmp not found while executing Test (SetRenderTarget)") != 1)
        return "the released temporary was not warned about";
    if (RenderTexture::GetActive(0) != active)
        return "the target changed although SetRenderTarget failed";
    return "";
}

std::string SceneCmdInvalidPass(Material& copy, Mesh& mesh)
{
    SceneCmdCase test;
    // The same bad draw is recorded twice, yet one message is expected: this checks both that pass
    // 5 is refused and that the report is not repeated.
    test.Buffer().AddDrawMesh(Matrix4x4f::identity, &mesh, &copy, 0, 5, nullptr);
    test.Buffer().AddDrawMesh(Matrix4x4f::identity, &mesh, &copy, 0, 5, nullptr);
    LogCapture log;
    test.Run();
    return log.CountContaining("RenderingCommandBuffer: invalid pass index 5 in DrawMesh") == 1 ? "" : "the pass was not reported once";
}

std::string SceneCmdDoubleExecution(Material& copy, Mesh& mesh)
{
    SceneCmdCase test;
    test.Buffer().AddDrawMesh(Matrix4x4f::identity, &mesh, &copy, 0, 0, nullptr);
    test.Run();
    test.Run();
    // Each execution acquires its own material data and the buffer keeps it, so two runs give a
    // count of 2. Only the clean-up brings it to 0, and the destructor then cleans up a second
    // time with nothing held.
    if (test.Buffer().GetAcquiredMaterialCount() != 2)
        return "two executions did not acquire the material data twice";
    test.Buffer().CleanupAfterExecution();
    return test.Buffer().GetAcquiredMaterialCount() == 0 ? "" : "the clean-up kept material data";
}

std::string SceneCmdViewportStays(GfxDevice& device)
{
    const RectInt before = device.GetViewport();
    SceneCmdCase test;
    // An odd little rectangle that cannot be mistaken for the window's viewport. The clear
    // recorded after it means the viewport must also outlast a later command.
    const RectInt set {1, 2, 3, 4};
    test.Buffer().SetViewport(set);
    test.Buffer().ClearRenderTarget(2, ColorRGBAf(0, 0, 0, 0), 0, 1.0f);
    test.Run();
    const RectInt after = device.GetViewport();
    // The case puts the old viewport back itself, since the point being tested is that the
    // execution does not.
    device.SetViewport(before);
    return after == set ? "" : "the viewport was undone";
}

std::string SceneCmdBuiltinPastStore()
{
    SceneCmdCase test;
    // Bit 30 marks a built-in id and the low bits give its index: 200 here, past the 114 vectors
    // the message names. The command is recorded twice to show that the warning comes once.
    test.Buffer().SetGlobalVector(int32_t((1u << 30) | 200u), Vector4f(1, 2, 3, 4));
    test.Buffer().SetGlobalVector(int32_t((1u << 30) | 200u), Vector4f(1, 2, 3, 4));
    LogCapture log;
    test.Run();
    return log.CountContaining("names no built-in vector (the device has 114)") == 1 ? "" : "the dropped id was not warned about once";
}
}

bool RunCommandBufferExecutionCases(GfxSceneContext& context)
{
    if (context.device == nullptr)
        return false;
    GfxDevice& device = *context.device;
    // Messages reported once stay silent afterwards, so the record is emptied first; otherwise one
    // already reported by the scene's frame would make a case count 0.
    ClearReportedMessages();
    // The temporaries need the pool; a scene without one gets it for the cases only.
    const bool madePool = GetTempRenderTexturePool() == nullptr;
    if (madePool)
        CreateTempRenderTexturePool();
    Material* copy = GetBlitMaterial(kBlitMaterialCopy);
    Mesh* mesh = MakeSceneCmdTriangle(device);
    // After a frame the back buffer's viewport may be empty (Vulkan), and binding the back buffer
    // again sets that one: every case starts drawing into the whole window.
    const RectInt window {0, 0, context.width, context.height};
    bool passed = true;
    // The failure argument is evaluated before the call, so the case has already finished when the
    // viewport is reset for the next one.
    const auto report = [&](const char* name, const std::string& failure) {
        // The compound assignment calls the report even after an earlier failure, so every case
        // that runs is logged.
        passed &= ReportSceneCmdCase(context, name, failure);
        device.SetViewport(window);
    };
    device.SetViewport(window);
    report("unknown-kind", SceneCmdUnknownKind(device));
    report("temporary", SceneCmdTemporary());
    report("viewport-stays", SceneCmdViewportStays(device));
    report("builtin-past-store", SceneCmdBuiltinPastStore());
    // A missing copy material counts as a failure of its own and not as a skip, so the result
    // cannot be true with these three cases left out.
    if (copy != nullptr)
    {
        report("missing-builtin", SceneCmdMissingBuiltin(*copy));
        report("invalid-pass", SceneCmdInvalidPass(*copy, *mesh));
        report("double-execution", SceneCmdDoubleExecution(*copy, *mesh));
    }
    else
        report("copy-material", "no built-in copy material");
    // Device buffers go first, while the mesh object that refers to them still exists.
    mesh->ReleaseDeviceBuffers(device);
    DestroyObjectInstance(mesh);
    // A pool that was there before belongs to the scene and is left alone; one made here is
    // emptied before it is destroyed.
    if (madePool)
    {
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
    }
    return passed;
}

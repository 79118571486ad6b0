// Command buffers recorded from untrusted bytes and played back on the null device with a current
// camera, over a fixture made in code: a cube-like mesh of two sub-meshes, a texture, render
// textures (one a shadow map), a two-pass shader and materials with and without instancing. The
// recorded stream is then corrupted at random bytes and played back again. Checked on every
// input:
// - every execution returns, and afterwards the device's matrices, depth bias and bound targets and
//   the context's pass-stencil switch are those from before it;
// - the clean-up leaves no material data acquired and no temporary taken from the pool.
// Reads and writes outside the stream, the reference tables and the built-in store are the
// sanitizers' to catch. Corruption never turns bytes into a plug-in callback the recording did not
// put there: a flip that would is undone (a stream is the engine's own memory, and its callback
// pointers are trusted).
//
// Input: up to 96 records, each a byte choosing the command kind (mod 40) and then that command's
// arguments as little-endian words; after the records, a byte giving the number of flips (mod 16)
// and, per flip, a 32-bit offset (mod the stream's size) and the byte to XOR there.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTwoTriangleMesh.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedPass.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Turns each input into a command buffer, plays it, flips bytes of its stream in place and plays
// it again. One reader supplies everything in sequence: the picker draws the arguments from it,
// and the flips take what the records left over. RecordCmdFuzzCommand appends at most one command
// per call, and ExecuteCmdFuzzBuffer compares snapshots of the device from before and after a
// playback. A walk over the plug-in commands, made before and after the flips, decides whether the
// flips stay. Both playbacks share the fixture, and the entry point ends by resetting the pool,
// the active texture and the keywords.
constexpr int kCmdFuzzMaxRecords = 96;
// Used as an exclusive bound, so an input asks for 0 to 15 flips.
constexpr int kCmdFuzzMaxFlips = 16;

int g_CmdFuzzPluginCalls = 0;
void CmdFuzzPluginEvent(int32_t)
{
    ++g_CmdFuzzPluginCalls;
}
// Serves three command kinds, one of which is recorded with a null data pointer, so the body must
// not touch its second argument.
void CmdFuzzPluginCallback(int32_t, void*)
{
    ++g_CmdFuzzPluginCalls;
}

// Two normal passes without programs: pass selection, keyword scopes and pass application run,
// the null device draws nothing of them.
Shader* MakeCmdFuzzShader()
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    SerializedShader& form = *shader->GetSerializedForm();
    form.m_Name = "Hidden/CmdFuzz";
    SerializedSubShader subShader;
    for (const char* name : {"P0", "P1"})
    {
        SerializedPass pass;
        pass.m_Type = kSerializedPassNormal;
        pass.m_Name = name;
        subShader.m_Passes.push_back(pass);
    }
    // push_back copies the sub-shader, so both passes have to be in it by now. The same goes for
    // the stored form as a whole: it is filled by hand here, and ApplyLoadedState comes last to
    // work on the finished form.
    form.m_SubShaders.push_back(subShader);
    shader->GetStoredForm().m_ShaderIsBaked = true;
    shader->ApplyLoadedState(0);
    return shader;
}

// Both render textures share this small 16 by 16 size and differ only in color format; the other
// descriptor fields keep their defaults. The descriptor has to be set before Create, which makes
// the texture from it.
RenderTexture* MakeCmdFuzzRenderTexture(int32_t colorFormat)
{
    auto* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    RenderTextureDescriptor desc;
    desc.width = 16;
    desc.height = 16;
    desc.colorFormat = colorFormat;
    texture->SetRenderTextureDesc(desc);
    texture->ApplyLoadedState(0);
    texture->Create();
    return texture;
}

// The objects that recorded commands can refer to, plus the device they play on. The pointers are
// plain and there is no destructor, so nothing here gives the objects back.
struct CmdFuzzState
{
    CmdFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        // One device is installed in both roles, and ExecuteCmdFuzzBuffer takes its snapshots from
        // this same pointer. The steps below build on each other: the mesh needs the device, the
        // materials need the shader, and the camera is made current through the render manager.
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        CreateRenderManager();
        mesh = MakeFuzzTwoTriangleMesh(*device);
        texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(texture->CreatePixelStorage(4, 4, 4, 0, 1, 1, 0), "the target's texture could not be made");
        texture->Apply(false, false);
        renderTexture = MakeCmdFuzzRenderTexture(kRTFormatColor8888);
        shadowMap = MakeCmdFuzzRenderTexture(kRTFormatShadowMap);
        shader = MakeCmdFuzzShader();
        plain = Material::CreateMaterial(shader, 0);
        instancing = Material::CreateMaterial(shader, 0);
        // The two materials share one shader and differ only in this switch, so the same draw can
        // be recorded with instancing on or off.
        instancing->SetEnableInstancing(true);
        camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        GetRenderManager()->SetCurrentCameraOnly(camera);
        for (const char* name : {"_FuzzA", "_FuzzB", "_MainTex"})
            names.push_back(PropertyNameToId(name));
    }

    NullGfxDevice* device = nullptr;
    Mesh* mesh = nullptr;
    Texture2D* texture = nullptr;
    RenderTexture* renderTexture = nullptr;
    RenderTexture* shadowMap = nullptr;
    Shader* shader = nullptr;
    Material* plain = nullptr;
    Material* instancing = nullptr;
    Camera* camera = nullptr;
    std::vector<int32_t> names;
};

// Fuzzed choices over the fixture.
struct CmdFuzzPicker
{
    // Each method below advances this shared reader, so adding, removing or reordering a draw
    // changes what all later bytes of an existing input mean.
    FuzzByteReader& in;
    CmdFuzzState& state;

    int32_t Name()
    {
        // Draws 0 to 2 pick a fixture name, 3 gives -1 and 4 takes a raw id from the input. A
        // fourth fixture name would take over draw 3, and the fixed -1 would no longer come up.
        const uint32_t pick = in.Below(5);
        return pick < state.names.size() ? state.names[pick] : (pick == 3 ? -1 : in.I32());
    }
    Material* PickMaterial()
    {
        const uint32_t pick = in.Below(3);
        return pick == 0 ? state.plain : pick == 1 ? state.instancing : nullptr;
    }
    Mesh* PickMesh() { return in.Below(4) == 0 ? nullptr : state.mesh; }
    Texture* PickTexture()
    {
        const uint32_t pick = in.Below(4);
        // The cast gives the first arm the base type: Texture2D and RenderTexture pointers have no
        // common type of their own in a conditional expression. Draw 3 gives null.
        return pick == 0 ? static_cast<Texture*>(state.texture) : pick == 1 ? state.renderTexture : pick == 2 ? state.shadowMap : nullptr;
    }
    // Fills at most one of the three ways to name a target: a type from -2 to 21, a property name
    // or an instance id. Draw 3 leaves the identifier as its constructor made it.
    RenderTargetIdentifier Target()
    {
        RenderTargetIdentifier target;
        const uint32_t pick = in.Below(4);
        if (pick == 0)
            target.type = static_cast<int32_t>(in.Below(24)) - 2;
        else if (pick == 1)
            target.nameID = Name();
        else if (pick == 2)
        {
            // A null pick is not wasted: it is replaced by a raw id, which may belong to no object
            // at all.
            Texture* texture = PickTexture();
            target.instanceID = texture != nullptr ? texture->GetInstanceID() : in.I32();
        }
        return target;
    }
    // Gives -2 to 5. With the two-pass shader, a pass index of 0 or 1 is in range, while the rest
    // fall below or past the passes.
    int32_t Small() { return static_cast<int32_t>(in.Below(8)) - 2; }
    // Takes the bits as they come, so NaN and the infinities are possible: 0x7f800000 becomes
    // positive infinity. The copy through memcpy avoids reading an integer through a float
    // pointer, which the language does not allow.
    float Float()
    {
        float value = 0;
        const uint32_t bits = in.U32();
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    Matrix4x4f Matrix()
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        // An even byte keeps the identity and costs nothing more; an odd one reads a float for
        // each element. Short inputs can thus still hold many commands that take matrices.
        if (in.Byte() & 1)
            for (float& value : matrix.m_Data)
                value = Float();
        return matrix;
    }
};

// Appends one record's command. Whatever is passed by pointer, such as the property block, the
// scratch bytes and the local arrays, is gone or overwritten before playback starts, so a command
// added here must not depend on the buffer keeping such a pointer.
void RecordCmdFuzzCommand(RenderingCommandBuffer& buffer, CmdFuzzPicker& pick, std::vector<uint8_t>& scratch)
{
    FuzzByteReader& in = pick.in;
    ShaderParameterSheet block(kMemTempAlloc);
    // This name and the flag byte below are drawn before the kind, and for every kind, even those
    // that take no properties. A record therefore starts with a name choice, then the flag, then
    // the kind.
    block.SetFloat(pick.Name(), 1.0f);
    const ShaderParameterSheet* properties = (in.Byte() & 1) != 0 ? &block : nullptr;
    const int32_t kind = static_cast<int32_t>(in.Below(kRenderCommandKindCount));
    switch (kind)
    {
    case 0:
        // No renderer objects in the fixture: a draw record naming none draws nothing.
        buffer.AddDrawRenderer(nullptr, pick.PickMaterial(), pick.Small(), pick.Small());
        break;
    case 1:
        buffer.AddDrawMesh(pick.Matrix(), pick.PickMesh(), pick.PickMaterial(), pick.Small(), pick.Small(), properties);
        break;
    case 2:
        buffer.AddDrawProcedural(pick.Matrix(), pick.PickMaterial(), pick.Small(), pick.Small(), in.I32(), in.I32(), properties);
        break;
    case 3:
        buffer.DrawProceduralIndirect(pick.Matrix(), pick.PickMaterial(), pick.Small(), pick.Small(), in.U32(), in.I32(), properties);
        break;
    case 4:
    {
        // Both fuzzed matrices are drawn whatever the count turns out to be. The count is 0 to 3,
        // so it never passes the end of this array.
        const Matrix4x4f matrices[3] = {Matrix4x4f::identity, pick.Matrix(), pick.Matrix()};
        buffer.AddDrawMeshInstanced(pick.PickMesh(), pick.Small(), pick.PickMaterial(), pick.Small(), matrices,
            static_cast<int32_t>(in.Below(4)), properties);
        break;
    }
    case 5:
        buffer.DrawMeshInstancedIndirect(pick.PickMesh(), pick.Small(), pick.PickMaterial(), pick.Small(), in.U32(), in.I32(), properties);
        break;
    case 6:
    {
        // Gives 0 to 39 bytes, so sizes that are no multiple of a float or a vector come up too.
        // At 0 the data pointer may be null.
        scratch.resize(in.Below(40));
        in.Fill(scratch.data(), scratch.size());
        buffer.SetComputeValueParam(in.I32(), pick.Name(), static_cast<int32_t>(scratch.size()), scratch.data());
        break;
    }
    case 7:
        buffer.SetComputeTextureParam(in.I32(), pick.Small(), pick.Name(), pick.Target());
        break;
    case 8:
        buffer.SetComputeBufferParam(in.I32(), pick.Small(), pick.Name(), in.U32());
        break;
    case 9:
        if (in.Byte() & 1)
            buffer.DispatchCompute(in.I32(), pick.Small(), in.I32(), in.I32(), in.I32());
        else
            buffer.DispatchComputeIndirect(in.I32(), pick.Small(), in.U32(), in.I32());
        break;
    case 10:
        buffer.CopyCounterValue(in.U32(), in.U32(), in.U32());
        break;
    case 11:
        buffer.SetRenderTarget_Single(pick.Target(), pick.Small(), pick.Small(), pick.Small());
        break;
    case 12:
    {
        RenderTargetIdentifier colors[8];
        for (RenderTargetIdentifier& color : colors)
            color = pick.Target();
        buffer.SetRenderTarget_Multiple(static_cast<int32_t>(in.Below(10)), colors, pick.Target(), pick.Small(), pick.Small(), pick.Small());
        break;
    }
    case 13:
        buffer.SetRandomWriteTarget_Texture(pick.Small(), pick.Target());
        break;
    case 14:
        buffer.SetRandomWriteTarget_Buffer(pick.Small(), in.U32(), (in.Byte() & 1) != 0);
        break;
    case 15:
        buffer.ClearRandomWriteTargets();
        break;
    case 16:
        // The four numbers are unrestricted, so a negative size, or an origin near the largest
        // integer whose far edge would overflow, can be recorded.
        buffer.SetViewport(RectInt {in.I32(), in.I32(), in.I32(), in.I32()});
        break;
    case 17:
        buffer.CopyTexture_Internal(pick.Target(), pick.Small(), pick.Small(), in.I32(), in.I32(), in.I32(), in.I32(), pick.Target(),
            pick.Small(), pick.Small(), in.I32(), in.I32(), static_cast<int32_t>(in.Below(6)));
        break;
    case 18:
        buffer.Blit(pick.Target(), pick.Target(), pick.PickMaterial(), pick.Small(), Vector2f(pick.Float(), pick.Float()),
            Vector2f(pick.Float(), pick.Float()));
        break;
    case 19:
        buffer.ClearRenderTarget(static_cast<int32_t>(in.Below(8)), ColorRGBAf(pick.Float(), 0, 0, 1), in.I32(), pick.Float());
        break;
    case 20:
    {
        RenderTextureDescriptorRecord desc;
        // Gives -4 to 65: a draw of 3 becomes -1, 4 becomes 0 and 69 becomes 65. Sizes at and
        // below zero are covered, while the upper end keeps the temporaries small.
        desc.width = static_cast<int32_t>(in.Below(70)) - 4;
        desc.height = static_cast<int32_t>(in.Below(70)) - 4;
        desc.antiAliasing = static_cast<int32_t>(in.Below(9));
        desc.volumeDepth = static_cast<int32_t>(in.Below(4));
        desc.colorFormat = static_cast<int32_t>(in.Below(32)) - 2;
        desc.depthFormat = static_cast<int32_t>(in.Below(4));
        desc.dimension = static_cast<int32_t>(in.Below(8));
        // The base flags are combined by OR, so the fuzzed low byte can add flags but never clear
        // a base one.
        desc.flags = kRenderCommandTempRTBaseFlags | static_cast<int32_t>(in.Below(256));
        // The second form passes on only the size and the two formats. The other descriptor fields
        // have still used up their input by then.
        if (in.Byte() & 1)
            buffer.GetTemporaryRT(pick.Name(), desc, static_cast<int32_t>(in.Below(3)));
        else
            buffer.GetTemporaryRTByArgs(pick.Name(), desc.width, desc.height, desc.colorFormat, desc.depthFormat, 0, 0, 1,
                (in.Byte() & 1) != 0, 0);
        break;
    }
    case 21:
        // The name comes from the same small set that the temporaries above use, so a release can
        // meet an earlier request, repeat an earlier release or name something never requested.
        buffer.ReleaseTemporaryRT(pick.Name());
        break;
    case 22:
        buffer.SetGlobalFloat(pick.Name(), pick.Float());
        break;
    case 23:
        // Built-in vector ids, inside the store and past it, or any id.
        buffer.SetGlobalVector((in.Byte() & 1) ? int32_t((1u << 30) | in.Below(300)) : pick.Name(),
            Vector4f(pick.Float(), 0, 0, 0));
        break;
    case 24:
        // The shift is done unsigned because 2 shifted by 30 sets the sign bit. The id for index 5
        // is 0x80000005, which reads as -2147483643 once cast.
        buffer.SetGlobalMatrix((in.Byte() & 1) ? int32_t((2u << 30) | in.Below(60)) : pick.Name(), pick.Matrix());
        break;
    case 25:
        buffer.SetGlobalTexture(pick.Name(), pick.Target());
        break;
    case 26:
        buffer.SetGlobalBuffer(pick.Name(), in.U32());
        break;
    case 27:
    case 28:
    case 29:
    {
        // At most 4, which suits all three kinds: 4 floats and 4 vectors (16 floats) both fit in
        // the first matrix, and 4 matrices are the whole array. Raising this bound would make the
        // vector case read past values[0].
        const int32_t count = static_cast<int32_t>(in.Below(5));
        Matrix4x4f values[4];
        for (Matrix4x4f& value : values)
            value = pick.Matrix();
        if (kind == 27)
            buffer.SetGlobalFloatArray(pick.Name(), values[0].GetPtr(), count);
        else if (kind == 28)
            buffer.SetGlobalVectorArray(pick.Name(), reinterpret_cast<const Vector4f*>(values[0].GetPtr()), count);
        else
            buffer.SetGlobalMatrixArray(pick.Name(), values, count);
        break;
    }
    case 30:
        // Gives -20 to 279, so negative indices are recorded as well.
        buffer.SetShaderKeyword(static_cast<int32_t>(in.Below(300)) - 20, (in.Byte() & 1) != 0);
        break;
    case 31:
    {
        const Matrix4x4f view = pick.Matrix();
        const Matrix4x4f projection = pick.Matrix();
        // Bit 0 passes the view and bit 1 the projection: 2 gives a null view with a projection,
        // and 0 gives two nulls. Both matrices are drawn from the input either way.
        const uint32_t given = in.Below(4);
        buffer.SetViewProjectionMatrices((given & 1) ? &view : nullptr, (given & 2) ? &projection : nullptr);
        break;
    }
    case 32:
        buffer.SetGlobalDepthBias(pick.Float(), pick.Float());
        break;
    case 33:
        buffer.SetShadowSamplingMode(pick.Target(), static_cast<int32_t>(in.Below(3)));
        break;
    case 34:
        buffer.IssuePluginEventInternal(&CmdFuzzPluginEvent, in.I32());
        break;
    case 37:
        buffer.IssuePluginEventAndDataInternal(&CmdFuzzPluginCallback, in.I32(), nullptr);
        break;
    case 38:
        buffer.IssuePluginCustomBlitInternal(&CmdFuzzPluginCallback, in.U32(), pick.Target(), pick.Target(), in.U32(), in.U32());
        break;
    case 39:
        buffer.IssuePluginCustomTextureUpdateInternal(&CmdFuzzPluginCallback, pick.PickTexture(), in.U32());
        break;
    // Kinds 35 and 36 end up here. They use up the start of a record and add nothing to the
    // buffer.
    default:
        break;
    }
}

// The walk looks at no other kinds, so a new command that carries a callback pointer has to be
// listed here. Otherwise a flip could change its pointer and the check after the flips would not
// notice.
bool IsCmdFuzzPluginKind(int32_t kind)
{
    return kind == kRenderCommandIssuePluginEvent || kind == kRenderCommandIssuePluginEventAndData ||
           kind == kRenderCommandIssuePluginCustomBlit || kind == kRenderCommandIssuePluginCustomTextureUpdate;
}

// Every plug-in command the walker reaches: its payload offset and bytes.
struct CmdFuzzPluginCommand
{
    uint64_t payloadOffset;
    std::vector<uint8_t> payload;
};

// Steps from command to command and stops at the first read that does not succeed, be it the end
// of the stream or a damaged command. Commands behind a damaged one are therefore not listed.
std::vector<CmdFuzzPluginCommand> WalkCmdFuzzPluginCommands(const GrowableBlock& stream)
{
    std::vector<CmdFuzzPluginCommand> found;
    uint64_t offset = 0;
    for (;;)
    {
        RenderCommandLocation location;
        if (ReadRenderCommandLocation(stream.GetData(), stream.GetUsed(), offset, location) != kRenderCommandReadOk)
            break;
        if (IsCmdFuzzPluginKind(location.kind))
        {
            const uint8_t* begin = stream.GetData() + location.payloadOffset;
            // The payload is copied because the flips change the stream in place. A pointer into
            // it would later compare the flipped bytes with themselves.
            found.push_back({location.payloadOffset, std::vector<uint8_t>(begin, begin + location.payloadSize)});
        }
        offset = location.endOffset;
    }
    return found;
}

// The flips keep every plug-in command the walker reaches as one the recording made.
bool CmdFuzzPluginCommandsKept(const std::vector<CmdFuzzPluginCommand>& before, const std::vector<CmdFuzzPluginCommand>& after)
{
    // The test runs one way. A plug-in command that vanished is accepted, but one found at a new
    // offset or with a changed payload matches no original and fails the whole set.
    for (const CmdFuzzPluginCommand& command : after)
    {
        bool known = false;
        for (const CmdFuzzPluginCommand& original : before)
            known |= original.payloadOffset == command.payloadOffset && original.payload == command.payload;
        if (!known)
            return false;
    }
    return true;
}

// A snapshot taken on either side of a playback. Surfaces are held as pointers and compared by
// identity, and of the color surfaces only the first is kept, along with their count.
struct CmdFuzzDeviceState
{
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    float bias = 0;
    float slope = 0;
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
    int32_t colorCount = 0;
    bool applyPassStencil = false;
};

CmdFuzzDeviceState TakeCmdFuzzDeviceState(GfxDevice& device)
{
    CmdFuzzDeviceState state;
    state.world = device.GetWorldMatrix();
    state.view = device.GetViewMatrix();
    state.projection = device.GetProjectionMatrix();
    device.GetGlobalDepthBias(state.bias, state.slope);
    state.color = device.GetActiveRenderColorSurface(0);
    state.depth = device.GetActiveRenderDepthSurface();
    state.colorCount = device.GetActiveRenderColorSurfaceCount();
    state.applyPassStencil = GetGlobalShaderState().GetApplyPassStencil();
    return state;
}

// Compares bits because recorded matrices and biases can hold NaN, which is unequal to itself:
// with ==, a correctly restored NaN would be reported as a change. Callers pass single fields, so
// padding in the snapshot never counts.
bool SameCmdFuzzBits(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

// Plays the buffer once and can be called again on the same buffer, since it ends with the
// clean-up.
void ExecuteCmdFuzzBuffer(RenderingCommandBuffer& buffer, CmdFuzzState& state)
{
    GfxDevice& device = *state.device;
    const CmdFuzzDeviceState before = TakeCmdFuzzDeviceState(device);
    RenderNodeQueue queue;
    buffer.Execute(GetGlobalShaderState(), queue, 0, nullptr);
    // Taken before the clean-up, so Execute itself must have put the state back; a restore made
    // only by CleanupAfterExecution would not pass.
    const CmdFuzzDeviceState after = TakeCmdFuzzDeviceState(device);
    QUELT_FUZZ_CHECK(SameCmdFuzzBits(&before.world, &after.world, sizeof(Matrix4x4f)), "the world matrix was not put back");
    QUELT_FUZZ_CHECK(SameCmdFuzzBits(&before.view, &after.view, sizeof(Matrix4x4f)), "the view matrix was not put back");
    QUELT_FUZZ_CHECK(SameCmdFuzzBits(&before.projection, &after.projection, sizeof(Matrix4x4f)), "the projection was not put back");
    QUELT_FUZZ_CHECK(SameCmdFuzzBits(&before.bias, &after.bias, sizeof(float)) && SameCmdFuzzBits(&before.slope, &after.slope, sizeof(float)),
        "the depth bias was not put back");
    QUELT_FUZZ_CHECK(before.color == after.color && before.depth == after.depth && before.colorCount == after.colorCount,
        "the render targets were not put back");
    QUELT_FUZZ_CHECK(before.applyPassStencil == after.applyPassStencil, "the pass-stencil switch was not put back");
    buffer.CleanupAfterExecution();
    queue.Cleanup();
    QUELT_FUZZ_CHECK(buffer.GetAcquiredMaterialCount() == 0, "the clean-up kept material data");
    QUELT_FUZZ_CHECK(GetTempRenderTexturePool()->GetUsedCount() == 0, "the clean-up kept a temporary");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CmdFuzzState& state = FuzzObjectState<CmdFuzzState>();
    ClearReportedMessages();
    FuzzByteReader in(data, size);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetName("Fuzz");
    CmdFuzzPicker pick {in, state};
    std::vector<uint8_t> scratch;
    // The cap bounds the work per input. Input beyond the 96th record is not lost, as the flips
    // are read from it.
    for (int record = 0; record < kCmdFuzzMaxRecords && !in.AtEnd(); ++record)
        RecordCmdFuzzCommand(*buffer, pick, scratch);

    ExecuteCmdFuzzBuffer(*buffer, state);

    const uint64_t used = buffer->GetSizeInBytes();
    // An empty stream has nothing to flip, and the remainder by its size below would divide by
    // zero.
    if (used > 0)
    {
        uint8_t* bytes = buffer->GetStream().GetData();
        // The walk and the full copy both have to come before the first flip, as they are what the
        // damaged stream is judged against and restored from.
        const std::vector<CmdFuzzPluginCommand> plugins = WalkCmdFuzzPluginCommands(buffer->GetStream());
        const std::vector<uint8_t> original(bytes, bytes + used);
        const uint32_t flips = in.Below(kCmdFuzzMaxFlips);
        for (uint32_t flip = 0; flip < flips; ++flip)
        {
            const uint64_t offset = in.U32() % used;
            // Setting the lowest bit keeps the mask from being zero, so each flip changes its
            // byte: an input byte of 0x00 flips with 0x01, and 0x10 with 0x11. Two flips at one
            // offset can still cancel out.
            bytes[offset] ^= static_cast<uint8_t>(in.Byte() | 1);
        }
        // One unknown plug-in command undoes all the flips, not just the one at fault. The second
        // playback then runs the stream as recorded, as it also does when no flips were asked for.
        if (!CmdFuzzPluginCommandsKept(plugins, WalkCmdFuzzPluginCommands(buffer->GetStream())))
            std::memcpy(bytes, original.data(), used);
        ExecuteCmdFuzzBuffer(*buffer, state);
    }
    buffer->Release();
    // These live outside the buffer, so releasing it does not reset them. Without this, pooled
    // textures, the active render texture or keywords switched on by one input would carry over to
    // the next.
    GetTempRenderTexturePool()->DestroyAll();
    RenderTexture::SetActive(nullptr);
    GetGlobalShaderState().GetKeywords().Reset();
    return 0;
}

// Playing command buffers back on a null device that keeps what it is handed: the stream walker's
// stops, target resolution and its warnings, temporaries in the buffer's own and an external list,
// pass selection, material data acquired per execution, the state put back (or kept with flags
// bit 0), the built-in store's bounds, compute buffers by ID, the plug-in commands, what a buffer's
// last release gives back (on and off the main thread) and no caller's list named after an
// execution. The same cases on the GL and Vulkan devices run in the scene harness after the
// cmdbuf scene.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferComputeTarget.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferPluginBlitRecord.h"
#include "Runtime/Rendering/CommandBuffers/Tests/CommandBufferExecutionFixture.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Sets only the type and leaves nameID and instanceID at their defaults, so the target can be
// found by type alone. In these tests type 1 resolves to the target active when the buffer runs,
// while types such as 3, 5 and 7 are not found.
RenderTargetIdentifier ExecBuiltinTarget(int32_t type)
{
    RenderTargetIdentifier target;
    target.type = type;
    return target;
}

// Names a temporary by the property ID of its name. GetTemporaryRT has to record the same ID for
// the lookup to succeed, so "_Tmp" here matches PropertyNameToId("_Tmp") there.
RenderTargetIdentifier ExecTempTarget(const char* name)
{
    RenderTargetIdentifier target;
    target.nameID = PropertyNameToId(name);
    return target;
}

// Identifies a texture by instance ID. The texture has to stay alive until the buffer has run,
// because the identifier carries a number and not a reference.
RenderTargetIdentifier ExecTextureTarget(const Texture& texture)
{
    RenderTargetIdentifier target;
    target.instanceID = texture.GetInstanceID();
    return target;
}

// Only the size varies between callers, which lets a test recognise a temporary by its width and
// height after the execution.
RenderTextureDescriptorRecord ExecTempDescriptor(int32_t width, int32_t height)
{
    RenderTextureDescriptorRecord desc;
    desc.width = width;
    desc.height = height;
    desc.colorFormat = kRTFormatColor8888;
    desc.depthFormat = 1;
    desc.flags = kRenderCommandTempRTBaseFlags;
    return desc;
}

// The translation sits in elements 12 to 14, so the storage is column-major. Tests that look at
// one element read m_Data[12], the x offset.
Matrix4x4f ExecTranslation(float x, float y, float z)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.m_Data[12] = x;
    matrix.m_Data[13] = y;
    matrix.m_Data[14] = z;
    return matrix;
}

// Compares bits, not values: 0.0 and -0.0 would differ. That is strict enough to show that a
// matrix was handed on or put back untouched, and it suits matrices that went through no
// arithmetic.
bool ExecSameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

// The offset of the first command's kind and payload in a stream (kinds sit at offset 0).
constexpr uint64_t kExecTestFirstPayload = 4;

// What the test plug-in callbacks heard.
struct ExecPluginCall
{
    // The event ID the callback was given, in the order the plug-in commands ran.
    int32_t eventID;
    const void* data;
};
// The callbacks are plain function pointers with nowhere to keep a test's state, so they write to
// these globals. They outlive a test, so the test that uses them clears them first.
std::vector<ExecPluginCall> g_ExecPluginCalls;
std::vector<CommandBufferPluginBlitRecord> g_ExecPluginBlits;
std::vector<uint8_t> g_ExecTextureUpdate;

// This callback form has no data argument, so a null pointer is stored in its place.
void ExecPluginEvent(int32_t eventID)
{
    g_ExecPluginCalls.push_back({eventID, nullptr});
}
void ExecPluginEventAndData(int32_t eventID, void* data)
{
    g_ExecPluginCalls.push_back({eventID, data});
}
// Copies the record out instead of keeping the pointer, so the test can read the fields after Run
// without relying on how long the command's data lives.
void ExecPluginBlit(int32_t, void* data)
{
    CommandBufferPluginBlitRecord record;
    std::memcpy(&record, data, sizeof(record));
    g_ExecPluginBlits.push_back(record);
}
// Reads 32 bytes from the pointer, so the caller must supply a block at least that long. The test
// later picks single fields out of the copy by offset.
void ExecPluginTextureUpdate(int32_t, void* data)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    g_ExecTextureUpdate.assign(bytes, bytes + 32);
}

// A compute target that writes down what it was asked, installed for instance ID 77.
struct ExecComputeRecorder : CommandBufferComputeTarget
{
    // One line of text per call, in call order. Comparing the whole list at once checks the order,
    // the number of calls and their arguments together.
    std::vector<std::string> calls;
    // Reads the first byte, so byteCount must be at least 1. Five bytes starting with 9 for name
    // 11 give "value 11 5 9".
    void SetValueParam(int32_t nameID, uint32_t byteCount, const uint8_t* bytes) override
    {
        calls.push_back("value " + std::to_string(nameID) + " " + std::to_string(byteCount) + " " + std::to_string(bytes[0]));
    }
    // The texture ID is given out by the device and can't be written into an expected string, so
    // only whether it is non-zero is kept, as 1 or 0.
    void SetTextureParam(int32_t kernel, int32_t nameID, TextureID texture, int32_t dimension) override
    {
        calls.push_back("texture " + std::to_string(kernel) + " " + std::to_string(nameID) + " " + std::to_string(texture != 0) + " " +
            std::to_string(dimension));
    }
    void SetBufferParam(int32_t kernel, int32_t nameID, ComputeBufferID buffer) override
    {
        calls.push_back("buffer " + std::to_string(kernel) + " " + std::to_string(nameID) + " " + std::to_string(buffer));
    }
    void Dispatch(int32_t kernel, uint32_t x, uint32_t y, uint32_t z) override
    {
        calls.push_back("dispatch " + std::to_string(kernel) + " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    void DispatchIndirect(int32_t kernel, ComputeBufferID arguments, uint32_t offset) override
    {
        calls.push_back("indirect " + std::to_string(kernel) + " " + std::to_string(arguments) + " " + std::to_string(offset));
    }
};
// Points at a recorder on a test's stack. The test has to reset it, and the resolver, before that
// recorder goes out of scope.
ExecComputeRecorder* g_ExecCompute = nullptr;
// Knows a single instance ID. Null for the rest is how a missing compute shader is simulated.
CommandBufferComputeTarget* ExecResolveCompute(int32_t instanceID)
{
    return instanceID == 77 ? g_ExecCompute : nullptr;
}
}

// Sets a view matrix that is not the identity and checks that it survives, so that a reset to
// defaults during the execution would be noticed.
TEST_F(CommandBufferExecutionTest, AnEmptyBufferExecutesToNothing)
{
    const Matrix4x4f view = ExecTranslation(1, 2, 3);
    m_Device->SetViewMatrix(view);
    // Drops whatever the set-up handed the device, so that the empty lists below speak for the
    // execution alone.
    m_Device->ClearRecords();
    EXPECT_EQ(m_Buffer->GetSizeInBytes(), 0u);
    Run();
    EXPECT_EQ(m_Buffer->GetActiveTempRTs(), nullptr) << "an empty stream returns before anything is set up";
    EXPECT_TRUE(m_Device->draws.empty());
    EXPECT_TRUE(m_Device->boundColors.empty());
    EXPECT_TRUE(ExecSameMatrix(m_Device->GetViewMatrix(), view));
}

// Records valid commands and then overwrites the kind of one of them in the stream. The command
// after it acts as a witness: if the loop went on, the viewport would change.
TEST_F(CommandBufferExecutionTest, AnUnknownKindStopsTheLoopAndTheStateIsStillRestored)
{
    // With nothing before it the message gives 40 as the previous command, and after a depth bias
    // it gives 32, so the two cases also check how the previous kind is tracked.
    struct UnknownCase
    {
        const char* name;
        bool depthBiasFirst;
        const char* message;
    };
    for (const UnknownCase& c : {UnknownCase {"first command", false, "Unknown RenderingCommandBuffer command: 45 (previous command: 40) in Test"},
             UnknownCase {"after a depth bias", true, "Unknown RenderingCommandBuffer command: 45 (previous command: 32) in Test"}})
    {
        SCOPED_TRACE(c.name);
        m_Buffer->Clear();
        ClearReportedMessages();
        // The recorded bias of 4 and 2 differs from the 0.5 and 0.25 set on the device before Run,
        // so a bias that was not put back would fail the checks below.
        if (c.depthBiasFirst)
            m_Buffer->SetGlobalDepthBias(4.0f, 2.0f);
        // The size before a command is recorded is the offset at which its kind will be written.
        // It has to be taken here, between the optional depth bias and the float.
        const uint64_t unknownAt = m_Buffer->GetSizeInBytes();
        // This command is the one to be corrupted; its payload stays as recorded and only its kind
        // changes.
        m_Buffer->SetGlobalFloat(PropertyNameToId("_ExecUnknown"), 1.0f);
        m_Buffer->SetViewport(RectInt {1, 2, 3, 4});
        const int32_t unknown = 45;
        std::memcpy(StreamBytes() + unknownAt, &unknown, sizeof(unknown));
        // The device's state is set after recording and right before Run, because it is what the
        // execution saves and has to give back.
        m_Device->SetGlobalDepthBias(0.5f, 0.25f);
        m_Device->SetViewport(RectInt {0, 0, 640, 480});

        LogCapture log;
        Run();
        EXPECT_EQ(log.CountContaining(c.message), 1u);
        // The recorded viewport was 1, 2, 3, 4. Viewports are not put back after an execution, so
        // finding the old one here proves that the command never ran.
        EXPECT_EQ(m_Device->GetViewport(), (RectInt {0, 0, 640, 480})) << "nothing after the unknown kind runs";
        float bias = 0, slope = 0;
        m_Device->GetGlobalDepthBias(bias, slope);
        EXPECT_EQ(bias, 0.5f) << "the depth bias is put back";
        EXPECT_EQ(slope, 0.25f);
        m_Buffer->CleanupAfterExecution();
    }
}

// Overwrites the element count of a recorded array with a huge one. Playback has to notice that
// the payload would run past the end of the stream before it reads any of it.
TEST_F(CommandBufferExecutionTest, ACountPastTheStreamEndsTheLoopAsTruncated)
{
    const float values[2] = {1.0f, 2.0f};
    m_Buffer->SetGlobalFloatArray(PropertyNameToId("_ExecArray"), values, 2);
    // The largest int32: as floats it would need 8589934588 bytes, which no longer fits in 32
    // bits. A size computed in 32 bits would wrap to -4 and could slip past a simple bounds check.
    const int32_t huge = 0x7FFFFFFF;
    // The array's count follows its name id.
    std::memcpy(StreamBytes() + kExecTestFirstPayload + sizeof(int32_t), &huge, sizeof(huge));
    LogCapture log;
    Run();
    EXPECT_EQ(log.CountContaining("RenderingCommandBuffer: truncated command 27 in Test"), 1u);
    // Find gives -1 for a missing property. The array is dropped as a whole; the two values that
    // are really in the stream are not set either.
    EXPECT_EQ(GetGlobalShaderState().GetGlobalSheet().Find(kShaderParamFloat, PropertyNameToId("_ExecArray")), -1);
}

// Records two blits that differ only in their destination type. Type 3 can't be resolved without a
// camera and is skipped with a warning, while type 1 follows the active render texture.
TEST_F(CommandBufferExecutionTest, BuiltinTargetsWithoutACameraAndTheActiveTarget)
{
    Material& material = MakeMaterial(kShaderFixtureInvertBlit, "ExecInvert");
    RenderTexture& source = MakeRenderTexture(32, 32);
    RenderTexture& active = MakeRenderTexture(16, 16);
    // Has to happen before Run: the active target is looked up at playback, not when the blit is
    // recorded.
    RenderTexture::SetActive(&active);
    m_Buffer->Blit(ExecTextureTarget(source), ExecBuiltinTarget(3), &material, 0, Vector2f(1, 1), Vector2f(0, 0));
    m_Buffer->Blit(ExecTextureTarget(source), ExecBuiltinTarget(1), &material, 0, Vector2f(1, 1), Vector2f(0, 0));
    // Comes after SetActive and the recording, so the single draw expected below can only come
    // from the execution.
    m_Device->ClearRecords();

    LogCapture log;
    Run();
    EXPECT_EQ(log.CountContaining("CommandBuffer: built-in render texture type 3 not found while executing Test (Blit destination)"), 1u);
    ASSERT_EQ(m_Device->draws.size(), 1u) << "only the blit into the active target draws";
    EXPECT_EQ(m_Device->draws[0].target, active.GetColorSurface());
    EXPECT_EQ(RenderTexture::GetActive(0), &active) << "the targets are put back after a blit";
}

// Uses one temporary name on both sides of its release. The first binding must reach a real 64 by
// 32 texture, and the second must fail with a warning because the name no longer stands for
// anything.
TEST_F(CommandBufferExecutionTest, ATemporaryIsRenderedIntoUntilItIsReleased)
{
    Material& material = MakeMaterial(kShaderFixtureColor, "ExecColor");
    Mesh& cube = MakeCube();
    const int32_t tmp = PropertyNameToId("_Tmp");
    m_Buffer->GetTemporaryRT(tmp, ExecTempDescriptor(64, 32), 0);
    m_Buffer->SetRenderTarget_Single(ExecTempTarget("_Tmp"), 0, -1, 0);
    // Drawn while the temporary is still alive, so the target recorded with this draw is the
    // temporary's colour surface.
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, &cube, &material, 0, 0, nullptr);
    m_Buffer->ReleaseTemporaryRT(tmp);
    // Same name, now after the release. It must not find the texture again, although the pool
    // still has it.
    m_Buffer->SetRenderTarget_Single(ExecTempTarget("_Tmp"), 0, -1, 0);
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();

    LogCapture log;
    Run();
    ASSERT_EQ(m_Device->draws.size(), 1u);
    ASSERT_NE(m_Device->draws[0].target, nullptr) << "the draw went into the temporary, not the back buffer";
    // Goes from the surface back to its render texture, which is still there after the release
    // because it went back to the pool. Its size shows that it was made from the recorded
    // descriptor.
    RenderTexture* drawnInto = FindRenderTextureForSurface(m_Device->draws[0].target);
    ASSERT_NE(drawnInto, nullptr);
    EXPECT_EQ(drawnInto->GetWidth(), 64);
    EXPECT_EQ(drawnInto->GetHeight(), 32);
    EXPECT_EQ(log.CountContaining("CommandBuffer: temporary render texture _Tmp not found while executing Test (SetRenderTarget)"), 1u);
    EXPECT_TRUE(m_Buffer->GetOwnTempRTs().empty());
    EXPECT_EQ(pool.GetUsedCount(), 0u) << "the release gave it back to the pool";
    // A release does not remove the global property, so the sheet goes on holding the ID of a
    // texture that the pool may hand out again.
    const ShaderTextureValue* global = GetGlobalShaderState().GetGlobalSheet().FindTexture(tmp);
    ASSERT_NE(global, nullptr) << "the temporary was bound as a global texture, and the release keeps the property";
    EXPECT_EQ(global->textureID, drawnInto->GetTextureID());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "the back buffer is bound again";
}

// Runs one recorded stream twice, first with the buffer's own list and then with a caller's list,
// and compares the pool's count after each clean-up.
TEST_F(CommandBufferExecutionTest, TemporariesLiveInTheOwnOrTheExternalListUntilReleased)
{
    const int32_t first = PropertyNameToId("_ExecFirst");
    m_Buffer->GetTemporaryRT(first, ExecTempDescriptor(8, 8), 1);
    // Same name with a different size, so that the width tells which of the two a lookup returns:
    // 8 for the first and 16 for the second.
    m_Buffer->GetTemporaryRT(first, ExecTempDescriptor(16, 16), 1);
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();

    Run();
    ASSERT_EQ(m_Buffer->GetOwnTempRTs().size(), 2u) << "the same name twice keeps both";
    RenderTexture* found = m_Buffer->FindTempRT(first);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetWidth(), 8) << "the first of the name stays visible to lookups";
    EXPECT_EQ(pool.GetUsedCount(), 2u);
    m_Buffer->CleanupAfterExecution();
    EXPECT_TRUE(m_Buffer->GetOwnTempRTs().empty());
    // Both textures went back, including the 16 by 16 one that no lookup by name could reach.
    EXPECT_EQ(pool.GetUsedCount(), 0u);

    CommandBufferTempRTList external(kMemDynamicArray);
    // Playing the stream does not use it up, so the two GetTemporaryRT commands run again without
    // being recorded again.
    Run(0, &external);
    EXPECT_EQ(external.size(), 2u);
    EXPECT_TRUE(m_Buffer->GetOwnTempRTs().empty());
    m_Buffer->CleanupAfterExecution();
    EXPECT_EQ(pool.GetUsedCount(), 2u) << "the clean-up leaves an external list alone";
    // The caller who passed the list has to give its textures back. Without this call two of them
    // would stay taken from the pool.
    ReleaseTempRTList(external);
    EXPECT_TRUE(external.empty());
    EXPECT_EQ(pool.GetUsedCount(), 0u);
}

TEST_F(CommandBufferExecutionTest, PassSelectionDrawsEveryPassInOrderAndReportsAPassOutOfRangeOnce)
{
    Mesh& cube = MakeCube();
    Material& three = MakeMaterial(kShaderFixtureThreePass, "ExecThree");
    Material& one = MakeMaterial(kShaderFixtureColor, "ExecOne");
    // Guards the second half of the test: with a single pass, index 0 is the only valid one and 5
    // is sure to be out of range.
    ASSERT_EQ(one.GetShader()->GetParsedForm()->GetActiveSubShader().GetPassCount(), 1);
    // Sub-mesh 1 with pass -1, which stands for every pass. One command is expected to give three
    // draws.
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, &cube, &three, 1, -1, nullptr);
    Run();
    ASSERT_EQ(m_Device->draws.size(), 3u) << "pass -1 draws each pass of the active sub-shader";
    MaterialSharedState* shared = three.GetSharedState();
    ASSERT_NE(shared, nullptr);
    const SubShader& subShader = three.GetShader()->GetParsedForm()->GetActiveSubShader();
    // The pass cache is used as a record of order. It grows as passes are applied, so entry n
    // holding pass n means that they were applied as 0, 1, 2.
    ASSERT_EQ(shared->GetPassCacheCount(), 3);
    for (int32_t pass = 0; pass < 3; ++pass)
        EXPECT_EQ(shared->GetCachedPass(pass), subShader.GetPass(pass)) << "passes applied in increasing order";
    // Sub-mesh 1 starts after 18 indices of 2 bytes each, so its first byte is 36. Sub-mesh 0
    // would give 0.
    EXPECT_EQ(m_Device->draws[0].range.m_FirstIndexByte, 36) << "the recorded sub-mesh";
    m_Buffer->CleanupAfterExecution();

    m_Buffer->Clear();
    m_Device->ClearRecords();
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, &cube, &one, 0, 5, nullptr);
    // The same faulty command twice: both are skipped, but only the first is reported.
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, &cube, &one, 0, 5, nullptr);
    LogCapture log;
    Run();
    EXPECT_EQ(log.CountContaining("RenderingCommandBuffer: invalid pass index 5 in DrawMesh"), 1u);
    EXPECT_TRUE(m_Device->draws.empty());
}

// A script's sub-mesh -1 draws the first sub-mesh, as a renderer's draw does; past the end, the
// last. The cube's sub-mesh 1 starts after sub-mesh 0's 18 indices.
TEST_F(CommandBufferExecutionTest, DrawMeshClampsItsSubMeshIntoTheMeshsRange)
{
    Mesh& cube = MakeCube();
    Material& material = MakeMaterial(kShaderFixtureColor, "ExecSubMesh");
    struct Case
    {
        int32_t asked;
        int32_t firstIndexByte;
    };
    // A request of -1 becomes sub-mesh 0 and starts at byte 0; a request of 9 becomes the last
    // sub-mesh, 1, and starts at byte 36.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{1, 36}, Case{9, 36}})
    {
        SCOPED_TRACE(c.asked);
        m_Buffer->Clear();
        m_Device->ClearRecords();
        m_Buffer->AddDrawMesh(Matrix4x4f::identity, &cube, &material, c.asked, 0, nullptr);
        Run();
        ASSERT_EQ(m_Device->draws.size(), 1u);
        EXPECT_EQ(m_Device->draws[0].range.m_FirstIndexByte, c.firstIndexByte);
        // Both sub-meshes have 18 indices, so the first index byte is what tells them apart. The
        // count rules out a draw of the whole cube, which would be 36.
        EXPECT_EQ(m_Device->draws[0].range.m_IndexCount, 18);
        m_Buffer->CleanupAfterExecution();
    }
}

TEST_F(CommandBufferExecutionTest, DrawMeshUsesTheRecordedMatrixAndPropertiesAndPutsTheWorldMatrixBack)
{
    Mesh& cube = MakeCube();
    Material& material = MakeMaterial(kShaderFixtureColor, "ExecMatrix");
    // The drawn matrix, the one set before and the identity all differ, so neither check below can
    // pass by accident with a default.
    const Matrix4x4f moved = ExecTranslation(0, 5, 0);
    const Matrix4x4f before = ExecTranslation(3, 0, 0);
    m_Device->SetWorldMatrix(before);
    m_Buffer->AddDrawMesh(moved, &cube, &material, 0, 0, nullptr);
    Run();
    ASSERT_EQ(m_Device->draws.size(), 1u);
    EXPECT_TRUE(ExecSameMatrix(m_Device->draws[0].world, moved));
    EXPECT_TRUE(ExecSameMatrix(m_Device->GetWorldMatrix(), before));
    m_Buffer->CleanupAfterExecution();

    // A mesh destroyed between recording and execution draws nothing.
    m_Device->ClearRecords();
    // Has to leave the fixture's list before it is destroyed, or TearDown would call into a
    // deleted object. The erase relies on MakeCube having added the cube, since erasing the end
    // iterator is undefined.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &cube));
    // TearDown releases device buffers only for meshes still in its list, so this one is released
    // by hand, while the mesh still exists.
    cube.ReleaseDeviceBuffers(*m_Device);
    DestroyObjectInstance(&cube);
    // Plays the same stream again. The recorded command now refers to a mesh that is gone, and it
    // has to be skipped without touching it.
    Run();
    EXPECT_TRUE(m_Device->draws.empty());
}

// DrawMesh commands in a row with one material, shader and pass and no property block draw under
// the pass the first applied, each with its own matrix; anything between them, another material,
// a property block or several passes applies the pass again.
TEST_F(CommandBufferExecutionTest, DrawMeshesInARowApplyTheirPassOnceUntilSomethingChanges)
{
    // The cube stays the same throughout, so a pass that is applied again can be put down to the
    // material, the block, the pass count or the command in between, never to the geometry.
    Mesh& cube = MakeCube();
    Material& first = MakeMaterial(kShaderFixtureColor, "ExecRunFirst");
    // Same shader and pass as the first material, so switching between them shows that sharing a
    // shader is not enough to share an applied pass.
    Material& second = MakeMaterial(kShaderFixtureColor, "ExecRunSecond");
    second.SetFloat(PropertyNameToId("_ExecRunValue"), 3.0f);
    Material& three = MakeMaterial(kShaderFixtureThreePass, "ExecRunThree");
    ShaderParameterSheet block(kMemTempAlloc);
    block.SetFloat(PropertyNameToId("_ExecRunBlock"), 2.0f);
    const int32_t global = PropertyNameToId("_ExecRunGlobal");
    // 'f' and 's': DrawMesh of the first or second material; 'b': the first with the block; 'g':
    // a global float set; 't': every pass of the three-pass material.
    struct Case
    {
        const char* commands;
        int32_t applications;
        size_t draws;
    };
    // In "fbff" the first f, the block draw and the final pair make three applications for four
    // draws; the pair shares one. In "ftf" the three-pass command costs three and splits the
    // others, giving 1 + 3 + 1 = 5. In "tt" nothing is shared, so it is 3 + 3 = 6.
    for (const Case& c : {Case{"fff", 1, 3}, Case{"ffgf", 2, 3}, Case{"fsf", 3, 3}, Case{"fbff", 3, 4}, Case{"ffbf", 3, 4},
             Case{"tt", 6, 6}, Case{"ftf", 5, 5}, Case{"ssff", 2, 4}})
    {
        SCOPED_TRACE(c.commands);
        m_Buffer->Clear();
        // Also sets passApplications back to 0, which the count below relies on, since the device
        // is shared by the cases.
        m_Device->ClearRecords();
        // Each draw's matrix: a multi-pass command draws once per pass under its own.
        std::vector<Matrix4x4f> expected;
        int32_t commandIndex = 0;
        for (const char* command = c.commands; *command != 0; ++command)
        {
            // Gives each command its own x offset, so a draw that reused its neighbour's matrix
            // would be caught. A 'g' uses up a number too: "ffgf" draws at 1, 2 and 4.
            const Matrix4x4f matrix = ExecTranslation(float(++commandIndex), 0, 0);
            switch (*command)
            {
            // The continue goes on to the next letter and skips the insert after the switch,
            // because a global float makes no draw and must not add an expected matrix.
            case 'g': m_Buffer->SetGlobalFloat(global, 1.0f); continue;
            case 't': m_Buffer->AddDrawMesh(matrix, &cube, &three, 0, -1, nullptr); break;
            case 's': m_Buffer->AddDrawMesh(matrix, &cube, &second, 0, 0, nullptr); break;
            case 'b': m_Buffer->AddDrawMesh(matrix, &cube, &first, 0, 0, &block); break;
            default: m_Buffer->AddDrawMesh(matrix, &cube, &first, 0, 0, nullptr); break;
            }
            // A 't' draws three times with one matrix, so it adds three copies; this keeps
            // expected lined up with the device's list of draws.
            expected.insert(expected.end(), *command == 't' ? 3 : 1, matrix);
        }
        Run();
        EXPECT_EQ(m_Device->passApplications, c.applications);
        ASSERT_EQ(m_Device->draws.size(), c.draws);
        // Checks the test's own table: the draw count written in the case has to agree with the
        // letters, or the loop below would index past the end of expected.
        ASSERT_EQ(expected.size(), c.draws);
        for (size_t draw = 0; draw < c.draws; ++draw)
            EXPECT_TRUE(ExecSameMatrix(m_Device->draws[draw].world, expected[draw])) << draw;
        m_Buffer->CleanupAfterExecution();
    }
}

// Three recorded draws that must all be skipped: two with a material that lacks instancing, and
// one with an instancing material but no property block.
TEST_F(CommandBufferExecutionTest, InstancedDrawsNeedAnInstancingMaterialAndAPropertyBlock)
{
    Mesh& cube = MakeCube();
    Material& plain = MakeMaterial(kShaderFixtureColor, "ExecNoInstancing");
    Material& instancing = MakeMaterial(kShaderFixtureColor, "ExecInstancing");
    instancing.SetEnableInstancing(true);
    const Matrix4x4f matrices[2] = {Matrix4x4f::identity, ExecTranslation(1, 0, 0)};
    ShaderParameterSheet block(kMemTempAlloc);
    block.SetFloat(PropertyNameToId("_ExecBlock"), 1.0f);
    m_Buffer->AddDrawMeshInstanced(&cube, 0, &plain, 0, matrices, 2, &block);
    // Repeats the first command so that the count of 1 below also shows that the message is logged
    // once and not per draw.
    m_Buffer->AddDrawMeshInstanced(&cube, 0, &plain, 0, matrices, 2, &block);
    // Without a block the matrices were not recorded: the draw is skipped.
    m_Buffer->AddDrawMeshInstanced(&cube, 0, &instancing, 0, matrices, 2, nullptr);

    LogCapture log;
    Run();
    EXPECT_EQ(log.CountContaining(
                  "CommandBuffer: material 'ExecNoInstancing' cannot be used with DrawMeshInstanced because it doesn't enable instancing."),
        1u);
    // The third draw adds no message to the one expected above; its only visible effect is that no
    // draw arrives.
    EXPECT_TRUE(m_Device->draws.empty());
}

// Follows the reference count of the material's shared data. Each recorded draw takes one
// reference per execution, and they add up until the clean-up.
TEST_F(CommandBufferExecutionTest, EachExecutionAcquiresTheMaterialDataAndTheCleanUpReleasesAll)
{
    Mesh& cube = MakeCube();
    Material& material = MakeMaterial(kShaderFixtureColor, "ExecAcquire");
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, &cube, &material, 0, 0, nullptr);
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, &cube, &material, 0, 0, nullptr);
    Run();
    MaterialSharedState* shared = material.GetSharedState();
    ASSERT_NE(shared, nullptr);
    // Already includes the two references held by the first execution, so the count without any
    // execution is afterOne - 2.
    const int32_t afterOne = shared->GetRefCount();
    Run();
    // Running again without a clean-up in between is allowed, and the second run adds its
    // references to those of the first.
    EXPECT_EQ(m_Buffer->GetAcquiredMaterialCount(), 4) << "two references, two executions";
    EXPECT_EQ(shared->GetRefCount(), afterOne + 2);
    EXPECT_EQ(m_Device->draws.size(), 4u);
    m_Buffer->CleanupAfterExecution();
    EXPECT_EQ(m_Buffer->GetAcquiredMaterialCount(), 0);
    // All four references are gone: afterOne + 2 - 4 is afterOne - 2, the count from before the
    // first run.
    EXPECT_EQ(shared->GetRefCount(), afterOne - 2);
}

// Releases an executed buffer without calling CleanupAfterExecution. The last release must then do
// that work itself, but it must not touch a list that belongs to the caller.
TEST_F(CommandBufferExecutionTest, TheLastReleaseGivesBackWhatAnExecutionWithoutItsCleanUpHeld)
{
    Mesh& cube = MakeCube();
    Material& material = MakeMaterial(kShaderFixtureColor, "ExecLastRelease");
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    for (const bool withExternalList : {false, true})
    {
        SCOPED_TRACE(withExternalList ? "external list" : "own list");
        // A buffer of its own, not m_Buffer, because TearDown cleans that one up before it
        // releases it and would hide what is tested here.
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        ASSERT_NE(buffer, nullptr);
        buffer->GetTemporaryRT(PropertyNameToId("_ExecLastRelease"), ExecTempDescriptor(8, 8), 0);
        buffer->AddDrawMesh(Matrix4x4f::identity, &cube, &material, 0, 0, nullptr);
        CommandBufferTempRTList external(kMemDynamicArray);
        buffer->Execute(GetGlobalShaderState(), m_Queue, 0, withExternalList ? &external : nullptr);
        MaterialSharedState* shared = material.GetSharedState();
        ASSERT_NE(shared, nullptr);
        // Includes the single reference taken by the one recorded draw, which is why exactly one
        // less is expected after the release.
        const int32_t heldByExecution = shared->GetRefCount();
        ASSERT_EQ(pool.GetUsedCount(), 1u);

        // Drops the only reference, so the buffer is destroyed here and must not be used below.
        // The shared data stays valid because the material holds it as well.
        buffer->Release();
        EXPECT_EQ(shared->GetRefCount(), heldByExecution - 1) << "the acquired material data is released";
        if (withExternalList)
        {
            EXPECT_EQ(external.size(), 1u) << "the caller's list is the caller's to release";
            EXPECT_EQ(pool.GetUsedCount(), 1u);
            // Empties the caller's list before the next check, so that both cases can expect a
            // pool with nothing taken.
            ReleaseTempRTList(external);
        }
        EXPECT_EQ(pool.GetUsedCount(), 0u) << "no temporary stays taken from the pool";
    }
}

namespace
{
// Releases on other threads: the thread sanitizer runs these.
class CommandBufferExecutionConcurrency : public CommandBufferExecutionTest
{
};
} // namespace

// A buffer that still holds temporaries and material data is released on a worker. Nothing may be
// given back there; the main thread does it later through DestroyBuffersReleasedOffMainThread.
TEST_F(CommandBufferExecutionConcurrency, ALastReleaseOffTheMainThreadLeavesThePoolToTheMainThread)
{
    Mesh& cube = MakeCube();
    Material& material = MakeMaterial(kShaderFixtureColor, "ExecWorkerRelease");
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    m_Buffer->GetTemporaryRT(PropertyNameToId("_ExecWorkerRelease"), ExecTempDescriptor(8, 8), 0);
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, &cube, &material, 0, 0, nullptr);
    Run();
    MaterialSharedState* shared = material.GetSharedState();
    ASSERT_NE(shared, nullptr);
    const int32_t heldByExecution = shared->GetRefCount();
    ASSERT_EQ(pool.GetUsedCount(), 1u);

    // Takes the pointer out of the fixture first. The worker's release is the last one, and with
    // m_Buffer still set TearDown would clean up and release the same buffer again.
    RenderingCommandBuffer* executed = m_Buffer;
    m_Buffer = nullptr;
    // Joined at once, so the checks that follow run after the release has finished and do not race
    // with it.
    std::thread([executed] { executed->Release(); }).join();
    EXPECT_EQ(pool.GetUsedCount(), 1u) << "the worker did not reach the pool";
    // The material data waits as well, not only the temporary: the reference taken by the
    // execution is still counted.
    EXPECT_EQ(shared->GetRefCount(), heldByExecution);

    // A buffer holding nothing of an execution goes at once, wherever it is released.
    const int64_t liveBefore = GetMemoryLabelLiveBytes(kMemRenderer);
    // Created after the live bytes were read, so the waiting buffer's memory is part of the
    // baseline and only this buffer can move the number.
    RenderingCommandBuffer* idle = RenderingCommandBuffer::Create(kMemRenderer);
    ASSERT_NE(idle, nullptr);
    // Gives the buffer recorded bytes without ever executing it, so there is a stream to free but
    // nothing held by an execution.
    idle->SetGlobalFloat(PropertyNameToId("_ExecWorkerIdle"), 1.0f);
    std::thread([idle] { idle->Release(); }).join();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemRenderer), liveBefore);

    // Called on the main thread, where the pool may be used. This is the point at which the
    // texture and the material reference are given back.
    RenderingCommandBuffer::DestroyBuffersReleasedOffMainThread();
    EXPECT_EQ(pool.GetUsedCount(), 0u);
    EXPECT_EQ(shared->GetRefCount(), heldByExecution - 1);
    // A second call finds nothing waiting. If the buffer were still listed, it would be destroyed
    // twice.
    RenderingCommandBuffer::DestroyBuffersReleasedOffMainThread();
    EXPECT_EQ(pool.GetUsedCount(), 0u) << "each buffer is destroyed once";
}

// Passes a list, frees it and then does a lookup on the buffer. That is only valid if Execute goes
// back to the buffer's own list before it returns, on both of its return paths.
TEST_F(CommandBufferExecutionTest, NoPointerToAnExternalListOutlivesTheExecution)
{
    const int32_t tmp = PropertyNameToId("_ExecFreedList");
    m_Buffer->GetTemporaryRT(tmp, ExecTempDescriptor(8, 8), 0);
    // The kept-state return leaves Execute by its own path.
    for (const int32_t flags : {0, 1})
    {
        SCOPED_TRACE(flags);
        // Kept on the heap so that the memory is really freed before the lookup. With a list on
        // the stack, a leftover pointer could go on working unnoticed.
        auto external = std::make_unique<CommandBufferTempRTList>(kMemDynamicArray);
        Run(flags, external.get());
        ASSERT_EQ(external->size(), 1u);
        // The textures go back to the pool before the list is freed, since the list is the only
        // thing that still names them.
        ReleaseTempRTList(*external);
        external.reset();
        EXPECT_EQ(m_Buffer->GetActiveTempRTs(), &m_Buffer->GetOwnTempRTs());
        // With the freed list still named, this lookup reads freed memory.
        LogCapture log;
        EXPECT_EQ(m_Buffer->FindTempRT(tmp), nullptr);
        // Rules out the other way to get null: the active list has to be the empty own one, not
        // missing, because a lookup without a list would log this message.
        EXPECT_EQ(log.CountContaining("not setup for execution"), 0u);
        m_Buffer->CleanupAfterExecution();
    }
    Run();
    EXPECT_NE(m_Buffer->FindTempRT(tmp), nullptr) << "an execution without a list fills the own list";
}

// Four runs that separate what an execution leaves behind from what it puts back, the latter
// depending on flags bit 0.
TEST_F(CommandBufferExecutionTest, ViewportsAndClearsStayButTargetsComeBackOnlyAfterTargetCommands)
{
    RenderTexture& texture = MakeRenderTexture(32, 32);
    // A full-target viewport: the clear then goes to the device's own clear.
    m_Buffer->SetViewport(RectInt {0, 0, 640, 480});
    m_Buffer->ClearRenderTarget(1, ColorRGBAf(1, 0, 0, 1), 0, 1.0f);
    // Different from the recorded viewport, so that the full-window one found after Run must have
    // come from the command and was not put back.
    m_Device->SetViewport(RectInt {4, 5, 6, 7});
    m_Device->ClearRecords();
    Run();
    EXPECT_EQ(m_Device->GetViewport(), (RectInt {0, 0, 640, 480}));
    ASSERT_EQ(m_Device->clears.size(), 1u);
    EXPECT_EQ(m_Device->clearColors[0].r, 1.0f);
    EXPECT_TRUE(m_Device->boundColors.empty()) << "no target command, no rebinding";
    m_Buffer->CleanupAfterExecution();

    m_Buffer->Clear();
    // From here on the stream is not cleared again, so this target command also plays in the two
    // runs further down.
    m_Buffer->SetRenderTarget_Single(ExecTextureTarget(texture), 0, -1, 0);
    m_Device->ClearRecords();
    Run();
    ASSERT_EQ(m_Device->boundColors.size(), 2u) << "bound by the command, then put back";
    EXPECT_EQ(m_Device->boundColors[0], texture.GetColorSurface());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    m_Buffer->CleanupAfterExecution();

    // With flags bit 0 the buffer's targets, matrices and depth bias stay.
    const Matrix4x4f view = ExecTranslation(0, 0, -9);
    // Added to the recorded target command, so the next run changes the target, the view matrix
    // and the depth bias together.
    m_Buffer->SetGlobalDepthBias(3.0f, 1.0f);
    m_Buffer->SetViewProjectionMatrices(&view, nullptr);
    m_Device->SetGlobalDepthBias(0, 0);
    Run(1);
    EXPECT_EQ(RenderTexture::GetActive(0), &texture);
    EXPECT_TRUE(ExecSameMatrix(m_Device->GetViewMatrix(), view));
    float bias = 0, slope = 0;
    m_Device->GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 3.0f);
    m_Buffer->CleanupAfterExecution();

    // Without it they are put back.
    const Matrix4x4f before = ExecTranslation(1, 1, 1);
    // The run before kept its state, so the starting state has to be set by hand. These are the
    // values that the last run must bring back.
    RenderTexture::SetActive(nullptr);
    m_Device->SetViewMatrix(before);
    m_Device->SetGlobalDepthBias(0, 0);
    Run();
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    EXPECT_TRUE(ExecSameMatrix(m_Device->GetViewMatrix(), before));
    m_Device->GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 0.0f);
}

// A view matrix recorded alone leaves the device's projection as it was, and a projection alone
// the view (the state kept with flags bit 0, so that what the command set is what is read).
TEST_F(CommandBufferExecutionTest, AViewOrProjectionMatrixAloneLeavesTheOtherAsItWas)
{
    // Four matrices that all differ, so a value that was set, kept or replaced by a default can be
    // told apart.
    const Matrix4x4f view = ExecTranslation(0, 0, -9);
    const Matrix4x4f projection = ExecTranslation(0.25f, 0.5f, 2);
    const Matrix4x4f earlierView = ExecTranslation(1, 1, 1);
    const Matrix4x4f earlierProjection = ExecTranslation(3, 4, 5);
    struct MatrixCase
    {
        const char* name;
        const Matrix4x4f* view;
        const Matrix4x4f* projection;
    };
    for (const MatrixCase& c : {MatrixCase {"view alone", &view, nullptr}, MatrixCase {"projection alone", nullptr, &projection}})
    {
        SCOPED_TRACE(c.name);
        m_Buffer->Clear();
        m_Device->SetViewMatrix(earlierView);
        m_Device->SetProjectionMatrix(earlierProjection);
        m_Buffer->SetViewProjectionMatrices(c.view, c.projection);
        Run(1);
        // The matrix that was given must have arrived, and the one recorded as null must still be
        // the earlier one.
        EXPECT_TRUE(ExecSameMatrix(m_Device->GetViewMatrix(), c.view != nullptr ? view : earlierView));
        EXPECT_TRUE(ExecSameMatrix(m_Device->GetProjectionMatrix(), c.projection != nullptr ? projection : earlierProjection));
        m_Buffer->CleanupAfterExecution();
    }
}

// The first run alone would also pass if the command did nothing. The second run plays the same
// command with the state kept and shows that it does change the mode and the filter.
TEST_F(CommandBufferExecutionTest, AShadowMapsSamplingModeIsPutBackUnlessTheStateIsKept)
{
    RenderTexture& shadow = MakeRenderTexture(32, 32, kRTFormatShadowMap);
    ASSERT_EQ(shadow.GetColorFormat(), 3);
    // A filter mode other than 0, because the command switches it to 0; starting from 0 would hide
    // both the change and its return.
    shadow.SetFilterMode(1);
    const int32_t modeBefore = shadow.GetShadowSamplingMode();
    m_Buffer->SetShadowSamplingMode(ExecTextureTarget(shadow), 1);
    Run();
    EXPECT_EQ(shadow.GetShadowSamplingMode(), 0);
    EXPECT_EQ(shadow.GetSettings().m_FilterMode, 1);
    m_Buffer->CleanupAfterExecution();

    Run(1);
    EXPECT_EQ(shadow.GetShadowSamplingMode(), 1);
    EXPECT_EQ(shadow.GetSettings().m_FilterMode, 0) << "mode 1 samples with point filtering";
    (void)modeBefore;
}

TEST_F(CommandBufferExecutionTest, BuiltinIdsReachTheStoreOnlyWithinItsTables)
{
    struct BuiltinCase
    {
        const char* name;
        int32_t nameID;
        bool matrix;
        bool lands;
    };
    const int32_t vectorIndex = 5;
    // A shadow matrix: the restore recomputes the camera matrices, not these.
    const int32_t matrixIndex = 6;
    // The top two bits choose the table and the low bits the index: 1 for vectors and 2 for
    // matrices. Vector 5 is 0x40000005; matrix 6 is 0x80000006, which is negative as an int32, so
    // code that handles these IDs can't take a negative number for an invalid one.
    for (const BuiltinCase& c : {BuiltinCase {"vector in range", int32_t((1u << 30) | vectorIndex), false, true},
             BuiltinCase {"vector past 114", int32_t((1u << 30) | 200u), false, false},
             BuiltinCase {"matrix in range", int32_t((2u << 30) | matrixIndex), true, true},
             BuiltinCase {"matrix past 22", int32_t((2u << 30) | 40u), true, false}})
    {
        SCOPED_TRACE(c.name);
        m_Buffer->Clear();
        // Each case needs its own first report, since a message already given for an earlier case
        // could otherwise be held back.
        ClearReportedMessages();
        if (c.matrix)
            m_Buffer->SetGlobalMatrix(c.nameID, ExecTranslation(7, 7, 7));
        else
            m_Buffer->SetGlobalVector(c.nameID, Vector4f(7, 7, 7, 7));
        // Twice: the warning of a dropped id is reported once.
        m_Buffer->Clear();
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            if (c.matrix)
                m_Buffer->SetGlobalMatrix(c.nameID, ExecTranslation(7, 7, 7));
            else
                m_Buffer->SetGlobalVector(c.nameID, Vector4f(7, 7, 7, 7));
        }
        LogCapture log;
        Run();
        const BuiltinShaderParamValues& store = m_Device->GetBuiltinParamValues();
        if (c.lands)
        {
            EXPECT_TRUE(log.Empty());
            // Every written component is 7, and element 12 is the x offset of the translation, so
            // one element is enough to show that the value landed.
            if (c.matrix)
                EXPECT_EQ(store.GetMatrixParam(matrixIndex).m_Data[12], 7.0f);
            else
                EXPECT_EQ(store.GetVectorParam(vectorIndex).x, 7.0f);
        }
        else
            EXPECT_EQ(log.Entries().size(), 1u) << "one warning for the dropped id";
        m_Buffer->CleanupAfterExecution();
    }
}

TEST_F(CommandBufferExecutionTest, GlobalsAndKeywordsWriteIntoTheContext)
{
    const int32_t floatName = PropertyNameToId("_ExecFloat");
    const int32_t vectorName = PropertyNameToId("_ExecVector");
    const float values[3] = {1, 2, 3};
    const int32_t keyword = GetShaderKeywordIndex("EXEC_KEYWORD");
    m_Buffer->SetGlobalFloat(floatName, 2.5f);
    m_Buffer->SetGlobalVector(vectorName, Vector4f(1, 2, 3, 4));
    m_Buffer->SetGlobalFloatArray(PropertyNameToId("_ExecFloats"), values, 3);
    m_Buffer->SetShaderKeyword(keyword, true);
    // Goes through the script entry point instead of Run, so the clean-up checked at the end is
    // done by that call and not by the test.
    Graphics::ExecuteCommandBuffer(*m_Buffer);
    const ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
    const int32_t floatIndex = sheet.Find(kShaderParamFloat, floatName);
    // An assertion and not an expectation, because the index is used right below and -1 would read
    // outside the sheet.
    ASSERT_GE(floatIndex, 0);
    EXPECT_EQ(*reinterpret_cast<const float*>(sheet.GetValueData(floatIndex)), 2.5f);
    EXPECT_GE(sheet.Find(kShaderParamVector, vectorName), 0);
    EXPECT_GE(sheet.Find(kShaderParamFloat, PropertyNameToId("_ExecFloats")), 0);
    EXPECT_TRUE(GetGlobalShaderState().GetKeywords().IsEnabled(keyword)) << "the script call's effects persist";
    EXPECT_EQ(m_Buffer->GetAcquiredMaterialCount(), 0) << "the script call cleans up";
}

// Buffer ID 0 stands for a buffer that is gone. The commands that name it are skipped while those
// around them still run.
TEST_F(CommandBufferExecutionTest, ComputeBuffersGoByIDAndAGoneBufferIsSkipped)
{
    m_Buffer->CopyCounterValue(3, 4, 12);
    m_Buffer->CopyCounterValue(0, 4, 12);
    // The last argument says whether the counter is preserved: false resets it and true leaves it,
    // so of buffers 9 and 10 only 9 gets a counter value.
    m_Buffer->SetRandomWriteTarget_Buffer(1, 9, false);
    m_Buffer->SetRandomWriteTarget_Buffer(2, 10, true);
    m_Buffer->SetRandomWriteTarget_Buffer(3, 0, false);
    Run();
    ASSERT_EQ(m_Device->counterCopies.size(), 1u);
    EXPECT_EQ(m_Device->counterCopies[0].source, 3u);
    EXPECT_EQ(m_Device->counterCopies[0].destination, 4u);
    EXPECT_EQ(m_Device->counterCopies[0].offset, 12u);
    ASSERT_EQ(m_Device->counterValues.size(), 1u) << "the counter is reset unless it is preserved";
    EXPECT_EQ(m_Device->counterValues[0].first, 9u);
    // Three were recorded, and the one for slot 3 with buffer 0 never reaches the device.
    ASSERT_EQ(m_Device->randomWriteBuffers.size(), 2u);
    EXPECT_EQ(m_Device->randomWriteBuffers[1].first, 2u);
    EXPECT_EQ(m_Device->randomWriteBuffers[1].second, 10u);
}

TEST_F(CommandBufferExecutionTest, ComputeCommandsReachTheResolvedTargetOnly)
{
    ExecComputeRecorder recorder;
    g_ExecCompute = &recorder;
    SetCommandBufferComputeResolver(&ExecResolveCompute);
    RenderTexture& texture = MakeRenderTexture(8, 8);
    const uint8_t bytes[5] = {9, 8, 7, 6, 5};
    m_Buffer->SetComputeValueParam(77, 11, 5, bytes);
    m_Buffer->SetComputeTextureParam(77, 1, 12, ExecTextureTarget(texture));
    m_Buffer->SetComputeBufferParam(77, 2, 13, 21);
    m_Buffer->DispatchCompute(77, 0, 4, 5, 6);
    m_Buffer->DispatchComputeIndirect(77, 1, 22, 16);
    // Instance 78 is unknown to the resolver. It comes last, so a dispatch that got through would
    // show up as an extra line at the end.
    m_Buffer->DispatchCompute(78, 0, 1, 1, 1);
    Run();
    // Both are reset before the recorder goes out of scope, and no assertion that could leave the
    // test early stands between installing and resetting them.
    SetCommandBufferComputeResolver(nullptr);
    g_ExecCompute = nullptr;
    const std::vector<std::string> expected = {"value 11 5 9", "texture 1 12 1 2", "buffer 2 13 21", "dispatch 0 4 5 6", "indirect 1 22 16"};
    EXPECT_EQ(recorder.calls, expected) << "an unresolved compute shader does nothing";
}

// The command is not dropped: the slot is still bound, but with texture ID 0, so the plain texture
// never becomes writable.
TEST_F(CommandBufferExecutionTest, RandomWriteTexturesNeedRandomWriteEnabled)
{
    RenderTexture& plain = MakeRenderTexture(8, 8);
    m_Buffer->SetRandomWriteTarget_Texture(1, ExecTextureTarget(plain));
    LogCapture log;
    Run();
    EXPECT_EQ(log.CountContaining("cannot be used with SetRandomWriteTarget because it does not have random write enabled"), 1u);
    ASSERT_EQ(m_Device->randomWriteTextures.size(), 1u);
    EXPECT_EQ(m_Device->randomWriteTextures[0].second, 0u);
}

TEST_F(CommandBufferExecutionTest, PluginCommandsReachTheirCallbacksWithTheirArguments)
{
    g_ExecPluginCalls.clear();
    g_ExecPluginBlits.clear();
    g_ExecTextureUpdate.clear();
    RenderTexture& source = MakeRenderTexture(8, 8);
    RenderTexture& destination = MakeRenderTexture(8, 8);
    // Only its address matters; the callback has to receive this very pointer and not a copy.
    int data = 0;
    m_Buffer->IssuePluginEventInternal(&ExecPluginEvent, 5);
    m_Buffer->IssuePluginEventAndDataInternal(&ExecPluginEventAndData, 6, &data);
    // The numbers 2, 3 and 4 differ so that a mix-up of command, parameter and flags in the record
    // would show.
    m_Buffer->IssuePluginCustomBlitInternal(&ExecPluginBlit, 2, ExecTextureTarget(source), ExecTextureTarget(destination), 3, 4);
    m_Buffer->IssuePluginCustomTextureUpdateInternal(&ExecPluginTextureUpdate, &source, 0xABCD);
    Run();
    ASSERT_EQ(g_ExecPluginCalls.size(), 2u);
    EXPECT_EQ(g_ExecPluginCalls[0].eventID, 5);
    EXPECT_EQ(g_ExecPluginCalls[1].eventID, 6);
    EXPECT_EQ(g_ExecPluginCalls[1].data, &data);
    ASSERT_EQ(g_ExecPluginBlits.size(), 1u);
    EXPECT_EQ(g_ExecPluginBlits[0].sourceTextureID, source.GetTextureID());
    EXPECT_EQ(g_ExecPluginBlits[0].destinationColorSurface, destination.GetColorSurface());
    EXPECT_EQ(g_ExecPluginBlits[0].command, 2u);
    EXPECT_EQ(g_ExecPluginBlits[0].commandParam, 3u);
    EXPECT_EQ(g_ExecPluginBlits[0].commandFlags, 4u);
    ASSERT_EQ(g_ExecTextureUpdate.size(), 32u);
    uint32_t userData = 0, textureID = 0;
    // In the block given to the callback the user data starts at byte 8 and the texture ID at byte
    // 12, 4 bytes each. A plug-in reads them at these offsets, so a change of layout must fail
    // here.
    std::memcpy(&userData, g_ExecTextureUpdate.data() + 8, 4);
    std::memcpy(&textureID, g_ExecTextureUpdate.data() + 12, 4);
    EXPECT_EQ(userData, 0xABCDu);
    EXPECT_EQ(textureID, source.GetTextureID());
}

TEST_F(CommandBufferExecutionTest, ProceduralDrawsNeedTheirMaterial)
{
    Material& material = MakeMaterial(kShaderFixtureColor, "ExecProcedural");
    m_Buffer->AddDrawProcedural(Matrix4x4f::identity, &material, 0, 0, 6, 1, nullptr);
    m_Buffer->AddDrawProcedural(Matrix4x4f::identity, nullptr, 0, 0, 6, 1, nullptr);
    Run();
    ASSERT_EQ(m_Device->procedural.size(), 1u);
    // The device notes vertices times instances, here 6 * 1. A second entry would mean that the
    // draw without a material had gone through.
    EXPECT_EQ(m_Device->procedural[0], 6);
}

// Runs three commands that bind a target, each starting from another active texture, and looks at
// the first and the last binding the device received.
TEST_F(CommandBufferExecutionTest, EachTargetCommandPutsTheSavedTargetsBack)
{
    RenderTexture& texture = MakeRenderTexture(32, 32);
    RenderTexture& other = MakeRenderTexture(16, 16);
    Material& material = MakeMaterial(kShaderFixtureInvertBlit, "ExecRestoreBlit");
    struct RestoreCase
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything and get
        // what they need as arguments.
        void (*record)(RenderingCommandBuffer& buffer, RenderTexture& texture, Material& material);
    };
    const RestoreCase cases[] = {
        {"SetRenderTarget", [](RenderingCommandBuffer& buffer, RenderTexture& target, Material&) {
             buffer.SetRenderTarget_Single(ExecTextureTarget(target), 0, -1, 0);
         }},
        {"SetRenderTarget with colour buffers", [](RenderingCommandBuffer& buffer, RenderTexture& target, Material&) {
             // Two colour targets, where the saved state has one. The check for a count of 1 in
             // the last binding shows that the second is not left bound.
             const RenderTargetIdentifier colors[2] = {ExecTextureTarget(target), ExecTextureTarget(target)};
             buffer.SetRenderTarget_Multiple(2, colors, ExecTextureTarget(target), 0, -1, 0);
         }},
        {"Blit", [](RenderingCommandBuffer& buffer, RenderTexture& target, Material& blit) {
             // The source is type 1, the active texture, so this blit reads from the target that
             // has to be bound again afterwards.
             buffer.Blit(ExecBuiltinTarget(1), ExecTextureTarget(target), &blit, 0, Vector2f(1, 1), Vector2f(0, 0));
         }},
    };
    for (const RestoreCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Buffer->Clear();
        c.record(*m_Buffer, texture, material);
        RenderTexture::SetActive(&other);
        // Follows SetActive, so that the first binding in the list is the command's own and not
        // the one that prepared the case.
        m_Device->ClearRecords();
        Run();
        ASSERT_GE(m_Device->boundColors.size(), 2u);
        EXPECT_EQ(m_Device->boundColors.front(), texture.GetColorSurface()) << "the command bound its target";
        EXPECT_EQ(m_Device->boundColors.back(), other.GetColorSurface()) << "the saved target is bound again";
        EXPECT_EQ(m_Device->boundCounts.back(), 1);
        EXPECT_EQ(RenderTexture::GetActive(0), &other);
        m_Buffer->CleanupAfterExecution();
    }
}

// Checks three things for each way a target can fail to resolve: exactly one message is logged, it
// names the right place, and the target bound before stays bound.
TEST_F(CommandBufferExecutionTest, AFailedResolutionSkipsItsCommandWithTheCommandsName)
{
    RenderTexture& texture = MakeRenderTexture(16, 16);
    RenderTexture& active = MakeRenderTexture(8, 8);
    Material& material = MakeMaterial(kShaderFixtureInvertBlit, "ExecSkipped");
    const int32_t globalName = PropertyNameToId("_ExecGlobal");
    struct SkipCase
    {
        // Some cases only fail to resolve, while others follow the failure with a valid blit whose
        // target can be looked at; draws says how many such blits to expect.
        const char* name;
        void (*record)(RenderingCommandBuffer& buffer, RenderTexture& texture, Material& material);
        const char* message;
        // Draws of the case, every one into the target active before the buffer ran.
        size_t draws = 0;
    };
    // A blit into the active target, after a skipped command, shows which target that left bound.
    static constexpr auto blitIntoActive = [](RenderingCommandBuffer& buffer, RenderTexture& source, Material& material) {
        buffer.Blit(ExecTextureTarget(source), ExecBuiltinTarget(1), &material, 0, Vector2f(1, 1), Vector2f(0, 0));
    };
    const SkipCase cases[] = {
        {"copy source", [](RenderingCommandBuffer& buffer, RenderTexture& target, Material&) {
             buffer.CopyTexture_Internal(ExecTempTarget("_ExecMissing"), 0, 0, 0, 0, 0, 0, ExecTextureTarget(target), 0, 0, 0, 0, 1);
         },
            "CommandBuffer: temporary render texture _ExecMissing not found while executing Test (Copy source)"},
        {"copy destination", [](RenderingCommandBuffer& buffer, RenderTexture& target, Material&) {
             buffer.CopyTexture_Internal(ExecTextureTarget(target), 0, 0, 0, 0, 0, 0, ExecBuiltinTarget(5), 0, 0, 0, 0, 1);
         },
            "CommandBuffer: built-in render texture type 5 not found while executing Test (Copy destination)"},
        {"global texture", [](RenderingCommandBuffer& buffer, RenderTexture&, Material&) {
             // Spells the name out again because a lambda without captures can't see globalName.
             // The two must stay the same, or the check after the loop would look at a property
             // that nothing could have set.
             buffer.SetGlobalTexture(PropertyNameToId("_ExecGlobal"), ExecTempTarget("_ExecMissing"));
         },
            "CommandBuffer: temporary render texture _ExecMissing not found while executing Test (SetGlobalTexture)"},
        {"shadow map", [](RenderingCommandBuffer& buffer, RenderTexture&, Material&) { buffer.SetShadowSamplingMode(ExecBuiltinTarget(7), 1); },
            "CommandBuffer: built-in render texture type 7 not found while executing Test (Shadowmap)"},
        {"render target of a type past the built-in ones", [](RenderingCommandBuffer& buffer, RenderTexture& source, Material& material) {
             buffer.SetRenderTarget_Single(ExecBuiltinTarget(25), 0, -1, 0);
             blitIntoActive(buffer, source, material);
         },
            "Built-in render texture type 25 is out of range", 1},
        {"depth buffer of a negative type", [](RenderingCommandBuffer& buffer, RenderTexture& source, Material& material) {
             const RenderTargetIdentifier color = ExecTextureTarget(source);
             // The colour target is valid and only the depth target is not. The command must be
             // skipped whole: binding just the colour would send the next blit into the wrong
             // texture.
             buffer.SetRenderTarget_Multiple(1, &color, ExecBuiltinTarget(-2), 0, -1, 0);
             blitIntoActive(buffer, source, material);
         },
            "Built-in render texture type -2 is out of range", 1},
        {"blit destination of a negative type", [](RenderingCommandBuffer& buffer, RenderTexture& source, Material& material) {
             buffer.Blit(ExecTextureTarget(source), ExecBuiltinTarget(-3), &material, 0, Vector2f(1, 1), Vector2f(0, 0));
         },
            "Built-in render texture type -3 is out of range"},
        {"blit source of a type past the built-in ones", [](RenderingCommandBuffer& buffer, RenderTexture&, Material& material) {
             buffer.Blit(ExecBuiltinTarget(40), ExecBuiltinTarget(1), &material, 0, Vector2f(1, 1), Vector2f(0, 0));
         },
            "Built-in render texture type 40 is out of range"},
    };
    for (const SkipCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Buffer->Clear();
        ClearReportedMessages();
        c.record(*m_Buffer, texture, material);
        // A texture that differs from the one named in the cases, so a draw into it shows that the
        // failed command changed no binding.
        RenderTexture::SetActive(&active);
        m_Device->ClearRecords();
        LogCapture log;
        Run();
        EXPECT_EQ(log.CountContaining(c.message), 1u);
        EXPECT_EQ(log.Entries().size(), 1u) << "nothing else is reported: the command was skipped";
        ASSERT_EQ(m_Device->draws.size(), c.draws);
        for (const auto& draw : m_Device->draws)
            EXPECT_EQ(draw.target, active.GetColorSurface()) << "the skipped command bound nothing";
        m_Buffer->CleanupAfterExecution();
    }
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(GetGlobalShaderState().GetGlobalSheet().FindTexture(globalName), nullptr) << "the failed global texture set nothing";

    // A texture named directly is set without any resolution.
    m_Buffer->Clear();
    RenderTargetIdentifier direct = ExecTextureTarget(texture);
    // With type -1 the texture is taken straight from its instance ID. Other negative types, such
    // as -2 and -3 above, are reported as out of range.
    direct.type = -1;
    m_Buffer->SetGlobalTexture(globalName, direct);
    Run();
    const ShaderTextureValue* value = GetGlobalShaderState().GetGlobalSheet().FindTexture(globalName);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->textureID, texture.GetTextureID());
}

// Argument buffers go to the device as plain IDs with an offset, so the test needs no real buffers
// and only follows the numbers through.
TEST_F(CommandBufferExecutionTest, IndirectDrawsHandTheDeviceTheirArgumentBuffer)
{
    Mesh& cube = MakeCube();
    Material& material = MakeMaterial(kShaderFixtureColor, "ExecIndirect");
    m_Buffer->DrawMeshInstancedIndirect(&cube, 0, &material, 0, 31, 16, nullptr);
    // The colour shader has a single pass, so pass 3 is out of range. Its buffer ID, 32, must not
    // appear among the recorded draws.
    m_Buffer->DrawMeshInstancedIndirect(&cube, 0, &material, 3, 32, 0, nullptr);
    m_Buffer->DrawProceduralIndirect(Matrix4x4f::identity, &material, 0, 0, 33, 8, nullptr);
    LogCapture log;
    Run();
    ASSERT_EQ(m_Device->indirectDraws.size(), 1u) << "the draw with a pass out of range makes none";
    EXPECT_EQ(m_Device->indirectDraws[0].first, 31u);
    EXPECT_EQ(m_Device->indirectDraws[0].second, 16u);
    EXPECT_EQ(log.CountContaining("RenderingCommandBuffer: invalid pass index 3 in DrawMeshInstancedIndirect"), 1u);
    ASSERT_EQ(m_Device->procedural.size(), 1u);
    // The device writes -1 for an indirect procedural draw, where a direct one writes vertices
    // times instances.
    EXPECT_EQ(m_Device->procedural[0], -1) << "the procedural draw went indirect";
}

// The motion-vector pass: which opaque objects get their own motion (by mode, movement,
// last-position data and own motion pass), the order they draw in, and a camera's pass on the
// tracing device: the camera's quad then the objects into the motion texture, published as
// "_CameraMotionVectorsTexture", the camera's view-projection recorded for the next frame; a camera
// with explicit target buffers drawing over their depth and getting them back afterwards; a stereo
// camera's eyes each reprojecting from their own last frame and recording their own; nothing
// without motion vectors in the camera's depth-texture mode, without the shader, or when the
// device cannot make the motion texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/RenderLoops/Tests/RenderPathTestFixture.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"

namespace
{
// Adds to the render-path fixture a motion-vector shader and a material made from it. Nodes drawn
// with that material have a motion pass of their own; nodes drawn with m_Forward do not and depend
// on the pass's own material. The shader is only loaded here: a test that needs the pass to run
// calls EnableMotionVectors first.
class MotionVectorsTest : public RenderPathTest
{
protected:
    void SetUp() override
    {
        RenderPathTest::SetUp();
        m_MotionShader = &LoadShader(kShaderFixtureMotionVectors);
        m_OwnMotion = &MakeMaterial(m_MotionShader);
        // The shared state has to exist before a node refers to it, and the entry test compares a
        // collected entry's material with this very pointer.
        m_OwnMotion->EnsureSharedState();
    }
    /// A node of `material` in mode `mode`, moved since the last frame or not, with last-position
    /// data or not.
    RenderNode& AddMovingNode(float distance, Material& material, uint32_t mode, bool moved, bool lastPositions)
    {
        RenderNode& node = AddNode(distance, material);
        RendererData& data = node.m_RendererData;
        // The mode shares its byte with other flags, so its old bits are cleared before the new
        // ones go in. A plain OR would mix the two modes.
        data.m_FlagsA = uint8_t((data.m_FlagsA & ~kRendererMotionVectorMask) | (mode << kRendererMotionVectorShift));
        // Last-position data is stood for by this flag alone; no positions are supplied.
        if (lastPositions)
            data.m_FlagsA |= kRendererSpecificFlag;
        data.m_WorldMatrix.SetTranslate(Vector3f(0.0f, 0.0f, distance));
        // Equal matrices mean the node did not move, whatever AddNode left in them. The 0.1 step
        // in y below is then the only difference a moved node has.
        data.m_PreviousWorldMatrix = data.m_WorldMatrix;
        if (moved)
            data.m_PreviousWorldMatrix.SetTranslate(Vector3f(0.0f, 0.1f, distance));
        return node;
    }
    // Builds the list the motion pass takes its objects from, sorted for the test camera and
    // without shader replacement. Entries refer to objects by their index in this list. The
    // transparent list is built along with it and dropped.
    dynamic_array<RenderObjectData> OpaqueList()
    {
        RenderSortParameters parameters;
        SetupSortParameters(parameters, *m_Camera, false, false);
        dynamic_array<RenderObjectData> opaque(kMemTempAlloc);
        dynamic_array<RenderObjectData> transparent(kMemTempAlloc);
        BuildRenderObjectLists(Queue(), parameters, ShaderReplacement {}, nullptr, 0, opaque, transparent);
        return opaque;
    }
    // Supplies the shader and the target format that MotionVectorPassSupported asks for. The
    // capabilities are copied, changed in one place and set again, so the others keep their
    // values. Nothing here undoes it, so it holds for the rest of a test.
    void EnableMotionVectors()
    {
        SetBuiltinShader(kBuiltinShaderMotionVectors, m_MotionShader);
        GpuCapabilities caps = GetGpuCapabilities();
        caps.supportsRenderTextureFormat[kRTFormatColorHalf2] = true;
        m_Device->SetCaps(caps);
    }
    // Null when the global sheet has no such texture. The sheet outlives a render, so tests that
    // expect nothing to be published compare the value before and after instead of expecting null.
    const ShaderTextureValue* PublishedTexture() const
    {
        return GetGlobalShaderState().GetGlobalSheet().FindTexture(PropertyNameToId("_CameraMotionVectorsTexture"));
    }

    Shader* m_MotionShader = nullptr;
    Material* m_OwnMotion = nullptr;
};
} // namespace

TEST_F(MotionVectorsTest, ObjectsGetTheirOwnMotionWhenMovedAnimatedForcedOrDrawnWithTheirOwnPass)
{
    const struct
    {
        const char* name;
        uint32_t mode;
        bool moved;
        bool lastPositions;
        bool ownPass;
        // Camera-only mode wins over movement. In the other modes one reason is enough for an
        // entry: a changed matrix, the forced mode, last positions, or a motion pass in the
        // object's own shader.
        bool entry;
    } rows[] = {
        {"camera motion only, though moved", kMotionVectorCameraOnly, true, true, false, false},
        {"per object, static", kMotionVectorPerObject, false, false, false, false},
        {"per object, moved", kMotionVectorPerObject, true, false, false, true},
        {"forced to no motion, static", kMotionVectorForceNoMotion, false, false, false, true},
        {"skinned with last positions", kMotionVectorPerObject, false, true, false, true},
        {"its own motion pass", kMotionVectorPerObject, false, false, true, true},
    };
    // Collected entries start from this one. The pass index 7 and the shifted matrix are easy to
    // recognise, so a field that was not carried over shows.
    MotionVectorEntry base;
    base.passIndex = 7;
    base.previousViewProjection.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts with an empty queue, so its node has index 0 and the opaque list holds
        // one object.
        ClearNodes();
        AddMovingNode(5.0f, row.ownPass ? *m_OwnMotion : *m_Forward, row.mode, row.moved, row.lastPositions);
        const dynamic_array<RenderObjectData> opaque = OpaqueList();
        ASSERT_EQ(opaque.size(), 1u);
        dynamic_array<MotionVectorEntry> entries(kMemTempAlloc);
        CollectMotionVectorEntries(Queue(), opaque, base, entries);
        ASSERT_EQ(entries.size(), row.entry ? 1u : 0u);
        // Without an entry there is no entries[0] to look at.
        if (!row.entry)
            continue;
        EXPECT_TRUE(CompareApproximately(entries[0].previousWorld, Queue().GetNode(0).m_RendererData.m_PreviousWorldMatrix, 0.0f));
        EXPECT_TRUE(CompareApproximately(entries[0].previousViewProjection, base.previousViewProjection, 0.0f));
        EXPECT_EQ(entries[0].passIndex, row.ownPass ? 0 : 7) << "the own pass, else the motion material's";
        // A null shader and material mark an entry as drawn with the pass's motion material, whose
        // pass index came from the base entry. An object with its own pass carries all three
        // itself.
        EXPECT_EQ(entries[0].shader, row.ownPass ? m_MotionShader : nullptr);
        EXPECT_EQ(entries[0].material, row.ownPass ? m_OwnMotion->GetSharedState() : nullptr);
    }
}

// In the first four rows the key under test favours the first object while a later key favours the
// second, so a wrong order of keys fails. Distances are stored negated, so the larger is nearer:
// -1 beats -50 by bucket. But -5.0 and -4.5 share a bucket, so there the sub-mesh key 9 beats 1
// although its object is farther. With equal sub-mesh keys -4.5 goes first.
TEST_F(MotionVectorsTest, EntriesDrawBySortingKeyQueueCoarseDistanceSubMeshNearnessAndListOrder)
{
    const struct
    {
        const char* name;
        RenderObjectData first;
        RenderObjectData second;
    } rows[] = {
        {"smaller sorting key", {nullptr, 0, 0, 3000, 0, -1, 0, -1.0f, 0, 0, 1}, {nullptr, 0, 0, 2000, 0, -1, 0, -1.0f, 0, 0, 2}},
        {"smaller queue", {nullptr, 0, 0, 1000, 0, -1, 0, -50.0f, 0, 0, 1}, {nullptr, 0, 0, 2000, 0, -1, 0, -1.0f, 0, 0, 1}},
        {"nearer bucket", {nullptr, 0, 0, 2000, 0, -1, 0, -1.0f, 0, 0, 1}, {nullptr, 0, 0, 2000, 0, -1, 0, -50.0f, 0, 9, 1}},
        {"larger sub-mesh key", {nullptr, 0, 0, 2000, 0, -1, 0, -5.0f, 0, 9, 1}, {nullptr, 0, 0, 2000, 0, -1, 0, -4.5f, 0, 1, 1}},
        {"nearer within a bucket", {nullptr, 0, 0, 2000, 0, -1, 0, -4.5f, 0, 1, 1}, {nullptr, 0, 0, 2000, 0, -1, 0, -5.0f, 0, 1, 1}},
        {"list order", {nullptr, 0, 0, 2000, 0, -1, 0, -5.0f, 0, 1, 1}, {nullptr, 0, 0, 2000, 0, -1, 0, -5.0f, 0, 1, 1}},
    };
    AddNode(1.0f, *m_Forward);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<RenderObjectData> opaque(kMemTempAlloc);
        opaque.push_back(row.first);
        opaque.push_back(row.second);
        MotionVectorEntry a;
        // The index finds the object in the opaque list and is also the last tie-break: in the
        // final row the two objects are identical, and 0 goes before 1.
        a.objectIndex = 0;
        MotionVectorEntry b;
        b.objectIndex = 1;
        EXPECT_TRUE(CompareMotionVectorEntries(opaque, Queue(), a, b));
        // The reverse must be false too. Sorting needs a strict order, and a comparison that is
        // true both ways would break it.
        EXPECT_FALSE(CompareMotionVectorEntries(opaque, Queue(), b, a));
    }
}

TEST_F(MotionVectorsTest, ACameraDrawsItsQuadThenItsMovingObjectsIntoThePublishedTextureAndRecordsItsViewProjection)
{
    EnableMotionVectors();
    m_Camera->SetDepthTextureMode(Camera::kDepthTextureMotionVectors | 1);
    AddMovingNode(5.0f, *m_Forward, kMotionVectorPerObject, true, false);   // n0: moved
    AddMovingNode(6.0f, *m_Forward, kMotionVectorPerObject, false, false);  // n1: static
    AddMovingNode(7.0f, *m_Forward, kMotionVectorForceNoMotion, false, false);  // n2: forced

    Render(1);

    std::vector<int32_t> motion;
    for (const PathDraw& draw : DrawsInto("_CameraMotionVectorsTexture"))
        motion.push_back(draw.node);
    // The quad is recorded as node -1 and has to come first, since the objects' own motion is
    // drawn over the camera's. Node 1 has no entry because it is static in per-object mode, and
    // node 0 at distance 5 goes before node 2 at 7.
    EXPECT_EQ(motion, (std::vector<int32_t> {-1, 0, 2})) << "the camera's quad, then the nearer moving object";
    const ShaderTextureValue* texture = PublishedTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->textureID, 0u);
    // The matrix is recorded without the projection's jitter, so that jitter does not count as
    // movement in the next frame. The tolerance of 0 asks for an exact match.
    EXPECT_TRUE(CompareApproximately(m_Camera->GetCurrentViewProjectionMatrix(), m_Camera->ComputeNonJitteredViewProjection(), 0.0f));
    // The published ID stays in the global sheet even though the texture itself has gone back to
    // the pool.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

TEST_F(MotionVectorsTest, WithoutMotionVectorsInTheDepthModeOrWithoutTheShaderNothingIsDrawnAndTheTextureStays)
{
    AddMovingNode(5.0f, *m_Forward, kMotionVectorPerObject, true, false);
    const struct
    {
        const char* name;
        bool shader;
        int32_t mode;
    } rows[] = {
        {"no motion-vector shader", false, Camera::kDepthTextureMotionVectors | 1},
        {"depth only", true, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        PathDraws().clear();
        if (row.shader)
            EnableMotionVectors();
        m_Camera->SetDepthTextureMode(row.mode);
        const ShaderTextureValue* before = PublishedTexture();
        // The ID is copied out before the render, because the pointer leads into the global sheet,
        // where the render could change the value.
        const TextureID published = before != nullptr ? before->textureID : 0;
        Render(1);
        EXPECT_TRUE(DrawsInto("_CameraMotionVectorsTexture").empty());
        const ShaderTextureValue* after = PublishedTexture();
        EXPECT_EQ(after != nullptr ? after->textureID : 0, published);
    }
}

TEST_F(MotionVectorsTest, ASingleSampledCameraTargetLendsItsDepthAndAMultisampledOneGetsATargetOfItsOwnDepth)
{
    EnableMotionVectors();
    m_Camera->SetDepthTextureMode(Camera::kDepthTextureMotionVectors | 1);
    for (int32_t samples : {1, 2})
    {
        SCOPED_TRACE(samples);
        PathDraws().clear();
        RenderTexture* target = GetTempRenderTexturePool()->GetTempBufferWithFlags(64, 64, 2, kRTFormatColor8888, 0, 1, 0, samples, 0);
        ASSERT_NE(target, nullptr);
        // The surfaces must exist before the render, since the checks below compare the bound
        // depth with the target's depth surface.
        ASSERT_TRUE(RenderTexture::EnsureCreated(target));
        m_Camera->SetCurrentTargetTexture(target);
        Render(1);
        const std::vector<PathDraw> draws = DrawsInto("_CameraMotionVectorsTexture");
        ASSERT_EQ(draws.size(), 1u) << "the camera's quad";
        if (samples == 1)
            EXPECT_EQ(draws[0].depth, target->GetDepthSurface());
        else
        {
            EXPECT_NE(draws[0].depth, target->GetDepthSurface());
            EXPECT_NE(draws[0].depth, nullptr);
        }
        // The camera lets go of the target before the pool takes it back, as the pool may hand the
        // same texture out again.
        m_Camera->SetCurrentTargetTexture(nullptr);
        GetTempRenderTexturePool()->ReleaseTempBuffer(target);
    }
}

// Each failing row takes exactly one condition away from the first row. Shader, mode and format
// are set anew in every row, so none depends on the row before it.
TEST_F(MotionVectorsTest, ThePassIsSupportedWithAnEnabledSupportedShaderAndTwoHalfFloatTargets)
{
    const struct
    {
        const char* name;
        bool shader;
        int32_t mode;
        bool format;
        bool supported;
    } rows[] = {
        {"all there", true, BuiltinShaderSettings::kModeDefault, true, true},
        {"no shader", false, BuiltinShaderSettings::kModeDefault, true, false},
        {"switched off", true, BuiltinShaderSettings::kModeDisabled, true, false},
        {"no two-half-float targets", true, BuiltinShaderSettings::kModeDefault, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetBuiltinShader(kBuiltinShaderMotionVectors, row.shader ? m_MotionShader : nullptr);
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).mode = row.mode;
        GpuCapabilities caps = GetGpuCapabilities();
        caps.supportsRenderTextureFormat[kRTFormatColorHalf2] = row.format;
        m_Device->SetCaps(caps);
        EXPECT_EQ(MotionVectorPassSupported(), row.supported);
    }
}

TEST_F(MotionVectorsTest, ACameraWithExplicitTargetBuffersDrawsOverTheirDepthAndGetsThemBackAfterThePass)
{
    EnableMotionVectors();
    GpuCapabilities caps = GetGpuCapabilities();
    // The four-sample round needs this capability; the assertion on m_Samples below confirms that
    // the buffers really came out multisampled.
    caps.supportsMultisampleRenderTextures = true;
    m_Device->SetCaps(caps);
    m_Camera->SetDepthTextureMode(Camera::kDepthTextureMotionVectors | 1);
    AddMovingNode(5.0f, *m_Forward, kMotionVectorPerObject, true, false);
    for (int32_t samples : {1, 4})
    {
        SCOPED_TRACE(samples);
        PathDraws().clear();
        RenderTexture* buffers = GetTempRenderTexturePool()->GetTempBufferWithFlags(64, 64, 2, kRTFormatColor8888, 0, 1, 0, samples, 0);
        ASSERT_TRUE(RenderTexture::EnsureCreated(buffers));
        RenderSurface* explicitDepth = buffers->GetDepthSurface();
        ASSERT_EQ(explicitDepth->m_Samples >= 2, samples >= 2) << "the device makes the buffers it is asked for";
        // The colour and depth buffers come from one render texture, each passed as the texture's
        // instance ID with its surface.
        const RenderBuffer color {buffers->GetInstanceID(), buffers->GetColorSurface()};
        m_Camera->SetTargetBuffers(1, &color, RenderBuffer {buffers->GetInstanceID(), explicitDepth});
        ASSERT_TRUE(m_Camera->GetKeepExplicitTargetBuffers());

        Render(1);

        const std::vector<PathDraw> draws = DrawsInto("_CameraMotionVectorsTexture");
        ASSERT_EQ(draws.size(), 2u) << "the camera's quad and the moved object";
        for (const PathDraw& draw : draws)
        {
            if (samples == 1)
                EXPECT_EQ(draw.depth, explicitDepth) << "the scene's depth, in the buffer the camera was given";
            else
            {
                // A multisampled depth cannot back the single-sampled motion texture.
                EXPECT_NE(draw.depth, explicitDepth);
                EXPECT_NE(draw.depth, nullptr);
            }
        }
        // What draws after the pass goes into the camera's buffers, not the back buffer.
        RenderTexture::SetActive(nullptr);
        // The pass is called directly, because a full render would bind other targets after it.
        // The back buffer is active beforehand, so finding the camera's colour and depth bound
        // afterwards shows that the pass itself put them there.
        RenderMotionVectors(*m_Camera, Scene(), OpaqueList(), GetGlobalShaderState());
        EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), buffers->GetColorSurface());
        EXPECT_EQ(static_cast<const PathRecordingDevice&>(*m_Device).GetDepth(), explicitDepth);
        // The camera is taken off the buffers before they return to the pool, and the next round
        // then sets its own.
        m_Camera->SetTargetTexture(nullptr);
        GetTempRenderTexturePool()->ReleaseTempBuffer(buffers);
    }
}

namespace
{
/// Refuses the colour surfaces of two-half-float targets, as a device out of memory for them would.
class HalfTwoRefusingDevice : public PathRecordingDevice
{
public:
    RenderSurface* CreateRenderColorSurface(TextureID texture, int32_t width, int32_t height, int32_t samples, int32_t volumeDepth,
        int32_t dimension, int32_t colorFormat, uint32_t flags) override
    {
        // Only this format fails. The other colour surfaces are still made, so the rest of the
        // camera's frame can draw.
        if (colorFormat == kRTFormatColorHalf2)
            return nullptr;
        return PathRecordingDevice::CreateRenderColorSurface(texture, width, height, samples, volumeDepth, dimension, colorFormat, flags);
    }
};

// Runs the same setup on the refusing device. EnableMotionVectors still reports the format as
// supported, so the pass gets beyond its support check and fails only when the surface is made.
class MotionVectorsRefusedTargetTest : public MotionVectorsTest
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<HalfTwoRefusingDevice>(); }
};
} // namespace

TEST_F(MotionVectorsRefusedTargetTest, AMotionTextureTheDeviceCannotMakeSkipsThePassAndPublishesNothing)
{
    EnableMotionVectors();
    m_Camera->SetDepthTextureMode(Camera::kDepthTextureMotionVectors | 1);
    AddMovingNode(5.0f, *m_Forward, kMotionVectorPerObject, true, false);
    // Taken by value before any render, so both rounds can show that a skipped pass leaves the
    // camera's history alone.
    const Matrix4x4f recorded = m_Camera->GetCurrentViewProjectionMatrix();
    // From the temporary pool (no camera stack renders) and from the camera stack.
    for (bool inStack : {false, true})
    {
        SCOPED_TRACE(inStack ? "camera stack" : "temporary pool");
        PathDraws().clear();
        CameraStackRenderState stack;
        stack.Init();
        if (inStack)
            GetRenderManager()->SetCurrentStackState(&stack);
        const ShaderTextureValue* before = PublishedTexture();
        const TextureID published = before != nullptr ? before->textureID : 0;
        {
            // The capture covers the render alone, where making the texture fails.
            LogCapture capture;
            Render(1);
        }
        EXPECT_TRUE(DrawsInto("_CameraMotionVectorsTexture").empty());
        const ShaderTextureValue* after = PublishedTexture();
        EXPECT_EQ(after != nullptr ? after->textureID : 0, published) << "the global keeps what it was";
        EXPECT_TRUE(CompareApproximately(m_Camera->GetCurrentViewProjectionMatrix(), recorded, 0.0f))
            << "a frame without motion vectors records no view-projection to move from";
        // The forward object still draws, into the camera's target.
        ASSERT_FALSE(DrawsInto("").empty());
        EXPECT_EQ(DrawsInto("").back().node, 0);
        // The stack state is a local, so the render manager must drop its pointer before the end
        // of this round. Its textures are released before the count, which would otherwise include
        // them.
        GetRenderManager()->SetCurrentStackState(nullptr);
        stack.ReleaseTemporaryTextures();
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    }
}

namespace
{
Matrix4x4f MotionTranslation(float x)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, 0.0f, 0.0f));
    return matrix;
}

/// The material the pass made from the graphics settings' shader: of `shader`, not `other`.
Material* FindMotionMaterial(const Shader* shader, const Material* other)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(Material::GetClassTypeRecord(), materials, true);
    for (Object* object : materials)
    {
        auto* material = static_cast<Material*>(object);
        // The test's own material uses the same shader, so it has to be ruled out by address. The
        // first other match is returned, or null when the pass has made no material yet.
        if (material != other && material->GetShader() == shader)
            return material;
    }
    return nullptr;
}
} // namespace

TEST_F(MotionVectorsTest, AStereoCameraReprojectsEachEyeFromThatEyesLastFrameAndRecordsItForThatEye)
{
    EnableMotionVectors();
    m_Camera->SetDepthTextureMode(Camera::kDepthTextureMotionVectors | 1);
    AddMovingNode(5.0f, *m_Forward, kMotionVectorPerObject, true, false);
    FakeVRDevice xr;
    xr.Install();
    ASSERT_TRUE(m_Camera->GetStereoEnabled());
    // Last frame's eyes: one translation each, told apart from each other and from this frame's.
    m_Camera->SetCurrentStereoViewProjectionMatrix(0, MotionTranslation(1.0f));
    m_Camera->SetCurrentStereoViewProjectionMatrix(1, MotionTranslation(2.0f));
    // The two translations are set as current and then copied to previous, which is what a new
    // frame would find. The copy is made once, before the loop: rendering eye 0 records into the
    // current matrices, so eye 1 still finds its 2.0 among the previous ones.
    m_Camera->CopyCurrentViewProjectionToPrevious();
    const Matrix4x4f mono = m_Camera->GetCurrentViewProjectionMatrix();
    CameraStackRenderState stack;
    stack.Init();
    GetRenderManager()->SetCurrentStackState(&stack);
    const int32_t previousVP = PropertyNameToId("_PreviousVP");
    for (int32_t eye : {0, 1})
    {
        SCOPED_TRACE(eye);
        // The eye is chosen through the stack state, which the render reads to pick the pair of
        // matrices. Eye 0 must reproject from a translation of 1.0 and eye 1 from 2.0, hence eye +
        // 1 below.
        stack.SetCurrentEye(eye);

        Render(1);

        const Material* motion = FindMotionMaterial(m_MotionShader, m_OwnMotion);
        ASSERT_NE(motion, nullptr);
        EXPECT_TRUE(CompareApproximately(const_cast<Material*>(motion)->GetMatrix(previousVP), MotionTranslation(float(eye + 1)), 0.0f))
            << "the camera's quad reprojects from this eye's last frame";
        EXPECT_TRUE(CompareApproximately(m_Camera->GetCurrentStereoViewProjectionMatrix(eye),
            m_Camera->ComputeNonJitteredViewProjection(), 0.0f));
        // This can only be checked after the first eye, because the second round records eye 1 and
        // replaces the 2.0.
        if (eye == 0)
        {
            EXPECT_TRUE(CompareApproximately(m_Camera->GetCurrentStereoViewProjectionMatrix(1), MotionTranslation(2.0f), 0.0f))
                << "the other eye keeps its own";
        }
        EXPECT_TRUE(CompareApproximately(m_Camera->GetCurrentViewProjectionMatrix(), mono, 0.0f)) << "the mono history stays";
    }
    // The manager's pointer to the local stack state and the active target are both cleared before
    // the stack's textures are released, so neither is left referring to something that has gone.
    GetRenderManager()->SetCurrentStackState(nullptr);
    RenderTexture::SetActive(nullptr);
    stack.ReleaseTemporaryTextures();
}

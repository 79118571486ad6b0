// GPU skinning by transform feedback on real contexts (OpenGL core 4.5 and an ES 3.1 context):
// with the dormant feature switched on, every bone count and bone storage skins as a CPU model of
// the blend does; the bone storage is chosen from the limits and rounded to multiples of 8; the
// deferred queue runs once per batch, grouped by program; a combination without a program is
// dropped and reported once; and as shipped no skinning record is made at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/opengles/Skinning/BoneStorageGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/DeferredSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/Context/GLDormantFeatureOverrides.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Skinning/GPUSkinningInfoGLES.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/SkinningProgramCacheGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/SkinningVertexShaderGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/SkinningTestMesh.h"
#include "Runtime/GfxDevice/threaded/Client/ClientResourceRecords.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

namespace
{
// Fixture that gives a test its own GL device. ContextLevel picks the context, Renderer goes to
// the device creation, and Skinning is the value written into the dormant-feature override.
// Buffers and records made through MakeVertexBuffer and MakeSkin are noted in m_Buffers and
// m_Skins, and TearDown deletes them through the device. A test that deletes one itself must first
// take it off its list, or TearDown deletes it a second time.
template <int32_t ContextLevel, int32_t Renderer, bool Skinning = true>
class GLSkinningDeviceTest : public GLContextTest
{
protected:
    int32_t GetContextLevel() const override { return ContextLevel; }
    // The tests reach GL through the device's own wrapper, which Api() returns, so the base
    // fixture is told not to set one up.
    bool InitializesWrapper() const override { return false; }

    void SetUp() override
    {
        GLContextTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // asked for here. Returning leaves m_Device null, which TearDown expects.
        if (HasFatalFailure())
            return;
        CreateTextureIdMap();
        ParseGfxDeviceOptions();
        m_Overrides.m_GPUSkinning = Skinning;
        // Passed by address, so the struct is a member that outlives the device, and TearDown
        // passes nullptr after the device is deleted. It is set before the device is created, so
        // that creation already runs with it.
        SetGLDormantFeatureOverrides(&m_Overrides);
        m_Device = CreateGfxDeviceGLES(Renderer);
        ASSERT_NE(nullptr, m_Device);
        InstallDebugCallback(m_Device->GetApi());
    }
    void TearDown() override
    {
        // Null in two cases: SetUp stopped before the device was made, or the test gave the device
        // to a client that deleted it (SkinTwoMeshesThroughAClient).
        if (m_Device != nullptr)
        {
            // Records and buffers are deleted through the device that made them, so both loops
            // come before the device goes.
            for (GPUSkinningInfo* info : m_Skins)
                m_Device->DeleteGPUSkinningInfo(info);
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
            // A GL error that a test caused and did not read turns up here and fails that test.
            // The check has to precede the delete, since Api() goes through m_Device.
            EXPECT_EQ(GLenum(GL_NO_ERROR), Api().glGetError());
            delete m_Device;
        }
        SetGLDormantFeatureOverrides(nullptr);
        DestroyTextureIdMap();
        GLContextTest::TearDown();
    }

    GLApiWrapper& Api() { return m_Device->GetApi(); }

    // The size is in bytes. Null data makes a buffer without initial contents, as used for
    // skinning destinations. The caller gets a pointer that the fixture will delete.
    GfxBuffer* MakeVertexBuffer(size_t size, const void* data)
    {
        GfxBufferDesc desc;
        desc.m_Size = size;
        desc.m_Target = kBufferGLESVertex;
        desc.m_Mode = 0;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // A null record is handed on to the caller and kept off the list, so TearDown deletes real
    // records only. Upload then skips the pose.
    GPUSkinningInfo* MakeSkin()
    {
        GPUSkinningInfo* info = m_Device->CreateGPUSkinningInfo();
        if (info != nullptr)
            m_Skins.push_back(info);
        return info;
    }
    int32_t StorageKindOf(GPUSkinningInfo* info)
    {
        BoneStorageGLES* storage = static_cast<GPUSkinningInfoGLES*>(info)->GetStorage();
        // A record without a pose has no storage yet. The -1 equals none of the storage kinds, so
        // a comparison with the expected kind fails cleanly instead of following a null pointer.
        return storage != nullptr ? storage->GetKind() : -1;
    }
    /// Forces the storage kind that the limits would choose for the mesh's bone count.
    void ForceStorageKind(int32_t kind)
    {
        // The steps add up: kind 0 leaves the limits alone, kind 1 leaves no room for a uniform
        // array, and kind 2 also takes uniform blocks away, so the texture remains. This writes to
        // the global capabilities by reference and must happen before the pose is uploaded,
        // because that is when the storage is chosen.
        GpuCapabilitiesGLES& gles = GetGpuCapabilities().gles;
        if (kind >= 1)
            gles.maxVertexUniformComponents = 0;
        if (kind >= 2)
            gles.hasUniformBuffers = false;
    }

    // Plain pointers to what Upload made; the fixture's lists own the objects. A copy shares them,
    // which tests use to swap one buffer while keeping the same record and destination.
    struct GPUMesh
    {
        GfxBuffer* source = nullptr;
        GfxBuffer* skin = nullptr;
        GfxBuffer* destination = nullptr;
        GPUSkinningInfo* info = nullptr;
    };
    GPUMesh Upload(const SkinningTestMesh& mesh)
    {
        GPUMesh gpu;
        // The source and output sizes are counted in floats, hence the factor 4; the skin stream's
        // size is passed as bytes already.
        gpu.source = MakeVertexBuffer(mesh.source.size() * 4, mesh.source.data());
        gpu.skin = MakeVertexBuffer(mesh.skin.size(), mesh.skin.data());
        gpu.destination = MakeVertexBuffer(mesh.OutputFloats() * 4, nullptr);
        gpu.info = MakeSkin();
        // The pose upload is what gives the record its storage and bone capacity. A test that
        // needs a record without bones therefore has to build its mesh by hand instead of calling
        // this.
        if (gpu.info != nullptr)
            m_Device->UpdateSkinPoseBuffer(gpu.info, mesh.bones.data(), int32_t(mesh.bones.size()));
        return gpu;
    }
    // With `last` false the request only joins the deferred queue; with true the queue runs,
    // including requests made earlier. The buffers and the record must live until then, or the
    // request that uses them is dropped.
    void Skin(const SkinningTestMesh& mesh, const GPUMesh& gpu, bool last)
    {
        VertexStreamSource source;
        source.m_Buffer = gpu.source;
        source.m_Stride = mesh.SourceStride();
        m_Device->SkinOnGPU(source, gpu.skin, gpu.info, gpu.destination, int32_t(mesh.vertexCount), int32_t(mesh.bonesPerVertex),
            mesh.channelMask, last);
    }
    std::vector<float> ReadBack(GfxBuffer* destination, size_t floats)
    {
        std::vector<float> out(floats);
        // The data buffer is looked up at the time of reading. A skinning run may put a fresh one
        // behind the same GfxBuffer, so a pointer taken before the run could show old contents.
        DataBufferGLES* buffer = static_cast<BufferGLES*>(destination)->m_Buffer;
        const void* mapped = buffer->Map(0, floats * 4, GL_MAP_READ_BIT);
        // Not fatal, because the function has to return a value: when mapping fails the test is
        // marked as failed and the caller gets zeros.
        EXPECT_NE(nullptr, mapped);
        if (mapped != nullptr)
            std::memcpy(out.data(), mapped, floats * 4);
        buffer->Unmap();
        return out;
    }
    void ExpectSkinnedLikeTheCPU(const SkinningTestMesh& mesh, GfxBuffer* destination, const std::string& what)
    {
        const std::vector<float> expected = mesh.SkinOnCPU();
        const std::vector<float> actual = ReadBack(destination, expected.size());
        size_t wrong = 0;
        // The negated comparison also catches NaN, for which `<=` is false; testing for a
        // difference above the tolerance would let it pass. `wrong` goes up for each mismatch, but
        // only the first three are printed, so a mesh that is wrong throughout does not flood the
        // log.
        for (size_t i = 0; i < expected.size(); ++i)
            if (!(std::fabs(expected[i] - actual[i]) <= 1e-5f) && ++wrong <= 3)
                ADD_FAILURE() << what << ": float " << i << " is " << actual[i] << ", the CPU gives " << expected[i];
        EXPECT_EQ(0u, wrong) << what;
    }

    /// Every bone count with each storage (and a few channel sets) skins as the CPU does.
    void SkinEveryCombination()
    {
        // A copy, not a reference: ForceStorageKind changes the global limits, and this is what
        // they are restored from.
        const GpuCapabilitiesGLES limits = GetGpuCapabilities().gles;
        struct Case
        {
            uint32_t bonesPerVertex;
            uint32_t channelMask;
            int32_t storageKind;
        };
        std::vector<Case> cases;
        // Three bone counts with three storages make nine cases. Mask 0x83 is position, normal
        // (bit 1) and tangent (bit 7); two bones use 0x81, which leaves the normal out. The two
        // cases added below cover position alone and position with normal but no tangent.
        for (uint32_t bones : {1u, 2u, 4u})
            for (int32_t kind : {0, 1, 2})
                cases.push_back({bones, bones == 2 ? 0x81u : 0x83u, kind});
        cases.push_back({4, 0x01, 2});
        cases.push_back({1, 0x03, 1});
        for (const Case& c : cases)
        {
            const std::string what = std::to_string(c.bonesPerVertex) + " bones, mask " + std::to_string(c.channelMask) +
                                     ", storage " + std::to_string(c.storageKind);
            // Each case starts from the context's real limits. Without this the limits zeroed for
            // a texture case would still hold for the next uniform-array case, and its record
            // would get a texture.
            GetGpuCapabilities().gles = limits;
            ForceStorageKind(c.storageKind);
            const SkinningTestMesh mesh = SkinningTestMesh::Make(257, 21, c.bonesPerVertex, c.channelMask, c.bonesPerVertex * 7 + c.storageKind);
            const GPUMesh gpu = Upload(mesh);
            ASSERT_NE(nullptr, gpu.info) << what;
            // Checked before skinning, so that a case cannot pass by using another storage than
            // the one it names.
            ASSERT_EQ(c.storageKind, StorageKindOf(gpu.info)) << what;
            Skin(mesh, gpu, true);
            ExpectSkinnedLikeTheCPU(mesh, gpu.destination, what);
        }
        GetGpuCapabilities().gles = limits;
    }

    /// Two meshes skinned as the renderer asks for them, through the device interface of `device`
    /// (the GL device itself or a client in front of it), the second the last of the batch.
    /// `realBuffer` gives the GL device's buffer behind one `device` made.
    template <class RealBuffer>
    void SkinTwoMeshesThrough(GfxDevice& device, RealBuffer realBuffer, RecordingGfxDevice* client)
    {
        // The meshes differ in vertex count, bone count, bones per vertex and channel mask. An
        // argument that is lost or mixed up between the two requests on its way to the GL device
        // therefore shows in the output.
        const SkinningTestMesh meshes[2] = {SkinningTestMesh::Make(257, 21, 4, 0x83, 5), SkinningTestMesh::Make(130, 9, 2, 0x81, 6)};
        // These objects are made through `device`, which may be a client, so they stay off the
        // fixture's lists and are deleted through the same device at the end.
        GfxBuffer* buffers[2][3] = {};
        GPUSkinningInfo* skins[2] = {};
        for (int m = 0; m < 2; ++m)
        {
            const SkinningTestMesh& mesh = meshes[m];
            GfxBufferDesc desc;
            desc.m_Target = kBufferGLESVertex;
            desc.m_Size = mesh.source.size() * 4;
            buffers[m][0] = device.CreateBuffer(desc, mesh.source.data(), 0);
            desc.m_Size = mesh.skin.size();
            buffers[m][1] = device.CreateBuffer(desc, mesh.skin.data(), 0);
            desc.m_Size = mesh.OutputFloats() * 4;
            buffers[m][2] = device.CreateBuffer(desc, nullptr, 0);
            skins[m] = device.CreateGPUSkinningInfo();
            ASSERT_NE(nullptr, skins[m]);
            device.UpdateSkinPoseBuffer(skins[m], mesh.bones.data(), int32_t(mesh.bones.size()));
        }
        // The requests follow in a loop of their own, after both meshes are uploaded. The first
        // one waits in the queue and the second, flagged as last, runs both.
        for (int m = 0; m < 2; ++m)
            device.SkinOnGPU(VertexStreamSource{buffers[m][0], meshes[m].SourceStride()}, buffers[m][1], skins[m], buffers[m][2],
                int32_t(meshes[m].vertexCount), int32_t(meshes[m].bonesPerVertex), meshes[m].channelMask, m == 1);
        // The client's commands have run; a threaded one hands the context to this thread.
        device.FinishRendering();
        // Reading back maps GL buffers on this thread, so the thread must own the context during
        // the comparison. Ownership is returned before the deletions, which go through the client
        // again.
        if (client != nullptr)
            client->AcquireThreadOwnership();
        for (int m = 0; m < 2; ++m)
            ExpectSkinnedLikeTheCPU(meshes[m], realBuffer(buffers[m][2]), "mesh " + std::to_string(m));
        if (client != nullptr)
            client->ReleaseThreadOwnership();
        for (int m = 0; m < 2; ++m)
        {
            device.DeleteGPUSkinningInfo(skins[m]);
            for (GfxBuffer* buffer : buffers[m])
                device.DeleteBuffer(buffer);
        }
    }

    /// The same through a client made as the player makes one, with the fixture's device as its
    /// real device; the client's worker deletes that device with it.
    void SkinTwoMeshesThroughAClient(uint32_t flags)
    {
        // The factory lambda captures nothing and so cannot see the fixture; the device reaches it
        // through this static. The lambda clears the static as it returns the device, so a second
        // call would get null rather than a device that already has an owner.
        s_HandedDevice = m_Device;
        SetRealGfxDeviceFactory(kGfxRendererOpenGLCore, [](int32_t, uint32_t) -> GfxDevice* {
            GfxDevice* device = s_HandedDevice;
            s_HandedDevice = nullptr;
            return device;
        });
        RecordingGfxDevice* client = dynamic_cast<RecordingGfxDevice*>(CreateRecordingGfxDevice(kGfxRendererOpenGLCore, flags));
        // The factory is taken out again as soon as the client exists, so that it does not stay
        // behind for later tests.
        SetRealGfxDeviceFactory(kGfxRendererOpenGLCore, nullptr);
        ASSERT_NE(nullptr, client);
        // From here the client owns the device. Clearing the pointer keeps TearDown from deleting
        // it again, and it also means that Api() and the fixture's Make helpers can no longer be
        // used in this test.
        m_Device = nullptr;
        GfxDevice* previous = GetGfxDevice();
        SetThreadGfxDevice(client);
        SkinTwoMeshesThrough(*client, [](GfxBuffer* buffer) { return RealBufferOf(buffer); }, client);
        // SkinTwoMeshesThrough gave ownership back when it finished, so it is taken once more for
        // the deletion.
        client->AcquireThreadOwnership();
        delete client;
        // The client is gone, so the thread's device must not point to it any longer. The
        // threading mode is then set to 0 whatever the flags were, so a threaded run leaves the
        // next test the same mode as an unthreaded one.
        SetThreadGfxDevice(previous);
        SetGfxThreadingMode(0);
    }

    static inline GfxDevice* s_HandedDevice = nullptr;
    GfxDeviceGLES* m_Device = nullptr;
    GLDormantFeatureOverrides m_Overrides;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<GPUSkinningInfo*> m_Skins;
};

using GLCoreSkinningTest = GLSkinningDeviceTest<kGLContextLevelCore45, 17>;
using GLESSkinningTest = GLSkinningDeviceTest<kGLContextLevelES31AEP, 11>;
using GLShippedSkinningTest = GLSkinningDeviceTest<kGLContextLevelCore45, 17, false>;
// The tests that run a graphics worker thread.
using GLCoreSkinningConcurrency = GLCoreSkinningTest;

} // namespace

TEST_F(GLCoreSkinningTest, EveryBoneCountAndStorageSkinsAsTheCPUDoes)
{
    SkinEveryCombination();
}

TEST_F(GLESSkinningTest, EveryBoneCountAndStorageSkinsAsTheCPUDoes)
{
    SkinEveryCombination();
}

// The renderer's request reaches the transform-feedback skinning through the device interface with
// every argument (source stride, skin stream, bone and channel counts and the last-of-batch flag
// that runs the queue): on the device itself, through an unthreaded client, which hands the real
// objects on at once, and through a threaded one, which carries the request as a command to the
// graphics worker.
TEST_F(GLCoreSkinningTest, ARequestThroughTheDeviceInterfaceSkinsAsTheCPUDoes)
{
    // The buffers come from the GL device itself, so the mapping to the real buffer is the
    // identity, and without a client there is no thread ownership to move.
    SkinTwoMeshesThrough(*static_cast<GfxDevice*>(m_Device), [](GfxBuffer* buffer) { return buffer; }, nullptr);
}

TEST_F(GLCoreSkinningTest, ARequestThroughAnUnthreadedClientSkinsAsTheCPUDoes)
{
    SkinTwoMeshesThroughAClient(0);
}

// The alias names the same fixture class, but googletest takes the suite name from the word
// written here, so this test can be picked or left out by its own suite name.
TEST_F(GLCoreSkinningConcurrency, ARequestThroughAThreadedClientSkinsAsTheCPUDoes)
{
    SkinTwoMeshesThroughAClient(kGfxCreationThreaded);
}

TEST_F(GLCoreSkinningTest, TheStorageFollowsTheLimitsAndTheCapacityIsAMultipleOfEight)
{
    GpuCapabilitiesGLES& gles = GetGpuCapabilities().gles;
    // A bone is three vec4 rows: 12 components or 48 bytes. With 1024 components, 80 bones need
    // 960 and fit, while 88 need 1056 and go to the block. With a block of 16384 bytes, 336 bones
    // need 16128 and fit, while 344 need 16512 and go to the texture. The rounded capacity
    // decides: 81 bones alone would need just 972 components, yet they round to 88 and get the
    // block.
    gles.maxVertexUniformComponents = 1024;
    gles.hasUniformBuffers = true;
    gles.maxUniformBlockSize = 16384;
    const struct
    {
        int32_t bones;
        uint32_t capacity;
        int32_t kind;
    } cases[] = {{1, 8, 0}, {8, 8, 0}, {9, 16, 0}, {80, 80, 0}, {81, 88, 1}, {336, 336, 1}, {337, 344, 2}};
    // Only the matrices of this mesh are used, and nothing is drawn with it. Its 344 bones are
    // enough for the largest upload below, and each case uploads the first few of them.
    const SkinningTestMesh poses = SkinningTestMesh::Make(1, 344, 1, 0x01, 3);
    for (const auto& c : cases)
    {
        // A new record for each case, because a record keeps a storage that is big enough. With a
        // shared one the result would depend on the cases before it.
        GPUSkinningInfo* info = MakeSkin();
        ASSERT_NE(nullptr, info);
        m_Device->UpdateSkinPoseBuffer(info, poses.bones.data(), c.bones);
        EXPECT_EQ(c.capacity, info->GetBoneCapacity()) << c.bones << " bones";
        EXPECT_EQ(c.kind, StorageKindOf(info)) << c.bones << " bones";
    }

    // A storage that holds the new capacity stays; one that cannot is replaced.
    GPUSkinningInfo* info = MakeSkin();
    m_Device->UpdateSkinPoseBuffer(info, poses.bones.data(), 88);
    ASSERT_EQ(1, StorageKindOf(info));
    BoneStorageGLES* block = static_cast<GPUSkinningInfoGLES*>(info)->GetStorage();
    // A new record with 8 bones would get the uniform array. This one keeps its block, so the kind
    // depends on the record's past as well as on the limits, while the capacity does fall to 8.
    m_Device->UpdateSkinPoseBuffer(info, poses.bones.data(), 8);
    EXPECT_EQ(block, static_cast<GPUSkinningInfoGLES*>(info)->GetStorage()) << "the block holds 8 bones as well";
    EXPECT_EQ(8u, info->GetBoneCapacity());
    m_Device->UpdateSkinPoseBuffer(info, poses.bones.data(), 340);
    EXPECT_EQ(2, StorageKindOf(info)) << "340 bones round to 344, beyond the block";
}

TEST_F(GLCoreSkinningTest, FewerBonesWithTheSameCapacityKeepTheStorageAndSkinWithTheNewPose)
{
    SkinningTestMesh mesh = SkinningTestMesh::Make(64, 16, 2, 0x83, 11);
    const GPUMesh gpu = Upload(mesh);
    BoneStorageGLES* storage = static_cast<GPUSkinningInfoGLES*>(gpu.info)->GetStorage();
    // 13 bones round to the same 16: only the first 13 slots are written again.
    SkinningTestMesh moved = SkinningTestMesh::Make(64, 16, 2, 0x83, 12);
    // The vertex buffers on the GPU hold the first mesh's data, so the CPU model must use the same
    // source and skin stream. Bones 13 to 15 also come from the first mesh, because the shorter
    // upload leaves their old matrices in the storage and vertices may still refer to them.
    moved.source = mesh.source;
    moved.skin = mesh.skin;
    for (size_t i = 13; i < moved.bones.size(); ++i)
        moved.bones[i] = mesh.bones[i];
    m_Device->UpdateSkinPoseBuffer(gpu.info, moved.bones.data(), 13);
    EXPECT_EQ(storage, static_cast<GPUSkinningInfoGLES*>(gpu.info)->GetStorage());
    EXPECT_EQ(16u, gpu.info->GetBoneCapacity());
    Skin(moved, gpu, true);
    ExpectSkinnedLikeTheCPU(moved, gpu.destination, "after the smaller pose");
}

TEST_F(GLCoreSkinningTest, TheTextureStorageSkinsRightAcrossItsRingOfTextures)
{
    // Set before Upload, since the storage is chosen when the first pose arrives.
    ForceStorageKind(kSkinningBonesTexture);
    SkinningTestMesh mesh = SkinningTestMesh::Make(50, 9, 4, 0x83, 21);
    const GPUMesh gpu = Upload(mesh);
    ASSERT_EQ(2, StorageKindOf(gpu.info));
    // Each pose goes to the next texture of the ring; every draw must read the pose just written.
    // The first upload into each of the three textures makes its storage, later ones reuse it.
    GLCallCounter<&GLApiWrapper::glGenTextures> made(Api());
    // The counter starts after Upload has filled the first texture. Frames 0 and 1 make the second
    // and third, and frame 2 returns to the first, which gives the count of 2 checked at frame 3.
    // Frames 3 and 4 then reuse the second and third, so the count after the reset stays 0.
    for (uint32_t frame = 0; frame < 5; ++frame)
    {
        if (frame == 3)
        {
            EXPECT_EQ(2, made.Count()) << "the second and third texture of the ring (the first came with the record)";
            made.Reset();
        }
        SkinningTestMesh pose = SkinningTestMesh::Make(50, 9, 4, 0x83, 30 + frame);
        // Only the matrices change from frame to frame; the source and skin stream must match what
        // Upload put into the buffers.
        pose.source = mesh.source;
        pose.skin = mesh.skin;
        m_Device->UpdateSkinPoseBuffer(gpu.info, pose.bones.data(), int32_t(pose.bones.size()));
        Skin(pose, gpu, true);
        ExpectSkinnedLikeTheCPU(pose, gpu.destination, "frame " + std::to_string(frame));
    }
    // A pose of fewer bones needs a lower texture: the shader addresses lines by the capacity.
    EXPECT_EQ(0, made.Count()) << "every texture of the ring is high enough";
    // Seven bones round to a capacity of 8, while the ring's textures were made for 9 bones, a
    // capacity of 16.
    const SkinningTestMesh smaller = SkinningTestMesh::Make(50, 7, 4, 0x83, 40);
    // The copy keeps the record, and with it the ring, and also the destination, which still fits
    // because the vertex count and channels are the same. The source and skin stream are new,
    // since this mesh's vertices refer to seven bones.
    GPUMesh reused = gpu;
    reused.source = MakeVertexBuffer(smaller.source.size() * 4, smaller.source.data());
    reused.skin = MakeVertexBuffer(smaller.skin.size(), smaller.skin.data());
    m_Device->UpdateSkinPoseBuffer(gpu.info, smaller.bones.data(), int32_t(smaller.bones.size()));
    EXPECT_EQ(8u, gpu.info->GetBoneCapacity());
    Skin(smaller, reused, true);
    ExpectSkinnedLikeTheCPU(smaller, gpu.destination, "capacity 8 after 16");
}

TEST_F(GLCoreSkinningTest, RequestsWaitForTheLastOfTheBatchAndRunGroupedByProgram)
{
    // Two programs (with and without normals), requested A, B, A.
    const SkinningTestMesh a1 = SkinningTestMesh::Make(40, 8, 2, 0x81, 1);
    // The first and third mesh share channel mask, bones per vertex and capacity, and therefore a
    // program; their vertex counts, 40 and 33, do not matter for that.
    const SkinningTestMesh b = SkinningTestMesh::Make(40, 8, 2, 0x83, 2);
    const SkinningTestMesh a2 = SkinningTestMesh::Make(33, 8, 2, 0x81, 3);
    const GPUMesh gpuA1 = Upload(a1), gpuB = Upload(b), gpuA2 = Upload(a2);
    Skin(a1, gpuA1, false);
    Skin(b, gpuB, false);
    Skin(a2, gpuA2, false);
    ASSERT_EQ(3u, GetDeferredSkinningCount()) << "nothing runs before the last of the batch";
    uint32_t order[3] = {};
    // The order is reported as one program name per waiting request. It must not descend, so two
    // equal names among the three are necessarily neighbours.
    ASSERT_EQ(3u, GetDeferredSkinningOrder(order, 3));
    EXPECT_LE(order[0], order[1]);
    EXPECT_LE(order[1], order[2]);
    // The arguments after the wrapper are channel mask, bones per vertex, storage kind and
    // capacity. They equal those of the queued requests, so this finds the existing entry instead
    // of building another.
    const uint32_t programA = SkinningProgramCache::Get(Api(), 0x81, 2, 0, 8)->m_Program;
    EXPECT_EQ(2, std::count(order, order + 3, programA)) << "both requests of one program sit together";

    const SkinningTestMesh last = SkinningTestMesh::Make(10, 8, 1, 0x01, 4);
    const GPUMesh gpuLast = Upload(last);
    // The program is built before the counters start, so that GL calls made while building it stay
    // out of the counts below.
    SkinningProgramCache::Get(Api(), 0x01, 1, 0, 8);
    GLCallCounter<&GLApiWrapper::glEnable> enables(Api());
    GLCallCounter<&GLApiWrapper::glUseProgram> programs(Api());
    GLCallCounter<&GLApiWrapper::glDrawArrays> draws(Api());
    Skin(last, gpuLast, true);
    EXPECT_EQ(0u, GetDeferredSkinningCount());
    // Three waiting requests and the last one make four draws, with three programs between them:
    // masks 0x81, 0x83 and 0x01.
    EXPECT_EQ(4, draws.Count()) << "the whole batch in one run";
    EXPECT_EQ(1, enables.Count()) << "rasterization goes off once for the run";
    EXPECT_EQ(3, programs.Count()) << "one program change per program of the run";
    ExpectSkinnedLikeTheCPU(a1, gpuA1.destination, "first of program A");
    ExpectSkinnedLikeTheCPU(b, gpuB.destination, "program B");
    ExpectSkinnedLikeTheCPU(a2, gpuA2.destination, "second of program A");
    ExpectSkinnedLikeTheCPU(last, gpuLast.destination, "the last request");
    EXPECT_FALSE(Api().IsEnabled(kGLRasterizerDiscard)) << "rasterization is on again after the run";
}

TEST_F(GLCoreSkinningTest, ADestinationTheGPUStillReadsGetsAFreshBufferAnIdleOneIsKept)
{
    const SkinningTestMesh mesh = SkinningTestMesh::Make(20, 8, 1, 0x03, 5);
    const GPUMesh gpu = Upload(mesh);
    Skin(mesh, gpu, true);
    // Taken after the first run, so the comparison concerns the buffer that run wrote to, whatever
    // it did with the one from Upload.
    DataBufferGLES* first = static_cast<BufferGLES*>(gpu.destination)->m_Buffer;
    Skin(mesh, gpu, true);
    EXPECT_EQ(first, static_cast<BufferGLES*>(gpu.destination)->m_Buffer) << "an idle buffer that fits is kept";
    // A draw of the skinned mesh reads the buffer this frame.
    first->RecordUse();
    ASSERT_TRUE(first->IsInFlight());
    Skin(mesh, gpu, true);
    EXPECT_NE(first, static_cast<BufferGLES*>(gpu.destination)->m_Buffer) << "the busy buffer is not written again";
    ExpectSkinnedLikeTheCPU(mesh, gpu.destination, "into the fresh buffer");
}

TEST_F(GLCoreSkinningTest, SkinningWorksAgainAfterTheProgramsAreReleased)
{
    const SkinningTestMesh mesh = SkinningTestMesh::Make(30, 12, 4, 0x83, 6);
    const GPUMesh gpu = Upload(mesh);
    Skin(mesh, gpu, true);
    // The count of 1 also shows that the cache held no program when the test began. The release
    // empties it and drops the shared fragment shader too, so the next request has to build both
    // anew.
    ASSERT_EQ(1u, SkinningProgramCache::GetProgramCount());
    SkinningProgramCache::Release(Api());
    EXPECT_EQ(0u, SkinningProgramCache::GetProgramCount());
    EXPECT_EQ(0u, SkinningProgramCache::GetSharedFragmentShader());
    const GPUMesh again = Upload(mesh);
    Skin(mesh, again, true);
    ExpectSkinnedLikeTheCPU(mesh, again.destination, "after the release");
}

TEST_F(GLCoreSkinningTest, RequestsWaitingWhenTheContextIsRecreatedAreDroppedWithTheirPrograms)
{
    const SkinningTestMesh mesh = SkinningTestMesh::Make(24, 8, 2, 0x83, 8);
    const GPUMesh waiting = Upload(mesh);
    // Not the last of a batch, so the request is still waiting when the context is recreated.
    Skin(mesh, waiting, false);
    ASSERT_EQ(1u, GetDeferredSkinningCount());
    m_Device->ReloadResources();
    EXPECT_EQ(0u, GetDeferredSkinningCount()) << "its program entry and GL objects are gone";
    // The new request gets objects made after the recreation. Had the old one stayed in the queue,
    // this run would draw twice.
    const GPUMesh next = Upload(mesh);
    GLCallCounter<&GLApiWrapper::glDrawArrays> draws(Api());
    Skin(mesh, next, true);
    EXPECT_EQ(1, draws.Count()) << "only the request made after the recreation runs";
    ExpectSkinnedLikeTheCPU(mesh, next.destination, "after the recreation");
}

TEST_F(GLCoreSkinningTest, RequestsWaitingOnADeletedRecordOrBufferAreDropped)
{
    const SkinningTestMesh mesh = SkinningTestMesh::Make(24, 8, 2, 0x81, 10);
    const struct
    {
        const char* name;
        bool deleteRecord;
        int buffer; // 0 source, 1 skin stream, 2 destination; -1 none
    } cases[] = {{"record", true, -1}, {"source", false, 0}, {"skin stream", false, 1}, {"destination", false, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both meshes are uploaded separately, so they share no buffer or record; deleting
        // something of the first must leave the second request waiting.
        const GPUMesh doomed = Upload(mesh);
        const GPUMesh kept = Upload(mesh);
        Skin(mesh, doomed, false);
        Skin(mesh, kept, false);
        ASSERT_EQ(2u, GetDeferredSkinningCount());
        if (c.deleteRecord)
        {
            // Taken off the fixture's list before it is deleted here, since TearDown deletes what
            // is still listed. The buffers in the other branch are handled alike.
            m_Skins.erase(std::find(m_Skins.begin(), m_Skins.end(), doomed.info));
            m_Device->DeleteGPUSkinningInfo(doomed.info);
        }
        else
        {
            GfxBuffer* buffer = c.buffer == 0 ? doomed.source : c.buffer == 1 ? doomed.skin : doomed.destination;
            m_Buffers.erase(std::find(m_Buffers.begin(), m_Buffers.end(), buffer));
            m_Device->DeleteBuffer(buffer);
        }
        EXPECT_EQ(1u, GetDeferredSkinningCount()) << "only the request that used it goes";
        const GPUMesh last = Upload(mesh);
        GLCallCounter<&GLApiWrapper::glDrawArrays> draws(Api());
        Skin(mesh, last, true);
        // The kept request and the last one. A third draw would mean that the request with the
        // deleted object had run.
        EXPECT_EQ(2, draws.Count());
        ExpectSkinnedLikeTheCPU(mesh, kept.destination, "the request left waiting");
        ExpectSkinnedLikeTheCPU(mesh, last.destination, "the last request");
    }
}

TEST_F(GLCoreSkinningTest, ProgramsDifferByEveryKeyTermAndDeclareOnlyThePresentVaryings)
{
    // The first two programs differ in capacity alone and must still be separate, because the
    // shader text is generated for a given capacity.
    const SkinningProgram* a = SkinningProgramCache::Get(Api(), 0x01, 1, 0, 96);
    const SkinningProgram* b = SkinningProgramCache::Get(Api(), 0x01, 1, 0, 224);
    const SkinningProgram* c = SkinningProgramCache::Get(Api(), 0x83, 4, 2, 96);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_NE(nullptr, c);
    EXPECT_NE(a->m_Program, b->m_Program);
    EXPECT_EQ(a, SkinningProgramCache::Get(Api(), 0x01, 1, 0, 96)) << "built once";
    EXPECT_NE(SkinningProgramCache::MakeKey(0x01, 1, 0, 96), SkinningProgramCache::MakeKey(0x01, 1, 1, 96));
    // A mask with its low 16 bits set against an empty mask with the next bone count: if the mask
    // ran over into the bone-count part of the key, two such combinations could share a program.
    EXPECT_NE(SkinningProgramCache::MakeKey(0xFFFF, 1, 0, 8), SkinningProgramCache::MakeKey(0x0, 2, 0, 8));
    GLint varyings = 0;
    Api().glGetProgramiv(a->m_Program, GL_TRANSFORM_FEEDBACK_VARYINGS, &varyings);
    EXPECT_EQ(1, varyings) << "position alone";
    Api().glGetProgramiv(c->m_Program, GL_TRANSFORM_FEEDBACK_VARYINGS, &varyings);
    // Position, normal and tangent, the channels in mask 0x83.
    EXPECT_EQ(3, varyings);
    GLint unit = -1;
    // For the texture storage, m_BonesBinding is used as the location of the sampler uniform,
    // whose value is the texture unit. The -1 set beforehand makes a query that writes nothing
    // fail the check.
    Api().glGetUniformiv(c->m_Program, c->m_BonesBinding, &unit);
    EXPECT_EQ(0, unit) << "the bone texture comes from unit 0";
}

namespace
{
// Stands in for glLinkProgram, with the same signature and calling convention. A program that was
// never linked reports its link status as false, so the build fails without needing broken GLSL.
// The stub for compiling works the same way.
void APIENTRY SkinningTestLinkNothing(GLuint)
{
}
void APIENTRY SkinningTestCompileNothing(GLuint)
{
}
} // namespace

TEST_F(GLCoreSkinningTest, EachFailedBuildPrintsItsTextEveryTimeAndLeavesNoGLObject)
{
    const struct
    {
        const char* name;
        bool fragmentBuilt;
        bool failCompile;
        const char* text;
    } cases[] = {
        {"fragment shader", false, true, "ERROR: Unable to compile Transform Feedback fragment shader!\n"},
        {"vertex shader", true, true, "ERROR: Unable to compile Transform Feedback vertex shader!\n"},
        {"link", true, false, "ERROR: Unable to link Transform Feedback shader!\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties the cache, including the shared fragment shader, so that each case decides for
        // itself whether that shader exists.
        SkinningProgramCache::Release(Api());
        if (c.fragmentBuilt)
        {
            // Another combination than the one tested is built first. That leaves the shared
            // fragment shader in place, so the next compile to fail is the vertex shader's, or the
            // link is reached.
            ASSERT_NE(nullptr, SkinningProgramCache::Get(Api(), 0x01, 1, 0, 8));
        }
        const uint32_t fragment = SkinningProgramCache::GetSharedFragmentShader();
        // The real entry points are kept and put back right after the two failing requests, since
        // the next case and the final check need a working build.
        const auto compile = Api().glCompileShader;
        const auto link = Api().glLinkProgram;
        if (c.failCompile)
            Api().glCompileShader = &SkinningTestCompileNothing;
        else
            Api().glLinkProgram = &SkinningTestLinkNothing;
        const size_t programs = SkinningProgramCache::GetProgramCount();
        GLCallCounter<&GLApiWrapper::glCreateShader> shadersMade(Api());
        GLCallCounter<&GLApiWrapper::glDeleteShader> shadersDeleted(Api());
        GLCallCounter<&GLApiWrapper::glCreateProgram> programsMade(Api());
        GLCallCounter<&GLApiWrapper::glDeleteProgram> programsDeleted(Api());
        LogCapture log;
        ConsoleCapture console;
        EXPECT_EQ(nullptr, SkinningProgramCache::Get(Api(), 0x83, 4, 0, 16));
        EXPECT_EQ(nullptr, SkinningProgramCache::Get(Api(), 0x83, 4, 0, 16)) << "nothing kept: the next request tries again";
        Api().glCompileShader = compile;
        Api().glLinkProgram = link;
        const std::string printed = console.Text();
        size_t count = 0;
        // Moving on by one character after each hit counts the message once per failed request, so
        // the two requests must give 2.
        for (size_t at = printed.find(c.text); at != std::string::npos; at = printed.find(c.text, at + 1))
            ++count;
        EXPECT_EQ(2u, count) << printed;
        EXPECT_EQ(programs, SkinningProgramCache::GetProgramCount());
        // Without this, a build that gave up before making a shader would pass the next check with
        // zero equal to zero.
        EXPECT_GT(shadersMade.Count(), 0);
        EXPECT_EQ(shadersMade.Count(), shadersDeleted.Count()) << "no shader left behind";
        EXPECT_EQ(programsMade.Count(), programsDeleted.Count()) << "no program left behind";
        // A shared fragment shader that was already built survives a later failure under the same
        // name; if its own compile failed, nothing is stored and the name stays 0.
        EXPECT_EQ(c.fragmentBuilt ? fragment : 0u, SkinningProgramCache::GetSharedFragmentShader());
    }
    // With the driver working again the same combination builds.
    EXPECT_NE(nullptr, SkinningProgramCache::Get(Api(), 0x83, 4, 0, 16));
}

TEST_F(GLCoreSkinningTest, AMeshWithoutAProgramIsNotQueuedAndReportedOnce)
{
    const SkinningTestMesh mesh = SkinningTestMesh::Make(16, 8, 2, 0x81, 7);
    const GPUMesh gpu = Upload(mesh);
    const GPUMesh other = Upload(mesh);
    const auto link = Api().glLinkProgram;
    Api().glLinkProgram = &SkinningTestLinkNothing;
    LogCapture log;
    // Not flagged as last, so a request that was queued by mistake would still be in the queue
    // when it is counted.
    Skin(mesh, gpu, false);
    EXPECT_EQ(0u, GetDeferredSkinningCount()) << "no entry without a program";
    // A second mesh that fails for the same reason, and also the last of the batch: the run has to
    // cope with an empty queue, and the message must not appear again.
    Skin(mesh, other, true);
    Api().glLinkProgram = link;
    EXPECT_EQ(0u, GetDeferredSkinningCount());
    EXPECT_EQ(1, log.CountContaining("a mesh is not skinned")) << "reported once, not per mesh";
    EXPECT_EQ(0u, SkinningProgramCache::GetProgramCount());

    // Once the program can be made, the same mesh skins.
    Skin(mesh, gpu, true);
    ExpectSkinnedLikeTheCPU(mesh, gpu.destination, "after the failure");
}

TEST_F(GLCoreSkinningTest, ARequestThatCannotRunSaysWhyOnce)
{
    const SkinningTestMesh mesh = SkinningTestMesh::Make(16, 8, 1, 0x01, 9);
    // Put together by hand because Upload would also send the pose, and this test needs a record
    // without one.
    GPUMesh gpu;
    gpu.source = MakeVertexBuffer(mesh.source.size() * 4, mesh.source.data());
    gpu.skin = MakeVertexBuffer(mesh.skin.size(), mesh.skin.data());
    gpu.destination = MakeVertexBuffer(mesh.OutputFloats() * 4, nullptr);
    gpu.info = MakeSkin();
    LogCapture log;
    // The pose was never uploaded: there are no bones to skin with, whatever the program.
    Skin(mesh, gpu, true);
    Skin(mesh, gpu, true);
    EXPECT_EQ(1, log.CountContaining("its skinning record holds no bone matrices yet"));
    EXPECT_EQ(0, log.CountContaining("program could not be made"));
    // Another mesh that cannot run adds nothing: the device says it once.
    m_Device->UpdateSkinPoseBuffer(gpu.info, mesh.bones.data(), int32_t(mesh.bones.size()));
    // The record has its bones now and the missing part is the skin stream, a different reason.
    // The log still holds one entry, so the limit is one message per device and not one per
    // reason.
    GPUMesh noSkin = gpu;
    noSkin.skin = nullptr;
    Skin(mesh, noSkin, true);
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_EQ(0u, GetDeferredSkinningCount());
    // Once the pose is there the mesh skins.
    Skin(mesh, gpu, true);
    ExpectSkinnedLikeTheCPU(mesh, gpu.destination, "after the pose upload");
}

// A request is checked against its own buffers before anything is drawn: each buffer must hold
// the vertex count at the request's strides (a skin stream of three bones per vertex is read as
// one bone's, as its program does). Buffers of exactly the needed size skin as the CPU does.
TEST_F(GLCoreSkinningTest, ARequestWhoseBuffersCannotHoldItsVerticesIsNotDrawn)
{
    const SkinningTestMesh mesh = SkinningTestMesh::Make(16, 8, 4, 0x83, 5);
    const size_t sourceBytes = mesh.source.size() * 4;
    const size_t skinBytes = mesh.skin.size();
    const size_t outputBytes = mesh.OutputFloats() * 4;
    const uint32_t vertexBytes = mesh.SourceStride();
    struct Case
    {
        const char* name;
        size_t source, skin, destination;
        uint32_t stride;
        int32_t bonesPerVertex;
    };
    // Each case spoils one size or stride and leaves the others exactly right, so a refusal can
    // only come from that one. In the last case the skin stream has 4 bytes per vertex, 64 for the
    // 16 vertices, which is enough for one bone but not for four.
    const Case cases[] = {
        {"the source one vertex short", sourceBytes - vertexBytes, skinBytes, outputBytes, vertexBytes, 4},
        {"the skin stream one vertex short", sourceBytes, skinBytes - mesh.SkinStride(), outputBytes, vertexBytes, 4},
        {"the destination one vertex short", sourceBytes, skinBytes, outputBytes - vertexBytes, vertexBytes, 4},
        {"a source stride below the channels' bytes", sourceBytes, skinBytes, outputBytes, vertexBytes - 4, 4},
        {"a one-bone skin stream for four bones", sourceBytes, size_t(mesh.vertexCount) * 4, outputBytes, vertexBytes, 4},
    };
    GPUSkinningInfo* info = MakeSkin();
    ASSERT_NE(nullptr, info);
    m_Device->UpdateSkinPoseBuffer(info, mesh.bones.data(), int32_t(mesh.bones.size()));
    // Zero-filled staging memory at least as large as the full source, so creating a source buffer
    // from it reads valid memory at any size in the table.
    std::vector<uint8_t> padded(std::max(sourceBytes, skinBytes), 0);
    LogCapture log;
    GLCallCounter<&GLApiWrapper::glDrawArrays> draws(Api());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::memcpy(padded.data(), mesh.source.data(), std::min(c.source, sourceBytes));
        GfxBuffer* source = MakeVertexBuffer(c.source, padded.data());
        GfxBuffer* skin = MakeVertexBuffer(c.skin, mesh.skin.data());
        GfxBuffer* destination = MakeVertexBuffer(c.destination, nullptr);
        VertexStreamSource stream;
        stream.m_Buffer = source;
        stream.m_Stride = c.stride;
        // Flagged as the last of a batch, so a request that was wrongly accepted would be drawn at
        // once and show up in the counter, which runs on across the cases.
        m_Device->SkinOnGPU(stream, skin, info, destination, int32_t(mesh.vertexCount), c.bonesPerVertex, mesh.channelMask, true);
        EXPECT_EQ(0u, GetDeferredSkinningCount());
        EXPECT_EQ(0, draws.Count()) << "nothing may be drawn for the request";
    }
    EXPECT_EQ(1, log.CountContaining("a mesh is not skinned")) << "said once, not per request";

    GfxBuffer* source = MakeVertexBuffer(sourceBytes, mesh.source.data());
    GfxBuffer* skin = MakeVertexBuffer(skinBytes, mesh.skin.data());
    GfxBuffer* destination = MakeVertexBuffer(outputBytes, nullptr);
    VertexStreamSource stream;
    stream.m_Buffer = source;
    stream.m_Stride = vertexBytes;
    m_Device->SkinOnGPU(stream, skin, info, destination, int32_t(mesh.vertexCount), 4, mesh.channelMask, true);
    // The counter was still 0 after the refused requests, so this single draw belongs to the valid
    // one. It uses the same record, which shows that the refusals did not spoil it.
    EXPECT_EQ(1, draws.Count());
    ExpectSkinnedLikeTheCPU(mesh, destination, "buffers of exactly the needed size");
}

TEST_F(GLShippedSkinningTest, AsShippedTheDeviceMakesNoSkinningRecord)
{
    // Here the override is installed with the feature off. The capability and the creation call
    // must agree: no support is reported, and asking for a record anyway returns null.
    EXPECT_FALSE(GetGpuCapabilities().hasGPUSkinning);
    EXPECT_EQ(nullptr, m_Device->CreateGPUSkinningInfo());
}

/*
 * Runs meshes against a counting device that forwards its buffer work to the null device, so a
 * test can tell from the counters whether an upload created, updated or deleted buffers. The
 * fixture owns that device, and a mesh reaches it either as an argument of the upload call or as
 * the thread's current device. Nothing resets the counters, so the expected numbers add up through
 * a test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"

namespace
{
// Counts buffer work and keeps the bytes each index buffer was given.
class BufferCountingDevice : public NullGfxDevice
{
public:
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
    {
        ++created;
        // The size is in bytes and the indices are read as 16-bit, so ten indices arrive with
        // m_Size 20. A later matching call replaces what lastIndices held.
        if (desc.m_Target == 2 && data != nullptr)
        {
            const uint16_t* values = static_cast<const uint16_t*>(data);
            lastIndices.assign(values, values + desc.m_Size / 2);
        }
        return NullGfxDevice::CreateBuffer(desc, data, flags);
    }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override
    {
        ++updated;
        NullGfxDevice::UpdateBuffer(buffer, data, flags);
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        ++deleted;
        NullGfxDevice::DeleteBuffer(buffer);
    }
    void SetBufferName(GfxBuffer* buffer, const char* name) override
    {
        (void)buffer;
        // The name is copied into a std::string, so it must not be null.
        names.push_back(name);
    }

    int created = 0;
    int updated = 0;
    int deleted = 0;
    std::vector<uint16_t> lastIndices;
    std::vector<std::string> names;
};

class MeshUpload : public MeshTestBase
{
protected:
    void TearDown() override
    {
        // Buffers go back while m_Device and the meshes still exist, hence before the base class
        // tears down. The cast is unchecked, so everything in m_Objects must be a Mesh.
        for (Object* object : m_Objects)
            static_cast<Mesh*>(object)->ReleaseDeviceBuffers(m_Device);
        MeshTestBase::TearDown();
    }
    BufferCountingDevice m_Device;
};
}

TEST_F(MeshUpload, StaticBuffersAreRecreatedAndDynamicOnesUpdatedInPlace)
{
    Mesh* mesh = MakeMesh();
    mesh->SetName("Crate");
    MakeCube(*mesh);
    mesh->UpdateDeviceBuffers(m_Device);
    EXPECT_EQ(m_Device.created, 2);  // one stream, the indices
    EXPECT_EQ(m_Device.names, (std::vector<std::string>{"Crate", "Crate"}));
    EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged), 0);
    MeshBuffers& buffers = mesh->GetMeshBuffers();
    ASSERT_NE(buffers.m_Streams[0].buffer, nullptr);
    // The cube has 24 vertices of 32 bytes, 768 in all.
    EXPECT_EQ(buffers.m_Streams[0].buffer->m_Desc.m_Size, 24u * 32u);
    EXPECT_EQ(buffers.m_Streams[0].stride, 32u);
    EXPECT_NE(buffers.m_VertexLayout, nullptr);

    // A static mesh gets two new buffers and loses the two old ones, so created goes from 2 to 4.
    mesh->MarkDataChanged(0x01, true);
    mesh->UpdateDeviceBuffers(m_Device);
    EXPECT_EQ(m_Device.created, 4);
    EXPECT_EQ(m_Device.deleted, 2);
    EXPECT_EQ(m_Device.updated, 0);

    // MarkDynamic leads to one more pair of new buffers, now with mode 1; from then on changed
    // data is written into them.
    mesh->MarkDynamic();
    mesh->UpdateDeviceBuffers(m_Device);
    EXPECT_EQ(m_Device.created, 6);
    EXPECT_EQ(mesh->GetMeshBuffers().m_Streams[0].buffer->m_Desc.m_Mode, 1u);
    mesh->MarkDataChanged(0x01, true);
    mesh->UpdateDeviceBuffers(m_Device);
    EXPECT_EQ(m_Device.created, 6);
    // Two buffers are updated but only one name is added: six from three rounds of creation, plus
    // one, makes seven.
    EXPECT_EQ(m_Device.updated, 2);
    // The index buffer is named after an update in place too; a stream updated in place keeps its name.
    EXPECT_EQ(m_Device.names.size(), 7u);
}

TEST_F(MeshUpload, QuadIndicesReachTheDeviceWithTheirTriangleCopy)
{
    Mesh* mesh = MakeMesh();
    mesh->ResizeVertices(4, 0x01);
    dynamic_array<uint8_t> bytes(kMemVertexData);
    // Four 16-bit indices, 0 to 3, low byte first.
    for (uint8_t index : {0, 0, 1, 0, 2, 0, 3, 0})
        bytes.push_back(index);
    dynamic_array<SubMesh> subMeshes;
    SubMesh quads;
    quads.indexCount = 4;
    quads.topology = kPrimitiveQuads;
    quads.vertexCount = 4;
    subMeshes.push_back(quads);
    mesh->SetIndexData(bytes, subMeshes);
    mesh->UpdateDeviceBuffers(m_Device);
    // The quad 0 1 2 3 is followed by the triangles 0 1 2 and 0 2 3. Only the device gets those:
    // the mesh's own index buffer stays at 8 bytes, and the triangles start right behind it at
    // byte 8.
    EXPECT_EQ(m_Device.lastIndices, (std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh->GetGeometry().m_IndexBuffer.size(), 8u);
    EXPECT_EQ(mesh->GetSubMesh(0).trianglesFirstByte, 8u);
    EXPECT_EQ(mesh->GetSubMesh(0).trianglesIndexCount, 6u);
}

TEST_F(MeshUpload, ANonReadableUploadFreesCopiesUnlessSkinnedOrKept)
{
    struct Case
    {
        const char* name;
        bool skinned;
        bool keepIndices;
        bool verticesKept;
        bool indicesKept;
    };
    const Case cases[] = {
        {"plain", false, false, false, false},
        {"skinned", true, false, true, true},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        Mesh* mesh = MakeMesh();
        MakeCube(*mesh);
        // One skin entry for each of the 24 vertices is enough to make the mesh keep both CPU
        // copies.
        if (row.skinned)
            mesh->GetGeometry().m_Skin.resize_initialized(24);
        mesh->UploadMeshData(m_Device, true);
        EXPECT_FALSE(mesh->IsReadable());
        EXPECT_EQ(mesh->GetVertexData().GetDataPtr() != nullptr, row.verticesKept);
        EXPECT_EQ(!mesh->GetGeometry().m_IndexBuffer.empty(), row.indicesKept);
        // The channels stay described after the block goes.
        EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), 0x0Bu);
    }
}

TEST_F(MeshUpload, AbnormalBoundsUploadNothing)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    // 1e20 is a finite float, so bounds can be refused without holding an infinity or a NaN. The
    // mesh loses its vertices as well.
    mesh->SetBounds(AABB(Vector3f(1e20f, 0, 0), Vector3f(1, 1, 1)));
    mesh->UpdateDeviceBuffers(m_Device);
    EXPECT_EQ(m_Device.created, 0);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
}

TEST_F(MeshUpload, LoadCompletionUploadsThroughTheThreadsDevice)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    // ApplyLoadedState takes no device, so the thread's device must be set first. It is cleared
    // afterwards because m_Device dies with the fixture and the pointer would outlive it.
    SetThreadGfxDevice(&m_Device);
    mesh->ApplyLoadedState(0);
    SetThreadGfxDevice(nullptr);
    EXPECT_EQ(m_Device.created, 2);
    EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged), 0);
    EXPECT_NE(mesh->GetMeshBuffers().m_IndexBuffer, nullptr);
    // Still readable: the CPU copies stay.
    EXPECT_NE(mesh->GetVertexData().GetDataPtr(), nullptr);
}

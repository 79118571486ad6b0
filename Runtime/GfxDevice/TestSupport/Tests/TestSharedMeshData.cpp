/*
 * Builds small meshes in CPU memory and supplies the service functions through which the device
 * layer reads and batches them. One layout routine decides the channel offsets both for a mesh's
 * own vertices and for a batch's output, and the vertex transform writes its bytes in that same
 * channel order, so the two must change together. A mesh is laid out first, which sizes and zeroes
 * its bytes; positions and sub-meshes are filled in afterwards. The services reach the device
 * layer while a TestMeshDrawServices object lives, and buffer reads are tallied in a counter
 * shared by the whole process.
 */
#include "Runtime/GfxDevice/TestSupport/Tests/TestSharedMeshData.h"

#include <cstring>
#include <map>

#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
constexpr uint8_t kTestFormatFloat = 0;
constexpr uint8_t kTestFormatUNorm8 = 2;

struct TestChannelShape
{
    uint8_t format;
    uint8_t dimension;
};
// Format and dimension of every channel a test mesh (and a batch's output) carries.
constexpr TestChannelShape kTestChannelShapes[8] = {
    {kTestFormatFloat, 3}, {kTestFormatFloat, 3}, {kTestFormatUNorm8, 4}, {kTestFormatFloat, 2},
    {kTestFormatFloat, 2}, {kTestFormatFloat, 2}, {kTestFormatFloat, 2}, {kTestFormatFloat, 4}};

// A synthesised channel has the shape above (the mesh has no format of its own for it).
constexpr uint32_t kTestSynthesizedColorSize = 4;
// Equals two floats, the shape of channel 3 above. If the shape and this size disagree, each
// channel written after the synthesised one misses its offset in the layout.
constexpr uint32_t kTestSynthesizedTexCoordSize = 8;

// Packs the requested channels in ascending bit order without gaps and returns the stride. For the
// mask of position, normal and texture coordinate 0 the offsets are 0, 12 and 24 and the stride is
// 32.
uint32_t LayOutChannels(VertexChannelLayout& layout, uint32_t channels, const BatchChannelFormats* formats)
{
    layout = VertexChannelLayout();
    uint32_t offset = 0;
    for (int channel = 0; channel < 8; ++channel)
    {
        if ((channels & (1u << channel)) == 0)
            continue;
        TestChannelShape shape = kTestChannelShapes[channel];
        // Only channels 2 to 6 can take a format from the batch, stored from index 0, so channel 3
        // reads entry 1. A dimension of 0 means no format was given and keeps the table's shape;
        // position, normal and tangent keep theirs regardless.
        if (formats != nullptr && channel >= 2 && channel <= 6 && formats->m_Formats[channel - 2].m_Dimension != 0)
            shape = {formats->m_Formats[channel - 2].m_Format, formats->m_Formats[channel - 2].m_Dimension};
        layout.channels[channel] = {0, static_cast<uint8_t>(offset), shape.format, shape.dimension};
        offset += GetVertexFormatSize(shape.format) * shape.dimension;
    }
    return offset;
}

// Shared by all instances of TestMeshDrawServices. Relaxed order is enough because the value is a
// plain tally and publishes no other data.
std::atomic<int32_t> g_TestMeshBufferReads{0};

bool GetTestMeshBuffers(const RenderNode& node, uint32_t, MeshDrawBuffers& out)
{
    // Counted before the checks, so a read that fails for a missing mesh or index buffer counts
    // too. On failure `out` keeps its previous contents.
    g_TestMeshBufferReads.fetch_add(1, std::memory_order_relaxed);
    const SharedMeshData* mesh = node.m_Mesh.m_SharedMeshData;
    if (mesh == nullptr || mesh->m_IndexBuffer == nullptr)
        return false;
    out = MeshDrawBuffers();
    out.m_IndexBuffer = mesh->m_IndexBuffer;
    out.m_Streams[0] = {mesh->m_VertexBuffer, mesh->m_VertexData.m_StreamStrides[0]};
    out.m_StreamCount = 1;
    return true;
}

const MeshSubMeshInfo* GetTestSubMeshes(const SharedMeshData& mesh, uint32_t& count)
{
    // The returned pointer leads into the vector, so adding a sub-mesh afterwards can leave it
    // dangling.
    count = static_cast<uint32_t>(mesh.m_SubMeshes.size());
    return mesh.m_SubMeshes.data();
}

const MeshVertexDataInfo* GetTestVertexData(const SharedMeshData& mesh)
{
    return &mesh.m_VertexData;
}

const uint16_t* GetTestIndexData(const SharedMeshData& mesh, size_t& byteSize)
{
    // The size covers the whole index array, including the triangle lists that AddTestSubMesh
    // appends for quads.
    byteSize = mesh.m_Indices.size() * sizeof(uint16_t);
    return mesh.m_Indices.empty() ? nullptr : mesh.m_Indices.data();
}

void RetainTestMesh(SharedMeshData& mesh)
{
    mesh.m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseTestMesh(SharedMeshData& mesh)
{
    // The tests own their meshes; the count only shows that every reference came back.
    mesh.m_RefCount.fetch_sub(1, std::memory_order_acq_rel);
}

// Synthesised channels get slots just like the channels the meshes share, since the two masks are
// merged before the layout. The returned stride is the output size of one vertex.
uint32_t GetTestBatchOutputLayout(uint32_t intersectionMask, const BatchChannelFormats& formats, uint32_t synthesisMask,
    VertexChannelLayout& out)
{
    return LayOutChannels(out, intersectionMask | synthesisMask, &formats);
}

void WriteFloat3(uint8_t* destination, const Vector3f& value)
{
    std::memcpy(destination, &value, sizeof(Vector3f));
}

// Output order: position, normal, the copied colour and texture coordinates, tangent; synthesised
// channels take their slot with neutral values.
uint32_t TransformTestVertices(const BatchVertexTransform& transform)
{
    const Matrix4x4f& matrix = *transform.m_WorldMatrix;
    // A normal is written when the mesh has one (offset not negative) or when one is to be
    // synthesised; otherwise it takes no room and the next channel starts at byte 12.
    const bool normals = transform.m_NormalOffset >= 0 || (transform.m_Flags & kBatchSynthesizeNormals) != 0;
    const bool tangents = transform.m_TangentOffset >= 0 || (transform.m_Flags & kBatchSynthesizeTangents) != 0;
    uint8_t* out = static_cast<uint8_t*>(transform.m_Destination);
    for (uint32_t v = 0; v < transform.m_VertexCount; ++v)
    {
        const uint8_t* source = transform.m_Positions + static_cast<size_t>(v) * transform.m_PositionStride;
        uint8_t* vertex = out + static_cast<size_t>(v) * transform.m_OutputStride;
        size_t offset = 0;
        WriteFloat3(vertex, matrix.MultiplyPoint3(Vector3f(reinterpret_cast<const float*>(source))));
        offset += 12;
        if (normals)
        {
            // A synthesised normal stays (0, 0, 1) and is not turned by the matrix; only a normal
            // read from the source is.
            Vector3f normal(0.0f, 0.0f, 1.0f);
            if (transform.m_NormalOffset >= 0)
                normal = matrix.MultiplyVector3(Vector3f(reinterpret_cast<const float*>(source + transform.m_NormalOffset)));
            // The matrix's scale carries over into the normal: under a uniform scale of 2 a unit
            // normal has length 2 until this step brings it back to 1.
            if ((transform.m_Flags & kBatchRenormalizeNormals) != 0)
                normal = NormalizeSafe(normal);
            WriteFloat3(vertex + offset, normal);
            offset += 12;
        }
        // Colour and texture coordinate 0 a mesh lacks take their own slots around the copied
        // channels: opaque white, and (0, 0).
        if ((transform.m_Flags & kBatchSynthesizeColor) != 0)
        {
            std::memset(vertex + offset, 0xFF, kTestSynthesizedColorSize);
            offset += kTestSynthesizedColorSize;
        }
        const uint8_t* copied = transform.m_CopiedBlock != nullptr
            ? transform.m_CopiedBlock + static_cast<size_t>(v) * transform.m_CopiedBlockStride : nullptr;
        // The copied block starts with the colour, if there is one. Its size is split off so that
        // a synthesised texture coordinate 0 can go between the colour and the remaining
        // coordinates.
        const uint32_t colorBytes = copied != nullptr ? transform.m_CopiedColorSize : 0;
        if (colorBytes != 0)
        {
            std::memcpy(vertex + offset, copied, colorBytes);
            offset += colorBytes;
        }
        if ((transform.m_Flags & kBatchSynthesizeTexCoord0) != 0)
        {
            std::memset(vertex + offset, 0, kTestSynthesizedTexCoordSize);
            offset += kTestSynthesizedTexCoordSize;
        }
        if (copied != nullptr && transform.m_CopiedBlockSize > colorBytes)
        {
            // With a 12-byte block of colour and texture coordinate 1, a normal and a synthesised
            // texture coordinate 0, the colour lands at 24, the zeros at 28 and these last 8 bytes
            // at 36.
            std::memcpy(vertex + offset, copied + colorBytes, transform.m_CopiedBlockSize - colorBytes);
            offset += transform.m_CopiedBlockSize - colorBytes;
        }
        if (tangents)
        {
            float tangent[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            if (transform.m_TangentOffset >= 0)
            {
                const float* in = reinterpret_cast<const float*>(source + transform.m_TangentOffset);
                const Vector3f t = matrix.MultiplyVector3(Vector3f(in));
                tangent[0] = t.x;
                tangent[1] = t.y;
                tangent[2] = t.z;
                // The fourth component is a sign for the bitangent, not part of the direction, so
                // it is copied untransformed.
                tangent[3] = in[3];
            }
            std::memcpy(vertex + offset, tangent, sizeof(tangent));
        }
    }
    return transform.m_VertexCount;
}

// One distinct declaration pointer per layout, never dereferenced.
VertexDeclaration* GetTestDeclaration(const VertexChannelLayout& layout)
{
    // Map nodes keep their address when others are added, so a layout gets the same pointer on
    // each call and earlier pointers stay distinct.
    static std::map<VertexChannelLayout, int, VertexChannelLayoutLess> declarations;
    auto found = declarations.try_emplace(layout, 0).first;
    return reinterpret_cast<VertexDeclaration*>(&found->second);
}

// Filled by position: the order must follow the members of MeshDrawServices.
constexpr MeshDrawServices kTestMeshDrawServices = {GetTestMeshBuffers, GetTestSubMeshes, GetTestVertexData,
    GetTestIndexData, RetainTestMesh, ReleaseTestMesh, GetTestBatchOutputLayout, TransformTestVertices,
    GetTestDeclaration, nullptr};

// Stand-ins for the device buffers a mesh draws from: only their addresses are compared.
GfxBuffer* TestIndexBuffer()
{
    // All test meshes share this address, and it differs from the vertex buffer's because each
    // function has its own static.
    static int buffer;
    return reinterpret_cast<GfxBuffer*>(&buffer);
}
GfxBuffer* TestVertexBuffer()
{
    static int buffer;
    return reinterpret_cast<GfxBuffer*>(&buffer);
}
} // namespace

// Discards the previous vertex data but leaves indices and sub-meshes alone. `m_Data` points into
// `m_VertexBytes`, so those bytes must not be resized separately afterwards.
void SetTestMeshLayout(SharedMeshData& mesh, uint32_t channels, uint32_t vertexCount)
{
    MeshVertexDataInfo& data = mesh.m_VertexData;
    data = MeshVertexDataInfo();
    const uint32_t stride = LayOutChannels(data.m_Channels, channels, nullptr);
    mesh.m_VertexBytes.assign(static_cast<size_t>(stride) * vertexCount, 0);
    data.m_StreamStrides[0] = stride;
    data.m_Data = mesh.m_VertexBytes.data();
    data.m_DataSize = mesh.m_VertexBytes.size();
    data.m_VertexCount = vertexCount;
    data.m_ChannelMask = data.m_Channels.ChannelMask();
    // Asked after the strides, channels, count and mask are set, because the answer is derived
    // from this same record.
    data.m_IsDynamicBatchingLayout = IsDynamicBatchingLayout(data);
    mesh.m_IndexBuffer = TestIndexBuffer();
    mesh.m_VertexBuffer = TestVertexBuffer();
}

// Position is the lowest channel and therefore sits at byte 0 of the vertex. The layout must
// already include it, and `index` must be below the vertex count; neither is checked.
void SetTestMeshPosition(SharedMeshData& mesh, uint32_t index, const Vector3f& position)
{
    std::memcpy(mesh.m_VertexBytes.data() + static_cast<size_t>(index) * mesh.m_VertexData.m_StreamStrides[0], &position,
        sizeof(Vector3f));
}

Vector3f ReadTestVertexFloat3(const void* vertices, uint32_t stride, uint32_t index, uint32_t byteOffset)
{
    Vector3f value;
    // Copying bytes avoids any alignment demand on the block. Index 2 with stride 32 and offset 12
    // reads from byte 76.
    std::memcpy(&value, static_cast<const uint8_t*>(vertices) + static_cast<size_t>(index) * stride + byteOffset,
        sizeof(Vector3f));
    return value;
}

void AddTestSubMesh(SharedMeshData& mesh, int32_t topology, const std::vector<uint16_t>& indices, uint32_t firstVertex,
    uint32_t vertexCount)
{
    MeshSubMeshInfo subMesh;
    // Taken before the insertion, so it marks where this sub-mesh's indices begin.
    subMesh.m_FirstIndexByte = static_cast<uint32_t>(mesh.m_Indices.size() * sizeof(uint16_t));
    subMesh.m_IndexCount = static_cast<uint32_t>(indices.size());
    subMesh.m_Topology = topology;
    subMesh.m_FirstVertex = firstVertex;
    subMesh.m_VertexCount = vertexCount;
    mesh.m_Indices.insert(mesh.m_Indices.end(), indices.begin(), indices.end());
    subMesh.m_TriangleFirstIndexByte = subMesh.m_FirstIndexByte;
    subMesh.m_TriangleIndexCount = subMesh.m_IndexCount;
    if (topology == kMeshTopologyQuads)
    {
        // Four quad indices become six triangle indices, so 8 become 12. The originals are kept,
        // as the sub-mesh still describes both ranges.
        std::vector<uint16_t> triangles(indices.size() / 4 * 6);
        ConvertQuadIndicesToTriangles(triangles.data(), indices.data(), subMesh.m_IndexCount);
        // Measured again after the quad indices went in: for one quad in an empty mesh the quads
        // start at byte 0, the triangles at byte 8, and the next sub-mesh at byte 20.
        subMesh.m_TriangleFirstIndexByte = static_cast<uint32_t>(mesh.m_Indices.size() * sizeof(uint16_t));
        subMesh.m_TriangleIndexCount = static_cast<uint32_t>(triangles.size());
        mesh.m_Indices.insert(mesh.m_Indices.end(), triangles.begin(), triangles.end());
    }
    mesh.m_SubMeshes.push_back(subMesh);
}

// Faces do not share vertices because each needs its own normal: 3 axes x 2 sides x 4 corners give
// 24. Texture coordinates stay at the zeros of the layout.
void MakeTestCube(SharedMeshData& mesh)
{
    SetTestMeshLayout(mesh, kTestMeshPosition | kTestMeshNormal | kTestMeshTexCoord0, 24);
    std::vector<uint16_t> indices;
    uint32_t vertex = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-0.5f, 0.5f})
        {
            const uint32_t faceStart = vertex;
            for (int corner = 0; corner < 4; ++corner)
            {
                Vector3f position;
                position[axis] = side;
                // Bit 0 of the corner picks the side along the next axis and bit 1 along the one
                // after, wrapping round: for axis 2 these are axes 0 and 1.
                position[(axis + 1) % 3] = (corner & 1) != 0 ? 0.5f : -0.5f;
                position[(axis + 2) % 3] = (corner & 2) != 0 ? 0.5f : -0.5f;
                SetTestMeshPosition(mesh, vertex, position);
                Vector3f normal;
                normal[axis] = side * 2.0f;
                // The literal 32 and 12 are the stride and normal offset that follow from the
                // channel mask above; a change of the mask must change them too.
                std::memcpy(mesh.m_VertexBytes.data() + vertex * 32 + 12, &normal, sizeof(normal));
                ++vertex;
            }
            // Two triangles that share the diagonal from corner 0 to corner 3.
            for (uint32_t corner : {0u, 1u, 3u, 0u, 3u, 2u})
                indices.push_back(static_cast<uint16_t>(faceStart + corner));
        }
    AddTestSubMesh(mesh, kMeshTopologyTriangles, indices, 0, 24);
}

// The tally is cleared before the services are installed, so it starts at zero for the first read
// made through them.
TestMeshDrawServices::TestMeshDrawServices()
{
    g_TestMeshBufferReads.store(0, std::memory_order_relaxed);
    SetMeshDrawServices(&kTestMeshDrawServices);
}

int32_t TestMeshDrawServices::GetBufferReads() const
{
    return g_TestMeshBufferReads.load(std::memory_order_relaxed);
}

TestMeshDrawServices::~TestMeshDrawServices()
{
    // Leaves no services installed rather than the earlier ones, so lifetimes of two instances
    // must not overlap.
    SetMeshDrawServices(nullptr);
}

// The table is a constant that lives as long as the program. Calling its buffer function directly
// raises the same tally as a call through the device layer.
const MeshDrawServices& GetTestMeshDrawServices()
{
    return kTestMeshDrawServices;
}

/*
 * Keeps a mesh's geometry and tells everyone who depends on it when it changes. The geometry and
 * the device buffers are separate reference-counted objects; an edit such as a resize first makes
 * the geometry its own through UnshareGeometry, then raises the changed flags for the next upload.
 * Users hear of changes by engine message and listeners by direct call, both over intrusive lists.
 * Loading goes through ApplyLoadedState, which validates, uploads and hands out the mesh ID.
 * ReleaseBeforeDestroy gives back what the mesh holds, and the destructor copes with what is
 * already gone.
 */
#include "Runtime/Rendering/Meshes/Mesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include <immintrin.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Pools/IndexFreeList.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Objects/GameObject/SendMessageToObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Serialization/Utilities/CopySerializedData.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Mesh, 43)

namespace
{
// The mesh IDs renderers copy into their nodes: small integers from 1, 0 meaning none. Main thread.
IndexFreeList* g_MeshIDGenerator = nullptr;

void CreateMeshIDGenerator(void*)
{
    // Raw memory and placement new, so the teardown has to call the destructor by hand and free
    // under the same label.
    void* memory = AllocateMemory(sizeof(IndexFreeList), 16, kMemUtility);
    g_MeshIDGenerator = new (memory) IndexFreeList(kMemUtility);
}

void DestroyMeshIDGenerator(void*)
{
    if (g_MeshIDGenerator == nullptr)
        return;
    g_MeshIDGenerator->~IndexFreeList();
    FreeMemory(g_MeshIDGenerator, kMemUtility);
    // Nulled because a mesh released after this point tests the pointer before it returns its ID.
    g_MeshIDGenerator = nullptr;
}

RegisterRuntimeInitializeAndCleanup g_MeshIDGeneratorRegistration(&CreateMeshIDGenerator, &DestroyMeshIDGenerator, 0, nullptr);

template<class Target>
void InitMeshListHead(MeshLinkNode<Target>& head)
{
    // The head is a sentinel in a circular list: an empty list is a head that points at itself, so
    // appending and walking need no null checks.
    head.m_Previous = head.m_Next = &head;
}

template<class Target>
void AppendMeshListNode(MeshLinkNode<Target>& head, MeshLinkNode<Target>& node)
{
    // Unlinking first moves a node that already sits in a list, this one or another mesh's,
    // instead of corrupting it. The node then goes in at the tail, so users are told in the order
    // they were added.
    node.Unlink();
    node.m_Previous = head.m_Previous;
    node.m_Next = &head;
    head.m_Previous->m_Next = &node;
    head.m_Previous = &node;
}

template<class Target>
void EmptyMeshList(MeshLinkNode<Target>& head)
{
    // Ends because Unlink takes the node out and brings the next one up behind the head. The nodes
    // belong to the users and listeners and are not freed.
    while (head.m_Next != &head)
        head.m_Next->Unlink();
}
}

Mesh::Mesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_BoneNameHashes(label), m_BoneBounds(label)
{
    m_Geometry = SharedMeshGeometry::Create(label);
    m_Buffers = MeshBuffers::Create(label);
    InitMeshListHead(m_Users);
    InitMeshListHead(m_Listeners);
}

Mesh::~Mesh()
{
    // Does nothing when ReleaseBeforeDestroy has run, as the pointers are null by then; the same
    // goes for the geometry and buffers below.
    ReleaseCollisionMeshes();
    EmptyMeshList(m_Users);
    EmptyMeshList(m_Listeners);
    // Unlinking the heads themselves leaves no dangling pointer in a user still holding a node.
    m_Users.m_Previous = m_Users.m_Next = nullptr;
    m_Listeners.m_Previous = m_Listeners.m_Next = nullptr;
    if (m_Geometry != nullptr)
        m_Geometry->Release();
    if (m_Buffers != nullptr)
        m_Buffers->Release();
}

// Users and listeners are told first, while geometry and buffers are still there to be looked at.
// After that the lists, collision meshes, buffers, geometry and ID go in turn.
void Mesh::ReleaseBeforeDestroy()
{
    MessageData data = MessageData::Make(Mesh::GetClassTypeRecord(), static_cast<Object*>(this));
    for (MeshUserNode* node = m_Users.m_Next; node != &m_Users;)
    {
        // Read before the send, since a user may unlink this node while it handles the message.
        MeshUserNode* next = node->m_Next;
        if (m_MessageTable != nullptr)
            SendMessageToObject(*node->m_Target, g_OnDidModifyMeshDeleteMessage, data, *m_MessageTable);
        else
            SendMessageToObject(*node->m_Target, g_OnDidModifyMeshDeleteMessage, data);
        node = next;
    }
    EmptyMeshList(m_Users);
    for (MeshListenerNode* node = m_Listeners.m_Next; node != &m_Listeners; node = node->m_Next)
        node->m_Target->OnMeshReleased(*this);
    EmptyMeshList(m_Listeners);
    ReleaseCollisionMeshes();
    ForgetIntermediateUsers();
    if (m_Buffers != nullptr)
    {
        // Deleting a buffer is a device command: draws recorded before it still see the buffer.
        if (GfxDevice* device = GetGfxDevice())
        {
            ReleaseDeviceBuffers(*device);
            DeleteSkinBuffers(*device);
        }
        m_Buffers->Release();
        m_Buffers = nullptr;
    }
    // With the buffers gone, vertices and indices both count as not uploaded.
    m_Flags |= kMeshVertexDataChanged | kMeshIndicesChanged;
    if (m_Geometry != nullptr)
        m_Geometry->Release();
    m_Geometry = nullptr;
    // 0 means no ID, and the generator may have been destroyed already at shutdown.
    if (m_MeshID != 0 && g_MeshIDGenerator != nullptr)
        g_MeshIDGenerator->Free(m_MeshID);
    m_MeshID = 0;
}

void Mesh::ApplyLoadedState(int32_t mode)
{
    (void)mode;
    // Comes before the upload, so that geometry found faulty is cleared and not handed to the
    // device.
    ValidateLoadedGeometry();
    // Without a device (tools, tests) the mesh uploads when it is first drawn.
    if (GfxDevice* device = GetGfxDevice())
        UploadMeshData(*device, !m_IsReadable);
    // A mesh that already has an ID keeps it when this runs again, so IDs that were copied
    // elsewhere stay right.
    if (m_MeshID == 0 && g_MeshIDGenerator != nullptr)
        m_MeshID = g_MeshIDGenerator->Allocate();
}

void Mesh::Reset()
{
    NamedObject::Reset();
    // Drops its reference instead of clearing the object, so another holder of the same geometry
    // keeps its data.
    if (m_Geometry != nullptr)
        m_Geometry->Release();
    m_Geometry = SharedMeshGeometry::Create(GetMemoryLabel());
    m_Geometry->m_Shapes.Clear();
    m_BoneNameHashes.clear();
    m_BoneBounds.clear();
    m_RootBoneNameHash = 0;
    m_HighestBoneIndex = -1;
    m_MeshCompression = 0;
    m_IsReadable = true;
    m_KeepVertices = false;
    m_KeepIndices = false;
    // Assigned, not added: this also clears kMeshColorsSwizzled, as there are no colours left for
    // it to describe.
    m_Flags = kMeshVertexDataChanged | kMeshIndicesChanged;
    m_LocalAABB = AABB::zero;
    m_MeshUsageFlags = 0;
}

// Copy on write. With a reference count of 1 the geometry is edited in place; otherwise this mesh
// moves to a private copy and the other holders keep the old state. References into m_Geometry
// taken before the call may then point at the old object, so take them afterwards.
void Mesh::UnshareGeometry()
{
    // Every change comes through here first; the device view is rebuilt before the next draw.
    if (m_Geometry->GetRefCount() == 1)
    {
        m_Geometry->m_DeviceView.m_Current = false;
        return;
    }
    SharedMeshGeometry* copy = SharedMeshGeometry::CreateCopy(*m_Geometry, GetMemoryLabel());
    m_Geometry->Release();
    m_Geometry = copy;
}

// The caller owns the added reference and must release it. While it is held, the next change to
// this mesh works on a copy.
SharedMeshGeometry* Mesh::AcquireSharedGeometry()
{
    m_Geometry->AddRef();
    return m_Geometry;
}

void Mesh::GetStreamsLayout(uint32_t streams[kMaxVertexStreams]) const
{
    // Skinned meshes and those with blend shapes get a fixed split: 0x83 in stream 0 and 0x7C in
    // stream 1. The two share no bit and together make 0xFF.
    if (!m_Geometry->m_Skin.empty() || !m_Geometry->m_Shapes.channels.empty())
    {
        streams[0] = 0x83;
        streams[1] = 0x7C;
        streams[2] = streams[3] = 0;
        return;
    }
    GetVertexData().GetStreamMasks(streams);
    // Stream 0 takes each channel the other streams do not claim, so a channel the mesh lacks so
    // far has a place once it is added.
    streams[0] = kAllVertexChannelsMask & ~(streams[1] | streams[2] | streams[3]);
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t wanted, uint32_t reformat, const VertexChannelFormats& formats,
    const uint32_t streams[kMaxVertexStreams])
{
    const uint32_t current = GetVertexData().GetChannelMask();
    // For example, current 0x03, wanted 0x09 and reformat 0x01 give remove 0x02 and add 0x08 |
    // 0x01 = 0x09. A channel in reformat is added again even though it exists, which is how it
    // changes format or stream.
    const uint32_t remove = current & ~wanted;
    const uint32_t add = (wanted & ~current) | reformat;
    // Returns before UnshareGeometry, so a call that changes nothing never copies shared geometry.
    if (vertexCount == GetVertexCount() && remove == 0 && add == 0)
        return;
    UnshareGeometry();
    const uint32_t colourBit = VertexChannelBit(kVertexChannelColor);
    // Swapped colour bytes have to go back in order before Resize converts them. Afterwards the
    // channel has another format, and SwapColorBytes would return without touching it.
    if ((current & add & colourBit) != 0 && formats.channels[kVertexChannelColor].format != kVertexFormatColor &&
        (m_Flags & kMeshColorsSwizzled) != 0)
        RestoreColorOrder(true);
    m_Geometry->m_VertexData.Resize(vertexCount, add, remove, streams, formats);
    // Keeps one skin entry per vertex, the rule ValidateLoadedGeometry checks. A mesh without a
    // skin stays without one.
    if (!m_Geometry->m_Skin.empty())
        m_Geometry->m_Skin.resize_initialized(vertexCount);
    m_Flags |= kMeshVertexDataChanged;
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t wanted)
{
    // Existing channels keep their format, as nothing is asked to be reformatted; new ones get the
    // default format.
    uint32_t streams[kMaxVertexStreams];
    GetStreamsLayout(streams);
    ResizeVertices(vertexCount, wanted, 0, kDefaultChannelFormats, streams);
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareGeometry();
    // This reference outlives the ResizeVertices call below: the geometry is unshared by now, so
    // the nested UnshareGeometry finds a count of 1 and does not replace it.
    SharedMeshGeometry& geometry = *m_Geometry;
    geometry.m_SubMeshes.clear();
    geometry.m_SubMeshes.shrink_to_fit();
    // A cleared mesh still has one empty submesh; SetIndexData keeps the same rule.
    geometry.m_SubMeshes.push_back(SubMesh());
    m_Geometry->m_Shapes.Clear();
    geometry.m_IndexBuffer.clear();
    geometry.m_IndexBuffer.shrink_to_fit();
    // Read before the vertex data goes, because MarkDataChanged at the end needs to know which
    // channels were there.
    const uint32_t channels = geometry.m_VertexData.GetChannelMask();
    if (geometry.m_VertexData.GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, channels);
        else
        {
            // The old data moves into this local and is freed at the end of the block, along with
            // its channel layout.
            VertexData empty;
            empty.SetOwnerLabel(GetMemoryLabel());
            geometry.m_VertexData.Swap(empty);
            m_Flags |= kMeshVertexDataChanged;
        }
    }
    geometry.m_Skin.clear();
    geometry.m_Skin.shrink_to_fit();
    m_Flags &= uint8_t(~kMeshColorsSwizzled);
    ReleaseDerivedSkinData();
    MarkDataChanged(channels, true);
}

const uint16_t* Mesh::GetSubMeshIndexPointer(size_t index) const
{
    const dynamic_array<uint8_t>& indices = m_Geometry->m_IndexBuffer;
    if (index >= m_Geometry->m_SubMeshes.size())
        return nullptr;
    const SubMesh& subMesh = m_Geometry->m_SubMeshes[index];
    // firstByte counts bytes, not indices, so it is added to the byte pointer before the cast: 12
    // leads to the seventh 16-bit index. Just the start is tested here; the end follows from the
    // submesh's indexCount.
    if (indices.empty() || subMesh.firstByte >= indices.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(indices.data() + subMesh.firstByte);
}

bool Mesh::AreIndicesBelow(uint32_t vertexCount, const uint16_t* indices, size_t count) const
{
    // Null stands for the mesh's whole index buffer, and the count passed in is then ignored. Two
    // bytes make one index. With no indices at all the answer is true.
    if (indices == nullptr)
    {
        indices = reinterpret_cast<const uint16_t*>(m_Geometry->m_IndexBuffer.data());
        count = m_Geometry->m_IndexBuffer.size() / 2;
    }
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

core::string Mesh::DescribeForLog() const
{
    // The player keeps no asset paths, and nothing here describes the object a mesh names for
    // its diagnostics: the text starts with the (empty) path.
    core::string text = "Mesh asset path \"\"";
    text += " Mesh name \"";
    text += GetName();
    text += "\"";
    return text;
}

uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t count = 0;
    for (const SubMesh& subMesh : m_Geometry->m_SubMeshes)
    {
        const uint32_t n = subMesh.indexCount;
        // Quads count as two triangles each, so 8 indices give 4. Strips of 5 indices give 3
        // triangles or 4 lines, and the guards keep a too short strip from wrapping below zero.
        switch (subMesh.topology)
        {
            case kPrimitiveTriangles: count += n / 3; break;
            case kPrimitiveTriangleStrip: count += n >= 2 ? n - 2 : 0; break;
            case kPrimitiveQuads: count += (n / 4) * 2; break;
            case kPrimitiveLines: count += n / 2; break;
            case kPrimitiveLineStrip: count += n >= 1 ? n - 1 : 0; break;
            case kPrimitivePoints: count += n; break;
            default: break;
        }
    }
    return count;
}

void Mesh::SetIndexData(const dynamic_array<uint8_t>& indexBuffer, const dynamic_array<SubMesh>& subMeshes)
{
    UnshareGeometry();
    // The copy is made under the old buffer's memory label, so the index bytes stay accounted
    // where they were.
    m_Geometry->m_IndexBuffer = dynamic_array<uint8_t>(indexBuffer, m_Geometry->m_IndexBuffer.GetMemoryLabel());
    m_Geometry->m_SubMeshes = dynamic_array<SubMesh>(subMeshes, GetMemoryLabel());
    if (m_Geometry->m_SubMeshes.empty())
        m_Geometry->m_SubMeshes.push_back(SubMesh());
    // No vertex channel changed, so just the index flag is raised. Collision data and bone bounds
    // are still marked or dropped, and users are told.
    MarkDataChanged(0, true);
}

namespace
{
// Without NaNs, fmin and fmax keep the box's value on equal ones and are the plain comparisons
// below (minps and maxps answer p < min ? p : min and p > max ? p : max, lane by lane, as the
// scalar comparisons did), which need no library call. `special` gathers the lanes of
// coordinates that are NaN or infinite (and, where asked, negative zeros).
struct SubMeshBoxLanes
{
    __m128 minimum;
    __m128 maximum;
    __m128i special = _mm_setzero_si128();

    explicit SubMeshBoxLanes(const MinMaxAABB& box)
        : minimum(_mm_setr_ps(box.m_Min.x, box.m_Min.y, box.m_Min.z, 0.0f)),
          maximum(_mm_setr_ps(box.m_Max.x, box.m_Max.y, box.m_Max.z, 0.0f))
    {
    }

    template<bool NegativeZeros>
    void Add(const uint8_t* point)
    {
        // Exactly the three coordinates, straight into a register (the fourth lane is 0).
        float z;
        // Two copies of 4 and 8 bytes rather than one 16-byte load, which could run past the
        // buffer at the last vertex. memcpy also puts no demand on alignment.
        std::memcpy(&z, point + 2 * sizeof(float), sizeof(float));
        double xy;
        std::memcpy(&xy, point, sizeof(double));
        const __m128 p = _mm_movelh_ps(_mm_castpd_ps(_mm_set_sd(xy)), _mm_set_ss(z));
        const __m128i bits = _mm_castps_si128(p);
        // A float is NaN or infinite exactly when all its exponent bits are set: infinity is
        // 0x7F800000, while 1.0 is 0x3F800000 and does not match. The fourth lane is 0 and never
        // matches.
        const __m128i exponent = _mm_set1_epi32(0x7F800000);
        special = _mm_or_si128(special, _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent));
        // Compared as bits, since -0.0 and 0.0 are equal as floats.
        if constexpr (NegativeZeros)
            special = _mm_or_si128(special, _mm_cmpeq_epi32(bits, _mm_set1_epi32(int32_t(0x80000000u))));
        minimum = _mm_min_ps(p, minimum);
        maximum = _mm_max_ps(p, maximum);
    }

    bool AnySpecial() const { return _mm_movemask_epi8(special) != 0; }

    MinMaxAABB Box() const
    {
        float low[4], high[4];
        _mm_storeu_ps(low, minimum);
        _mm_storeu_ps(high, maximum);
        return MinMaxAABB(Vector3f(low[0], low[1], low[2]), Vector3f(high[0], high[1], high[2]));
    }
};

AABB SubMeshBoundsOf(const MinMaxAABB& box)
{
    // Centre and half size: a box from (0, 0, 0) to (2, 4, 6) gives (1, 2, 3) for both.
    return AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}
} // namespace

// A fast pass in SSE lanes computes the box and notes special values along the way; just when it
// met one is the box computed again with fmin and fmax.
void Mesh::RecalculateSubMeshBounds(size_t index)
{
    SubMesh& subMesh = m_Geometry->m_SubMeshes[index];
    const uint16_t* indices = GetSubMeshIndexPointer(index);
    VertexData& vertices = m_Geometry->m_VertexData;
    const ChannelInfo& position = vertices.GetChannel(kVertexChannelVertex);
    // The loop below reads three floats per vertex, so other formats, fewer dimensions or a
    // submesh without indices get a zero box.
    if (subMesh.indexCount == 0 || indices == nullptr || position.format != kVertexFormatFloat || position.dimension < 3)
    {
        subMesh.localAABB = AABB::zero;
        return;
    }
    MinMaxAABB box;
    const uint8_t* base = vertices.GetChannelDataPtr(kVertexChannelVertex);
    const uint32_t stride = vertices.GetChannelStride(kVertexChannelVertex);
    const uint32_t vertexCount = vertices.GetVertexCount();
    // Reserved index room is zero-filled before its indices arrive, and may name a vertex the
    // mesh does not have yet: only indices of existing positions count.
    // With a NaN or an infinity, the box goes through the library's own rules (a signalling NaN
    // turns it into NaN), which the comparisons would not follow.
    bool any = false;
    SubMeshBoxLanes lanes(box);
    // A null base skips this loop, so no special value is noted and `any` stays false. The slower
    // loop below therefore never runs with a null base.
    for (uint32_t i = 0; base != nullptr && i < subMesh.indexCount; ++i)
    {
        if (indices[i] >= vertexCount)
            continue;
        any = true;
        lanes.Add<false>(base + size_t(indices[i]) * stride);
    }
    box = lanes.Box();
    if (lanes.AnySpecial())
    {
        box = MinMaxAABB();
        for (uint32_t i = 0; i < subMesh.indexCount; ++i)
        {
            if (indices[i] >= vertexCount)
                continue;
            Vector3f point;
            std::memcpy(&point, base + size_t(indices[i]) * stride, sizeof(point));
            box.m_Min = Vector3f(std::fmin(box.m_Min.x, point.x), std::fmin(box.m_Min.y, point.y), std::fmin(box.m_Min.z, point.z));
            box.m_Max = Vector3f(std::fmax(box.m_Max.x, point.x), std::fmax(box.m_Max.y, point.y), std::fmax(box.m_Max.z, point.z));
        }
    }
    // If no index named an existing vertex, the box is still the one it started from and describes
    // nothing, so zero is stored instead.
    subMesh.localAABB = any ? SubMeshBoundsOf(box) : AABB::zero;
}

// Computes the box by walking vertex ranges instead of indices, which visits shared vertices once.
// The ranges have to cover just the vertices the submesh uses for the box to match. False means
// the box was left as it was, for example because a coordinate was NaN, infinite or negative zero.
bool Mesh::SubMeshBoundsFromVertexRanges(size_t index, std::span<const SubMeshVertexRange> ranges)
{
    if (index >= m_Geometry->m_SubMeshes.size() || ranges.empty())
        return false;
    VertexData& vertices = m_Geometry->m_VertexData;
    const ChannelInfo& position = vertices.GetChannel(kVertexChannelVertex);
    const uint8_t* base = vertices.GetChannelDataPtr(kVertexChannelVertex);
    if (base == nullptr || position.format != kVertexFormatFloat || position.dimension < 3)
        return false;
    const uint32_t stride = vertices.GetChannelStride(kVertexChannelVertex);
    const uint32_t vertexCount = vertices.GetVertexCount();
    // Over finite coordinates the comparisons give the same box in any order, except that of
    // two zeros the first one met stays: with no negative zero, every zero is the same.
    SubMeshBoxLanes lanes{MinMaxAABB()};
    for (const SubMeshVertexRange& range : ranges)
    {
        // Both ends are included: {4, 7} visits four vertices. As last is below vertexCount, the
        // counter in the loop cannot wrap past the largest 32-bit value.
        if (range.first > range.last || range.last >= vertexCount)
            return false;
        for (uint32_t v = range.first; v <= range.last; ++v)
            lanes.Add<true>(base + size_t(v) * stride);
    }
    if (lanes.AnySpecial())
        return false;
    m_Geometry->m_SubMeshes[index].localAABB = SubMeshBoundsOf(lanes.Box());
    return true;
}

// Four bones answer the stored skin itself. The one- and two-bone forms are built on first use and
// kept in the geometry until ReleaseDerivedSkinData drops them, so a change to the skin must go
// through there. Other counts, or no skin, answer null.
const void* Mesh::GetSkinForBoneCount(int bones)
{
    SharedMeshGeometry& geometry = *m_Geometry;
    if (geometry.m_Skin.empty())
        return nullptr;
    if (bones == 4)
        return geometry.m_Skin.data();
    if (bones == 1)
    {
        if (geometry.m_Skin1.empty())
        {
            geometry.m_Skin1.resize_uninitialized(geometry.m_Skin.size());
            // The first bone takes the whole vertex, so just its index is stored and no weight.
            for (size_t i = 0; i < geometry.m_Skin.size(); ++i)
                geometry.m_Skin1[i] = geometry.m_Skin[i].boneIndex[0];
        }
        return geometry.m_Skin1.data();
    }
    if (bones == 2)
    {
        if (geometry.m_Skin2.empty())
        {
            geometry.m_Skin2.resize_initialized(geometry.m_Skin.size());
            for (size_t i = 0; i < geometry.m_Skin.size(); ++i)
            {
                const BoneWeights4& source = geometry.m_Skin[i];
                BoneWeights2& target = geometry.m_Skin2[i];
                target.boneIndex[0] = source.boneIndex[0];
                target.boneIndex[1] = source.boneIndex[1];
                const float sum = source.weight[0] + source.weight[1];
                // Two zero weights would divide by zero: the first bone then takes the vertex.
                if (sum == 0.0f)
                {
                    target.weight[0] = 1.0f;
                    target.weight[1] = 0.0f;
                    continue;
                }
                // Scales the two weights to sum to 1 again: 0.5 and 0.25 have the sum 0.75 and
                // become about 0.667 and 0.333.
                const float k = 1.0f / sum;
                target.weight[0] = source.weight[0] * k;
                target.weight[1] = source.weight[1] * k;
            }
        }
        return geometry.m_Skin2.data();
    }
    return nullptr;
}

// The result is cached in m_HighestBoneIndex: -1 is not scanned yet, -2 is a negative index found,
// and 0 or more is the highest index. A highest index of 30 needs at least 31 bones.
bool Mesh::CheckBoneIndices(int32_t boneCount)
{
    if (m_HighestBoneIndex == -2)
        return false;
    if (m_HighestBoneIndex >= 0)
        return m_HighestBoneIndex < boneCount;
    // Set before the scan, so that the early return on a negative index leaves the failure cached.
    m_HighestBoneIndex = -2;
    const dynamic_array<BoneWeights4>& skin = m_Geometry->m_Skin;
    if (skin.empty())
    {
        // Without a skin the highest index counts as 0, so one bone is still required.
        m_HighestBoneIndex = 0;
        return boneCount > 0;
    }
    int32_t highest = 0;
    for (const BoneWeights4& weights : skin)
        for (int32_t index : weights.boneIndex)
        {
            if (index < 0)
                return false;
            highest = index > highest ? index : highest;
        }
    m_HighestBoneIndex = highest;
    return highest < boneCount;
}

void Mesh::ReleaseDerivedSkinData()
{
    // Without a device there is nobody to delete the skin buffers, but the data on the CPU side
    // goes all the same.
    if (GfxDevice* device = GetGfxDevice())
        DeleteSkinBuffers(*device);
    m_BoneBounds.clear();
    m_BoneBounds.shrink_to_fit();
    m_Geometry->m_Skin2.clear();
    m_Geometry->m_Skin2.shrink_to_fit();
    m_Geometry->m_Skin1.clear();
    m_Geometry->m_Skin1.shrink_to_fit();
    // Back to not scanned, so the next CheckBoneIndices reads the new skin.
    m_HighestBoneIndex = -1;
}

void Mesh::SendToUsers(const MessageDescriptor& message)
{
    MessageData data = MessageData::Make(Mesh::GetClassTypeRecord(), static_cast<Object*>(this));
    // The next node is read first, so a user may unlink itself while it handles the message.
    for (MeshUserNode* node = m_Users.m_Next; node != &m_Users;)
    {
        MeshUserNode* next = node->m_Next;
        if (m_MessageTable != nullptr)
            SendMessageToObject(*node->m_Target, message, data, *m_MessageTable);
        else
            SendMessageToObject(*node->m_Target, message, data);
        node = next;
    }
}

void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    // The new bounds are stored first, so users and listeners that read them while being told get
    // the new value.
    SendToUsers(g_OnDidModifyMeshBoundsMessage);
    for (MeshListenerNode* node = m_Listeners.m_Next; node != &m_Listeners; node = node->m_Next)
        node->m_Target->OnMeshBoundsChanged(*this);
}

void Mesh::MarkDataChanged(uint32_t channels, bool indicesChanged)
{
    if (channels != 0)
        m_Flags |= kMeshVertexDataChanged;
    if (indicesChanged)
        m_Flags |= kMeshIndicesChanged;
    // Collision meshes and bone bounds depend on positions and triangles, so a change to colours
    // or normals alone leaves them be.
    if ((channels & VertexChannelBit(kVertexChannelVertex)) != 0 || indicesChanged)
    {
        // Just a flag is raised; the existing collision meshes stay in place here. Without one
        // there is nothing to rebuild.
        if (m_ConvexCollisionMesh != nullptr || m_TriangleCollisionMesh != nullptr)
            m_CollisionRebuildNeeded = true;
        m_BoneBounds.clear();
        m_BoneBounds.shrink_to_fit();
    }
    SendToUsers(g_OnDidModifyMeshMessage);
}

bool Mesh::ValidateBounds()
{
    const Vector3f& c = m_LocalAABB.m_Center;
    // One test for three components: a NaN or an infinity in any of them makes the sum non-finite.
    // So does a centre so far out that its square overflows a float, such as 1e20.
    const float s = c.x * c.x + c.y * c.y + c.z * c.z;
    if (std::isfinite(s))
        return true;
    const Vector3f minimum = m_LocalAABB.GetMin();
    const Vector3f maximum = m_LocalAABB.GetMax();
    char message[512];
    std::snprintf(message, sizeof(message),
        "Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors "
        "exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh is exported "
        "without any errors.",
        GetName(), double(minimum.x), double(minimum.y), double(minimum.z), double(maximum.x), double(maximum.y),
        double(maximum.z));
    ReportFixedPlace(message, kLogModeError);
    m_LocalAABB = AABB::zero;
    // Keeps the vertex layout, unlike ValidateLoadedGeometry, where the layout itself may be what
    // is wrong.
    Clear(true);
    return false;
}

bool Mesh::ValidateLoadedGeometry()
{
    const SharedMeshGeometry& geometry = *m_Geometry;
    const uint32_t vertexCount = geometry.m_VertexData.GetVertexCount();
    // The general check goes first; the skin count is compared just when it found nothing, so the
    // message names the first fault.
    const char* fault = FindLoadedGeometryFault(geometry);
    if (fault == nullptr && !geometry.m_Skin.empty() && geometry.m_Skin.size() != vertexCount)
        fault = "the skin count is neither 0 nor the vertex count";
    if (fault == nullptr)
        return true;
    char message[256];
    std::snprintf(message, sizeof(message), "Mesh '%s': loaded geometry is invalid (%s); the mesh is cleared", GetName(), fault);
    ReportError(message);
    m_LocalAABB = AABB::zero;
    Clear(false);
    return false;
}

PhysicsCollisionMesh* Mesh::GetTriangleCollisionMesh()
{
    // Cooked on first demand and then kept. A null result is not remembered, so the next call
    // tries again.
    if (m_TriangleCollisionMesh == nullptr)
        m_TriangleCollisionMesh = GetPhysicsModuleInterface().CreateMeshCollision(*this, false);
    return m_TriangleCollisionMesh;
}

PhysicsCollisionMesh* Mesh::GetConvexCollisionMesh()
{
    if (m_ConvexCollisionMesh == nullptr)
        m_ConvexCollisionMesh = GetPhysicsModuleInterface().CreateMeshCollision(*this, true);
    return m_ConvexCollisionMesh;
}

void Mesh::ReleaseCollisionMeshes()
{
    // Only the physics module makes them, so its object is still there to take them back.
    if (m_TriangleCollisionMesh != nullptr)
        GetPhysicsModuleInterface().ReleaseTriangleMesh(m_TriangleCollisionMesh);
    if (m_ConvexCollisionMesh != nullptr)
        GetPhysicsModuleInterface().ReleaseConvexMesh(m_ConvexCollisionMesh);
    // Nulled so that a second call, as from the destructor after ReleaseBeforeDestroy, releases
    // nothing twice.
    m_TriangleCollisionMesh = nullptr;
    m_ConvexCollisionMesh = nullptr;
}

void Mesh::CreateStoredCollisionMeshes(const dynamic_array<uint8_t>& bakedConvex, const dynamic_array<uint8_t>& bakedTriangles,
    bool cookRequested)
{
    // Decided before the physics module is looked at, so a mesh that needs no collision gives no
    // warning when the module is absent.
    const bool wanted = !bakedConvex.empty() || !bakedTriangles.empty() || (m_MeshUsageFlags & (kMeshUsageConvexCollision | kMeshUsageTriangleCollision)) != 0;
    if (!wanted)
        return;
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    char message[256];
    if (!physics.IsModulePresent())
    {
        std::snprintf(message, sizeof(message), "Mesh '%s': no physics module, collision meshes are not created", GetName());
        ReportWarning(message);
        return;
    }
    // `kept` is a reference to the mesh's own pointer, so assigning through the entry in the loop
    // sets the member.
    struct Stored
    {
        const dynamic_array<uint8_t>& bytes;
        bool convex;
        PhysicsCollisionMesh*& kept;
        const char* field;
    };
    const Stored stored[] = {{bakedConvex, true, m_ConvexCollisionMesh, "m_BakedConvexCollisionMesh"},
        {bakedTriangles, false, m_TriangleCollisionMesh, "m_BakedTriangleCollisionMesh"}};
    for (const Stored& entry : stored)
    {
        if (entry.bytes.empty())
            continue;
        // Made before the old one is released: if the bytes are refused, the mesh keeps what it
        // had.
        PhysicsCollisionMesh* made = physics.CreateMeshCollisionFromBytes(entry.convex, entry.bytes.data(), entry.bytes.size());
        if (made == nullptr)
        {
            std::snprintf(message, sizeof(message), "Mesh '%s': the stored collision mesh \"%s\" (%zu bytes) is not valid; it is cooked from the mesh instead",
                GetName(), entry.field, entry.bytes.size());
            ReportError(message);
            continue;
        }
        // A re-read mesh replaces what it kept: the stored bytes describe the geometry just read.
        if (entry.kept != nullptr)
        {
            if (entry.convex)
                physics.ReleaseConvexMesh(entry.kept);
            else
                physics.ReleaseTriangleMesh(entry.kept);
        }
        entry.kept = made;
    }
    // Without a request nothing is cooked here; the getters still do it when a collision mesh is
    // first asked for.
    if (!cookRequested)
        return;
    // Triangles first, then the hull; what is kept already is not cooked again.
    if ((m_MeshUsageFlags & kMeshUsageTriangleCollision) != 0)
        GetTriangleCollisionMesh();
    if ((m_MeshUsageFlags & kMeshUsageConvexCollision) != 0)
        GetConvexCollisionMesh();
}

void Mesh::AddUser(MeshUserNode& node)
{
    AppendMeshListNode(m_Users, node);
}

void Mesh::AddListener(MeshListenerNode& node)
{
    AppendMeshListNode(m_Listeners, node);
}

void Mesh::SwapColorBytes()
{
    VertexData& vertices = m_Geometry->m_VertexData;
    const ChannelInfo& colour = vertices.GetChannel(kVertexChannelColor);
    uint8_t* bytes = vertices.GetChannelDataPtr(kVertexChannelColor);
    if (bytes == nullptr || colour.format != kVertexFormatColor || colour.dimension < 4)
        return;
    const uint32_t stride = vertices.GetChannelStride(kVertexChannelColor);
    // Swaps the first and third byte, so (10, 20, 30, 255) becomes (30, 20, 10, 255). Doing it
    // twice restores the original, which is why one function serves both directions.
    for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v, bytes += stride)
        std::swap(bytes[0], bytes[2]);
}

void Mesh::RestoreColorOrder(bool convert)
{
    // With `convert` the bytes are swapped back, in geometry of the mesh's own so that other
    // holders do not see it. Without it just the flag is dropped, and the caller answers for the
    // byte order.
    if (convert)
    {
        UnshareGeometry();
        SwapColorBytes();
    }
    m_Flags &= uint8_t(~kMeshColorsSwizzled);
}

Mesh* InstantiateMeshForOwner(Mesh* mesh, Object* owner)
{
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // A mesh that already belongs to this owner is its instance, so repeated calls give the same
    // mesh and not a new copy each time.
    if (mesh != nullptr && mesh->GetOwnerInstanceID() == ownerID)
        return mesh;
    // The error is reported, but the call still goes on and makes the instance.
    if (!IsWorldPlaying())
        ReportFixedPlace("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. "
            "Please use MeshFilter.sharedMesh instead.", kLogModeError, "", 0, ownerID);
    // A mesh with vertex data is copied and the source left untouched, so others that use it see
    // no change.
    if (mesh != nullptr && mesh->GetVertexData().GetDataPtr() != nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        CopySerializedData(*mesh, *copy);
        const std::string name = std::string(mesh->GetName()) + " Instance";
        copy->SetName(name.c_str());
        copy->SetOwnerInstanceID(ownerID);
        return copy;
    }
    // A mesh without vertex data is not copied: it is itself reset, renamed and taken over by the
    // owner. Just a null mesh leads to a new object here.
    Mesh* target = mesh != nullptr ? mesh : static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    target->Reset();
    target->SetName(owner != nullptr ? owner->GetName() : "");
    target->SetOwnerInstanceID(ownerID);
    // Has to follow the Reset: it uploads the empty mesh when there is a device and gives it an ID
    // if it has none.
    target->ApplyLoadedState(4);
    return target;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Mesh)

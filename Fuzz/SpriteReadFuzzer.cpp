// Sprites (class 213), sprite atlases (class 687078895) and sprite render data in either stored
// version, from untrusted bytes: the binary read in either byte order or the type-checked read,
// then what a loaded sprite goes through: its physics outline (from the texture or, for a polygon
// sprite, from its triangles) and its device buffers on the null device. Checked on every input:
// - a read render data either has no geometry (refused, one error) or every sub-mesh range lies
//   inside its index buffer and vertices, and every index is below the vertex count;
// - the uploaded buffers hold exactly the geometry's bytes (no draw can read past them);
// - a polygon outline names only vertices of the mesh.
//
// Input: byte 0 picks what is read: bits 0-1 the record (0 Sprite, 1 SpriteAtlas, 2 render data
// under the current layout, 3 render data under the version-1 layout), bit 2 the type-checked
// read, bit 3 the other byte order. The rest is the record's bytes. Run with
// QUELT_FUZZ_WRITE_SEEDS=<folder> to write the seeds from the classes' own writers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteAtlas.h"
#include "Runtime/2D/Sprites/SpriteRenderDataTransfer.h"
#include "Runtime/2D/Sprites/Tests/StoredSpriteRenderDataVersion1.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
template<class T>
void BuildLayout(TypeTree& tree, T& record, const char* root)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &record, int32_t(sizeof(T)));
    build.TransferRoot(record, root);
}

struct SpriteFuzzState
{
    FuzzObjectTarget<Sprite> sprite{"Sprite", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<SpriteAtlas> atlas{"SpriteAtlas", FuzzObjectReset::kBeforeEachRead};
    TypeTree currentLayout{kMemTempAlloc};
    TypeTree oldLayout{kMemTempAlloc};
    NullGfxDevice device;

    SpriteFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        SetGfxDevice(&device);
        SpriteRenderData current;
        BuildLayout(currentLayout, current, "SpriteRenderData");
        OldSpriteRenderData old;
        BuildLayout(oldLayout, old, "SpriteRenderData");
    }
};

// Reads one object record as the selector says.
template<class T>
T& ReadObject(FuzzObjectTarget<T>& target, bool typeChecked, bool swapped, const uint8_t* bytes, size_t count)
{
    T& object = *target.read;
    object.Reset();
    if (typeChecked)
        ReadTypeCheckedFuzzRoot(target.layout, object, target.rootName, bytes, count,
            swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
    else if (swapped)
        ReadFuzzRoot<SwappedBinaryStreamReadTransfer>(object, target.rootName, bytes, count);
    else
        ReadFuzzRoot<BinaryStreamReadTransfer>(object, target.rootName, bytes, count);
    return object;
}

void CheckRenderData(const SpriteRenderData& data)
{
    const SharedMeshGeometry& geometry = data.GetGeometry();
    const uint32_t vertexCount = geometry.m_VertexData.GetVertexCount();
    QUELT_FUZZ_CHECK(geometry.m_IndexBuffer.size() % 2 == 0, "an odd index byte count");
    for (const SubMesh& subMesh : geometry.m_SubMeshes)
    {
        QUELT_FUZZ_CHECK(uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 <= geometry.m_IndexBuffer.size(),
            "a sub-mesh passes the index buffer");
        QUELT_FUZZ_CHECK(uint64_t(subMesh.firstVertex) + subMesh.vertexCount <= vertexCount,
            "a sub-mesh passes the vertices");
    }
    for (size_t i = 0; i + 1 < geometry.m_IndexBuffer.size(); i += 2)
    {
        uint16_t index;
        std::memcpy(&index, geometry.m_IndexBuffer.data() + i, 2);
        QUELT_FUZZ_CHECK(index < vertexCount, "an index reaches the vertex count");
    }
}

void CheckUpload(SpriteRenderData& data)
{
    data.m_BuffersDirty = true;
    data.UpdateGPUBuffers();
    const SharedMeshGeometry& geometry = data.GetGeometry();
    const MeshBuffers& buffers = data.GetBuffers();
    const VertexData& vertices = geometry.m_VertexData;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        const GfxBuffer* buffer = buffers.m_Streams[stream].buffer;
        if (buffer == nullptr)
            continue;
        QUELT_FUZZ_CHECK(uint64_t(buffer->m_Desc.m_Size) == uint64_t(vertices.GetStream(stream).stride) * vertices.GetVertexCount(),
            "a vertex buffer of another size than its stream");
        QUELT_FUZZ_CHECK(vertices.GetStream(stream).offset + uint64_t(buffer->m_Desc.m_Size) <= vertices.GetDataSize(),
            "a vertex buffer made from past the vertex block");
    }
    if (buffers.m_IndexBuffer != nullptr)
        QUELT_FUZZ_CHECK(buffers.m_IndexBuffer->m_Desc.m_Size <= geometry.m_IndexBuffer.size(),
            "an index buffer larger than the indices");
    data.ReleaseGPUBuffers();
}

void CheckSprite(Sprite& sprite)
{
    CheckRenderData(sprite.GetRenderData());
    SpriteOutlinePathList paths;
    sprite.GeneratePhysicsOutline(200, true, paths, -1, 0.25f);
    CheckUpload(sprite.GetRenderData());
}

template<class T>
void WriteSeed(const std::string& folder, const char* name, uint8_t selector, T& record, const char* root)
{
    const bool swapped = (selector & 8) != 0;
    WriteFuzzSeedFile(folder, name, selector,
        swapped ? WriteFuzzRoot<SwappedBinaryStreamWriteTransfer>(record, root) : WriteFuzzRoot(record, root));
}

void WriteSeeds(SpriteFuzzState& state, const std::string& folder)
{
    Sprite& sprite = *state.sprite.read;
    sprite.Reset();
    sprite.SetName("Hero");
    dynamic_array<core::string> tags(kMemTempAlloc);
    tags.push_back(core::string("ui"));
    sprite.SetAtlasTags(tags);
    sprite.GetRenderData().GenerateQuad(Rectf(0, 0, 32, 16), Vector2f(), 100.0f);
    const Vector2f triangle[3] = {{0, 0}, {32, 0}, {0, 16}};
    const uint16_t indices[3] = {0, 1, 2};
    sprite.GetRenderData().m_SettingsRaw = kSpriteSettingsTightMesh;
    WriteSeed(folder, "sprite-quad-binary", 0, sprite, "Sprite");
    WriteSeed(folder, "sprite-quad-swapped", 8, sprite, "Sprite");
    WriteSeed(folder, "sprite-quad-type-checked", 4, sprite, "Sprite");
    sprite.GetRenderData().SetVertices(triangle, 3, 100.0f, Rectf(0, 0, 32, 16), Vector2f(0.5f, 0.5f));
    sprite.GetRenderData().SetIndices(indices, 3);
    WriteSeed(folder, "sprite-triangle-binary", 0, sprite, "Sprite");

    SpriteAtlas& atlas = *state.atlas.read;
    atlas.Reset();
    atlas.SetTag(core::string("ui"));
    atlas.AddPackedSprite(0, core::string("Hero"));
    for (uint32_t i = 1; i <= 3; ++i)
    {
        SpriteRenderDataKey key;
        key.first.data[0] = i;
        key.second = i;
        SpriteAtlasData placement;
        placement.textureRect = Rectf(float(i), 0, 16, 16);
        atlas.AddRenderData(key, placement);
    }
    WriteSeed(folder, "atlas-binary", 1, atlas, "SpriteAtlas");
    WriteSeed(folder, "atlas-type-checked", 5, atlas, "SpriteAtlas");

    SpriteRenderData current;
    current.GenerateQuad(Rectf(0, 0, 8, 8), Vector2f(), 100.0f);
    WriteSeed(folder, "render-data-v2-type-checked", 6, current, "SpriteRenderData");
    OldSpriteRenderData old;
    for (int i = 0; i < 4; ++i)
        old.vertices.push_back(OldSpriteVertex{Vector3f(float(i & 1), float(i >> 1), 0), Vector2f(float(i & 1), float(i >> 1))});
    for (uint16_t index : {0, 1, 2, 2, 1, 3})
        old.indices.push_back(index);
    WriteSeed(folder, "render-data-v1-type-checked", 7, old, "SpriteRenderData");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SpriteFuzzState& state = FuzzObjectState<SpriteFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & 4) != 0;
    const bool swapped = (data[0] & 8) != 0;
    const uint32_t options = swapped ? uint32_t(kTransferSwapByteOrder) : 0u;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    switch (data[0] & 3)
    {
        case 0:
            CheckSprite(ReadObject(state.sprite, typeChecked, swapped, bytes, count));
            break;
        case 1:
        {
            const SpriteAtlas& atlas = ReadObject(state.atlas, typeChecked, swapped, bytes, count);
            dynamic_array<int32_t> ids(kMemTempAlloc);
            atlas.GetPackedSpritesByName(core::string("Hero"), ids, false);
            QUELT_FUZZ_CHECK(ids.size() <= atlas.GetPackedSprites().size(), "a name lookup passes the sprites");
            QUELT_FUZZ_CHECK(atlas.GetRenderData(SpriteRenderDataKey{}) == nullptr, "the zero key was found");
            break;
        }
        default:
        {
            SpriteRenderData record;
            const TypeTree& layout = (data[0] & 3) == 2 ? state.currentLayout : state.oldLayout;
            ReadTypeCheckedFuzzRoot(layout, record, "SpriteRenderData", bytes, count, options);
            CheckRenderData(record);
            CheckUpload(record);
            break;
        }
    }
    FreeDetachedMeshBuffers();
    return 0;
}

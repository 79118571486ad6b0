/*
 * Supplies a small terrain with uneven ground, builders for textures, meshes and prefabs, and
 * helpers that generate a detail patch into plain arrays. The fixture records the terrain and
 * temporary memory in SetUp and compares it in TearDown, so a test that leaks under either label
 * fails. Meshes, materials and prefabs made by the builders are noted in lists and destroyed with
 * the fixture, while prototypes refer to them by instance ID only. Tests normally set prototypes,
 * then the detail resolution, then fill layers, and finally generate or render.
 */
#pragma once
// A terrain asset with a recording device, layer textures and detail prefabs, for the prototype
// refresh and patch mesh tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

// A derived fixture that overrides SetUp or TearDown has to call these: SetUp first, because it
// creates the terrain, and TearDown last, because it checks for leaked memory.
class DetailTestBase : public TextureTestBase
{
protected:
    void SetUp() override
    {
        TextureTestBase::SetUp();
        // Taken after the base fixture's own setup and before the terrain exists, so that
        // everything the terrain allocates must be returned by TearDown.
        m_TerrainBytes = GetMemoryLabelLiveBytes(kMemTerrain);
        m_TempBytes = GetMemoryLabelLiveBytes(kMemTempAlloc);
        m_Terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
        m_Terrain->SetName("Meadow");
        Heightmap& heightmap = m_Terrain->GetHeightmap();
        heightmap.SetResolution(33);
        // Set after the resolution, because the size is divided by the sample count: 64 units over
        // 32 cells give samples 2 units apart.
        heightmap.SetSize(Vector3f(64.0f, 20.0f, 64.0f));
        // Rolling ground, so heights and normals differ from object to object.
        std::vector<float> values(33 * 33);
        // One row for each z with x running fastest, the layout SetHeights reads. The values stay
        // within 0.25 and 0.75, so the ground lies between 5 and 15 of the 20 units.
        for (int32_t z = 0; z < 33; ++z)
            for (int32_t x = 0; x < 33; ++x)
                values[size_t(z) * 33 + size_t(x)] = 0.5f + 0.25f * std::sin(float(x) * 0.4f) * std::cos(float(z) * 0.3f);
        heightmap.SetHeights(0, 0, 33, 33, values.data(), false);
    }
    void TearDown() override
    {
        // Destroys whatever m_Terrain points to, so a test that destroys the terrain itself must
        // store a new one. Prefabs go before the meshes and materials they use.
        DestroyObjectInstance(m_Terrain);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObject(gameObject);
        for (Object* object : m_Assets)
            DestroyObjectInstance(object);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTerrain), m_TerrainBytes) << "the test left bytes under Terrain";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempAlloc), m_TempBytes) << "the test left bytes under TempAlloc";
        TextureTestBase::TearDown();
    }

    DetailDatabase& Details() { return m_Terrain->GetDetailDatabase(); }

    /// A readable 4 x 4 texture of one colour.
    Texture2D* MakeLayerTexture(ByteColorRGBA color, int32_t colorSpace = 0)
    {
        Texture2D* texture = MakeTexture2D();
        texture->Reset();
        EXPECT_TRUE(texture->Resize(4, 4, 4, true));
        std::vector<ByteColorRGBA> pixels(16, color);
        // Fills the largest level only; Apply then brings the rest of the texture up to date.
        texture->SetPixels32(0, pixels.data(), int64_t(pixels.size()));
        texture->Apply(true, false);
        texture->StoreColorSpace(colorSpace);
        return texture;
    }
    static DetailPrototype Quad(const Texture2D* texture, int32_t renderMode)
    {
        DetailPrototype prototype;
        // A null texture becomes ID 0, the state of a prototype that has no texture.
        prototype.prototypeTexture.m_InstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
        prototype.renderMode = renderMode;
        return prototype;
    }
    static DetailPrototype MeshPrototype(const GameObject& prefab, int32_t renderMode)
    {
        DetailPrototype prototype;
        // Only the ID is kept, so the prefab has to stay alive until the prototypes have been
        // refreshed.
        prototype.prototype.m_InstanceID = prefab.GetInstanceID();
        prototype.usePrototypeMesh = 1;
        prototype.renderMode = renderMode;
        return prototype;
    }
    /// A triangle of three vertices with normals, uvs and (optionally) colours.
    Mesh& MakeTriangleMesh(bool withUVs = true, bool withColors = false)
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        // Listed as soon as it exists, so TearDown destroys the mesh whatever the test does with
        // it.
        m_Assets.push_back(mesh);
        // The three vertices differ in position, normal, uv and colour, so a swapped or repeated
        // vertex shows up in a comparison.
        const Vector3f positions[3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.5f}};
        const Vector3f normals[3] = {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
        const Vector2f uvs[3] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.5f}};
        const ColorRGBA32 colors[3] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        mesh->SetNormals(normals, 3);
        if (withUVs)
            mesh->SetUVs(0, uvs, 3);
        if (withColors)
            mesh->SetColors32(colors, 3);
        mesh->SetIndices16(indices, 3, 0, kPrimitiveTriangles, true);
        return *mesh;
    }
    /// A prefab with the components named and, when given, a mesh and `materials` materials.
    GameObject& MakePrefab(const char* name, std::initializer_list<const char*> components, const Mesh* mesh,
        int32_t materials)
    {
        GameObject& prefab = CreateGameObject(name, components);
        m_GameObjects.push_back(&prefab);
        // Prefabs may lack the component on purpose. Without a mesh filter `mesh` has no effect,
        // and without a renderer neither has `materials`.
        if (auto* filter = static_cast<MeshFilter*>(FindComponentOfType(prefab, *MeshFilter::GetClassTypeRecord())))
            filter->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
        if (auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(prefab, *MeshRenderer::GetClassTypeRecord())))
        {
            renderer->SetMaterialCount(materials);
            for (int32_t i = 0; i < materials; ++i)
            {
                // Each slot gets a new material, so setting the main texture of one prefab cannot
                // change another.
                Material* material = Material::CreateMaterial(nullptr, 0);
                m_Assets.push_back(material);
                renderer->SetMaterial(material->GetInstanceID(), i);
            }
        }
        return prefab;
    }
    /// Gives the prefab's first material `texture` as its main texture.
    static void SetMainTexture(const GameObject& prefab, const Texture* texture)
    {
        // Neither lookup is checked: the prefab needs a mesh renderer with at least one material.
        auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(prefab, *MeshRenderer::GetClassTypeRecord()));
        auto* material = static_cast<Material*>(FindRegisteredObject(renderer->GetMaterial(0)));
        material->GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")].m_Texture =
            texture != nullptr ? texture->GetInstanceID() : 0;
    }
    GameObject& MakeMeshPrefab(const char* name, bool withColors = false)
    {
        // A mesh with uvs and exactly one material is what the refresh accepts without a warning.
        return MakePrefab(name, {"Transform", "MeshFilter", "MeshRenderer"}, &MakeTriangleMesh(true, withColors), 1);
    }
    void UsePrototypes(const std::vector<DetailPrototype>& prototypes)
    {
        Details().SetDetailPrototypes(prototypes.data(), prototypes.size());
    }
    /// Writes `count` into every cell of `layer` over the whole grid.
    void FillLayer(int32_t layer, int32_t count)
    {
        // The grid size comes from the database, so the detail resolution must have been set
        // before.
        const int32_t resolution = Details().GetDetailResolution();
        const std::vector<int32_t> values(size_t(resolution) * size_t(resolution), count);
        Details().SetLayers(0, 0, resolution, resolution, layer, values.data());
    }
    void SetCell(int32_t x, int32_t y, int32_t layer, int32_t count) { Details().SetLayers(x, y, 1, 1, layer, &count); }

    TerrainData* m_Terrain = nullptr;
    // Prefabs and assets are kept apart because TearDown destroys them through different calls and
    // in this order.
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Assets;

private:
    int64_t m_TerrainBytes = 0;
    int64_t m_TempBytes = 0;
};

/// A patch's generated geometry in separate arrays.
struct DetailPatchArrays
{
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uv0, uv1;
    std::vector<Vector4f> tangents;
    std::vector<uint16_t> indices;
    // The counts actually written, which decide how much of each array is meaningful.
    DetailPatchGenerated generated;

    /// Every written byte, for comparing whole patches.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> bytes;
        // Copies just the first `count` elements, so unused room at the end of an array does not
        // affect a comparison. Comparing bytes is stricter than comparing floats: 0 and −0 differ.
        auto append = [&](const auto& array, size_t count) {
            const auto* first = reinterpret_cast<const uint8_t*>(array.data());
            bytes.insert(bytes.end(), first, first + count * sizeof(array[0]));
        };
        const size_t v = size_t(generated.vertexCount);
        append(positions, v);
        append(normals, v);
        append(colors, v);
        append(uv0, v);
        append(uv1, v);
        append(tangents, v);
        append(indices, size_t(generated.indexCount));
        return bytes;
    }
};

/// Room for `vertexCount` and `indexCount`, then the database's generation into it.
inline void GenerateDetailPatch(const DetailDatabase& details, int32_t x, int32_t y, const Vector3f& size,
    int32_t renderMode, float density, int32_t vertexCount, int32_t indexCount, DetailPatchArrays& out)
{
    // assign overwrites old contents, so an `out` used before starts from zeros again and has
    // exactly the requested room.
    out.positions.assign(size_t(vertexCount), Vector3f::zero);
    out.normals.assign(size_t(vertexCount), Vector3f::zero);
    out.colors.assign(size_t(vertexCount), ColorRGBA32());
    out.uv0.assign(size_t(vertexCount), Vector2f());
    out.uv1.assign(size_t(vertexCount), Vector2f());
    out.tangents.assign(size_t(vertexCount), Vector4f());
    out.indices.assign(size_t(indexCount), 0);
    DetailPatchStreams streams;
    // A base pointer and a stride for each stream; with separate arrays the stride is simply the
    // element size.
    streams.positions = {out.positions.data(), sizeof(Vector3f)};
    streams.normals = {out.normals.data(), sizeof(Vector3f)};
    streams.colors = {out.colors.data(), sizeof(ColorRGBA32)};
    streams.uv0 = {out.uv0.data(), sizeof(Vector2f)};
    streams.uv1 = {out.uv1.data(), sizeof(Vector2f)};
    streams.tangents = {out.tangents.data(), sizeof(Vector4f)};
    streams.indices = out.indices.data();
    // The capacities go along with the streams, so a test can pass less room than the patch needs
    // and look at what is generated.
    out.generated = details.GeneratePatchGeometry(x, y, size, renderMode, density, streams, vertexCount, indexCount);
}

inline DetailPatchArrays GenerateDetailPatch(const DetailDatabase& details, int32_t x, int32_t y, const Vector3f& size,
    int32_t renderMode, float density)
{
    // Counting and generating must get the same patch, mode and density, or the arrays would not
    // fit the geometry.
    int32_t vertexCount = 0, indexCount = 0;
    details.CountPatchGeometry(x, y, renderMode, density, vertexCount, indexCount);
    DetailPatchArrays out;
    GenerateDetailPatch(details, x, y, size, renderMode, density, vertexCount, indexCount, out);
    return out;
}

/*
 * Exercises what a terrain's detail database derives from its prototypes: the quad or prefab
 * geometry, the shared texture atlas and the uvs mapped into it. Prototypes arrive in two ways.
 * UsePrototypes sets them and expects a finished refresh, while StoredBlock and ReadBlock
 * deserialize them and leave them dirty until ApplyLoadedState. The threaded tests run
 * ApplyLoadedStateThreaded on a second thread and join it before the main thread looks at the
 * atlas, so the split of work between threads is checked without a race.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Terrain/Details/DetailDatabaseTransfer.h"
#include "Runtime/Terrain/Details/Tests/DetailTestSupport.h"

namespace
{
class DetailPrototypeRefreshTest : public DetailTestBase
{
protected:
    /// The colour the atlas holds in the middle of the prototype's uvs.
    FloatColorRGBA AtlasColorUnder(const DetailPrototype& prototype)
    {
        // The mean of the uvs is the centre of the prototype's atlas rectangle when the uvs are a
        // quad's corners. Sampling there keeps the bilinear read away from the neighbouring
        // textures. Without uvs the loop does not run and the atlas corner is sampled.
        Vector2f middle(0.0f, 0.0f);
        for (const Vector2f& uv : prototype.uvs)
            middle = Vector2f(middle.x + uv.x / float(prototype.uvs.size()), middle.y + uv.y / float(prototype.uvs.size()));
        return Details().GetAtlas()->GetPixelBilinear(0, middle.x, middle.y);
    }
    /// A stored detail block: one quad prototype per texture, no patches, and `preload` as the
    /// atlas's stored texture list.
    static std::vector<uint8_t> StoredBlock(const std::vector<const Texture2D*>& textures,
        const std::vector<int32_t>& preload)
    {
        // The order and width of the writes below are the stored layout itself, so a field added
        // to the database's transfer needs its counterpart here.
        StoredBytes b(false);
        b.I32(0);
        b.I32(int32_t(textures.size()));
        for (const Texture2D* texture : textures)
        {
            // Two object references, each an int32 instance ID and an int64: the first is empty,
            // the second names the texture.
            b.I32(0).Value(int64_t(0)).I32(texture->GetInstanceID()).Value(int64_t(0));
            for (float v : {1.0f, 2.0f, 1.0f, 2.0f, 10.0f, 1.0f, 0.2f, 0.9f, 0.1f, 1.0f, 0.8f, 0.7f, 0.1f, 1.0f, 1.0f})
                b.Value(v);
            b.I32(2).I32(0);
        }
        b.I32(0).I32(8);
        b.I32(0);
        for (float v : {0.7f, 0.6f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f})
            b.Value(v);
        b.I32(0).I32(0);
        // The stored texture list is independent of the prototypes above, which lets a test name a
        // texture here that no prototype uses.
        b.I32(int32_t(preload.size()));
        for (int32_t id : preload)
            b.I32(id).Value(int64_t(0));
        return b.Bytes();
    }
    void ReadBlock(const std::vector<uint8_t>& stored)
    {
        // Ending exactly at the last byte shows that the reader and StoredBlock agree on the
        // layout. A failed ASSERT leaves only this helper, and the calling test goes on.
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, Details());
        ASSERT_FALSE(result.outOfRange);
        ASSERT_EQ(result.endPosition, stored.size());
    }
};

// The tolerance of 0.02 is about five steps of an 8-bit channel (0.02 × 255 = 5.1), enough for
// rounding in packing and filtering. Alpha is not compared.
void ExpectColor(const FloatColorRGBA& color, float r, float g, float b)
{
    EXPECT_NEAR(color.r, r, 0.02f);
    EXPECT_NEAR(color.g, g, 0.02f);
    EXPECT_NEAR(color.b, b, 0.02f);
}

// A suite name of its own lets a test filter select the tests that start a thread, while the
// helpers stay shared.
class DetailAtlasConcurrency : public DetailPrototypeRefreshTest
{
};
} // namespace

// Each case sets a single prototype and checks the database's own copy. A prototype that cannot be
// built must end with no vertices, uvs, colours or triangles at all, not with part of them.
TEST_F(DetailPrototypeRefreshTest, PrototypesTakeTheQuadOrTheirPrefabsMeshAndFailuresLeaveNoGeometry)
{
    struct RefreshCase
    {
        const char* name;
        // A factory instead of a finished prototype, so the textures, meshes and prefabs of a case
        // are created only when its turn comes.
        std::function<DetailPrototype()> make;
        size_t vertices;
        // The one message the refresh must log; empty means that it must log nothing.
        std::string warning;
    };
    const std::vector<RefreshCase> cases = {
        {"textured quad", [&] { return Quad(MakeLayerTexture({200, 10, 10, 255}), 2); }, 4, ""},
        {"quad without texture", [&] { return Quad(nullptr, 2); }, 0, ""},
        {"quad naming a mesh as its texture", [&] {
             DetailPrototype prototype = Quad(nullptr, 2);
             // The ID resolves to a live object of the wrong type. The refresh has to treat that
             // like a missing texture, without a message.
             prototype.prototypeTexture.m_InstanceID = MakeTriangleMesh().GetInstanceID();
             return prototype;
         },
            0, ""},
        {"prefab mesh", [&] { return MeshPrototype(MakeMeshPrefab("Rock"), 1); }, 3, ""},
        {"two materials", [&] {
             return MeshPrototype(MakePrefab("Rock", {"Transform", "MeshFilter", "MeshRenderer"}, &MakeTriangleMesh(), 2), 1);
         },
            0, "Rock must have exactly one material."},
        {"no renderer", [&] { return MeshPrototype(MakePrefab("Rock", {"Transform", "MeshFilter"}, &MakeTriangleMesh(), 0), 1); },
            0, "Missing renderer Rock"},
        {"no mesh filter", [&] { return MeshPrototype(MakePrefab("Rock", {"Transform", "MeshRenderer"}, nullptr, 1), 1); },
            0, "Missing mesh filter Rock"},
        {"no mesh", [&] { return MeshPrototype(MakePrefab("Rock", {"Transform", "MeshFilter", "MeshRenderer"}, nullptr, 1), 1); },
            0, "Missing mesh Rock"},
        {"mesh without uvs", [&] {
             return MeshPrototype(
                 MakePrefab("Rock", {"Transform", "MeshFilter", "MeshRenderer"}, &MakeTriangleMesh(false), 1), 1);
         },
            0, "No uvs available Rock"},
        {"prefab gone", [&] {
             DetailPrototype prototype = MeshPrototype(MakeMeshPrefab("Rock"), 1);
             // An ID that no object in the test has, so the reference is set but does not resolve.
             // That differs from the quad cases with an ID of 0, which stay silent.
             prototype.prototype.m_InstanceID = 0x7FFFFF0;
             return prototype;
         },
            0, "Missing prototype"},
    };
    for (const RefreshCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // Made before the log capture starts, so messages from building the meshes and prefabs
        // cannot be mistaken for those of the refresh.
        const DetailPrototype prototype = entry.make();
        LogCapture log;
        UsePrototypes({prototype});
        const DetailPrototype& refreshed = Details().GetDetailPrototypes()[0];
        EXPECT_EQ(refreshed.vertices.size(), entry.vertices);
        EXPECT_EQ(refreshed.uvs.size(), entry.vertices);
        EXPECT_EQ(refreshed.colors.size(), entry.vertices);
        EXPECT_EQ(refreshed.triangles.empty(), entry.vertices == 0);
        // Failure also clears the dirty flag; otherwise a broken prototype would keep the database
        // asking for another refresh.
        EXPECT_FALSE(Details().ArePrototypesDirty());
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        if (entry.warning.empty())
            EXPECT_TRUE(log.Empty()) << log.Messages().front();
        else
            EXPECT_EQ(log.Messages(), std::vector<std::string>{entry.warning});
    }
}

// The expected mesh values are those written by MakeTriangleMesh, so changing its arrays means
// changing the numbers here.
TEST_F(DetailPrototypeRefreshTest, TheQuadAndThePrefabMeshCarryTheirOwnVertexData)
{
    UsePrototypes({Quad(MakeLayerTexture({200, 10, 10, 255}), 0), MeshPrototype(MakeMeshPrefab("Rock"), 1),
        MeshPrototype(MakeMeshPrefab("Flower", true), 1)});
    const DetailPrototype& quad = Details().GetDetailPrototypes()[0];
    ASSERT_EQ(quad.vertices.size(), 4u);
    // The quad is one unit wide, centred on x = 0, and stands on y = 0: vertex 0 is its lower left
    // corner and vertex 2 the upper right one.
    EXPECT_EQ(quad.vertices[0], Vector3f(-0.5f, 0.0f, 0.0f));
    EXPECT_EQ(quad.vertices[2], Vector3f(0.5f, 1.0f, 0.0f));
    EXPECT_EQ(quad.colors[0], ColorRGBA32(160, 160, 160, 0));
    EXPECT_EQ(quad.colors[1], ColorRGBA32(255, 255, 255, 255));
    // Two triangles share the diagonal from vertex 0 to vertex 2.
    EXPECT_EQ(std::vector<uint16_t>(quad.triangles.begin(), quad.triangles.end()), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    // Quads carry no normals, unlike prefab meshes, so code that reads a prototype's normals has
    // to allow for an empty array.
    EXPECT_TRUE(quad.normals.empty());

    const DetailPrototype& rock = Details().GetDetailPrototypes()[1];
    ASSERT_EQ(rock.vertices.size(), 3u);
    EXPECT_EQ(rock.vertices[2], Vector3f(1.0f, 0.0f, 0.5f));
    ASSERT_EQ(rock.normals.size(), 3u);
    EXPECT_EQ(rock.normals[1], Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(rock.colors[0], ColorRGBA32(255, 255, 255, 255)) << "a mesh without colours is white";
    const DetailPrototype& flower = Details().GetDetailPrototypes()[2];
    ASSERT_EQ(flower.colors.size(), 3u);
    EXPECT_EQ(flower.colors[2], ColorRGBA32(90, 100, 110, 120));
}

TEST_F(DetailPrototypeRefreshTest, TheAtlasHoldsEveryTextureUnderItsPrototypesUVs)
{
    for (const int32_t srgb : {0, 1})
    {
        SCOPED_TRACE(srgb);
        GameObject& fern = MakeMeshPrefab("Fern");
        SetMainTexture(fern, MakeLayerTexture({0, 255, 0, 255}));
        // Only the second texture's colour space follows the loop. With 1 the others still have 0
        // and the atlas must report 1, so a single such texture decides it.
        UsePrototypes({Quad(MakeLayerTexture({255, 0, 0, 255}), 2), Quad(MakeLayerTexture({0, 0, 255, 255}, srgb), 0),
            MeshPrototype(MakeMeshPrefab("Rock"), 1), MeshPrototype(fern, 2)});
        Texture2D* atlas = Details().GetAtlas();
        ASSERT_NE(atlas, nullptr);
        EXPECT_NE(atlas->GetInstanceID(), 0);
        EXPECT_EQ(atlas->GetHideFlags(), 61u);
        EXPECT_EQ(atlas->GetSettings().m_WrapU, 1);
        EXPECT_EQ(atlas->GetSettings().m_WrapV, 1);
        EXPECT_EQ(atlas->GetStoredColorSpace(), srgb);
        const dynamic_array<DetailPrototype>& prototypes = Details().GetDetailPrototypes();
        ExpectColor(AtlasColorUnder(prototypes[0]), 1.0f, 0.0f, 0.0f);
        ExpectColor(AtlasColorUnder(prototypes[1]), 0.0f, 0.0f, 1.0f);
        // The prefab's material has no main texture: its uvs collapse onto the empty rectangle.
        for (const Vector2f& uv : prototypes[2].uvs)
            EXPECT_EQ(uv, Vector2f(0.0f, 0.0f));
        // A prefab's material gives its main texture to the atlas.
        ExpectColor(AtlasColorUnder(prototypes[3]), 0.0f, 1.0f, 0.0f);

        // A second refresh maps the freshly built uvs again, not the mapped ones.
        const std::vector<Vector2f> uvs(prototypes[1].uvs.begin(), prototypes[1].uvs.end());
        // Mapping uvs that are already mapped would shrink them again: in a rectangle from 0.5 to
        // 1, corner 0 maps to 0.5 once but to 0.75 the second time.
        Details().RefreshPrototypes();
        EXPECT_EQ(std::vector<Vector2f>(prototypes[1].uvs.begin(), prototypes[1].uvs.end()), uvs);
        EXPECT_EQ(Details().GetAtlas(), atlas) << "the atlas is packed again in place";
    }
}

TEST_F(DetailPrototypeRefreshTest, WithoutTexturesTheAtlasStaysTwoTexelsSquare)
{
    // Neither prototype offers a texture: the prefab's material has no main texture and the quad's
    // reference is empty.
    UsePrototypes({MeshPrototype(MakeMeshPrefab("Rock"), 1), Quad(nullptr, 2)});
    Texture2D* atlas = Details().GetAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetWidth(), 2);
    EXPECT_EQ(atlas->GetHeight(), 2);
    EXPECT_EQ(atlas->GetTextureFormat(), 5);
    for (const Vector2f& uv : Details().GetDetailPrototypes()[0].uvs)
        EXPECT_EQ(uv, Vector2f(0.0f, 0.0f));
}

TEST_F(DetailPrototypeRefreshTest, TheAtlasGoesWithTheAsset)
{
    UsePrototypes({Quad(MakeLayerTexture({255, 0, 0, 255}), 2)});
    ASSERT_NE(Details().GetAtlas(), nullptr);
    // The ID is taken while the atlas is alive, because afterwards the pointer may not be used and
    // only a registry lookup can tell whether the object is gone.
    const int32_t atlas = Details().GetAtlas()->GetInstanceID();
    DestroyObjectInstance(m_Terrain);
    // The fixture's TearDown destroys m_Terrain, so a live asset has to take the place of the one
    // destroyed here.
    m_Terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
    EXPECT_EQ(FindRegisteredObject(atlas), nullptr);
}

TEST_F(DetailPrototypeRefreshTest, ALoadedAssetRefreshesItsPrototypesWhenApplied)
{
    // With an empty stored texture list, the atlas can come only from the textures the prototypes
    // name.
    ReadBlock(StoredBlock({MakeLayerTexture({0, 255, 0, 255})}, {}));
    // Reading fills in the prototypes' settings only; geometry and atlas wait for the main thread
    // to apply the state.
    EXPECT_TRUE(Details().ArePrototypesDirty());
    EXPECT_TRUE(Details().GetDetailPrototypes()[0].vertices.empty());
    m_Terrain->ApplyLoadedState(0);
    EXPECT_FALSE(Details().ArePrototypesDirty());
    EXPECT_EQ(Details().GetDetailPrototypes()[0].vertices.size(), 4u);
    ExpectColor(AtlasColorUnder(Details().GetDetailPrototypes()[0]), 0.0f, 1.0f, 0.0f);
    Details().RefreshPrototypesIfDirty();
    EXPECT_FALSE(Details().ArePrototypesDirty());
}

// The loading thread packs the atlas from the stored list without registering or uploading it;
// the main thread's refresh completes it with the rectangles packed then.
TEST_F(DetailAtlasConcurrency, AnAtlasPackedWhileLoadingIsCompletedByTheNextRefresh)
{
    Texture2D* green = MakeLayerTexture({0, 255, 0, 255});
    Texture2D* blue = MakeLayerTexture({0, 0, 255, 255}, 1);
    ReadBlock(StoredBlock({green, blue}, {green->GetInstanceID(), blue->GetInstanceID()}));
    // Counted after the source textures exist, so only uploads made from here on show up as a
    // difference.
    const size_t uploads = m_Device.uploads.size();
    std::thread loading([&] { m_Terrain->ApplyLoadedStateThreaded(); });
    // Joining at once means that nothing overlaps: the test is about what the loading step may
    // touch, not about timing.
    loading.join();
    EXPECT_TRUE(Details().ArePrototypesDirty());
    EXPECT_EQ(Details().GetAtlas(), nullptr) << "no instance ID yet";
    EXPECT_EQ(m_Device.uploads.size(), uploads) << "the loading thread reaches no device";

    m_Terrain->ApplyLoadedState(0);
    Texture2D* atlas = Details().GetAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetHideFlags(), 61u);
    EXPECT_EQ(atlas->GetSettings().m_WrapU, 1);
    EXPECT_EQ(atlas->GetStoredColorSpace(), 1);
    EXPECT_GT(m_Device.uploads.size(), uploads);
    ExpectColor(AtlasColorUnder(Details().GetDetailPrototypes()[0]), 0.0f, 1.0f, 0.0f);
    ExpectColor(AtlasColorUnder(Details().GetDetailPrototypes()[1]), 0.0f, 0.0f, 1.0f);
}

TEST_F(DetailAtlasConcurrency, AMissingStoredTextureLeavesTheAtlasToTheMainThread)
{
    Texture2D* green = MakeLayerTexture({0, 255, 0, 255});
    // The unresolved ID stands only in the stored list. The prototypes name just the green
    // texture, so the main thread's refresh can still pack a complete atlas.
    ReadBlock(StoredBlock({green}, {green->GetInstanceID(), 0x7FFFFF0}));
    std::thread loading([&] { m_Terrain->ApplyLoadedStateThreaded(); });
    loading.join();
    EXPECT_EQ(Details().GetAtlas(), nullptr);
    m_Terrain->ApplyLoadedState(0);
    ASSERT_NE(Details().GetAtlas(), nullptr);
    ExpectColor(AtlasColorUnder(Details().GetDetailPrototypes()[0]), 0.0f, 1.0f, 0.0f);
}

TEST_F(DetailAtlasConcurrency, AnAssetDestroyedBeforeItWasAppliedFreesItsPendingAtlas)
{
    Texture2D* green = MakeLayerTexture({0, 255, 0, 255});
    ReadBlock(StoredBlock({green}, {green->GetInstanceID()}));
    // The baseline includes the source texture, so growth after the loading step comes from the
    // packed atlas.
    const int64_t before = GetMemoryLabelLiveBytes(kMemTexture);
    std::thread loading([&] { m_Terrain->ApplyLoadedStateThreaded(); });
    loading.join();
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemTexture), before) << "the atlas was packed";
    // Destroyed without ApplyLoadedState, so the atlas was never handed to the registry and the
    // terrain asset itself must release it.
    DestroyObjectInstance(m_Terrain);
    m_Terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
    EXPECT_LE(GetMemoryLabelLiveBytes(kMemTexture), before);
}

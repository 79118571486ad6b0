// The sprite asset: its pivot in both forms and its bounds, creation from a texture (quad or tight
// mesh), the geometry override's checks in their order, UV rectangles, users told of release,
// sprite IDs, and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/Tests/SpriteTestFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Counts the calls a sprite makes to one of its users. The node is what gets linked into the
// sprite's list, and its m_User must point back at this object before AddUser, as the release test
// does.
class RecordingSpriteUser : public SpriteUser
{
public:
    void OnSpriteDestroyed() override { ++destroyed; }
    void OnSpriteChanged() override { ++changed; }
    int destroyed = 0;
    int changed = 0;
    SpriteUserNode node;
};

class SpriteAssetTest : public SpriteTest
{
protected:
    // Leaves a sprite without texture or rectangle, ready for Initialize or for reading stored
    // bytes into it. ApplyLoadedState gives it a sprite ID, so two calls to this helper return
    // sprites with different IDs.
    Sprite* MakeSprite()
    {
        Sprite* sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
        m_Objects.push_back(sprite);
        sprite->Reset();
        sprite->ApplyLoadedState(4);
        return sprite;
    }
    /// A sprite over a 100 x 50 rectangle of a 128 x 64 texture.
    Sprite* MakeQuadSprite(const Vector2f& pivot)
    {
        Sprite* sprite = MakeSprite();
        // At 100 pixels per unit the 100 x 50 rectangle becomes 1 x 0.5 units, the size that the
        // bounds and quad checks build on.
        sprite->Initialize(*MakeTexture(128, 64), Rectf(0.0f, 0.0f, 100.0f, 50.0f), pivot, 0, 0, 100.0f, -1.0f, Vector4f());
        return sprite;
    }
};

// The extent is half the box's size, so a sprite 1 unit wide has an extent of 0.5. The comparison
// has a small tolerance because both values come out of float arithmetic.
void ExpectBox(const AABB& box, Vector3f center, Vector3f extent)
{
    EXPECT_NEAR(box.m_Center.x, center.x, 1e-6f);
    EXPECT_NEAR(box.m_Center.y, center.y, 1e-6f);
    EXPECT_NEAR(box.m_Center.z, center.z, 1e-6f);
    EXPECT_NEAR(box.m_Extent.x, extent.x, 1e-6f);
    EXPECT_NEAR(box.m_Extent.y, extent.y, 1e-6f);
    EXPECT_NEAR(box.m_Extent.z, extent.z, 1e-6f);
}
} // namespace

TEST_F(SpriteAssetTest, ThePivotGivesTheOffsetAndTheBounds)
{
    Sprite* centred = MakeQuadSprite(Vector2f(0.5f, 0.5f));
    EXPECT_EQ(centred->GetOffset().x, 0.0f);
    // 100 / 100 = 1 unit wide and 50 / 100 = 0.5 high, halved to 0.5 and 0.25. The flat sprite
    // still gets a depth extent of 0.1.
    ExpectBox(centred->GetBounds(), {0, 0, 0}, {0.5f, 0.25f, 0.1f});

    Sprite* corner = MakeQuadSprite(Vector2f(0.0f, 0.0f));
    // The offset is in pixels and measured from the rectangle's centre: (0 - 0.5) * 100 = -50
    // across and (0 - 0.5) * 50 = -25 up.
    EXPECT_EQ(corner->GetOffset().x, -50.0f);
    EXPECT_EQ(corner->GetOffset().y, -25.0f);
    // The box is relative to the pivot, so a pivot at the lower-left corner puts the centre half a
    // size to the right and up.
    ExpectBox(corner->GetBounds(), {0.5f, 0.25f, 0}, {0.5f, 0.25f, 0.1f});
    // A flip mirrors the box about the pivot, not about its own centre: the centre's x goes from
    // 0.5 to -0.5 while the extent stays positive.
    ExpectBox(corner->GetBounds(Vector2f(), true, false), {-0.5f, 0.25f, 0}, {0.5f, 0.25f, 0.1f});
    ExpectBox(corner->GetBounds(Vector2f(), false, true), {0.5f, -0.25f, 0}, {0.5f, 0.25f, 0.1f});
    // The first argument shifts the centre, 0.5 + 1 = 1.5, and leaves the extent alone.
    ExpectBox(corner->GetBounds(Vector2f(1.0f, 0.0f)), {1.5f, 0.25f, 0}, {0.5f, 0.25f, 0.1f});

    // The quad follows m_Pivot: its first corner is the rectangle's top left around the pivot.
    const SharedMeshGeometry& geometry = corner->GetRenderData().GetGeometry();
    // The cast is there for the channel accessor; the data is just read. Positions are indexed
    // without the channel's stride, which is right for the first vertex alone.
    const Vector3f* positions = reinterpret_cast<const Vector3f*>(
        const_cast<SharedMeshGeometry&>(geometry).m_VertexData.GetChannelDataPtr(kVertexChannelVertex));
    // The left edge lies on the pivot, and the top is 50 pixels / 100 = 0.5 units above it.
    EXPECT_FLOAT_EQ(positions[0].x, 0.0f);
    EXPECT_FLOAT_EQ(positions[0].y, 0.5f);
    EXPECT_FALSE(corner->IsTightMesh());
}

// The two results are separate: IsTightMesh reports what was asked for, while the vertex count
// shows which mesh was built.
TEST_F(SpriteAssetTest, ATightRequestThatCannotBeHonouredGivesTheQuadButStaysTight)
{
    struct Row
    {
        const char* why;
        float side;
        bool keepPixels;
    };
    // Each row breaks one condition and keeps the other: 31 pixels a side with readable pixels,
    // then 64 a side, which is large enough, with the pixels gone.
    const Row rows[] = {{"31 pixels", 31.0f, true}, {"no pixel data", 64.0f, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.why);
        Texture2D* texture = MakeTexture(64, 64);
        // This has to come before Initialize, which needs the pixels to trace an outline.
        if (!row.keepPixels)
            texture->ReleasePixelDataAndDeviceTextures();
        Sprite* sprite = MakeSprite();
        sprite->Initialize(*texture, Rectf(0, 0, row.side, row.side), Vector2f(0.5f, 0.5f), 0, 1, 100.0f, -1.0f, Vector4f());
        EXPECT_TRUE(sprite->IsTightMesh());
        EXPECT_EQ(sprite->GetRenderData().GetGeometry().m_VertexData.GetVertexCount(), 4u);
        // The quad shows the whole rectangle, so the texture rectangle is not cut down as it is
        // for a traced mesh.
        EXPECT_EQ(sprite->GetRenderData().m_TextureRect.width, row.side);
    }
}

TEST_F(SpriteAssetTest, ATightMeshCoversTheOpaquePixelsOnly)
{
    // An opaque 20 x 20 square in the middle of a transparent 64 x 64 texture.
    Texture2D* texture = MakeTexture(64, 64, ByteColorRGBA{0, 0, 0, 0});
    std::vector<ByteColorRGBA> square(400, ByteColorRGBA{255, 255, 255, 255});
    // The square starts at 22 and is 20 wide, which leaves 22 on the far side: 22 + 20 + 22 = 64.
    // The source holds 20 * 20 = 400 pixels.
    texture->SetPixelBlock32(22, 22, 20, 20, 0, square.data());
    Sprite* sprite = MakeSprite();
    sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, 1, 100.0f, 1.0f, Vector4f());
    EXPECT_TRUE(sprite->IsTightMesh());
    const SpriteRenderData& data = sprite->GetRenderData();
    // The limits are loose on purpose: the square begins at 22 and is 20 wide, and the traced
    // outline may keep a margin around it. An uncut rectangle, starting at 0 and 64 wide, fails
    // both checks.
    EXPECT_GT(data.m_TextureRect.x, 15.0f);
    EXPECT_LT(data.m_TextureRect.width, 30.0f);
    // The sprite's rectangle starts at 0 in the texture, so the position within the rectangle and
    // the one within the texture are the same number. A rectangle starting elsewhere would make
    // them differ.
    EXPECT_EQ(data.m_TextureRectOffset.x, data.m_TextureRect.x);
    const SharedMeshGeometry& geometry = data.GetGeometry();
    ASSERT_EQ(geometry.m_SubMeshes.size(), 1u);
    EXPECT_GE(geometry.m_SubMeshes[0].indexCount, 6u);
    // The index buffer's size is in bytes, two for each 16-bit index.
    EXPECT_EQ(geometry.m_SubMeshes[0].indexCount * 2, geometry.m_IndexBuffer.size());
    // A null result means that no fault was found, so the traced mesh meets the same rules as one
    // that was loaded.
    EXPECT_EQ(FindLoadedGeometryFault(geometry), nullptr);

    // A fully transparent texture traces nothing: the tight request falls back to the quad.
    Sprite* clear = MakeSprite();
    clear->Initialize(*MakeTexture(64, 64, ByteColorRGBA{0, 0, 0, 0}), Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, 1,
        100.0f, 1.0f, Vector4f());
    EXPECT_EQ(clear->GetRenderData().GetGeometry().m_VertexData.GetVertexCount(), 4u);
    EXPECT_EQ(clear->GetRenderData().GetGeometry().m_SubMeshes.size(), 1u);
    EXPECT_EQ(clear->GetRenderData().m_TextureRect.width, 64.0f);
}

TEST_F(SpriteAssetTest, TheGeometryOverrideChecksInItsOrderAndChangesNothingOnFailure)
{
    // One vertex more than the limit of 65535. Each lies at (1, 1), inside the 100 x 50 rectangle,
    // so the position check cannot be the reason for a refusal.
    std::vector<Vector2f> many(65536, Vector2f(1.0f, 1.0f));
    const uint16_t badCount[2] = {0, 1};
    // With two vertices the valid indices are 0 and 1, so the last entry is one too high.
    const uint16_t outOfRange[3] = {0, 1, 2};
    const Vector2f two[2] = {{0, 0}, {100, 50}};
    // Just the third vertex is outside, by 0.0001 below zero, which shows that the lower edge is
    // tested without a tolerance of that size.
    const Vector2f outside[3] = {{0, 0}, {100, 50}, {-0.0001f, 10}};
    const uint16_t triangle[3] = {0, 1, 2};
    struct Row
    {
        const char* message;
        const Vector2f* vertices;
        uint32_t vertexCount;
        const uint16_t* indices;
        uint32_t indexCount;
    };
    // The order is vertex count, index count, index range, vertex position. Each row after the
    // first passes the checks before the one it fails; the first breaks two rules and must report
    // the earlier one.
    const Row rows[] = {
        // Too many vertices wins over wrong indices.
        {"Vertex array is too large. A sprite mesh may not have more than 65535 vertices.", many.data(), 65536, badCount, 2},
        {"Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.", many.data(), 65535,
            badCount, 2},
        {"Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 2.",
            two, 2, outOfRange, 3},
        {"Invalid vertex array. Some vertices are outside of the Sprite rectangle: (100.000000, 50.000000).", outside, 3,
            triangle, 3},
    };
    // One sprite serves all rows, so a refused call that altered the mesh would show up in the
    // vertex count below.
    Sprite* sprite = MakeQuadSprite(Vector2f(0.5f, 0.5f));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        LogCapture capture;
        EXPECT_FALSE(sprite->OverrideGeometry(row.vertices, row.vertexCount, row.indices, row.indexCount));
        // Exactly one message: checking stops at the first failure.
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, row.message);
        EXPECT_EQ(sprite->GetRenderData().GetGeometry().m_VertexData.GetVertexCount(), 4u);
    }

    // Vertices on the rectangle's edges are inside.
    const Vector2f onEdges[3] = {{0, 0}, {100, 0}, {100, 50}};
    EXPECT_TRUE(sprite->OverrideGeometry(onEdges, 3, triangle, 3));
    EXPECT_EQ(sprite->GetRenderData().GetGeometry().m_VertexData.GetVertexCount(), 3u);
    // Three indices of two bytes each.
    EXPECT_EQ(sprite->GetRenderData().GetGeometry().m_IndexBuffer.size(), 6u);
    EXPECT_EQ(sprite->GetRenderData().m_UVTransform.y, 50.0f);
    // Empty input is valid, since zero is a multiple of 3 and there is no vertex to be outside. It
    // clears the mesh rather than bringing back the quad.
    EXPECT_TRUE(sprite->OverrideGeometry(nullptr, 0, nullptr, 0));
    EXPECT_EQ(sprite->GetRenderData().GetGeometry().m_VertexData.GetVertexCount(), 0u);
}

TEST_F(SpriteAssetTest, UVRectanglesFollowThePlacementAndTheBorder)
{
    Sprite* sprite = MakeQuadSprite(Vector2f(0.5f, 0.5f));
    // The reference is to the sprite's own data, so the placement is written straight into it and
    // the getters below read it back.
    SpriteRenderData& data = sprite->GetRenderData();
    // A tight placement cut 10 pixels on the left and 5 at the bottom.
    data.m_TextureRect = Rectf(10.0f, 5.0f, 80.0f, 40.0f);
    data.m_TextureRectOffset = Vector2f(10.0f, 5.0f);
    // The order is left, bottom, right, top. The right side is 100 - 10 - 80 = 10 and the top is
    // 50 - 5 - 40 = 5.
    const Vector4f padding = sprite->GetPadding();
    EXPECT_EQ(padding.x, 10.0f);
    EXPECT_EQ(padding.y, 5.0f);
    EXPECT_EQ(padding.z, 10.0f);
    EXPECT_EQ(padding.w, 5.0f);
    const Vector4f outer = sprite->GetOuterUV();
    EXPECT_FLOAT_EQ(outer.x, 10.0f / 128.0f);
    // The top edge in pixels is 5 + 40 = 45, divided by the texture's height of 64.
    EXPECT_FLOAT_EQ(outer.w, 45.0f / 64.0f);
    // No border: the inner rectangle spreads past the outer one by the padding.
    const Vector4f inner = sprite->GetInnerUV();
    // Left is 10 - 10 = 0 and right is 10 + 80 + 10 = 100 pixels, that is the uncut rectangle over
    // the texture's width of 128.
    EXPECT_FLOAT_EQ(inner.x, 0.0f);
    EXPECT_FLOAT_EQ(inner.z, 100.0f / 128.0f);
    // Without a texture there is no size to divide by, so both UV getters fall back to the full 0
    // to 1 range, and the render data cannot be updated.
    data.m_Texture = 0;
    const Vector4f fallback = sprite->GetOuterUV();
    EXPECT_EQ(fallback.z, 1.0f);
    EXPECT_EQ(sprite->GetInnerUV().w, 1.0f);
    EXPECT_FALSE(sprite->UpdateRenderData(true));
}

TEST_F(SpriteAssetTest, ReleaseTellsEveryUserOnceAndEmptiesTheList)
{
    Sprite* sprite = MakeQuadSprite(Vector2f(0.5f, 0.5f));
    RecordingSpriteUser first, second;
    first.node.m_User = &first;
    second.node.m_User = &second;
    sprite->AddUser(first.node);
    sprite->AddUser(second.node);
    EXPECT_EQ(sprite->GetUserCount(), 2u);
    sprite->ReleaseBeforeDestroy();
    EXPECT_EQ(first.destroyed, 1);
    EXPECT_EQ(second.destroyed, 1);
    // The count is the sprite's view of the list and IsLinked the user's view; both have to say
    // that the link is gone.
    EXPECT_EQ(sprite->GetUserCount(), 0u);
    EXPECT_FALSE(first.node.IsLinked());
    // Release also gives the ID back, and 0 stands for having none.
    EXPECT_EQ(sprite->GetSpriteID(), 0u);
}

TEST_F(SpriteAssetTest, SpriteIDsAreTakenOnceAndReusedAfterRelease)
{
    Sprite* first = MakeSprite();
    const uint32_t id = first->GetSpriteID();
    // Stops here on 0, because two sprites without an ID would make the comparisons below
    // meaningless.
    ASSERT_NE(id, 0u);
    // Applying the loaded state a second time must keep the ID, otherwise each repeat would use up
    // another one.
    first->ApplyLoadedState(4);
    EXPECT_EQ(first->GetSpriteID(), id);
    Sprite* second = MakeSprite();
    EXPECT_NE(second->GetSpriteID(), id);
    first->ReleaseBeforeDestroy();
    Sprite* third = MakeSprite();
    // A freed ID goes to the next sprite that asks, so an ID identifies a sprite only while that
    // sprite holds it. Code that keeps one past the release may end up referring to a different
    // sprite.
    EXPECT_EQ(third->GetSpriteID(), id);
}

TEST_F(SpriteAssetTest, UpdatingTheRenderDataMakesItDrawable)
{
    Sprite* sprite = MakeQuadSprite(Vector2f(0.5f, 0.5f));
    // Initialize builds the geometry but does not make it ready to draw; that takes a separate
    // update.
    EXPECT_FALSE(sprite->IsRenderDataUpToDate());
    EXPECT_TRUE(sprite->UpdateRenderData(true));
    EXPECT_TRUE(sprite->IsRenderDataUpToDate());
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 2);
    // Takes no sprite: one call makes the data of this sprite stale, and it would need another
    // update before drawing.
    InvalidateAllSpriteRenderData();
    EXPECT_FALSE(sprite->IsRenderDataUpToDate());
}

TEST_F(SpriteAssetTest, WriteReadWriteGivesTheSameBytes)
{
    // The pivot's two parts differ, so swapping them on the way through would be noticed.
    Sprite* source = MakeQuadSprite(Vector2f(0.25f, 0.75f));
    dynamic_array<core::string> tags(kMemTempAlloc);
    tags.push_back(core::string("hud"));
    tags.push_back(core::string("ui"));
    source->SetAtlasTags(tags);
    GUID guid;
    guid.data[0] = 7;
    guid.data[3] = 9;
    // The negative second part shows that the key's number keeps its sign.
    source->SetRenderDataKey(SpriteRenderDataKey(guid, -5));
    source->SetName("Hero");
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    Sprite* read = MakeSprite();
    // Reading into a fresh sprite means that the values checked below come from the bytes. The
    // flag would be set if the reader ran past their end.
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read).outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored);
    // Equal bytes alone would not reveal a field that both writing and reading leave out, so a few
    // values are checked directly.
    EXPECT_EQ(read->GetAtlasTags().size(), 2u);
    EXPECT_EQ(read->GetRenderDataKey().second, -5);
    EXPECT_EQ(read->GetPivot().y, 0.75f);
}

TEST_F(SpriteAssetTest, TheTypeTreeFlagsVectorNodesAndDescribesAStoredPhysicsShape)
{
    constexpr uint32_t kVectorNode = 0x200000;
    constexpr uint32_t kAlignAfter = 0x4000;
    Sprite* source = MakeQuadSprite(Vector2f(0.5f, 0.5f));
    TypeTree tree;
    BuildStoredTree(tree, *source, "Sprite");
    struct Row
    {
        const char* field;
        bool flagged;
    };
    // The flag belongs to fields that are math vectors: offset, border and pivot. The rectangle,
    // the plain float, the nested render data and the list of paths must not carry it.
    for (const Row row : {Row{"m_Rect", false}, Row{"m_Offset", true}, Row{"m_Border", true}, Row{"m_PixelsToUnits", false},
             Row{"m_Pivot", true}, Row{"m_RD", false}, Row{"m_PhysicsShape", false}})
    {
        const TypeTreeIterator field = FindStoredChild(tree.Root(), row.field);
        ASSERT_FALSE(field.IsNull()) << row.field;
        EXPECT_EQ(field.GetNode().m_MetaFlag & kVectorNode, row.flagged ? kVectorNode : 0u) << row.field;
        if (row.flagged)
        {
            // The flag sits on the vector's own node and is not passed down to its components.
            EXPECT_EQ(FindStoredChild(field, "x").GetNode().m_MetaFlag & kVectorNode, 0u) << row.field;
        }
    }
    // A stored list is a node with an "Array" child, whose "data" child describes one element.
    // Here the element is a path, itself a list with the same two levels below it.
    const TypeTreeIterator path = FindStoredChild(FindStoredChild(FindStoredChild(tree.Root(), "m_PhysicsShape"), "Array"), "data");
    ASSERT_FALSE(path.IsNull());
    EXPECT_STREQ(path.Type(), "vector");
    EXPECT_EQ(path.GetNode().m_MetaFlag & kVectorNode, 0u) << "a path is no vector of the math layer";
    const TypeTreeIterator pointArray = FindStoredChild(path, "Array");
    EXPECT_NE(pointArray.GetNode().m_MetaFlag & kAlignAfter, 0u) << "each path's points are followed by padding";
    const TypeTreeIterator point = FindStoredChild(pointArray, "data");
    ASSERT_FALSE(point.IsNull());
    EXPECT_STREQ(point.Type(), "Vector2f");
    EXPECT_EQ(point.GetNode().m_MetaFlag & kVectorNode, kVectorNode);
    for (const char* component : {"x", "y"})
        EXPECT_EQ(FindStoredChild(point, component).GetNode().m_MetaFlag & kVectorNode, 0u) << component;

    // A stored shape of two paths (3 and 1 points) in place of the empty one, the last field.
    std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    // The next two steps go back four bytes from the end, which needs at least that many.
    ASSERT_GE(stored.size(), 4u);
    // An empty shape is stored as a path count of zero in four bytes. If another field came last,
    // cutting here would damage it.
    ASSERT_EQ(std::vector<uint8_t>(stored.end() - 4, stored.end()), std::vector<uint8_t>(4, 0)) << "no shape stored";
    stored.resize(stored.size() - 4);
    // Copies the value's raw bytes, so the argument's type decides how many are stored. Counts
    // must be uint32_t and coordinates float; a double literal would add eight bytes and shift
    // what follows.
    auto append = [&stored](const auto value) {
        uint8_t bytes[sizeof(value)];
        std::memcpy(bytes, &value, sizeof(value));
        stored.insert(stored.end(), bytes, bytes + sizeof(value));
    };
    // The layout is the number of paths, then for each path its number of points and their x and
    // y: 4 + (4 + 24) + (4 + 8) = 44 bytes. All parts are four bytes wide, so no padding is
    // needed.
    append(uint32_t(2));
    append(uint32_t(3));
    for (const float f : {0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f})
        append(f);
    append(uint32_t(1));
    append(-0.25f);
    append(0.75f);

    Sprite* read = MakeSprite();
    const StoredReadResult result = ReadTypeChecked(tree, stored, *read, 0, nullptr, "Sprite");
    EXPECT_FALSE(result.outOfRange);
    // Ending exactly at the last byte shows that the tree describes the whole record; stopping
    // early would mean a field was missed.
    EXPECT_EQ(result.endPosition, stored.size());
    const SpriteOutlinePathList& shape = read->GetPhysicsShape();
    // These sizes must hold before the points are indexed below.
    ASSERT_EQ(shape.size(), 2u);
    ASSERT_EQ(shape[0].size(), 3u);
    ASSERT_EQ(shape[1].size(), 1u);
    EXPECT_EQ(shape[0][2].x, 0.5f);
    EXPECT_EQ(shape[1][0].y, 0.75f);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored);
}

// The sprite atlas: its placement table (zero keys, repeated keys, growth), the stored form read
// back entry for entry, lookups by name with arrays of different lengths, and sprites taking the
// placement of the atlas they name.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteAtlas.h"
#include "Runtime/2D/Sprites/Tests/SpriteTestFixture.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Spreads one word over two of the key's words: Key(5, 5) holds 5 and 35 in its first part and 5
// in its second. Distinct arguments give distinct keys, so the loops below can use the index as
// the key.
SpriteRenderDataKey Key(uint32_t word, int64_t number)
{
    SpriteRenderDataKey key;
    key.first.data[0] = word;
    key.first.data[2] = word * 7u;
    key.second = number;
    return key;
}

// Only x varies, so textureRect.x alone tells which placement a lookup returned. The uvTransform
// offsets are the rectangle's centre: Placement(100) starts at (100, 2), is 30 x 40, and so has
// 115 and 22 there.
SpriteAtlasData Placement(float x)
{
    SpriteAtlasData data;
    data.textureRect = Rectf(x, 2.0f, 30.0f, 40.0f);
    data.uvTransform = Vector4f(100.0f, x + 15.0f, 100.0f, 22.0f);
    data.downscaleMultiplier = 1.0f;
    data.settingsRaw = 0x03;
    return data;
}

class SpriteAtlasTest : public SpriteTest
{
protected:
    // Creates the object from T's own type record, which is what makes the unchecked cast valid,
    // and records it in the fixture's list before resetting it.
    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        m_Objects.push_back(object);
        object->Reset();
        return object;
    }
};
} // namespace

TEST(SpriteAtlasRenderDataMap, ZeroKeysAreNeverStoredAndTheFirstOfARepeatedKeyStays)
{
    SpriteAtlasRenderDataMap map;
    EXPECT_EQ(map.GetBucketCount(), 32u);
    EXPECT_EQ(map.Find(Key(1, 1)), nullptr) << "an empty map answers null";
    EXPECT_FALSE(map.Insert(SpriteRenderDataKey{}, Placement(1)));
    EXPECT_EQ(map.Find(SpriteRenderDataKey{}), nullptr);
    EXPECT_TRUE(map.Insert(Key(1, 1), Placement(1)));
    // The refused insert leaves the stored value alone: x is still 1 below, not 2, and the count
    // stays at 1.
    EXPECT_FALSE(map.Insert(Key(1, 1), Placement(2)));
    ASSERT_NE(map.Find(Key(1, 1)), nullptr);
    EXPECT_EQ(map.Find(Key(1, 1))->textureRect.x, 1.0f);
    // The word matches but the number does not, so both parts of the key take part in the
    // comparison.
    EXPECT_EQ(map.Find(Key(1, 2)), nullptr);
    EXPECT_EQ(map.GetCount(), 1u);
}

TEST(SpriteAtlasRenderDataMap, TheSeventeenthEntryGrowsTheTableTo64Buckets)
{
    SpriteAtlasRenderDataMap map;
    // Sixteen entries are exactly half of the 32 buckets and still fit; the next one passes half
    // and doubles the table.
    for (uint32_t i = 1; i <= 16; ++i)
        ASSERT_TRUE(map.Insert(Key(i, i), Placement(float(i))));
    EXPECT_EQ(map.GetBucketCount(), 32u);
    ASSERT_TRUE(map.Insert(Key(17, 17), Placement(17.0f)));
    EXPECT_EQ(map.GetBucketCount(), 64u);
    for (uint32_t i = 1; i <= 17; ++i)
    {
        const SpriteAtlasData* found = map.Find(Key(i, i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->textureRect.x, float(i));
    }
    for (uint32_t i = 18; i <= 300; ++i)
        ASSERT_TRUE(map.Insert(Key(i, -int64_t(i)), Placement(float(i))));
    // The same half-full limit leads to 1024: 300 entries are more than half of 512 and less than
    // half of 1024.
    EXPECT_EQ(map.GetBucketCount(), 1024u);
    EXPECT_NE(map.Find(Key(300, -300)), nullptr);
}

TEST_F(SpriteAtlasTest, AFreshAtlasIsEmpty)
{
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    EXPECT_TRUE(atlas->GetPackedSprites().empty());
    EXPECT_TRUE(atlas->GetTag().empty());
    EXPECT_FALSE(atlas->IsVariant());
    EXPECT_EQ(atlas->GetRenderDataMap().GetBucketCount(), 32u);
}

TEST_F(SpriteAtlasTest, WriteReadWriteKeepsEveryEntryAndTheSpritesAndNames)
{
    SpriteAtlas* source = Make<SpriteAtlas>();
    source->SetName("ui");
    source->SetTag(core::string("ui"));
    source->SetIsVariant(true);
    source->AddPackedSprite(11, core::string("Hero"));
    source->AddPackedSprite(12, core::string("Coin"));
    // Twenty entries are more than 32 buckets take, so the round trip also covers a table that
    // grew while it was being filled.
    for (uint32_t i = 1; i <= 20; ++i)
        source->AddRenderData(Key(i, i * 3), Placement(float(i)));
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    SpriteAtlas* read = Make<SpriteAtlas>();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read).outOfRange);
    EXPECT_EQ(read->GetTag(), core::string("ui"));
    EXPECT_TRUE(read->IsVariant());
    ASSERT_EQ(read->GetPackedSprites().size(), 2u);
    EXPECT_EQ(read->GetPackedSprites()[1], 12);
    EXPECT_EQ(read->GetRenderDataMap().GetCount(), 20u);
    for (uint32_t i = 1; i <= 20; ++i)
    {
        const SpriteAtlasData* found = read->GetRenderData(Key(i, i * 3));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->textureRect.x, float(i));
        EXPECT_EQ(found->settingsRaw, 0x03u);
    }
    // The same entries: bucket order drives the write order, so the bytes are equal as long as
    // the table was built the same way, which reading does.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored);
}

TEST_F(SpriteAtlasTest, StoredZeroAndRepeatedKeysAreDroppedOnReading)
{
    // Spell a stored map by hand: the file holds a zero key and one key twice.
    SpriteAtlas* source = Make<SpriteAtlas>();
    source->AddRenderData(Key(5, 5), Placement(1.0f));
    std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    // Find the one entry (its count of 1 precedes the key word 5) and duplicate it twice, the
    // second copy with the zero key and the third with another placement.
    const size_t entryBytes = 24 + 2 * 12 + 14 * 4;
    // Zero can stand for "not found", because offset 0 holds the length word of the atlas's name
    // and not the count.
    size_t countAt = 0;
    // The count is expected on a 4-byte boundary, and the bound keeps the second word, read at i +
    // 4, inside the buffer.
    for (size_t i = 0; i + 8 <= stored.size(); i += 4)
    {
        uint32_t count, word;
        std::memcpy(&count, &stored[i], 4);
        std::memcpy(&word, &stored[i + 4], 4);
        if (count == 1 && word == 5)
        {
            countAt = i;
            break;
        }
    }
    ASSERT_NE(countAt, 0u);
    std::vector<uint8_t> entry(stored.begin() + long(countAt + 4), stored.begin() + long(countAt + 4 + entryBytes));
    std::vector<uint8_t> zero = entry;
    // The key is the entry's first 24 bytes: 16 for the four words and 8 for the number. The rest
    // stays a valid placement, so only the key can be the reason for dropping the entry.
    std::fill(zero.begin(), zero.begin() + 24, 0);
    std::vector<uint8_t> second = entry;
    const float otherX = 9.0f;
    // Byte 48 is textureRect.x: it follows 24 bytes of key and two references of 12 bytes each.
    std::memcpy(&second[24 + 24], &otherX, 4);
    // Both copies go in at the same place, right behind the original entry, so the one inserted
    // last comes first: original, zero key, repeated key. The position is computed anew for each
    // call because an insertion can invalidate iterators.
    stored.insert(stored.begin() + long(countAt + 4 + entryBytes), second.begin(), second.end());
    stored.insert(stored.begin() + long(countAt + 4 + entryBytes), zero.begin(), zero.end());
    const uint32_t three = 3;
    // The count must match the three entries now present; with 1 left in place, the reader would
    // take the extra 208 bytes for the fields after the map.
    std::memcpy(&stored[countAt], &three, 4);

    SpriteAtlas* read = Make<SpriteAtlas>();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read).outOfRange);
    EXPECT_EQ(read->GetRenderDataMap().GetCount(), 1u);
    ASSERT_NE(read->GetRenderData(Key(5, 5)), nullptr);
    EXPECT_EQ(read->GetRenderData(Key(5, 5))->textureRect.x, 1.0f) << "the entry read first stays";
}

TEST_F(SpriteAtlasTest, LookupsByNameKeepOrderAndIgnoreNamesWithoutASprite)
{
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    atlas->AddPackedSprite(1, core::string("a"));
    atlas->AddPackedSprite(2, core::string("b"));
    atlas->AddPackedSprite(3, core::string("a"));
    struct Row
    {
        const char* name;
        bool firstOnly;
        std::vector<int32_t> ids;
    };
    // "a" belongs to sprites 1 and 3, so firstOnly must stop at 1, while "A" finds nothing because
    // names are compared with their case.
    const Row rows[] = {{"a", false, {1, 3}}, {"a", true, {1}}, {"b", false, {2}}, {"A", false, {}}, {"c", false, {}}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.name << (row.firstOnly ? " first" : ""));
        dynamic_array<int32_t> ids(kMemTempAlloc);
        atlas->GetPackedSpritesByName(core::string(row.name), ids, row.firstOnly);
        EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), row.ids);
    }

    // A stored names array longer than the sprites: the extra name matches nothing.
    SpriteAtlas* uneven = Make<SpriteAtlas>();
    uneven->AddPackedSprite(7, core::string("x"));
    uneven->AddPackedSprite(8, core::string("y"));
    std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*uneven);
    // The sprite count (2) is the first word after the name; make it 1 and drop one reference.
    const size_t nameBytes = 4;  // empty m_Name: its length word
    uint32_t one = 1;
    std::memcpy(&stored[nameBytes], &one, 4);
    // Bytes 0 to 3 are the name's length, 4 to 7 the sprite count, 8 to 19 the first reference and
    // 20 to 31 the second, which is cut out here. The names array still holds two entries, so "y"
    // sits at an index that has no sprite.
    stored.erase(stored.begin() + long(nameBytes + 4 + 12), stored.begin() + long(nameBytes + 4 + 24));
    SpriteAtlas* read = Make<SpriteAtlas>();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read).outOfRange);
    ASSERT_EQ(read->GetPackedSprites().size(), 1u);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    read->GetPackedSpritesByName(core::string("y"), ids, false);
    EXPECT_TRUE(ids.empty());
}

TEST_F(SpriteAtlasTest, ASpriteNamingItsAtlasTakesThePlacementAndKeepsItsMesh)
{
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    Texture2D* page = MakeTexture(256, 256);
    SpriteAtlasData placement = Placement(100.0f);
    placement.texture = page->GetInstanceID();
    placement.atlasRectOffset = Vector2f(3.0f, 4.0f);
    atlas->AddRenderData(Key(42, 1), placement);

    Sprite* sprite = Make<Sprite>();
    sprite->Initialize(*MakeTexture(64, 64), Rectf(0, 0, 30, 40), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f, Vector4f());
    // The key has to be in place before the atlas is set, since the atlas's table is searched with
    // it.
    sprite->SetRenderDataKey(Key(42, 1));
    // Clears both flags so that the m_UVDirty checked below comes from taking the placement and
    // not from Initialize.
    sprite->GetRenderData().m_UVDirty = sprite->GetRenderData().m_BuffersDirty = false;
    sprite->SetAtlas(atlas->GetInstanceID());
    const SpriteRenderData& data = sprite->GetRenderData();
    EXPECT_EQ(data.m_Texture, page->GetInstanceID());
    EXPECT_EQ(data.m_TextureRect.x, 100.0f);
    EXPECT_EQ(data.m_AtlasRectOffset.y, 4.0f);
    EXPECT_EQ(data.m_SettingsRaw, 0x03u);
    EXPECT_TRUE(data.m_UVDirty);
    // The four vertices are the sprite's own quad; the placement supplies texture, rectangle,
    // offset and settings but no mesh.
    EXPECT_EQ(data.GetGeometry().m_VertexData.GetVertexCount(), 4u);

    // An atlas without the sprite's key changes nothing but the reference.
    Sprite* other = Make<Sprite>();
    other->Initialize(*MakeTexture(64, 64), Rectf(0, 0, 30, 40), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f, Vector4f());
    const int32_t ownTexture = other->GetRenderData().m_Texture;
    other->SetRenderDataKey(Key(43, 1));
    other->SetAtlas(atlas->GetInstanceID());
    EXPECT_EQ(other->GetAtlasID(), atlas->GetInstanceID());
    EXPECT_EQ(other->GetRenderData().m_Texture, ownTexture);
}

/*
 * Checks the binary stored form of the tilemap renderer by writing it to bytes and reading those
 * into a second renderer. The tests work on the last 28 bytes, where the tilemap's own seven
 * values sit: they compare them, overwrite some and cut some off. Reading keeps bad chunk sizes as
 * stored; a separate consistency check raises them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/2D/Tilemaps/Rendering/Tests/TilemapRendererTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
/// The seven 32-bit values after the renderer's own fields.
constexpr size_t kTilemapRendererTailBytes = 7 * 4;

class TilemapRendererStoredForm : public TilemapRendererTest
{
protected:
    // A renderer apart from the fixture's m_Renderer, so what the getters return after a read
    // comes from the bytes and not from the setters called before.
    TilemapRenderer* MakeLooseRenderer()
    {
        return static_cast<TilemapRenderer*>(MakeObject(TilemapRenderer::GetClassTypeRecord()));
    }

    // Counts back from the end, so the length of the base renderer's fields does not matter; the
    // input must hold at least 28 bytes.
    static std::vector<int32_t> Tail(const std::vector<uint8_t>& bytes)
    {
        std::vector<int32_t> values(7);
        std::memcpy(values.data(), bytes.data() + bytes.size() - kTilemapRendererTailBytes, kTilemapRendererTailBytes);
        return values;
    }
};
} // namespace

TEST_F(TilemapRendererStoredForm, TheSevenValuesFollowTheRendererFieldsAndReadBack)
{
    m_Renderer->SetChunkSize(Vector3Int(8, 16, 2));
    m_Renderer->SetMaxChunkCount(40);
    m_Renderer->SetMaxFrameAge(3);
    m_Renderer->SetSortOrder(kTilemapSortTopLeft);
    m_Renderer->SetMaskInteraction(2);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Renderer);
    ASSERT_GT(written.size(), kTilemapRendererTailBytes);
    // In stored order: chunk size x, y and z, chunk count, frame age, sort order, mask
    // interaction.
    EXPECT_EQ(Tail(written), (std::vector<int32_t>{8, 16, 2, 40, 3, 2, 2}));

    TilemapRenderer* read = MakeLooseRenderer();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    EXPECT_FALSE(result.outOfRange);
    // The reader must consume exactly what the writer produced, with no bytes left over.
    EXPECT_EQ(result.endPosition, written.size());
    EXPECT_EQ(read->GetChunkSize().y, 16);
    EXPECT_EQ(read->GetMaxChunkCount(), 40u);
    EXPECT_EQ(read->GetMaxFrameAge(), 3u);
    EXPECT_EQ(read->GetSortOrder(), kTilemapSortTopLeft);
    EXPECT_EQ(read->GetMaskInteraction(), 2);
}

TEST_F(TilemapRendererStoredForm, StoredChunkSizesBelowOneAreRaisedByTheConsistencyCheckAndShortDataIsRefused)
{
    std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Renderer);
    const int32_t stored[3] = {0, -7, 1};
    // Overwrites the first 12 of the 28 bytes, the chunk size; the other four values stay as
    // written.
    std::memcpy(written.data() + written.size() - kTilemapRendererTailBytes, stored, sizeof(stored));
    TilemapRenderer* read = MakeLooseRenderer();
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(written, *read).outOfRange);
    EXPECT_EQ(read->GetChunkSize().x, 0) << "stored as it came";
    // Until the check, no update divides by the size: nothing is culled or built.
    read->UpdateChunks(m_Planes, 1);
    EXPECT_TRUE(read->GetChunkCache().empty());
    read->CheckConsistency();
    // 0 and -7 are both raised to 1, while the stored 1 stays.
    EXPECT_EQ(read->GetChunkSize().x, 1);
    EXPECT_EQ(read->GetChunkSize().y, 1);
    EXPECT_EQ(read->GetChunkSize().z, 1);

    // Leaves 22 of the 28 bytes: five whole values and half of the sixth, so the read runs out in
    // the middle of a value.
    const std::vector<uint8_t> truncated(written.begin(), written.end() - 6);
    TilemapRenderer* partial = MakeLooseRenderer();
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(truncated, *partial).outOfRange);
}

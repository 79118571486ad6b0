// The sprite renderer component: the size a first sprite gives, the tiling record it sends, the
// bounds of each draw mode with the flips, the world size kept when the draw mode changes (and
// the scale kept for a zero size), the property block, the stored form, and the transform update
// that never flags a mirrored sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/2D/Sprites/GeneratedSpriteRenderDataList.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/Tests/SpriteRendererTestFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/RectTransform/SpriteServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Compares with the few-ULP tolerance of EXPECT_FLOAT_EQ, since the expected values are decimal
// fractions. The extent is half the size, and the streamed index names the failing axis.
void ExpectRendererBounds(const AABB& box, const Vector3f& centre, const Vector3f& extent)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(box.m_Center[i], centre[i]) << "centre " << i;
        EXPECT_FLOAT_EQ(box.m_Extent[i], extent[i]) << "extent " << i;
    }
}
} // namespace

TEST_F(SpriteRendererTest, TheFirstSpriteGivesItsSizeAndALaterOneKeepsIt)
{
    Sprite* wide = MakeSprite(Rectf(0, 0, 64, 32));
    Sprite* small = MakeSprite(Rectf(0, 0, 16, 16));
    // Made without a sprite so that the SetSprite below is the first assignment. At 100 pixels per
    // unit the 64 x 32 rect gives a size of 0.64 x 0.32.
    SpriteRenderer& renderer = MakeRenderer(nullptr);
    renderer.SetSprite(wide->GetInstanceID());
    EXPECT_FLOAT_EQ(renderer.GetSize().x, 0.64f);
    EXPECT_FLOAT_EQ(renderer.GetSize().y, 0.32f);
    EXPECT_EQ(renderer.GetCachedSprite(), wide);
    EXPECT_EQ(wide->GetUserCount(), 1u);

    // The second sprite would measure 0.16 x 0.16, so a size still at 0.64 shows that only the
    // first assignment set it. The user count has to move as well: the old sprite drops to zero
    // and the new one rises to one.
    renderer.SetSprite(small->GetInstanceID());
    EXPECT_FLOAT_EQ(renderer.GetSize().x, 0.64f) << "a renderer that had a sprite keeps its size";
    EXPECT_EQ(wide->GetUserCount(), 0u);
    EXPECT_EQ(small->GetUserCount(), 1u);

    // Emptied first, because the two assignments above may have left records of their own.
    SpriteTilingRecorder::Heard().clear();
    renderer.SetSprite(small->GetInstanceID());
    EXPECT_TRUE(SpriteTilingRecorder::Heard().empty()) << "the same sprite again changes nothing";
}

TEST_F(SpriteRendererTest, TheTilingRecordCarriesTheSpriteInUnitsAndIsSentOnlyWhereItMeansSomething)
{
    // The border is given in pixels and recorded in units: 8 / 100 = 0.08 and 4 / 100 = 0.04. The
    // pivot is a fraction of the rect and arrives unscaled.
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 32), Vector2f(0.25f, 0.5f), 64, 64, Vector4f(8, 4, 8, 4));
    SpriteRenderer& renderer = MakeRenderer(sprite);
    SpriteTilingRecorder::Heard().clear();
    renderer.SetSize(Vector2f(2.0f, 1.0f));
    ASSERT_EQ(SpriteTilingRecorder::Heard().size(), 1u) << "SetSize regenerates even for the same size";
    // A reference into the shared list, valid only until the list is cleared or grows; its last
    // use is the comparison with `asked`.
    const SpriteTilingProperty& record = SpriteTilingRecorder::Heard()[0];
    EXPECT_FLOAT_EQ(record.border.x, 0.08f);
    EXPECT_FLOAT_EQ(record.border.y, 0.04f);
    EXPECT_FLOAT_EQ(record.pivot.x, 0.25f);
    EXPECT_FLOAT_EQ(record.oldSize.x, 0.64f);
    EXPECT_FLOAT_EQ(record.oldSize.y, 0.32f);
    EXPECT_FLOAT_EQ(record.newSize.x, 2.0f);
    EXPECT_EQ(record.drawMode, kSpriteDrawModeSimple);
    // The getter has to report the same record as the message. Asked after the change, it still
    // gives 0.64 x 0.32 as the old size, which is the sprite's 64 x 32 pixels in units, next to
    // the new 2 x 1.
    SpriteTilingProperty asked;
    renderer.GetSpriteTilingProperty(asked);
    EXPECT_EQ(asked, record);

    SpriteTilingRecorder::Heard().clear();
    // The sum is not rounded away: floats just above 0.5 lie about 6e-8 apart, so the argument
    // differs from 0.5f by about 1.2e-7. It is a different value, yet within the tolerance.
    renderer.SetAdaptiveModeThreshold(0.5f + 1e-7f);
    EXPECT_TRUE(SpriteTilingRecorder::Heard().empty()) << "a threshold within 1e-6 does not regenerate";

    // Without a sprite: a zeroed record in simple mode, nothing in sliced mode.
    SpriteRenderer& bare = MakeRenderer(nullptr, "bare");
    SpriteTilingRecorder::Heard().clear();
    bare.SetSize(Vector2f(3.0f, 3.0f));
    ASSERT_EQ(SpriteTilingRecorder::Heard().size(), 1u);
    EXPECT_EQ(SpriteTilingRecorder::Heard()[0], SpriteTilingProperty()) << "a zeroed record";
    // The list is cleared before the mode change, so the check below covers both calls: neither
    // SetDrawMode nor SetSize may send a record here.
    SpriteTilingRecorder::Heard().clear();
    bare.SetDrawMode(kSpriteDrawModeSliced);
    bare.SetSize(Vector2f(3.0f, 3.0f));
    EXPECT_TRUE(SpriteTilingRecorder::Heard().empty());
}

TEST_F(SpriteRendererTest, BoundsFollowTheDrawModeAndMirrorWithTheFlips)
{
    // In units the sprite is 1 x 0.5, while the renderer's size is set to 2 x 1, so bounds taken
    // from the wrong one of the two are visible in each row.
    Sprite* sprite = MakeSprite(Rectf(0, 0, 100, 50), Vector2f(0.25f, 0.0f));
    SpriteRenderer& renderer = MakeRenderer(sprite);
    renderer.SetSize(Vector2f(2.0f, 1.0f));
    struct Row
    {
        int32_t mode;
        bool flipX;
        bool flipY;
        Vector3f centre;
        Vector3f extent;
    };
    // The centre is (0.5 - pivot) times the size. Simple mode uses the sprite's size: x = 0.25 * 1
    // = 0.25 and y = 0.5 * 0.5 = 0.25. Sliced and tiled use the renderer's size: x = 0.25 * 2 =
    // 0.5 and y = 0.5 * 1 = 0.5. A flip negates the centre on its axis and leaves the extent
    // alone.
    const Row rows[] = {
        {kSpriteDrawModeSimple, false, false, Vector3f(0.25f, 0.25f, 0.0f), Vector3f(0.5f, 0.25f, 0.1f)},
        {kSpriteDrawModeSliced, false, false, Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 0.5f, 0.1f)},
        {kSpriteDrawModeTiled, true, false, Vector3f(-0.5f, 0.5f, 0.0f), Vector3f(1.0f, 0.5f, 0.1f)},
        {kSpriteDrawModeSliced, true, true, Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(1.0f, 0.5f, 0.1f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " flips " << row.flipX << row.flipY);
        // Both flips are set for each row, so none carries over from the row before. The mode is
        // passed as an argument and the renderer's own draw mode is not touched.
        renderer.SetFlipX(row.flipX);
        renderer.SetFlipY(row.flipY);
        ExpectRendererBounds(renderer.GetSpriteBounds(row.mode), row.centre, row.extent);
    }
    SpriteRenderer& bare = MakeRenderer(nullptr, "bare");
    // Without a sprite the box collapses to zero on all three axes, including the 0.1 depth the
    // other rows expect.
    ExpectRendererBounds(bare.GetSpriteBounds(kSpriteDrawModeSliced), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

TEST_F(SpriteRendererTest, ChangingTheDrawModeKeepsTheWorldSizeAndAZeroSizeKeepsTheScale)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 100, 50));
    SpriteRenderer& renderer = MakeRenderer(sprite);
    Transform& transform = *renderer.GetGameObjectPtr()->GetTransform();
    // Set while still in simple mode, where bounds come from the sprite; the size takes effect on
    // the bounds with the switch to sliced. The scale then becomes 1 / 2 = 0.5 in x and 0.5 / 2 =
    // 0.25 in y, and z stays at 1.
    renderer.SetSize(Vector2f(2.0f, 2.0f));
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    // Simple bounds 1 x 0.5 drawn at 2 x 2: the scale shrinks so that the world size stays.
    EXPECT_FLOAT_EQ(transform.GetLocalScale().x, 0.5f);
    EXPECT_FLOAT_EQ(transform.GetLocalScale().y, 0.25f);
    EXPECT_FLOAT_EQ(transform.GetLocalScale().z, 1.0f);

    renderer.SetDrawMode(kSpriteDrawModeSimple);
    renderer.SetSize(Vector2f(0.0f, 0.0f));
    // Written after the return to simple mode, since a mode change may itself alter the scale. The
    // distinct values 3 and 4 then show whether the next change kept each axis.
    transform.SetLocalScale(Vector3f(3.0f, 4.0f, 1.0f));
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    const Vector3f scale = transform.GetLocalScale();
    // Scaling by old extent over new extent would divide by zero here. An infinity or NaN in a
    // transform would spread to whatever is computed from it, so the change has to leave the scale
    // as it was.
    EXPECT_TRUE(std::isfinite(scale.x) && std::isfinite(scale.y)) << "no division by the zero extent";
    EXPECT_FLOAT_EQ(scale.x, 3.0f);
    EXPECT_FLOAT_EQ(scale.y, 4.0f);
}

TEST_F(SpriteRendererTest, ATightSpriteWarnsWhenSlicedAndSaysItDoesNotSupportTiling)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteRenderer& renderer = MakeRenderer(sprite);
    EXPECT_TRUE(renderer.ShouldSupportTiling());
    // The flag is set straight in the raw settings, which turns the full-rect sprite into one
    // marked tight without building a tight mesh. The answer changes at once, so
    // ShouldSupportTiling reads the sprite's current settings.
    sprite->GetRenderData().m_SettingsRaw |= kSpriteSettingsTightMesh;
    EXPECT_FALSE(renderer.ShouldSupportTiling());
    // Started just before the mode change so that the count of one covers this call alone.
    LogCapture log;
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_EQ(log.CountContaining("is not generated with Full Rect"), 1u);
}

TEST_F(SpriteRendererTest, ThePropertyBlockNamesTheTextureItsTexelSizeAndTheMaskSwitch)
{
    // The sprite covers 32 x 16 pixels of a 64 x 32 texture. The two sizes differ on purpose: the
    // texel size has to be that of the whole texture, (1/64, 1/32, 64, 32), and not that of the
    // sprite's rect.
    Sprite* sprite = MakeSprite(Rectf(0, 0, 32, 16), Vector2f(0.5f, 0.5f), 64, 32);
    SpriteRenderer& renderer = MakeRenderer(sprite);
    renderer.SetMaskInteraction(kSpriteMaskInteractionVisibleInsideMask);
    const ShaderParameterSheet* block = renderer.GetPropertyBlock();
    ASSERT_NE(block, nullptr);
    int32_t texelName = -1;
    int32_t maskName = -1;
    InternPropertyName(texelName, "_MainTex_TexelSize");
    InternPropertyName(maskName, "_MaskInteractionEnabled");
    const int32_t texel = block->Find(kShaderParamVector, texelName);
    // Find gives an index. The assert ends the test here, so a negative one never reaches
    // GetVectorAt.
    ASSERT_GE(texel, 0);
    const Vector4f value = block->GetVectorAt(texel);
    EXPECT_FLOAT_EQ(value.x, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(value.y, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(value.z, 64.0f);
    EXPECT_FLOAT_EQ(value.w, 32.0f);
    const int32_t mask = block->Find(kShaderParamFloat, maskName);
    ASSERT_GE(mask, 0);
    EXPECT_FLOAT_EQ(block->GetFloatAt(mask), 1.0f);
    // The block is fetched again after the change instead of going on with the earlier pointer and
    // index, so the check does not depend on either staying valid.
    renderer.SetMaskInteraction(kSpriteMaskInteractionNone);
    EXPECT_FLOAT_EQ(renderer.GetPropertyBlock()->GetFloatAt(renderer.GetPropertyBlock()->Find(kShaderParamFloat, maskName)), 0.0f);
}

TEST_F(SpriteRendererTest, TheStoredFormRoundTripsByteForByte)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteRenderer& stored = MakeRenderer(sprite);
    stored.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // Only one of the two flips is set, so a stored form that swapped them would fail the checks
    // below.
    stored.SetFlipY(true);
    stored.SetDrawMode(kSpriteDrawModeTiled);
    // Set after the sprite and the draw mode, so the stored size is 2.5 x 1 and not the 0.64 x
    // 0.64 the sprite gave.
    stored.SetSize(Vector2f(2.5f, 1.0f));
    stored.SetAdaptiveModeThreshold(0.2f);
    stored.SetSpriteTileMode(kSpriteTileModeAdaptive);
    stored.SetMaskInteraction(kSpriteMaskInteractionVisibleOutsideMask);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);

    // The reader starts without a sprite, so its sprite ID and its was-assigned flag can only have
    // come from the bytes.
    SpriteRenderer& read = MakeRenderer(nullptr, "read");
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
    EXPECT_EQ(read.GetSpriteInstanceID(), sprite->GetInstanceID());
    EXPECT_FLOAT_EQ(read.GetColor().b, 0.75f);
    EXPECT_TRUE(read.GetFlipY());
    EXPECT_FALSE(read.GetFlipX());
    EXPECT_EQ(read.GetDrawMode(), kSpriteDrawModeTiled);
    EXPECT_FLOAT_EQ(read.GetSize().x, 2.5f);
    EXPECT_FLOAT_EQ(read.GetAdaptiveModeThreshold(), 0.2f);
    EXPECT_EQ(read.GetSpriteTileMode(), kSpriteTileModeAdaptive);
    EXPECT_TRUE(read.GetWasSpriteAssigned());
    EXPECT_EQ(read.GetMaskInteraction(), kSpriteMaskInteractionVisibleOutsideMask);
    // Writing the read renderer again also covers stored fields that have no check of their own
    // above: a value lost or altered on reading changes the bytes, unless it happens to equal the
    // reader's own.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);

    // With the last four bytes gone the read runs past the end, and it has to report that through
    // outOfRange.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 4);
    SpriteRenderer& truncated = MakeRenderer(nullptr, "truncated");
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(cut, truncated).outOfRange);
}

TEST_F(SpriteRendererTest, EveryRendererListsOneGeneratedRenderDataUntilItIsDestroyed)
{
    // The list is global and may already hold entries, so the counts are taken relative to this
    // one. Both renderers are made without a sprite and are still expected to add one entry each.
    const size_t before = GetGeneratedSpriteRenderDataCount();
    SpriteRenderer& first = MakeRenderer(nullptr, "first");
    SpriteRenderer& second = MakeRenderer(nullptr, "second");
    EXPECT_EQ(GetGeneratedSpriteRenderDataCount(), before + 2);
    {
        LogCapture log;
        // The renderer already listed this data itself, so adding it again has to warn and leave
        // the count alone; a second entry would outlive the removal made on destruction.
        AddGeneratedSpriteRenderData(first.GetGeneratedRenderData());
        EXPECT_EQ(log.CountContaining("Attempt to insert 9Slice RenderData twice"), 1u);
    }
    EXPECT_EQ(GetGeneratedSpriteRenderDataCount(), before + 2);
    DestroyNow(&first);
    EXPECT_EQ(GetGeneratedSpriteRenderDataCount(), before + 1);
    DestroyNow(&second);
    EXPECT_EQ(GetGeneratedSpriteRenderDataCount(), before);
}

namespace
{
// Adding a listed render data warns and changes nothing; an unlisted one is added, so it is taken
// out again to leave the list as it was.
bool IsGeneratedRenderDataListed(SpriteRenderData& data)
{
    // The warning is the only sign used to tell the two cases apart, so a fresh capture is made
    // per call: it counts the message of this one add and none from earlier probes.
    LogCapture log;
    AddGeneratedSpriteRenderData(data);
    if (log.CountContaining("Attempt to insert 9Slice RenderData twice") == 1u)
        return true;
    RemoveGeneratedSpriteRenderData(data);
    return false;
}

// The list outlives the test: a failing check must not leave it pointing at freed entries.
struct UnlistOnExit
{
    // Held by reference, so the vector has to outlive this object; declaring the guard after the
    // vector ensures that, as locals are destroyed in reverse order.
    std::vector<SpriteRenderData>& data;
    ~UnlistOnExit()
    {
        // Goes through all entries whether or not they are still listed, which relies on the
        // removal of an unlisted entry doing nothing.
        for (SpriteRenderData& entry : data)
            RemoveGeneratedSpriteRenderData(entry);
    }
};
} // namespace

TEST_F(SpriteRendererTest, GeneratedRenderDataRemovedInAnyOrderLeavesTheOthersListed)
{
    const size_t before = GetGeneratedSpriteRenderDataCount();
    // Sized once and not grown afterwards: the list refers to the entries themselves, and a
    // reallocation would move them away from under it.
    std::vector<SpriteRenderData> data(5);
    const UnlistOnExit unlist{data};
    for (SpriteRenderData& entry : data)
        AddGeneratedSpriteRenderData(entry);
    // Each removal moves the last entry into the hole; the moved one must still be found after.
    const int removals[] = {1, 4, 0, 3, 2};
    std::vector<bool> listed(data.size(), true);
    // The order aims at entries that have just been moved. From 0 1 2 3 4, removing 1 gives 0 4 2
    // 3. Removing 4 then has to find it in its new place and gives 0 3 2, removing 0 gives 2 3,
    // and 3 and 2 follow. An entry that kept its old position after a move would make a later
    // removal hit the wrong one.
    for (int index : removals)
    {
        SCOPED_TRACE(index);
        RemoveGeneratedSpriteRenderData(data[size_t(index)]);
        listed[size_t(index)] = false;
        size_t remaining = 0;
        // All five are probed after each removal, so both a lost neighbour and an entry that
        // stayed behind show up, with the index in the message.
        for (size_t i = 0; i < data.size(); ++i)
        {
            EXPECT_EQ(IsGeneratedRenderDataListed(data[i]), listed[i]) << i;
            remaining += listed[i] ? 1u : 0u;
        }
        EXPECT_EQ(GetGeneratedSpriteRenderDataCount(), before + remaining);
    }

    // A copy is another object: not listed, and removing it leaves its source listed.
    AddGeneratedSpriteRenderData(data[0]);
    // If copying took over the source's place in the list, the copy would pass as listed and
    // removing it would take data[0] out instead.
    SpriteRenderData copy(data[0]);
    EXPECT_FALSE(IsGeneratedRenderDataListed(copy));
    RemoveGeneratedSpriteRenderData(copy);
    EXPECT_TRUE(IsGeneratedRenderDataListed(data[0]));
    RemoveGeneratedSpriteRenderData(data[0]);
    // The second removal finds nothing and must not lower the count or drop another entry.
    RemoveGeneratedSpriteRenderData(data[0]);
    EXPECT_EQ(GetGeneratedSpriteRenderDataCount(), before);
}

TEST_F(SpriteRendererTest, ASpriteDestroyedFirstLeavesTheRendererWithoutOne)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteRenderer& renderer = MakeRenderer(sprite);
    // Destroyed while the renderer still uses it. The renderer must not keep the old pointer: the
    // cached sprite and the render data both read as null, and preparing render data reports
    // failure.
    DestroyNow(sprite);
    EXPECT_EQ(renderer.GetCachedSprite(), nullptr);
    EXPECT_EQ(renderer.GetRenderData(), nullptr);
    EXPECT_FALSE(renderer.PrepareRenderData(true));
}

TEST_F(SpriteRendererTest, TheScriptOperationsAndTheFittingServicesReachARealRenderer)
{
    SpriteScriptOperations* operations = GetSpriteScriptOperations();
    ASSERT_NE(operations, nullptr);
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 32));
    // Made without a sprite, so that the assignment made through the operations is the first one
    // and also gives the size of 0.64.
    SpriteRenderer& renderer = MakeRenderer(nullptr);
    EXPECT_TRUE(operations->IsSpriteRenderer(renderer));
    EXPECT_FALSE(operations->IsSpriteRenderer(*sprite));
    operations->SetSprite(renderer, sprite->GetInstanceID());
    EXPECT_EQ(operations->GetSpriteID(renderer), sprite->GetInstanceID());
    // The fitting services are a separate route to the same renderer and have to report the same
    // sprite.
    EXPECT_EQ(GetSpriteServices().getRendererSprite(renderer), sprite->GetInstanceID());
    EXPECT_FLOAT_EQ(operations->GetSize(renderer).x, 0.64f);
    operations->SetDrawMode(renderer, kSpriteDrawModeSliced);
    operations->SetSize(renderer, Vector2f(2.0f, 4.0f));
    EXPECT_EQ(renderer.GetDrawMode(), kSpriteDrawModeSliced);
    // Half of the height 4 set above. In simple mode the sprite's own 0.32 would give 0.16, so the
    // value shows that the current mode was used.
    EXPECT_FLOAT_EQ(operations->GetSpriteBounds(renderer).m_Extent.y, 2.0f) << "the bounds of the current mode";
    operations->SetFlipY(renderer, true);
    EXPECT_TRUE(operations->GetFlipY(renderer));

    // The struct is a local, but its members refer to the renderer's own fields: the assignments
    // below show up in the renderer's getters. They bypass the setters, hence the explicit refresh
    // of the property block afterwards.
    SpriteScriptOperations::RendererFields fields = operations->GetRendererFields(renderer);
    fields.color = ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f);
    fields.maskInteraction = kSpriteMaskInteractionVisibleInsideMask;
    operations->RefreshPropertyBlock(renderer);
    EXPECT_FLOAT_EQ(renderer.GetColor().g, 1.0f);
    EXPECT_EQ(renderer.GetMaskInteraction(), kSpriteMaskInteractionVisibleInsideMask);
}

// A RectTransform that joins a GameObject with a SpriteRenderer takes the sprite's size and pivot.
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/ComponentRules/Tests/StandInComponents.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/SpriteServices.h"
#include "Runtime/Objects/RectTransform/Tests/RectTransformTestSupport.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"

namespace
{
// The instance ID that the first callback below answers for whatever component it is asked about;
// 0 means that the renderer has no sprite.
int32_t s_RendererSprite = 0;
SpriteGeometry s_Geometry;

// The lambdas capture nothing and read the two variables above at the time of the call, so a test
// can switch to another sprite after SetUp has installed the services.
const SpriteServices s_TestSprites = {
    [](const Component&) { return s_RendererSprite; },
    [](const Object& sprite, SpriteGeometry& geometry)
    {
        // Geometry is handed out only for the sprite the renderer currently names; for another
        // object the answer is false and the output stays untouched.
        if (sprite.GetInstanceID() != s_RendererSprite)
            return false;
        geometry = s_Geometry;
        return true;
    },
};

SpriteGeometry Sprite(float width, float height, float pixelsPerUnit, Vector3f center, Vector3f extent)
{
    SpriteGeometry geometry;
    geometry.rect = Rectf(0.0f, 0.0f, width, height);
    geometry.pixelsPerUnit = pixelsPerUnit;
    geometry.boundsCenter = center;
    geometry.boundsExtent = extent;
    return geometry;
}

class RectTransformSpriteFitTest : public RectTransformTest
{
protected:
    void SetUp() override
    {
        RectTransformTest::SetUp();
        // Once the classes are registered: the scope finds the record by name.
        ASSERT_TRUE(m_StandIns.Install("SpriteRenderer"));
        SetSpriteServices(&s_TestSprites);
    }
    void TearDown() override
    {
        SetSpriteServices(nullptr);
        s_RendererSprite = 0;
        RectTransformTest::TearDown();
        m_StandIns.Restore();
    }

    /// A GameObject with a Transform and, when asked, a SpriteRenderer; its Transform is then
    /// replaced by an added RectTransform, which is answered.
    RectTransform& AddRectTo(bool withRenderer)
    {
        Transform& transform = MakeTransform("Node");
        GameObject& gameObject = *transform.GetGameObjectPtr();
        if (withRenderer)
        {
            // The renderer has to be on the GameObject before the RectTransform is added, because
            // the tests read the size and pivot straight after the adding.
            Object* renderer = CreateObjectOfType(GetClassCatalogueRecord(212));
            m_Objects.push_back(renderer);
            gameObject.AppendComponent(static_cast<Component&>(*renderer));
        }
        core::string error;
        Component* added = gameObject.AddComponentByName("RectTransform", &error);
        EXPECT_NE(added, nullptr) << error.c_str();
        // The added RectTransform takes the place of the old Transform, so the fixture's list must
        // drop the old pointer and take the new one. Only the address of `transform` is used here.
        std::erase(m_Objects, static_cast<Object*>(&transform));
        m_Objects.push_back(added);
        return static_cast<RectTransform&>(*added);
    }

    StandInComponentScope m_StandIns;
};
} // namespace

TEST_F(RectTransformSpriteFitTest, TheSizeDeltaAndPivotFollowTheRenderersSprite)
{
    const Vector3f none(0.0f, 0.0f, 0.0f);
    struct Row
    {
        const char* what;
        bool renderer;
        bool sprite;
        SpriteGeometry geometry;
        Vector2f sizeDelta;
        Vector2f pivot;
    };
    // Sizes are pixels divided by pixels per unit: 64 / 100 = 0.64 and 32 / 100 = 0.32. The pivot
    // tells where the origin lies within the bounds: with centre 0.32 and extent 0.32 they start
    // at 0, which gives pivot 0, while centre 0 puts the origin in the middle, 0.5. A width of 0
    // or 0 pixels per unit would leave a division by zero, so those rows expect the pivot or the
    // whole layout to stay at its defaults.
    const Row rows[] = {
        {"no renderer keeps the defaults", false, false, {}, Vector2f(100.0f, 100.0f), Vector2f(0.5f, 0.5f)},
        {"a renderer without a sprite", true, false, {}, Vector2f(1.0f, 1.0f), Vector2f(0.5f, 0.5f)},
        {"a centred sprite of 64 by 32 pixels", true, true,
            Sprite(64.0f, 32.0f, 100.0f, none, Vector3f(0.32f, 0.16f, 0.0f)), Vector2f(0.64f, 0.32f),
            Vector2f(0.5f, 0.5f)},
        {"a sprite whose mesh starts at its origin", true, true,
            Sprite(64.0f, 32.0f, 100.0f, Vector3f(0.32f, 0.16f, 0.0f), Vector3f(0.32f, 0.16f, 0.0f)),
            Vector2f(0.64f, 0.32f), Vector2f(0.0f, 0.0f)},
        {"a sprite of no width keeps the pivot", true, true,
            Sprite(0.0f, 32.0f, 100.0f, Vector3f(0.1f, 0.1f, 0.0f), none), Vector2f(0.0f, 0.32f),
            Vector2f(0.5f, 0.5f)},
        {"a sprite without pixels per unit leaves the layout alone", true, true,
            Sprite(64.0f, 32.0f, 0.0f, none, none), Vector2f(100.0f, 100.0f), Vector2f(0.5f, 0.5f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Without this, a row that has no sprite would still see the one from the row before.
        s_RendererSprite = 0;
        if (row.sprite)
        {
            // A plain named asset can play the sprite, since the callbacks above compare nothing
            // but instance IDs.
            Object* sprite = CreateObjectOfType(TestNamedAsset::GetClassTypeRecord());
            m_Objects.push_back(sprite);
            s_RendererSprite = sprite->GetInstanceID();
            s_Geometry = row.geometry;
        }
        RectTransform& rect = AddRectTo(row.renderer);
        // 0.64 and 0.32 have no exact float form, hence a tolerance instead of equality.
        EXPECT_NEAR(rect.GetSizeDelta().x, row.sizeDelta.x, 1e-6f);
        EXPECT_NEAR(rect.GetSizeDelta().y, row.sizeDelta.y, 1e-6f);
        EXPECT_NEAR(rect.GetPivot().x, row.pivot.x, 1e-6f);
        EXPECT_NEAR(rect.GetPivot().y, row.pivot.y, 1e-6f);
        EXPECT_FALSE(rect.IsRectDirty());
    }
}

TEST_F(RectTransformSpriteFitTest, ASpriteThatIsGoneCountsAsNoSprite)
{
    // An ID no object has and no file provides.
    s_RendererSprite = 0x7FFFFF00;
    // The ID is not 0, so the renderer does name a sprite, but no object can be found for it; the
    // size must then be the 1 by 1 of a renderer without a sprite.
    RectTransform& rect = AddRectTo(true);
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(1.0f, 1.0f));
}

TEST_F(RectTransformSpriteFitTest, WithoutSpriteServicesNoRendererNamesASprite)
{
    // Takes back what SetUp installed, so that the renderer is present but nobody can be asked for
    // its sprite.
    SetSpriteServices(nullptr);
    RectTransform& rect = AddRectTo(true);
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(1.0f, 1.0f));
}

// The texture sheet's sprite frames on real sprites, through the seams the 2D layer installs: the
// module's own tests run on stand-ins of those seams, so a disagreement on what a sprite hands
// over (its texture rectangle, its pivot, an empty texture) only shows here.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/SpriteRenderDataServices.h"
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Fixture that makes real textures and sprites and reads back what the sheet module made of them:
// the frames it stored and the texture it put in the renderer's property block. The base fixture
// supplies the scene, while the objects made here belong to this class and are destroyed by it.
class ParticleSheetSpriteTest : public ParticleSystemSceneTest
{
protected:
    void SetUp() override
    {
        ParticleSystemSceneTest::SetUp();
        InternPropertyName(m_MainTex, "_MainTex");
        // A fatal failure here keeps the test body from running without the seams; TearDown still
        // runs.
        ASSERT_NE(GetSpriteScriptOperations(), nullptr) << "the 2D layer's sprite seams are not installed";
    }
    void TearDown() override
    {
        // Newest first, so a sprite goes before the texture it was made from, and all of them go
        // before the base fixture takes the scene down.
        for (auto object = m_Objects.rbegin(); object != m_Objects.rend(); ++object)
            DestroyObjectInstance(*object);
        ParticleSystemSceneTest::TearDown();
    }
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        m_Objects.push_back(texture);
        // A size of 0 skips Resize and leaves the texture without an image, which is how the test
        // gets its empty texture.
        if (width > 0 && height > 0)
        {
            EXPECT_TRUE(texture->Resize(width, height, kTexFormatRGBA32, false));
        }
        return texture;
    }
    // Returns the instance ID because the module's sprite list takes IDs, with 0 as the empty
    // reference.
    int32_t MakeSprite(Texture2D& texture, const Rectf& rect, const Vector2f& pivot = Vector2f(0.5f, 0.5f))
    {
        auto* sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
        m_Objects.push_back(sprite);
        sprite->Initialize(texture, rect, pivot, 0, 0, 100.0f, 0.0f, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        return sprite->GetInstanceID();
    }
    // The system's GameObject must carry a renderer, as the result is dereferenced at once.
    static ParticleSystemRenderer& RendererOf(ParticleSystem& system)
    {
        return *static_cast<ParticleSystemRenderer*>(
            FindComponentOfType(*system.GetGameObjectPtr(), *ParticleSystemRenderer::GetClassTypeRecord()));
    }
    // Gives ~0u both when the renderer has no block and when the block has no _MainTex entry, so a
    // comparison with a real texture's ID fails in either case.
    TextureID MainTexOf(ParticleSystemRenderer& renderer) const
    {
        const ShaderParameterSheet* block = renderer.GetPropertyBlock();
        if (block == nullptr)
            return TextureID(~0u);
        const uint32_t entry = block->FindTextureEntry(m_MainTex);
        return entry == kNoSheetTextureEntry ? TextureID(~0u) : block->GetTextureEntryAt(entry).textureID;
    }
    // Copies the k-th run of kSpriteFrameFloats values; k must be below the number of frames, so
    // the test asserts the size first.
    static std::vector<float> Frame(const UVModule& m, size_t k)
    {
        return std::vector<float>(m.spriteFrames.data() + k * kSpriteFrameFloats, m.spriteFrames.data() + (k + 1) * kSpriteFrameFloats);
    }

    // In order of creation, which TearDown relies on.
    std::vector<Object*> m_Objects;
    int32_t m_MainTex = -1;
};
} // namespace

TEST_F(ParticleSheetSpriteTest, FramesComeFromTheSpritesRectanglesAndPivotsAndTheFirstTextureGoesToTheRenderer)
{
    ParticleSystem& system = SystemOf(Node("Sheet", true));
    ParticleSystemRenderer& renderer = RendererOf(system);
    UVModule& m = system.GetModules().uv;
    Texture2D* atlas = MakeTexture(64, 32);
    Texture2D* other = MakeTexture(16, 16);
    Texture2D* empty = MakeTexture(0, 0);
    m.SetEnabled(true);
    m.mode = 1;
    m.sprites.clear();
    m.AddSprite(MakeSprite(*atlas, Rectf(16, 8, 16, 8), Vector2f(0.25f, 1.0f)));
    m.AddSprite(0);
    m.AddSprite(MakeSprite(*atlas, Rectf(0, 0, 0, 8)));
    m.AddSprite(MakeSprite(*empty, Rectf(0, 0, 4, 4)));
    m.AddSprite(MakeSprite(*atlas, Rectf(32, 0, 32, 32)));
    m.PrepareSpriteFrames(renderer);
    ASSERT_EQ(m.spriteFrames.size(), 2 * kSpriteFrameFloats) << "an empty reference, a zero-width sprite and one on a 0 x 0 texture are skipped";
    // Texture corners first: 16/64, 8/32, 32/64 and 16/32. Then 0.5 minus the pivot: 0.25 and
    // -0.5. Last the size over the first sprite's width: 16/16 and 8/16.
    EXPECT_EQ(Frame(m, 0), (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f, 0.25f, -0.5f, 1.0f, 0.5f}));
    // The width of 32 is divided by the first sprite's 16, which gives 2; the centred pivot gives
    // offsets of 0.
    EXPECT_EQ(Frame(m, 1), (std::vector<float>{0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2.0f, 2.0f})) << "sizes by the first width";
    EXPECT_TRUE(m.propertyBlockSet);
    EXPECT_EQ(MainTexOf(renderer), atlas->GetTextureID());

    // A sprite on a second texture: every frame shows the first sprite.
    m.AddSprite(MakeSprite(*other, Rectf(0, 0, 8, 8)));
    m.PrepareSpriteFrames(renderer);
    ASSERT_EQ(m.spriteFrames.size(), 3 * kSpriteFrameFloats);
    // The two later frames are compared with frame 0, since one renderer texture cannot serve
    // sprites from two textures.
    for (size_t k = 1; k < 3; ++k)
        EXPECT_EQ(Frame(m, k), Frame(m, 0)) << k;
    EXPECT_EQ(MainTexOf(renderer), atlas->GetTextureID());

    // Off: the renderer's block goes with the frames' texture.
    m.SetEnabled(false);
    // Preparing again is what removes the block; the checks follow this call, not the switching
    // off.
    m.PrepareSpriteFrames(renderer);
    EXPECT_FALSE(m.propertyBlockSet);
    EXPECT_EQ(renderer.GetPropertyBlock(), nullptr);
}

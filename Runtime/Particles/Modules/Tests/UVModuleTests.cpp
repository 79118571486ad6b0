/*
 * Checks the sheet module from its stored settings through to the per-particle positions and the
 * sprite frames given to a renderer. The plain tests set fields on a bare module; the position
 * tests go through a helper that owns a small particle buffer, evaluates into aligned scratch
 * memory and returns one float per particle. The fixture tests run inside a scene, where preparing
 * sprite frames also sets or drops the renderer's property block, and the module's
 * propertyBlockSet flag carries that state from one preparation to the next. Because of that flag,
 * the order of the prepare calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/Tests/SheetSpriteStandIns.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The stored settings a file may hold, and what loading leaves of them.
TEST(UVModule, LoadClampsTheStoredSettingsAndKeepsWhatTheyDoNotName)
{
    // Inputs come first, then what CheckConsistency should leave of them in the same order.
    struct Case
    {
        int32_t tilesX, tilesY, rowIndex;
        float cycles, frameScalar;
        int32_t wantTilesX, wantTilesY, wantRow;
        float wantCycles, wantFrame;
    };
    // Tile counts rise to at least 1, and the row is held to 0..tilesY - 1, so row 7 of 4 becomes
    // 3. Cycles lose their fraction and are at least 1: 2.7 gives 2, while 0.4 and -5 give 1. The
    // frame scalar stays within 0..0.9999, which keeps the end of life from wrapping round to the
    // first frame.
    const Case cases[] = {
        {0, -3, 0, 1.0f, 0.5f, 1, 1, 0, 1.0f, 0.5f},
        {2, 4, 7, 2.7f, 1.0f, 2, 4, 3, 2.0f, 0.9999f},
        {2, 4, -2, 0.4f, -0.5f, 2, 4, 0, 1.0f, 0.0f},
        {2, 4, 1, -5.0f, 0.25f, 2, 4, 1, 1.0f, 0.25f},
    };
    for (const Case& c : cases)
    {
        UVModule m;
        m.tilesX = c.tilesX;
        m.tilesY = c.tilesY;
        m.rowIndex = c.rowIndex;
        m.cycles = c.cycles;
        m.frameOverTime.Reset(kMinMaxCurveTwoScalars, c.frameScalar);
        m.frameOverTime.SetMinScalar(-3.0f);
        // These three are out of range in every case, so each pass also shows the animation type
        // falling to 1 and the flips being held to 0..1.
        m.animationType = 5;
        m.flipU = 2.0f;
        m.flipV = -1.0f;
        m.CheckConsistency();
        SCOPED_TRACE(testing::Message() << c.tilesX << " " << c.tilesY << " " << c.rowIndex << " " << c.cycles);
        EXPECT_EQ(m.tilesX, c.wantTilesX);
        EXPECT_EQ(m.tilesY, c.wantTilesY);
        EXPECT_EQ(m.rowIndex, c.wantRow);
        EXPECT_EQ(m.cycles, c.wantCycles);
        EXPECT_EQ(m.frameOverTime.GetScalar(), c.wantFrame);
        EXPECT_EQ(m.frameOverTime.GetMinScalar(), -3.0f) << "minScalar is taken as stored";
        EXPECT_EQ(m.animationType, 1);
        EXPECT_EQ(m.flipU, 1.0f);
        EXPECT_EQ(m.flipV, 0.0f);
    }
}

TEST(UVModule, TheFirstAddedSpriteTakesThePlaceholdersPlaceAndResetKeepsOneSlot)
{
    // A new module holds one slot with reference 0. Adding 11 fills that slot rather than
    // appending, so two adds leave two entries, not three.
    UVModule m;
    ASSERT_EQ(m.sprites.size(), 1u);
    EXPECT_EQ(m.sprites[0], 0);
    m.AddSprite(11);
    m.AddSprite(12);
    ASSERT_EQ(m.sprites.size(), 2u);
    EXPECT_EQ(m.sprites[0], 11);
    EXPECT_EQ(m.sprites[1], 12);
    m.Reset();
    ASSERT_EQ(m.sprites.size(), 1u);
    EXPECT_EQ(m.sprites[0], 11) << "a reset keeps the first slot's sprite";
    // A list emptied by script has no placeholder to replace.
    m.sprites.clear();
    // The 0 is appended to the empty list and becomes a lone placeholder, which 13 then replaces;
    // hence one entry after two adds.
    m.AddSprite(0);
    m.AddSprite(13);
    EXPECT_EQ(m.sprites.size(), 1u) << "an added empty reference is a placeholder again";
}

TEST(UVModule, TilesAreBoundedWhereTheSheetUsesThemAndKeptAsStored)
{
    UVModule m;
    const int32_t stored[][2] = {{0, 1}, {-7, 1}, {1, 1}, {4095, 4095}, {4096, 1}, {INT32_MAX, 1}};
    const int32_t used[] = {1, 1, 1, 4095, 4095, 4095};
    for (size_t k = 0; k < std::size(used); ++k)
    {
        // Both directions get the same value, so one table checks both getters. The limit is
        // applied on reading, to 1..4095, and the field itself must still hold what was stored.
        m.tilesX = m.tilesY = stored[k][0];
        EXPECT_EQ(m.GetSheetTilesX(), used[k]) << stored[k][0];
        EXPECT_EQ(m.GetSheetTilesY(), used[k]) << stored[k][0];
        EXPECT_EQ(m.tilesX, stored[k][0]);
    }
    m.tilesX = m.tilesY = 1;
    EXPECT_FALSE(m.NeedsSheetPositions()) << "off";
    m.SetEnabled(true);
    EXPECT_FALSE(m.NeedsSheetPositions()) << "one tile shows the whole texture";
    m.tilesY = 2;
    EXPECT_TRUE(m.NeedsSheetPositions());
    // A tile count of 0 is read as 1, so the grid is a single tile again and the sprite mode alone
    // makes the positions necessary.
    m.tilesY = 0;
    m.mode = 1;
    EXPECT_TRUE(m.NeedsSheetPositions()) << "sprites";
}

// Particles at chosen ages with distinct seeds; positions evaluated into an aligned buffer.
class SheetPositions
{
public:
    // Takes one age, in percent of the lifetime, per particle. The storage is created here and
    // given back by Release in the destructor.
    explicit SheetPositions(const std::vector<float>& ages)
    {
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        m_Particles->ReserveForCount(ages.size());
        m_Particles->Resize(ages.size());
        for (size_t i = 0; i < ages.size(); ++i)
        {
            m_Particles->agePercent[i] = ages[i];
            // Multiplying by an odd number modulo 2^32 maps different indices to different values,
            // so no two particles share a seed: the first three are 17, 2654435778 and 1013904243.
            m_Particles->randomSeed[i] = uint32_t(i) * 2654435761u + 17u;
        }
    }
    ~SheetPositions() { m_Particles->Release(); }
    ParticleSystemParticles& Particles() { return *m_Particles; }

    // Runs the module with its default lane count and returns one position per particle, in
    // particle order. Pass at most 64 ages, the size of the scratch buffer.
    std::vector<float> Evaluate(const UVModule& m)
    {
        // The loops work in groups of four, so the room needed is the count rounded up: 5
        // particles take 8 slots. The surplus slots are left out of the returned vector.
        const size_t slots = (m_Particles->GetParticleCount() + 3) & ~size_t(3);
        alignas(16) float buffer[64];
        EXPECT_LE(slots, std::size(buffer));
        m.EvaluateSheetPositions(*m_Particles, buffer);
        return std::vector<float>(buffer, buffer + m_Particles->GetParticleCount());
    }

private:
    ParticleSystemParticles* m_Particles = nullptr;
};

TEST(UVModuleSheetPositions, DefaultsConstantsAndASingleRowGiveTheirPositions)
{
    SheetPositions sheet({50.0f, 100.0f, 0.0f, 25.0f, 75.0f});
    UVModule m;
    m.SetEnabled(true);
    std::vector<float> p = sheet.Evaluate(m);
    EXPECT_NEAR(p[0], 0.49995f, 1e-6f) << "the default ramp times 0.9999 at half the life";
    EXPECT_NEAR(p[1], 0.9999f, 1e-6f) << "the end of life stays below the last frame's end";
    EXPECT_EQ(p[2], 0.0f);

    // A constant ignores the age, so every particle gets 0.5 × 2 = 1, whose fraction is 0.
    m.frameOverTime.Reset(kMinMaxCurveScalar, 0.5f);
    m.cycles = 2.0f;
    for (float v : sheet.Evaluate(m))
        EXPECT_EQ(v, 0.0f) << "0.5 twice round is the start again";

    // Row 1 of a 4 x 2 sheet is the second half of the positions.
    m.frameOverTime.Reset(kMinMaxCurveCurve, 0.9999f);
    // With two rows each is 0.5 high, so row 1 maps a position f to 0.5 + f × 0.5. The largest, at
    // 100 % age, is 0.5 + 0.9999 × 0.5 = 0.99995, still under 1.
    m.cycles = 1.0f;
    m.animationType = 1;
    m.tilesX = 4;
    m.tilesY = 2;
    m.rowIndex = 1;
    m.randomRow = false;
    for (float v : sheet.Evaluate(m))
    {
        EXPECT_GE(v, 0.5f);
        EXPECT_LT(v, 1.0f);
    }
    // Row 5 of 25 rows, whatever the columns.
    m.tilesY = 25;
    // Row 5 covers 0.2 to 0.24. The height is computed as 1 / (rows × columns) × columns, which
    // may round differently for each column count, so the lower bound has a small tolerance.
    m.rowIndex = 5;
    for (int32_t tiles : {1, 3, 8})
    {
        m.tilesX = tiles;
        for (float v : sheet.Evaluate(m))
        {
            EXPECT_GE(v, 5.0f / 25.0f - 1e-6f) << tiles;
            EXPECT_LT(v, 6.0f / 25.0f) << tiles;
        }
    }
    // A sum below zero wraps: a start of -0.25 (a script stores it unclamped) with no frame motion.
    m.animationType = 0;
    // The fraction is taken against the floor, not by truncation: -0.25 - (-1) = 0.75. The row
    // mode is switched off just before, as it would squeeze the result into row 5.
    m.startFrame.Reset(kMinMaxCurveScalar, -0.25f);
    m.frameOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    EXPECT_EQ(sheet.Evaluate(m)[0], 0.75f);
}

// Each curve kind through the four-lane loops against the plain per-particle formula, over a count
// that is no whole number of groups.
TEST(UVModuleSheetPositions, EveryCurveKindMatchesThePerParticleFormula)
{
    // Seven ages make one full group of four and a remainder of three.
    SheetPositions sheet({0.0f, 12.5f, 33.0f, 50.0f, 61.0f, 99.0f, 100.0f});
    // The flag is refreshed last, after the mode, scalar and curve have been set, so that it
    // describes the curve that will be evaluated.
    auto ramp = [](MinMaxCurve& curve, int16_t mode, float scalar) {
        curve.Reset(mode, scalar);
        curve.EditMaxCurve();
        curve.RefreshOptimizedFlag();
    };
    struct Case
    {
        const char* what;
        int16_t frameMode;
        int16_t startMode;
        int32_t animationType;
        bool randomRow;
    };
    const Case cases[] = {
        {"two constants", kMinMaxCurveTwoScalars, kMinMaxCurveScalar, 0, false},
        {"one curve", kMinMaxCurveCurve, kMinMaxCurveTwoScalars, 0, false},
        {"two curves", kMinMaxCurveTwoCurves, kMinMaxCurveScalar, 0, false},
        {"random start, single random row", kMinMaxCurveCurve, kMinMaxCurveTwoScalars, 1, true},
        {"constants, single random row", kMinMaxCurveScalar, kMinMaxCurveScalar, 1, true},
    };
    for (const Case& c : cases)
    {
        UVModule m;
        m.SetEnabled(true);
        ramp(m.frameOverTime, c.frameMode, 0.8f);
        m.frameOverTime.SetMinScalar(0.1f);
        m.startFrame.Reset(c.startMode, 0.5f);
        m.startFrame.SetMinScalar(0.0f);
        // Three cycles of a frame value up to 0.8 reach 2.4, so the sums go past 1 and the
        // fraction step is really exercised.
        m.cycles = 3.0f;
        m.animationType = c.animationType;
        m.randomRow = c.randomRow;
        // The expected formula below has 3 columns and 5 rows written in as literals; change both
        // places together.
        m.tilesX = 3;
        m.tilesY = 5;
        const std::vector<float> got = sheet.Evaluate(m);
        const ParticleSystemParticles& p = sheet.Particles();
        std::vector<float> starts;
        for (size_t i = 0; i < got.size(); ++i)
        {
            const uint32_t seed = p.randomSeed[i];
            // Start, frame and row each draw with their own constant from the same seed, so the
            // draws differ within one particle. The start is evaluated at time 0 whatever the
            // particle's age.
            const float s = m.startFrame.Evaluate(0.0f, GetParticleRandomValue(seed, 1454627760u));
            const float f = m.frameOverTime.Evaluate(p.agePercent[i] * 0.01f, GetParticleRandomValue(seed, 326370691u));
            const float x = s + f * m.cycles;
            float want = x - std::floor(x);
            if (c.animationType == 1)
            {
                const float h = (1.0f / (5.0f * 3.0f)) * 3.0f;
                // A draw can be exactly 1, which would give row 5 of rows 0..4, so the result is
                // capped at 4.
                const float row = std::min(std::floor(GetParticleRandomValue(seed, 2941263940u) * 5.0f), 4.0f);
                const float j = row * h;
                // The span is written (j + h) - j because in floats that can differ slightly from
                // h. For row 1 and a position of 0.4 this gives 0.2 + 0.4 × 0.2 = 0.28.
                want = j + want * ((j + h) - j);
            }
            EXPECT_NEAR(got[i], want, 1e-6f) << c.what << " particle " << i;
            starts.push_back(s);
        }
        if (c.startMode == kMinMaxCurveTwoScalars)
        {
            // Without this check, a start that ignored the seed in both the loops and the formula
            // would still match.
            EXPECT_NE(starts[0], starts[1]) << c.what << ": seeds give their own start frames";
        }
    }
}

TEST(UVModuleSheetPositions, ARowDrawOfExactlyOneIsTheLastRow)
{
    // The seed whose row draw is the largest one, 1.
    uint32_t seed = 0;
    bool found = false;
    // The draw depends on the seed and the constant alone, so the search finds the same seed on
    // each run. It stops at the first hit and gives up after 2^26 seeds.
    for (uint32_t s = 0; s < (1u << 26) && !found; ++s)
        if (GetParticleRandomValue(s, 2941263940u) == 1.0f)
            seed = s, found = true;
    ASSERT_TRUE(found);
    SheetPositions sheet({40.0f});
    // Replaces the seed the helper assigned; it has to be in place before Evaluate.
    sheet.Particles().randomSeed[0] = seed;
    UVModule m;
    m.SetEnabled(true);
    m.animationType = 1;
    m.randomRow = true;
    m.tilesX = 2;
    m.tilesY = 4;
    // The draw gives 1 × 4 = row 4, which is capped to row 3, starting at 0.75. At 40 % age the
    // default ramp gives 0.39996, so the position is about 0.75 + 0.39996 × 0.25 = 0.85.
    const float p = sheet.Evaluate(m)[0];
    EXPECT_GE(p, 0.75f);
    EXPECT_LT(p, 1.0f);
}

// The module in a system: the animated triple and the sprite frames the renderer's preparation builds.
class UVModuleSystemTest : public ParticleSystemSceneTest
{
protected:
    void SetUp() override
    {
        ParticleSystemSceneTest::SetUp();
        InternPropertyName(m_MainTex, "_MainTex");
    }
    // The objects made by the test are destroyed before the base class takes the scene down.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        ParticleSystemSceneTest::TearDown();
    }
    ParticleSystem& System() { return SystemOf(Node("Sheet", true)); }
    // Looks up the renderer on the system's own game object and dereferences the result, so the
    // object must carry one.
    static ParticleSystemRenderer& RendererOf(ParticleSystem& system)
    {
        return *static_cast<ParticleSystemRenderer*>(
            FindComponentOfType(*system.GetGameObjectPtr(), *ParticleSystemRenderer::GetClassTypeRecord()));
    }
    // A size of 0 skips Resize and leaves the texture without dimensions, which is how a test gets
    // an unusable one. Each texture is listed for TearDown to destroy.
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        m_Objects.push_back(texture);
        if (width > 0 && height > 0)
        {
            EXPECT_TRUE(texture->Resize(width, height, kTexFormatRGBA32, false));
        }
        return texture;
    }
    // A sprite is any object the stand-ins know: here a texture object of its own.
    int32_t MakeSprite(Texture* texture, const Rectf& rect, const Vector2f& pivot = Vector2f(0.5f, 0.5f))
    {
        Texture2D* object = MakeTexture(1, 1);
        m_Sprites.Add(*object, texture, rect, pivot);
        return object->GetInstanceID();
    }
    // Returns an ID of all ones both when the renderer has no block and when the block has no
    // entry for the main texture.
    TextureID MainTexOf(ParticleSystemRenderer& renderer) const
    {
        const ShaderParameterSheet* block = renderer.GetPropertyBlock();
        if (block == nullptr)
            return TextureID(~0u);
        const uint32_t entry = block->FindTextureEntry(m_MainTex);
        return entry == kNoSheetTextureEntry ? TextureID(~0u) : block->GetTextureEntryAt(entry).textureID;
    }
    // Copies the floats of frame k. The list must hold at least k + 1 frames, so the tests assert
    // its size before reading later ones.
    static std::vector<float> Frame(const UVModule& m, size_t k)
    {
        return std::vector<float>(m.spriteFrames.data() + k * kSpriteFrameFloats, m.spriteFrames.data() + (k + 1) * kSpriteFrameFloats);
    }

    SheetSpriteStandIns m_Sprites;
    std::vector<Object*> m_Objects;
    int32_t m_MainTex = -1;
};

TEST_F(UVModuleSystemTest, TheAnimatedTripleReadsAndWritesTheSwitchAndTheFrameScalars)
{
    ParticleSystem& system = System();
    UVModule& m = system.GetModules().uv;
    // The switch is animated as a float: 0.002 turns the module on and 0.0005 turns it off, so a
    // tiny non-zero value still counts as off.
    UVModule::SetAnimatedProperty(system, 0, 0.002f);
    EXPECT_TRUE(m.GetEnabled());
    UVModule::SetAnimatedProperty(system, 0, 0.0005f);
    EXPECT_FALSE(m.GetEnabled());
    UVModule::SetAnimatedProperty(system, 1, 3.0f);
    UVModule::SetAnimatedProperty(system, 2, -1.0f);
    UVModule::SetAnimatedProperty(system, 3, 0.5f);
    UVModule::SetAnimatedProperty(system, 4, 0.25f);
    // Index 5 lies past the switch and the four scalars: the write changes none of the values
    // checked below, and reading it back gives 0 rather than 9.
    UVModule::SetAnimatedProperty(system, 5, 9.0f);
    // CheckConsistency would cut this value to 0.9999; the animated path does not go through that
    // limit.
    EXPECT_EQ(m.frameOverTime.GetScalar(), 3.0f) << "animation stores unclamped";
    EXPECT_EQ(m.frameOverTime.GetMinScalar(), -1.0f);
    EXPECT_EQ(m.startFrame.GetScalar(), 0.5f);
    EXPECT_EQ(UVModule::GetAnimatedProperty(system, 4), 0.25f);
    EXPECT_EQ(UVModule::GetAnimatedProperty(system, 5), 0.0f);
}

TEST_F(UVModuleSystemTest, SpriteFramesComeFromTheUsableSpritesAndHandTheFirstTextureToTheRenderer)
{
    ParticleSystem& system = System();
    ParticleSystemRenderer& renderer = RendererOf(system);
    UVModule& m = system.GetModules().uv;
    Texture2D* atlas = MakeTexture(64, 32);
    Texture2D* other = MakeTexture(16, 16);
    Texture2D* empty = MakeTexture(0, 0);
    m.SetEnabled(true);
    m.mode = 1;
    m.sprites.clear();
    m.AddSprite(MakeSprite(atlas, Rectf(16, 8, 16, 8), Vector2f(0.25f, 1.0f)));
    m.AddSprite(0);
    m.AddSprite(MakeSprite(atlas, Rectf(0, 0, 0, 8)));
    m.AddSprite(MakeSprite(empty, Rectf(0, 0, 4, 4)));
    m.AddSprite(MakeSprite(atlas, Rectf(32, 0, 32, 32)));
    m.PrepareSpriteFrames(renderer);
    ASSERT_EQ(m.spriteFrames.size(), 2 * kSpriteFrameFloats) << "empty, zero-width and 0 x 0 texture sprites are skipped";
    // The first four floats are the rectangle over the 64 x 32 texture: 16/64, 8/32, 32/64, 16/32.
    // The next two are 0.5 minus the pivot, giving 0.25 and -0.5. The last two are width and
    // height over the first usable sprite's width, 16/16 and 8/16.
    EXPECT_EQ(Frame(m, 0), (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f, 0.25f, -0.5f, 1.0f, 0.5f}));
    // Here the 32 x 32 rectangle is divided by the first sprite's width of 16, not its own, so the
    // size is 2 x 2 and the sprites keep their relative sizes.
    EXPECT_EQ(Frame(m, 1), (std::vector<float>{0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2.0f, 2.0f})) << "sizes by the first width";
    EXPECT_TRUE(m.propertyBlockSet);
    EXPECT_EQ(MainTexOf(renderer), atlas->GetTextureID());

    // A second texture in the list: every frame shows the first sprite.
    m.AddSprite(MakeSprite(other, Rectf(0, 0, 8, 8)));
    m.PrepareSpriteFrames(renderer);
    // The sprite with the other texture still takes a slot, so the frame count matches the usable
    // sprites although all the frames are alike.
    ASSERT_EQ(m.spriteFrames.size(), 3 * kSpriteFrameFloats);
    for (size_t k = 1; k < 3; ++k)
        EXPECT_EQ(Frame(m, k), Frame(m, 0)) << k;

    // Back to the grid: the renderer's block goes.
    m.mode = 0;
    // Changing the mode does nothing by itself; this call sees that the module had set the block
    // and drops it.
    m.PrepareSpriteFrames(renderer);
    EXPECT_FALSE(m.propertyBlockSet);
    EXPECT_EQ(renderer.GetPropertyBlock(), nullptr);

    // Nothing usable: one placeholder frame, and no block either.
    m.mode = 1;
    // The list still holds usable sprites, so this puts a block back and gives the next
    // preparation something to release.
    m.PrepareSpriteFrames(renderer);
    ASSERT_NE(renderer.GetPropertyBlock(), nullptr);
    m.sprites.clear();
    m.AddSprite(0);
    m.PrepareSpriteFrames(renderer);
    // The placeholder has an empty rectangle, no offset and size 1 x 1, so the frame list is never
    // left empty here.
    EXPECT_EQ(Frame(m, 0), (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(m.spriteFrames.size(), kSpriteFrameFloats);
    EXPECT_FALSE(m.propertyBlockSet);
    EXPECT_EQ(renderer.GetPropertyBlock(), nullptr);
}

TEST_F(UVModuleSystemTest, AScriptsBlockReceivesTheSpriteTextureAndADisabledModuleLeavesABlockItDidNotSet)
{
    ParticleSystem& system = System();
    ParticleSystemRenderer& renderer = RendererOf(system);
    UVModule& m = system.GetModules().uv;
    Texture2D* atlas = MakeTexture(8, 8);
    ShaderParameterSheet own;
    int32_t tint = -1;
    InternPropertyName(tint, "_SheetTestTint");
    own.SetFloat(tint, 2.0f);
    // The hash is computed before the block is handed over, because it is compared further down
    // with the hash of the renderer's block.
    own.ComputeHash();
    renderer.SetPropertyBlock(own);
    m.SetEnabled(false);
    m.mode = 1;
    // The module has not set a block yet, so being disabled gives it nothing to release and the
    // script's block stays.
    m.PrepareSpriteFrames(renderer);
    EXPECT_NE(renderer.GetPropertyBlock(), nullptr) << "the module never set it";

    m.SetEnabled(true);
    m.AddSprite(MakeSprite(atlas, Rectf(0, 0, 8, 8)));
    m.PrepareSpriteFrames(renderer);
    ASSERT_NE(renderer.GetPropertyBlock(), nullptr);
    EXPECT_EQ(MainTexOf(renderer), atlas->GetTextureID());
    EXPECT_EQ(renderer.GetPropertyBlock()->GetHash() == own.GetHash(), false) << "the hash follows the new entry";
    m.SetEnabled(false);
    // The same call as the first one, but now the module has written its texture into the block
    // and counts as having set it. The script's tint therefore goes along with the texture entry.
    m.PrepareSpriteFrames(renderer);
    EXPECT_EQ(renderer.GetPropertyBlock(), nullptr) << "the release drops the renderer's whole block";
}
} // namespace

/*
 * Checks the block of particle modules as a whole: its defaults, the order its modules are built,
 * reset and destroyed in, the memory it gives back and the seeds of its generators. The fixture
 * installs an observer that sorts every module event into two global lists, which the order test
 * compares with lists derived from the kind numbers. The fixture also notes the live bytes of the
 * particle label before each test and expects the same figure afterwards. A test must therefore
 * have destroyed its block by the time its body ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <memory>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"

namespace
{
std::vector<ParticleModuleKind> g_Resets;
std::vector<ParticleModuleKind> g_Destructions;

// A plain function, so the observer has no state of its own and writes to the globals. Any event
// other than a reset is filed as a destruction.
void RecordModuleEvent(ParticleModuleKind kind, ParticleModuleEvent event)
{
    (event == kParticleModuleWasReset ? g_Resets : g_Destructions).push_back(kind);
}

// Records what the modules report while it lives.
class ParticleModulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before a test builds anything, so that memory still held by earlier code cancels
        // out in the comparison in TearDown.
        m_LiveBefore = GetMemoryLabelLiveBytes(kMemParticles);
        g_Resets.clear();
        g_Destructions.clear();
        SetParticleModuleObserver(&RecordModuleEvent);
    }
    void TearDown() override
    {
        // The blocks are locals of the test bodies, so their destructions have been recorded by
        // now. Detaching the observer keeps modules used by later tests out of these lists.
        SetParticleModuleObserver(nullptr);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_LiveBefore);
    }
    int64_t m_LiveBefore = 0;
};

// Relies on the kinds running from 0 without gaps in the order of the members; the first test
// checks that very order with its running counter.
std::vector<ParticleModuleKind> MemberOrder()
{
    std::vector<ParticleModuleKind> order;
    for (int32_t kind = 0; kind < kParticleModuleKindCount; ++kind)
        order.push_back(static_cast<ParticleModuleKind>(kind));
    return order;
}
} // namespace

TEST_F(ParticleModulesTest, AFreshBlockHoldsEveryModuleWithItsDefaultsAndEveryUntouchedCurveAtOne)
{
    auto modules = std::make_unique<ParticleSystemModules>();
    int32_t kind = 0;
    int32_t curves = 0;
    modules->ForEachModule([&](auto& module) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(module.GetKind(), kind) << "members in the block's order";
        // Only the initial, emission and shape modules start enabled; every other kind must start
        // disabled.
        EXPECT_EQ(module.GetEnabled(), kind == kParticleModuleInitial || kind == kParticleModuleEmission || kind == kParticleModuleShape);
        module.ForEachCurve([&](MinMaxCurve&) { ++curves; });
        ++kind;
    });
    EXPECT_EQ(kind, kParticleModuleKindCount);
    // The curves the block builds, module by module: 9 + 2 + (2 + 8 bursts) + 3 + 3 + 2 + 3 + 1 + 3
    // + 5 + 10 + 3 + 3 + 3 + 2 + 2 + 8.
    EXPECT_EQ(curves, 72);
    // The velocity limits are the only curves no defaults routine sets.
    for (const MinMaxCurve* curve : {&modules->clampVelocity.x, &modules->clampVelocity.y, &modules->clampVelocity.z,
             &modules->clampVelocity.magnitude})
    {
        EXPECT_EQ(curve->GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(curve->GetScalar(), 1.0f);
        EXPECT_EQ(curve->GetMinScalar(), 1.0f);
        EXPECT_EQ(curve->GetMaxCurve(), nullptr);
        EXPECT_FALSE(curve->IsOptimized());
        EXPECT_EQ(curve->Evaluate(0.5f, 0.5f), 1.0f);
    }
    for (const MinMaxGradient* gradient : {&modules->initial.startColor, &modules->color.gradient,
             &modules->colorBySpeed.gradient, &modules->trail.colorOverLifetime, &modules->trail.colorOverTrail,
             &modules->customData.color0, &modules->customData.color1})
    {
        EXPECT_EQ(gradient->Evaluate(0.5f, 0.5f).r, 1.0f);
        EXPECT_EQ(gradient->GetMaxColor().a, 1.0f);
    }
    EXPECT_EQ(modules->color.gradient.GetMode(), kMinMaxGradientGradient);
    EXPECT_EQ(modules->initial.startColor.GetMode(), kMinMaxGradientColor);
    EXPECT_EQ(modules->emission.burstCount, 0);
    EXPECT_TRUE(modules->sub.subEmitters.empty());
    EXPECT_EQ(modules->collision.planes[5], 0);
    EXPECT_EQ(modules->trigger.colliders[0], 0);
    EXPECT_EQ(modules->sub.subEmitters.GetMemoryLabel(), kMemParticles);
}

TEST_F(ParticleModulesTest, ModulesAreBuiltInMemberOrderResetInStoredOrderAndDestroyedInReverse)
{
    auto modules = std::make_unique<ParticleSystemModules>();
    EXPECT_EQ(g_Resets, MemberOrder());

    // Construction has already reported one reset per module, so the list is emptied to leave the
    // resets of ResetAll alone in it.
    g_Resets.clear();
    modules->ResetAll();
    std::vector<ParticleModuleKind> stored = MemberOrder();
    // Files hold the trail module after the lights module, before it in memory.
    stored.erase(stored.begin() + kParticleModuleTrail);
    // The erase has moved the lights module down by one, so its old index now points just behind
    // it. With A, T, L, B and T to be moved, erasing index 1 gives A, L, B and inserting at index
    // 2 gives A, L, T, B.
    stored.insert(stored.begin() + kParticleModuleLights, kParticleModuleTrail);
    EXPECT_EQ(g_Resets, stored);

    modules.reset();
    std::vector<ParticleModuleKind> reverse = MemberOrder();
    std::reverse(reverse.begin(), reverse.end());
    // This list was never cleared in the test, so it also proves that building and resetting the
    // block destroys no module on the way.
    EXPECT_EQ(g_Destructions, reverse);
}

TEST_F(ParticleModulesTest, DestroyingTheBlockFreesEveryCurveAndGradientItMade)
{
    auto modules = std::make_unique<ParticleSystemModules>();
    modules->ForEachModule([](auto& module) {
        // Every curve leaves its default mode here, so a module that forgets one of its curves on
        // destruction shows up in the byte count of TearDown.
        module.ForEachCurve([](MinMaxCurve& curve) { curve.Reset(kMinMaxCurveTwoCurves, 2.0f); });
    });
    modules->color.gradient.SetMode(kMinMaxGradientTwoGradients);
    modules->trail.colorOverTrail.SetMode(kMinMaxGradientGradient);
    modules->sub.subEmitters.push_back(ParticleSubEmitterEntry{12, 1, 0});
    modules->uv.sprites.push_back(7);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemParticles), m_LiveBefore);
    // Reset puts every setting back but keeps the curves made so far.
    modules->ResetAll();
    // The mode was two curves a moment ago, so this shows that the reset reached the setting.
    EXPECT_EQ(modules->size.curve.GetMode(), kMinMaxCurveCurve);
    EXPECT_TRUE(modules->sub.subEmitters.empty());
    modules.reset();
}

TEST_F(ParticleModulesTest, EveryModuleGeneratorStartsSeededWhateverTheMemoryHeld)
{
    // Scripts may emit into a system that never played nor loaded: its draws must not come from
    // what the memory held before.
    alignas(ParticleSystemModules) unsigned char block[sizeof(ParticleSystemModules)];
    std::fill(std::begin(block), std::end(block), static_cast<unsigned char>(0xAB));
    auto* modules = ::new (block) ParticleSystemModules();
    Rand4 expected;
    // The expected state is that of seed 0; the comparison below covers all bytes of the
    // generator.
    SeedRandom4(expected, 0);
    const struct
    {
        const char* name;
        const Rand4& random;
    } generators[] = {{"initial", modules->initial.random}, {"shape", modules->shape.random},
        {"collision", modules->collision.random}, {"force", modules->force.random}};
    for (const auto& generator : generators)
        EXPECT_EQ(std::memcmp(&generator.random, &expected, sizeof(Rand4)), 0) << generator.name;
    // The block was built in place in a local array, so nothing else runs its destructor, and
    // without this call the memory of its modules would still count in TearDown.
    modules->~ParticleSystemModules();
}

#include <gtest/gtest.h>

#include "Runtime/Particles/Modules/LightsModule.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

TEST(LightsModuleSelection, NewParticlesArePickedByDrawOrByAnEvenSpreadOfTheRatio)
{
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    p->ReserveForCount(16);
    p->Resize(16);
    LightsModule m;
    // Without flags in the storage nothing is picked (and nothing is written).
    m.ratio = 1.0f;
    m.SelectNewParticles(*p, 0, 16);
    p->EnableLightFlags();
    const auto picked = [p](size_t first, size_t count) {
        size_t n = 0;
        for (size_t i = first; i < first + count; ++i)
            n += p->lightFlags.Test(i) ? 1 : 0;
        return n;
    };
    const struct
    {
        bool random;
        float ratio;
        size_t expected;
    } rows[] = {{true, 0.0f, 0}, {true, 1.0f, 16}, {false, 0.25f, 4}, {false, 0.0f, 0}, {false, 1.0f, 16}};
    for (const auto& row : rows)
    {
        m.OnPlay(5);
        m.randomDistribution = row.random;
        m.ratio = row.ratio;
        m.SelectNewParticles(*p, 0, 16);
        EXPECT_EQ(picked(0, 16), row.expected) << row.random << " " << row.ratio;
    }
    // The even spread picks every fourth particle, carrying its fraction to the next emission.
    m.OnPlay(5);
    m.ratio = 0.25f;
    m.SelectNewParticles(*p, 0, 3);
    EXPECT_EQ(picked(0, 3), 0u);
    m.SelectNewParticles(*p, 3, 1);
    EXPECT_TRUE(p->lightFlags.Test(3));
    // A random half picks about half and the same ones for the same seed.
    m.randomDistribution = true;
    m.ratio = 0.5f;
    m.OnPlay(11);
    m.SelectNewParticles(*p, 0, 16);
    const size_t first = picked(0, 16);
    EXPECT_GT(first, 2u);
    EXPECT_LT(first, 14u);
    m.OnPlay(11);
    m.SelectNewParticles(*p, 0, 16);
    EXPECT_EQ(picked(0, 16), first);
    p->Release();
}

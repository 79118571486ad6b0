/*
 * Checks GetParticleStepTime against a real TimeManager placed in the global manager slot. The
 * fixture creates the manager, saves the slot's former occupant and the world's playing flag, and
 * puts both back afterwards, so the tests can change them freely. One test covers the variable
 * step, the other the fixed step in a playing and in a stopped world.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Random/ParticleStepTime.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// A time manager in its global slot for the test, with the world's playing flag restored after.
class ParticleStepTimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Manager = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_NE(m_Manager, nullptr);
        m_Previous = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        // The manager must be in the slot before the tests run, because GetParticleStepTime is
        // given no manager as an argument.
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Manager));
        m_WasPlaying = IsWorldPlaying();
    }
    void TearDown() override
    {
        SetWorldPlaying(m_WasPlaying);
        // The slot gets its old manager back before ours is destroyed, so it never points at a
        // dead object.
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Previous);
        DestroyObjectInstance(m_Manager);
    }

    TimeManager* m_Manager = nullptr;
    GameManager* m_Previous = nullptr;
    bool m_WasPlaying = true;
};
} // namespace

TEST_F(ParticleStepTimeTest, AFrameIsCutIntoEqualStepsNoLongerThanTheMaximum)
{
    struct Case
    {
        float deltaTime;
        float maximum;
        float expected;
    };
    const Case cases[] = {
        {0.05f, 0.03f, 0.025f},       // two steps
        {0.2f, 0.05f, 0.05f},         // four steps
        {0.03f, 0.03f, 0.03f},        // exactly the maximum: one step
        {0.09f, 0.03f, 0.09f / 4.0f}, // the float quotient lands just above 3: a fourth step
        {0.0f, 0.03f, 0.0f},
        {-0.1f, 0.03f, -0.1f},
        {0.01f, 0.03f, 0.01f},
    };
    SetWorldPlaying(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.deltaTime << " / " << c.maximum);
        m_Manager->SetMaximumParticleDeltaTime(c.maximum);
        // The expected steps hold only if the setter kept the maximum exactly as given.
        ASSERT_EQ(m_Manager->GetMaximumParticleDeltaTime(), c.maximum);
        EXPECT_FLOAT_EQ(GetParticleStepTime(false, false, c.deltaTime), c.expected);
        EXPECT_FLOAT_EQ(GetParticleStepTime(false, true, c.deltaTime), c.expected);
    }
    // Backs the fourth case: a quotient just above 3 rounds up to 4 steps of 0.0225.
    EXPECT_GT(0.09f / 0.03f, 3.0f);
}

TEST_F(ParticleStepTimeTest, AFixedStepIsTheManagersFixedStepWhilePlayingElseTwoHundredths)
{
    m_Manager->SetFixedDeltaTime(0.0125f);
    SetWorldPlaying(true);
    EXPECT_FLOAT_EQ(GetParticleStepTime(true, false, 0.5f), 0.0125f);
    EXPECT_FLOAT_EQ(GetParticleStepTime(true, true, 0.5f), m_Manager->GetFixedUnscaledDeltaTime());

    SetWorldPlaying(false);
    EXPECT_FLOAT_EQ(GetParticleStepTime(true, false, 0.5f), 0.02f);
    // A frame time of 0 still gives the full 0.02 step.
    EXPECT_FLOAT_EQ(GetParticleStepTime(true, true, 0.0f), 0.02f);
    // Not fixed: the world's state plays no part.
    EXPECT_FLOAT_EQ(GetParticleStepTime(false, false, 0.05f), 0.025f);
}

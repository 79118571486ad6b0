/*
 * SetUp puts a fresh time manager and delayed-call manager into the global table, keeping the
 * previous ones, and TearDown gives everything back after destroying what the test made. Emitters
 * from AddEmitter and Adopt go away with their GameObjects, while BareEmitter and Bare make
 * objects without one, kept in a list of their own. Frame moves the clock of the installed time
 * manager, so a test decides how much time passes between updates.
 */
#pragma once
// Test support of the legacy particles: emitters on GameObjects of their own, with a time manager
// and a delayed-call manager in their slots and the world playing; at the end every emitter has
// left the frame's list and "Particles" is back where it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"
#include "Runtime/Player/Time/TimeManager.h"

class LegacyEmitterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first: the objects below are created through class type records.
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_NE(m_Time, nullptr);
        m_Delayed = static_cast<DelayedCallManager*>(CreateObjectOfType(DelayedCallManager::GetClassTypeRecord()));
        ASSERT_NE(m_Delayed, nullptr);
        m_PreviousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        m_PreviousDelayed = GetGlobalManagerByIndex(kGlobalManagerDelayedCallManager);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, m_Delayed));
        // The clock starts at 1.0, so a first Frame(0.5) puts the frame time at 1.5.
        m_Time->SetFrameTime(m_Now);
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        // Taken before a test makes emitters; TearDown expects exactly this number again, so a
        // particle buffer left behind fails the test.
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
        // These generators are shared by the whole process; restarting them keeps a test's draws
        // independent of the tests run before it.
        ReseedLegacyEmissionRandom();
        ReseedLegacyEllipsoidRandom();
    }
    void TearDown() override
    {
        // Objects are destroyed while the test's managers are still in their slots and the world
        // still plays. The two checks below count only after that.
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        for (Object* object : m_Bare)
            DestroyObjectInstance(object);
        EXPECT_TRUE(IsParticleEmitterListEmpty());
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
        SetWorldPlaying(m_WasPlaying);
        // The previous managers return to the table before the test's own are destroyed, so no
        // slot points at a destroyed manager.
        SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, m_PreviousDelayed);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_PreviousTime);
        DestroyObjectInstance(m_Delayed);
        DestroyObjectInstance(m_Time);
    }

    EllipsoidParticleEmitter& AddEmitter(const char* name = "emitter", bool animated = false)
    {
        GameObject& gameObject = animated ? CreateGameObject(name, {"Transform", "EllipsoidParticleEmitter", "ParticleAnimator"})
                                          : CreateGameObject(name, {"Transform", "EllipsoidParticleEmitter"});
        return Adopt(gameObject);
    }
    /// The fixture destroys the GameObject at the end; answers its emitter.
    EllipsoidParticleEmitter& Adopt(GameObject& gameObject)
    {
        // TearDown destroys each entry once, so a test must not adopt a GameObject twice or
        // destroy an adopted one itself.
        m_GameObjects.push_back(&gameObject);
        auto* emitter = static_cast<EllipsoidParticleEmitter*>(
            FindComponentOfType(gameObject, *EllipsoidParticleEmitter::GetClassTypeRecord()));
        EXPECT_NE(emitter, nullptr);
        return *emitter;
    }
    EllipsoidParticleEmitter& BareEmitter()
    {
        auto* emitter = static_cast<EllipsoidParticleEmitter*>(
            CreateObjectOfType(EllipsoidParticleEmitter::GetClassTypeRecord()));
        EXPECT_NE(emitter, nullptr);
        m_Bare.push_back(emitter);
        return *emitter;
    }
    // Starts a frame `deltaTime` after the last one.
    void Frame(double deltaTime)
    {
        // Times add up: SetFrameTime takes the absolute time, not the step.
        m_Now += deltaTime;
        m_Time->SetFrameTime(m_Now);
    }

    // The sibling must sit on a GameObject that also has a T; an object from Bare does not
    // qualify.
    template<class T>
    T& Get(Component& sibling)
    {
        auto* component = static_cast<T*>(FindComponentOfType(*sibling.GetGameObjectPtr(), *T::GetClassTypeRecord()));
        EXPECT_NE(component, nullptr);
        return *component;
    }
    // T must derive from Object, because TearDown destroys it through m_Bare.
    template<class T>
    T& Bare()
    {
        auto* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        EXPECT_NE(object, nullptr);
        m_Bare.push_back(object);
        return *object;
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
    GameManager* m_PreviousTime = nullptr;
    GameManager* m_PreviousDelayed = nullptr;
    bool m_WasPlaying = false;
    int64_t m_ParticleBytes = 0;
    double m_Now = 1.0;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Bare;
    FileReferenceScope m_References;
};

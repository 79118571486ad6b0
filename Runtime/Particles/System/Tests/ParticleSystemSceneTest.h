#pragma once
// A fixture for tests of particle systems on GameObjects of their own or in small hierarchies.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/System/ParticleSystem.h"

// Systems on GameObjects of their own (the world not playing, so nothing plays on awake); the
// "Particles" label must be back where it was when the test ends.
class ParticleSystemSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(false);
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        EXPECT_TRUE(GetLiveParticleSystems().empty());
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
        SetWorldPlaying(m_WasPlaying);
    }

    GameObject& Node(const char* name, bool withSystem, GameObject* parent = nullptr)
    {
        GameObject& gameObject = withSystem ? CreateGameObject(name, {"Transform", "ParticleSystem"}) : CreateGameObject(name, {"Transform"});
        if (parent != nullptr)
        {
            Transform& child = *gameObject.GetTransform();
            Transform& father = *parent->GetTransform();
            father.GetChildrenInternal().push_back(&child);
            child.SetParentInternal(&father);
        }
        else
        {
            m_GameObjects.push_back(&gameObject);
        }
        return gameObject;
    }
    static ParticleSystem& SystemOf(GameObject& gameObject)
    {
        return *static_cast<ParticleSystem*>(FindComponentOfType(gameObject, *ParticleSystem::GetClassTypeRecord()));
    }

    bool m_WasPlaying = true;
    int64_t m_ParticleBytes = 0;
    std::vector<GameObject*> m_GameObjects;
};

#pragma once
// Test support: a behaviour scene on the real managed runtime for the animation components' tests,
// with the script messages installed and the object, component, GameObject, behaviour and
// animation bindings registered. A fixture that needs a playing world calls PlayWorld in its
// set-up; the tear-down gives the world back its earlier state. A fixture's own tear-down cleans
// its objects first and then calls this one's.
#include <gtest/gtest.h>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

class AnimationSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Start());
        // The script class's initialisation, which the test runner does not run for every class.
        InstallScriptMessageHandlers();
        RegisterObjectBindings();
        RegisterComponentBindings();
        RegisterGameObjectBindings();
        RegisterBehaviourBindings();
        RegisterAnimationModuleBindings();
    }
    void TearDown() override
    {
        if (m_PlayedWorld)
            SetWorldPlaying(m_WasPlaying);
    }

    void PlayWorld()
    {
        if (!m_PlayedWorld)
            m_WasPlaying = IsWorldPlaying();
        m_PlayedWorld = true;
        SetWorldPlaying(true);
    }

    // Outlives the scene: the graphs of its Animators go through the manager's commands.
    PlayablesTestScope m_Playables;
    BehaviourTestScene m_Scene;

private:
    bool m_WasPlaying = false;
    bool m_PlayedWorld = false;
};

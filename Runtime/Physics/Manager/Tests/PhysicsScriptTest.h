#pragma once
// Test fixture: the physics module of PhysicsModuleTest on the scripting layer's test runtime and
// scene, with the script classes' message handlers installed, so that compiled C# components hear
// the physics messages.
#include <memory>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

class PhysicsScriptTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        m_Scripts = std::make_unique<BehaviourTestScene>();
        ASSERT_TRUE(m_Scripts->Start());
        // The script class's initialisation, which the test runner does not run for every class.
        InstallScriptMessageHandlers();
        PhysicsModuleTest::SetUp();
    }
    void TearDown() override
    {
        PhysicsModuleTest::TearDown();
        m_Scripts.reset();
    }
    // A script component as a scene load makes it: its GameObject's message interests take the
    // script's, which decide what the step reports.
    MonoBehaviour& AddScript(GameObject& gameObject, const char* className)
    {
        return m_Scripts->LoadScript(gameObject, className, true);
    }

    std::unique_ptr<BehaviourTestScene> m_Scripts;
};

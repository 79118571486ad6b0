#pragma once
// The fixture of the input manager's tests: a registered, freshly constructed manager (the
// default axes) that the test owns, and a frame step as the player loop runs it.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"

class InputManagerTest : public testing::Test
{
protected:
    void SetUp() override { m_Input = MakeInputManager(); }
    void TearDown() override
    {
        for (InputManager* manager : m_Made)
            DestroyObjectInstance(manager);
    }

    /// Another registered manager with the default axes, destroyed when the test ends.
    InputManager* MakeInputManager()
    {
        EnsureAllClassesRegistered();
        InputManager* manager = static_cast<InputManager*>(CreateObjectOfType(InputManager::GetClassTypeRecord()));
        EXPECT_NE(manager, nullptr);
        m_Made.push_back(manager);
        return manager;
    }

    InputManager& Input() { return *m_Input; }
    static KeyCode Key(const char* name) { return KeyCodeFromName(name); }
    /// The update phase with a frame time of `deltaTime`, then the end of the frame.
    void Frame(float deltaTime)
    {
        m_Input->ProcessInput(deltaTime);
        m_Input->EndFrame();
    }
    float Axis(const char* name) const { return m_Input->GetAxis(core::string(name)); }
    float AxisRaw(const char* name) const { return m_Input->GetAxisRaw(core::string(name)); }
    /// The first axis of that name and type.
    InputAxis& FindAxis(const char* name, int32_t type)
    {
        for (InputAxis& axis : m_Input->GetAxes())
        {
            if (axis.m_Name == name && axis.type == type)
                return axis;
        }
        ADD_FAILURE() << "no axis " << name;
        return m_Input->GetAxes().front();
    }

    InputManager* m_Input = nullptr;
    std::vector<InputManager*> m_Made;
};

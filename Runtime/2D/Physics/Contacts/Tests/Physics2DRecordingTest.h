#pragma once
// The fixture of tests that step a playing 2D world whose GameObjects carry a message recorder:
// the world counts as playing for the test (messages are sent only then), the recorder starts
// and ends empty with no reaction installed, and the scope goes before the playing state returns.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/2D/Physics/Contacts/Tests/Physics2DMessageRecorder.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"

class Physics2DRecordingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        Physics2DMessageRecorder::Heard().clear();
        Physics2DMessageRecorder::OnHeard() = nullptr;
    }
    void TearDown() override
    {
        Physics2DMessageRecorder::OnHeard() = nullptr;
        scope.reset();
        Physics2DMessageRecorder::Heard().clear();
        SetWorldPlaying(m_WasPlaying);
    }

    /// A GameObject at `position` with a recorder.
    GameObject* Node(const char* name, const Vector3f& position)
    {
        GameObject* node = scope->MakeNode(name);
        node->GetTransform()->SetPosition(position);
        scope->Add<Physics2DMessageRecorder>(*node);
        return node;
    }

    bool m_WasPlaying = false;
    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>(
        [](MessageHandlerTable& table) { Physics2DMessageRecorder::RegisterHandlers(table); });
};

#pragma once
// The source scene of AudioSourceTestScope with the managed runtime started, for tests that call
// the registered bindings or run scripts over the source.
#include <gtest/gtest.h>

#include <memory>

#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"

class AudioSourceScriptTest : public AudioSourceTestScope
{
protected:
    void SetUp() override
    {
        AudioSourceTestScope::SetUp();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
    }
    void TearDown() override
    {
        AudioSourceTestScope::TearDown();
        m_Scripts.reset();
    }

    std::unique_ptr<MonoManagerTestScope> m_Scripts;
};

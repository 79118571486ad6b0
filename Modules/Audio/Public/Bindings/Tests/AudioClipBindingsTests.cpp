// A clip without data as scripts reach it: reading or writing its samples names the clip in an
// error and answers false before the arguments are looked at.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
class AudioClipBindingsTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
    }
    void TearDown() override
    {
        m_Scripts.reset();
        AudioManagerTest::TearDown();
    }
    std::unique_ptr<MonoManagerTestScope> m_Scripts;
};
} // namespace

TEST_F(AudioClipBindingsTest, AClipWithoutChannelsRefusesItsSamplesNamingItself)
{
    auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
    clip->Reset();
    clip->SetName("Hollow");
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(clip);
    using SamplesCall = bool(ScriptingObjectPtr, ScriptingArrayPtr, int32_t);
    struct Row
    {
        const char* member;
        const char* message;
    };
    for (const Row& row : {Row{"GetData", "AudioClip.GetData failed; AudioClip Hollow contains no data"},
             Row{"SetData", "AudioClip.SetData failed; AudioClip Hollow contains no data"}})
    {
        SCOPED_TRACE(row.member);
        auto* call = FindRegisteredBindingAs<SamplesCall>(&RegisterAudioBindings, std::string("QueltEngine.AudioClip::") + row.member);
        ASSERT_NE(call, nullptr);
        LogCapture capture;
        // A bad offset and no array: the missing data is told first, and nothing is raised.
        EXPECT_FALSE(call(wrapper, nullptr, -1));
        EXPECT_TRUE(capture.Contains(row.message));
    }
    DestroyObjectInstance(clip);
}

// Audio listeners: the kit's listener follows the active (last enabled) one, updated in its
// velocity mode's hook with its velocity from its movement;
// the GameObject's filters gather at the head of "FX_IgnoreVol", a filter added at run time at
// once; the extension-property table's reads and clearing.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/Filters/AudioEchoFilter.h"
#include "Modules/Audio/Public/Filters/AudioHighPassFilter.h"
#include "Modules/Audio/Public/Tests/AudioTestMessageHandlers.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
class AudioListenerTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        RegisterAudioTestMessageHandlers();
        Start();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObject(gameObject);
        m_GameObjects.clear();
        SoundManagerTest::TearDown();
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components)
    {
        GameObject& gameObject = CreateGameObject(name, components);
        m_GameObjects.push_back(&gameObject);
        return gameObject;
    }
    template<class T>
    static T* Find(GameObject& gameObject)
    {
        return static_cast<T*>(FindComponentOfType(gameObject, *T::GetClassTypeRecord()));
    }
    FMOD_VECTOR KitListener(int which) const
    {
        FMOD_VECTOR attributes[4] = {};
        manager->GetFMODSystem()->get3DListenerAttributes(0, &attributes[0], &attributes[1], &attributes[2], &attributes[3]);
        return attributes[which];
    }

    std::vector<GameObject*> m_GameObjects;
};
} // namespace

TEST_F(AudioListenerTest, WithoutARigidbodyTheListenerUpdatesEachFrameAndTheLastEnabledIsHeard)
{
    GameObject& first = Make("First", {"Transform", "AudioListener"});
    AudioListener* one = Find<AudioListener>(first);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(manager->GetActiveAudioListener(), one);
    first.GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    manager->FixedUpdate();
    EXPECT_EQ(one->GetVelocityUpdateMode(), AudioListener::kVelocityDynamic);
    // Not in the fixed step: the kit still has where it was enabled.
    EXPECT_EQ(KitListener(0).x, 0.0f);
    manager->Update();
    EXPECT_EQ(KitListener(0).x, 1.0f);
    EXPECT_EQ(KitListener(0).z, 3.0f);
    EXPECT_EQ(KitListener(2).z, 1.0f);
    EXPECT_EQ(KitListener(3).y, 1.0f);
    // Moved by 1 along x since the last update, at the inverse delta time of 1 without a clock.
    first.GetTransform()->SetPosition(Vector3f(2.0f, 2.0f, 3.0f));
    manager->Update();
    EXPECT_EQ(one->GetVelocity().x, 1.0f);
    EXPECT_EQ(KitListener(1).x, 1.0f);

    GameObject& second = Make("Second", {"Transform", "AudioListener"});
    AudioListener* two = Find<AudioListener>(second);
    second.GetTransform()->SetPosition(Vector3f(-5.0f, 0.0f, 0.0f));
    EXPECT_EQ(manager->GetActiveAudioListener(), two);
    manager->Update();
    EXPECT_EQ(KitListener(0).x, -5.0f);
    // Disabling the newest hands the kit back to the one before.
    two->SetEnabled(false);
    EXPECT_EQ(manager->GetActiveAudioListener(), one);
    manager->Update();
    EXPECT_EQ(KitListener(0).x, 2.0f);

    // A listener kept in the fixed step updates there only.
    one->SetVelocityUpdateMode(AudioListener::kVelocityFixed);
    first.GetTransform()->SetPosition(Vector3f(7.0f, 2.0f, 3.0f));
    manager->Update();
    EXPECT_EQ(KitListener(0).x, 2.0f);
    manager->FixedUpdate();
    EXPECT_EQ(KitListener(0).x, 7.0f);
}

TEST_F(AudioListenerTest, TheGameObjectsFiltersJoinTheEffectGroupInComponentOrderAndALateOneAtOnce)
{
    GameObject& gameObject = Make("Ears", {"Transform", "AudioListener", "AudioHighPassFilter"});
    AudioHighPassFilter* highPass = Find<AudioHighPassFilter>(gameObject);
    ASSERT_NE(highPass, nullptr);
    ASSERT_NE(highPass->GetDSP(), nullptr);
    FMOD::ChannelGroup* effects = manager->GetChannelGroup_FX_IgnoreVolume();
    FMOD::DSP* head = nullptr;
    effects->getDSPHead(&head);
    EXPECT_EQ(head, highPass->GetDSP());

    core::string error;
    auto* echo = static_cast<AudioEchoFilter*>(gameObject.AddComponentByName("AudioEchoFilter", &error));
    ASSERT_NE(echo, nullptr) << error.c_str();
    ASSERT_NE(echo->GetDSP(), nullptr);
    effects->getDSPHead(&head);
    EXPECT_EQ(head, echo->GetDSP());
    // The high-pass is now just below the echo.
    FMOD::DSP* below = nullptr;
    echo->GetDSP()->getInput(0, &below, nullptr);
    EXPECT_EQ(below, highPass->GetDSP());

    // At the kit's shutdown the filters' units go with it.
    manager->CloseFMOD();
    EXPECT_EQ(highPass->GetDSP(), nullptr);
    EXPECT_EQ(echo->GetDSP(), nullptr);
}

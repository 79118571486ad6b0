// The manager's frame update of its sources: the dense array it gathers their world positions into
// stays in step with its list of playing sources whatever order sources are played, stopped,
// enabled, disabled, deactivated, destroyed and added at run time in, and each source updates from
// its own Transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
class AudioManagerSourceUpdateTest : public AudioSourceTestScope
{
protected:
    struct Speaker
    {
        GameObject* gameObject = nullptr;
        AudioSource* source = nullptr;
    };

    void TearDown() override
    {
        for (const Speaker& speaker : m_Speakers)
        {
            if (speaker.gameObject != nullptr)
                DestroyObject(speaker.gameObject);
        }
        m_Speakers.clear();
        AudioSourceTestScope::TearDown();
    }

    // As a script's AddComponent does: the source joins an object that is already in the scene.
    Speaker& AddSpeaker()
    {
        Speaker speaker;
        speaker.gameObject = &CreateGameObject("Speaker", {"Transform"});
        speaker.source = static_cast<AudioSource*>(speaker.gameObject->AddComponentByName("AudioSource", nullptr));
        EXPECT_NE(speaker.source, nullptr);
        speaker.source->SetClipInstanceID(m_Clip->GetInstanceID());
        speaker.source->SetLoop(true);
        speaker.source->SetSpatialBlend(1.0f);
        m_Speakers.push_back(speaker);
        return m_Speakers.back();
    }

    // Slot for slot the listed sources in their order, each once, and no slot more.
    void ExpectSlotsInStep(const char* step)
    {
        const size_t count = manager->GetListedSourceCount();
        std::set<const AudioSource*> seen;
        for (size_t index = 0; index < count; ++index)
        {
            const AudioSource* source = manager->GetSourceOfUpdateSlot(index);
            ASSERT_NE(source, nullptr) << step << ", slot " << index;
            EXPECT_EQ(source, manager->GetListedSource(index)) << step << ", slot " << index << " is out of order";
            EXPECT_TRUE(seen.insert(source).second) << step << ", slot " << index << " repeats a source";
        }
        EXPECT_EQ(manager->GetSourceOfUpdateSlot(count), nullptr) << step << ": a slot past the listed sources";
        for (const Speaker& speaker : m_Speakers)
        {
            if (speaker.gameObject != nullptr && manager->HasAudioSource(*speaker.source))
            {
                EXPECT_EQ(seen.count(speaker.source), 1u) << step << ": a listed source without its slot";
            }
        }
    }

    std::vector<Speaker> m_Speakers;
};
} // namespace

TEST_F(AudioManagerSourceUpdateTest, TheDenseUpdateArrayFollowsTheSourceListThroughShuffledChanges)
{
    for (int index = 0; index < 8; ++index)
        AddSpeaker();
    enum Step
    {
        kPlay,
        kStop,
        kDisable,
        kEnable,
        kDeactivate,
        kActivate,
        kDestroy,
        kAddAtRunTime,
    };
    std::mt19937 random(20270103u);
    std::vector<Step> steps;
    for (int round = 0; round < 12; ++round)
    {
        for (Step step : {kPlay, kPlay, kPlay, kStop, kDisable, kEnable, kDeactivate, kActivate})
            steps.push_back(step);
    }
    for (int count = 0; count < 4; ++count)
    {
        steps.push_back(kDestroy);
        steps.push_back(kAddAtRunTime);
    }
    std::shuffle(steps.begin(), steps.end(), random);
    int moved = 0;
    for (size_t at = 0; at < steps.size(); ++at)
    {
        std::vector<size_t> alive;
        for (size_t index = 0; index < m_Speakers.size(); ++index)
        {
            if (m_Speakers[index].gameObject != nullptr)
                alive.push_back(index);
        }
        ASSERT_FALSE(alive.empty());
        Speaker& speaker = m_Speakers[alive[random() % alive.size()]];
        switch (steps[at])
        {
            case kPlay: speaker.source->Play(0.0); break;
            case kStop: speaker.source->Stop(true); break;
            case kDisable: speaker.source->SetEnabled(false); break;
            case kEnable: speaker.source->SetEnabled(true); break;
            case kDeactivate: speaker.gameObject->SetActive(false); break;
            case kActivate: speaker.gameObject->SetActive(true); break;
            case kDestroy:
                DestroyObject(speaker.gameObject);
                speaker.gameObject = nullptr;
                break;
            case kAddAtRunTime: AddSpeaker().source->Play(0.0); break;
        }
        const std::string step = "step " + std::to_string(at);
        ExpectSlotsInStep(step.c_str());
        // Every source somewhere else each update: a position gathered for the wrong source shows.
        for (Speaker& each : m_Speakers)
        {
            if (each.gameObject != nullptr)
                each.gameObject->GetTransform()->SetPosition(Vector3f(static_cast<float>(++moved), 2.0f, -3.0f));
        }
        Blocks(1);
        for (const Speaker& each : m_Speakers)
        {
            if (each.gameObject == nullptr || !manager->HasAudioSource(*each.source) || !each.source->IsPlaying())
                continue;
            const Vector3f expected = each.gameObject->GetTransform()->GetPosition();
            const Vector3f heard = each.source->GetCache().position;
            EXPECT_EQ(heard.x, expected.x) << step;
            EXPECT_EQ(heard.y, expected.y) << step;
            EXPECT_EQ(heard.z, expected.z) << step;
        }
    }
    // The shuffle left sources playing: the last checks were not over an empty list.
    size_t listed = 0;
    for (const Speaker& each : m_Speakers)
        listed += each.gameObject != nullptr && manager->HasAudioSource(*each.source) ? 1 : 0;
    EXPECT_GT(listed, 0u);
    ExpectSlotsInStep("the end");
}

// A source at rest keeps the results of its last update, and its channel the kit values it was
// given, while nothing they come from changes. Each row changes one of those inputs on a settled
// source and on a twin at the same place; the twin carries a two-key stepped spread curve (which
// reads as the one-key curve's value everywhere) so that it computes its record afresh on every
// update. After the change the source's kit channel must differ from before and equal the twin's,
// value for value, on the update of the change and on the one after.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// What the kit channel holds of a source's record.
struct KitChannelState
{
    FMOD_VECTOR position{};
    FMOD_VECTOR velocity{};
    float panLevel = 0.0f;
    float spread = 0.0f;
    float pan = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    int reverbRoom = 0;
    float frequency = 0.0f;
    float volume = 0.0f;
    int priority = 0;
    bool mute = false;
    float attenuation = 0.0f;

    std::vector<float> Values() const
    {
        return {position.x, position.y, position.z, velocity.x, velocity.y, velocity.z, panLevel, spread, pan, minDistance,
            maxDistance, static_cast<float>(reverbRoom), frequency, volume, static_cast<float>(priority), mute ? 1.0f : 0.0f,
            attenuation};
    }
};

const char* const kValueNames[] = {"position.x", "position.y", "position.z", "velocity.x", "velocity.y", "velocity.z",
    "pan level", "spread", "pan", "min distance", "max distance", "reverb room", "frequency", "volume", "priority", "mute",
    "attenuation"};

KitChannelState ReadKitChannel(const AudioSource& source)
{
    KitChannelState state;
    SoundChannelInstance* instance = source.GetChannel().GetInstance();
    EXPECT_NE(instance, nullptr);
    if (instance == nullptr || instance->GetFMODChannel() == nullptr)
        return state;
    FMOD::Channel& channel = *instance->GetFMODChannel();
    channel.get3DAttributes(&state.position, &state.velocity);
    channel.get3DPanLevel(&state.panLevel);
    channel.get3DSpread(&state.spread);
    channel.getPan(&state.pan);
    channel.get3DMinMaxDistance(&state.minDistance, &state.maxDistance);
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    channel.getReverbProperties(&reverb);
    state.reverbRoom = reverb.Room;
    channel.getFrequency(&state.frequency);
    channel.getVolume(&state.volume);
    channel.getPriority(&state.priority);
    // The kit channel has no mute reader: the value the channel last handed it.
    state.mute = instance->GetParameters().mute;
    state.attenuation = instance->m_DistanceAttenuation.load();
    return state;
}

// A stepped segment reads as its left value, so this curve is `value` at every distance.
AnimationCurveFloat SteppedConstant(float value)
{
    AnimationCurveFloat curve;
    Keyframe<float> first(0.0f, value);
    first.outSlope = std::numeric_limits<float>::infinity();
    curve.AddKey(first);
    curve.AddKey(Keyframe<float>(1.0f, value));
    return curve;
}

AnimationCurveFloat FallingRolloff()
{
    AnimationCurveFloat curve;
    curve.AddKey(Keyframe<float>(0.0f, 1.0f));
    curve.AddKey(Keyframe<float>(1.0f, 0.25f));
    return curve;
}

class AudioSourceKeptUpdateTest : public AudioSourceTestScope
{
protected:
    struct Scene
    {
        GameObject* ears = nullptr;
        GameObject* otherEars = nullptr;
        GameObject* speaker = nullptr;
        GameObject* twin = nullptr;
        AudioSource* source = nullptr;
        AudioSource* twinSource = nullptr;
    };

    // What a row does to the scene; `twin` tells the twin's turn, for the settings it must set
    // in its own way.
    using Change = std::function<void(Scene&, AudioSource&, GameObject&, bool twin)>;
    struct Row
    {
        const char* name;
        Change change;
        /// The source (and the twin) moved by this after the change has been heard at rest:
        /// what a setting only heard in motion needs.
        Vector3f moveAfter{0.0f, 0.0f, 0.0f};
    };

    AudioSource* AddSpeaker(GameObject*& gameObject, const char* name)
    {
        gameObject = &CreateGameObject(name, {"Transform"});
        gameObject->GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 4.0f));
        auto* source = static_cast<AudioSource*>(gameObject->AddComponentByName("AudioSource", nullptr));
        EXPECT_NE(source, nullptr);
        source->SetClipInstanceID(m_Clip->GetInstanceID());
        source->SetLoop(true);
        source->SetSpatialBlend(0.75f);
        source->SetReverbZoneMix(0.5f);
        source->SetMaxDistance(20.0f);
        source->SetDopplerLevel(1.0f);
        return source;
    }

    static void ExpectSameKitValues(const AudioSource& source, const AudioSource& twin, const char* when)
    {
        const std::vector<float> ours = ReadKitChannel(source).Values();
        const std::vector<float> theirs = ReadKitChannel(twin).Values();
        for (size_t index = 0; index < ours.size(); ++index)
        {
            EXPECT_EQ(ours[index], theirs[index]) << when << ": " << kValueNames[index];
        }
    }

    void RunRow(const Row& row)
    {
        SCOPED_TRACE(row.name);
        Scene scene;
        scene.ears = &CreateGameObject("Ears", {"Transform", "AudioListener"});
        scene.source = AddSpeaker(scene.speaker, "Speaker");
        scene.source->Play(0.0);
        // Settled: moved once from where its cache starts, then at rest, its results kept.
        Blocks(4);
        const KitChannelState before = ReadKitChannel(*scene.source);
        scene.twinSource = AddSpeaker(scene.twin, "Twin");
        scene.twinSource->SetCustomCurve(kAudioSourceCurveSpread, SteppedConstant(0.0f));
        scene.twinSource->Play(0.0);
        Blocks(3);
        ExpectSameKitValues(*scene.source, *scene.twinSource, "before the change");

        row.change(scene, *scene.source, *scene.speaker, false);
        row.change(scene, *scene.twinSource, *scene.twin, true);
        Blocks(1);
        const bool moves = row.moveAfter.x != 0.0f || row.moveAfter.y != 0.0f || row.moveAfter.z != 0.0f;
        if (moves)
        {
            Blocks(2);
            for (GameObject* speaker : {scene.speaker, scene.twin})
                speaker->GetTransform()->SetPosition(speaker->GetTransform()->GetPosition() + row.moveAfter);
            Blocks(1);
        }
        EXPECT_NE(ReadKitChannel(*scene.source).Values(), before.Values()) << "the change did not reach the kit";
        ExpectSameKitValues(*scene.source, *scene.twinSource, "the update of the change");
        Blocks(1);
        ExpectSameKitValues(*scene.source, *scene.twinSource, "the update after");

        for (GameObject* gameObject : {scene.speaker, scene.twin, scene.ears, scene.otherEars})
        {
            if (gameObject != nullptr)
                DestroyObject(gameObject);
        }
    }
};
} // namespace

TEST_F(AudioSourceKeptUpdateTest, EveryInputOfASettledSourceStillReachesItsKitChannel)
{
    const Row rows[] = {
        {"the source moves",
            [](Scene&, AudioSource&, GameObject& speaker, bool) {
                speaker.GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 6.0f));
            }},
        {"the listener moves",
            [](Scene& scene, AudioSource&, GameObject&, bool twin) {
                if (!twin)
                    scene.ears->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 2.0f));
            }},
        {"another listener becomes the active one",
            [](Scene& scene, AudioSource&, GameObject&, bool twin) {
                if (twin)
                    return;
                scene.otherEars = &CreateGameObject("Other ears", {"Transform", "AudioListener"});
                scene.otherEars->GetTransform()->SetPosition(Vector3f(-6.0f, 0.0f, 0.0f));
            }},
        {"the listener goes",
            [](Scene& scene, AudioSource&, GameObject&, bool twin) {
                if (twin)
                    return;
                DestroyObject(scene.ears);
                scene.ears = nullptr;
            }},
        {"volume", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetVolume(0.3f); }},
        {"pitch", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetPitch(1.5f); }},
        {"spatial blend", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetSpatialBlend(0.25f); }},
        {"spread",
            [](Scene&, AudioSource& source, GameObject&, bool twin) {
                if (twin)
                    source.SetCustomCurve(kAudioSourceCurveSpread, SteppedConstant(0.25f));
                else
                    source.SetSpread(90.0f);
            }},
        {"stereo pan", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetPanStereo(-0.5f); }},
        {"reverb-zone mix", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetReverbZoneMix(1.1f); }},
        {"bypass reverb zones", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetBypassReverbZones(true); }},
        {"minimum distance", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetMinDistance(2.0f); }},
        {"maximum distance", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetMaxDistance(10.0f); }},
        {"rolloff mode", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetRolloffMode(kRolloffLinear); }},
        {"rolloff curve",
            [](Scene&, AudioSource& source, GameObject&, bool) {
                source.SetRolloffMode(kRolloffCustom);
                source.SetCustomCurve(kAudioSourceCurveRolloff, FallingRolloff());
            }},
        {"doppler level, heard once the source moves",
            [](Scene&, AudioSource& source, GameObject&, bool) { source.SetDopplerLevel(3.0f); }, Vector3f(-0.5f, 0.0f, -1.0f)},
        {"priority", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetPriority(40); }},
        {"mute", [](Scene&, AudioSource& source, GameObject&, bool) { source.SetMute(true); }},
    };
    for (const Row& row : rows)
        RunRow(row);
}

TEST_F(AudioSourceKeptUpdateTest, AChannelValueSetOutsideTheUpdateIsSetBackByTheNextOne)
{
    struct Case
    {
        const char* name;
        std::function<void(SoundChannelInstance&)> set;
    };
    const Case cases[] = {
        // Through the engine's channel, as playback code does, and on the kit channel itself.
        {"the channel's setter", [](SoundChannelInstance& channel) { channel.setPan(0.8f); }},
        {"the kit channel's setter", [](SoundChannelInstance& channel) { channel.GetFMODChannel()->setPan(0.8f); }},
    };
    GameObject& ears = CreateGameObject("Ears", {"Transform", "AudioListener"});
    m_GameObject->GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 4.0f));
    m_Source->SetLoop(true);
    m_Source->SetSpatialBlend(0.5f);
    m_Source->SetPanStereo(-0.25f);
    m_Source->Play(0.0);
    Blocks(4);
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        SoundChannelInstance* channel = m_Source->GetChannel().GetInstance();
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->GetFMODChannel(), nullptr);
        item.set(*channel);
        float pan = 0.0f;
        channel->GetFMODChannel()->getPan(&pan);
        EXPECT_EQ(pan, 0.8f);
        Blocks(1);
        channel->GetFMODChannel()->getPan(&pan);
        EXPECT_EQ(pan, -0.25f);
    }
    DestroyObject(&ears);
}

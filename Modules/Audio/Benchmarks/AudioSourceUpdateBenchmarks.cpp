// The manager's frame update of 1000 playing 3D sources (each source's record from the scene and
// its settings, handed to its channel), at rest and all moving, against the same math over plain
// arrays in one flat loop: the distance, the logarithmic rolloff, the Doppler pitch and the pan
// and gain values each channel gets. The sources' runs count the heap allocations per update after
// warm-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Times AudioManager::UpdateSources on a scene built through the engine's own objects, then runs a
// flat loop over two plain arrays as the yardstick. RunSourceUpdate holds the whole life of a run:
// it installs a manager in the global table, fills the scene, checks that the sources play, warms
// up, times, and takes everything down again. The two scene benchmarks differ just in the flag
// they pass to it. SourcePosition lays out both sides alike, so the distances are the same in
// each. The manager's global slot and the output variable outlive a function call, so each
// completed run clears both for the next.
constexpr int kUpdatedSources = 1000;

// Forty columns along x from -20 to 19, y cycling through 0 to 6, and a new z row every 40
// sources. Index 85 gives (85 % 40 - 20, 85 % 7, 85 / 40 + 1) = (-15, 1, 3). As z starts at 1, no
// source lies at the origin, where the flat loop puts its listener.
Vector3f SourcePosition(int index)
{
    return Vector3f(static_cast<float>(index % 40) - 20.0f, static_cast<float>(index % 7), static_cast<float>(index / 40) + 1.0f);
}

// With `moving`, every source moves before each update (the moves untimed), so that none can
// keep its last results.
void RunSourceUpdate(benchmark::State& state, bool moving)
{
    setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
    auto* manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
    if (manager == nullptr)
    {
        state.SkipWithError("the audio manager class is not registered");
        return;
    }
    manager->Reset();
    // Both last counts come to 1000 + 24 = 1024, which keeps them above the number of sources.
    manager->SetStoredSettings(1.0f, 2, 48000, 1024, kUpdatedSources + 24, kUpdatedSources + 24);
    // The manager takes its global slot before the listener and the sources are created, so that a
    // lookup by index already finds it.
    SetGlobalManagerByIndex(kGlobalManagerAudioManager, manager);
    manager->ApplyLoadedState(0);
    auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
    clip->Reset();
    clip->InitScriptClip("level", 96000, 1, 48000, false);
    GameObject& ears = CreateGameObject("Ears", {"Transform", "AudioListener"});
    std::vector<GameObject*> speakers;
    std::vector<AudioSource*> sources;
    for (int index = 0; index < kUpdatedSources; ++index)
    {
        GameObject& speaker = CreateGameObject("Speaker", {"Transform"});
        speaker.GetTransform()->SetPosition(SourcePosition(index));
        auto* source = static_cast<AudioSource*>(speaker.AddComponentByName("AudioSource", nullptr));
        source->SetClipInstanceID(clip->GetInstanceID());
        source->SetSpatialBlend(1.0f);
        // Looped, so that reaching the clip's end does not stop a source while the library picks
        // how many iterations to run.
        source->SetLoop(true);
        source->Play(0.0);
        speakers.push_back(&speaker);
        sources.push_back(source);
    }
    manager->Update();
    size_t playing = 0;
    for (AudioSource* source : sources)
        playing += source->IsPlaying() ? 1 : 0;
    // There is no return here: the timed loop makes no iterations once an error is set, and the
    // clean-up below still has to run.
    if (playing != sources.size())
        state.SkipWithError("not every source plays");
    // An untimed pass takes the costs of a first update, so that the count read next starts from a
    // settled state.
    manager->UpdateSources();
    const uint64_t before = GetThreadAllocationCount();
    int64_t updates = 0;
    for (auto _ : state)
    {
        if (moving)
        {
            state.PauseTiming();
            // The step alternates, so a source at x = -20 goes to -19.75 and back to -20. Quarters
            // are exact in a float at this size, so the positions do not drift however many
            // updates run.
            const float step = (updates % 2 == 0) ? 0.25f : -0.25f;
            for (GameObject* speaker : speakers)
                speaker->GetTransform()->SetPosition(speaker->GetTransform()->GetPosition() + Vector3f(step, 0.0f, 0.0f));
            state.ResumeTiming();
        }
        manager->UpdateSources();
        ++updates;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(updates);
    // The game objects go while the manager still exists, and the clip after the sources that name
    // it by instance ID. The global slot is cleared last so that it does not keep pointing at the
    // destroyed manager.
    for (GameObject* speaker : speakers)
        DestroyObject(speaker);
    DestroyObject(&ears);
    DestroyObjectInstance(clip);
    DestroyObjectInstance(manager);
    SetGlobalManagerByIndex(kGlobalManagerAudioManager, nullptr);
    unsetenv("QUELT_AUDIO_KIT_OUTPUT");
}

// Sources at rest, as most are in a scene: their results are kept.
void BM_AudioSourceUpdate(benchmark::State& state)
{
    RunSourceUpdate(state, false);
}

// The gap between this and the run at rest shows what recomputing the results costs.
void BM_AudioSourceUpdateMoving(benchmark::State& state)
{
    RunSourceUpdate(state, true);
}

// The record each source makes, as plain numbers.
struct FlatSource
{
    float position[3];
    // Position at the previous pass; the difference from the current one is the velocity, in units
    // per pass and not per second.
    float lastPosition[3];
    // Up to this distance the attenuation stays at 1.
    float minDistance;
    // Scales the velocity's share in the pitch; 0 would leave the pitch at 1.
    float dopplerLevel;
};
struct FlatChannel
{
    float position[3];
    float velocity[3];
    float attenuation;
    float dopplerPitch;
    float left;
    float right;
};

// Nothing moves the flat sources, so each velocity is zero and each pitch comes out as 1, yet the
// loop does the full arithmetic on every pass.
void BM_FlatSourceMath(benchmark::State& state)
{
    std::vector<FlatSource> sources(kUpdatedSources);
    std::vector<FlatChannel> channels(kUpdatedSources);
    for (int index = 0; index < kUpdatedSources; ++index)
    {
        const Vector3f at = SourcePosition(index);
        sources[index] = {{at.x, at.y, at.z}, {at.x, at.y, at.z}, 1.0f, 1.0f};
    }
    const float listener[3] = {0.0f, 0.0f, 0.0f};
    for (auto _ : state)
    {
        for (int index = 0; index < kUpdatedSources; ++index)
        {
            FlatSource& source = sources[index];
            FlatChannel& channel = channels[index];
            float relative[3];
            float velocity[3];
            for (int axis = 0; axis < 3; ++axis)
            {
                relative[axis] = source.position[axis] - listener[axis];
                velocity[axis] = source.position[axis] - source.lastPosition[axis];
                source.lastPosition[axis] = source.position[axis];
                channel.position[axis] = source.position[axis];
                channel.velocity[axis] = velocity[axis];
            }
            const float distance = std::sqrt(relative[0] * relative[0] + relative[1] * relative[1] + relative[2] * relative[2]);
            // Gain falls as the inverse of distance: index 0 at (-20, 0, 1) is about 20.02 away
            // and gets 1 / 20.02, about 0.05.
            channel.attenuation = distance > source.minDistance ? source.minDistance / distance : 1.0f;
            const float closing = distance > 0.0f
                ? -(velocity[0] * relative[0] + velocity[1] * relative[1] + velocity[2] * relative[2]) / distance
                : 0.0f;
            channel.dopplerPitch = (340.0f - source.dopplerLevel * closing) / 340.0f;
            // Sideways share of the direction, from -1 at full left to 1 at full right; the zero
            // check avoids dividing 0 by 0.
            const float side = distance > 0.0f ? relative[0] / distance : 0.0f;
            // Maps -1..1 to an angle from 0 to a quarter turn. The squares of cosine and sine add
            // up to 1, so the power stays even across the pan: side 0 gives 0.707 on both
            // channels, side -1 gives 1 and 0.
            const float angle = (side + 1.0f) * 0.78539816f;
            channel.left = channel.attenuation * std::cos(angle);
            channel.right = channel.attenuation * std::sin(angle);
        }
        // Nothing reads the channels afterwards, so without these two calls the compiler could
        // drop the work.
        benchmark::DoNotOptimize(channels.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_AudioSourceUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AudioSourceUpdateMoving)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FlatSourceMath)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

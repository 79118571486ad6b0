// The sound manager's search for a loaded sound on the same data, with 5000 loaded sounds, against
// a hash lookup of the same key; its frame update with 100 sounds still opening against the bare
// open-state polls it makes. Each run counts the heap allocations per call after warm-up.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Fills the whole request with zeros and never reports an end, so a sound made from it opens
// without touching a file. `length` counts bytes, not samples, which is why the loop writes
// through a char pointer.
FMOD_RESULT SilentRead(FMOD::Sound*, void* data, unsigned int length)
{
    for (unsigned int index = 0; index < length; ++index)
        static_cast<char*>(data)[index] = 0;
    return FMOD_OK;
}

// A short user sample: the loaded sounds' kit side.
FMOD_CREATESOUNDEXINFO SilentSample()
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // The length is in bytes: 64 bytes of 16-bit mono are 32 frames, which keeps 5000 loaded
    // samples small.
    info.length = 64;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.pcmreadcallback = &SilentRead;
    return info;
}

// Names repeat after 50 indices but offsets do not, so each index gives a distinct key. Index 4999
// becomes "archive:/CAB-0049.resource" at offset 4999 * 4096 = 20475904. With 5000 sounds, 100
// keys share each name and differ only in the offset.
StreamedResource ResourceNumber(int index)
{
    StreamedResource resource;
    char name[64];
    snprintf(name, sizeof(name), "archive:/CAB-%04d.resource", index % 50);
    resource.m_Source = name;
    resource.m_Offset = static_cast<uint64_t>(index) * 4096;
    resource.m_Size = 4096;
    return resource;
}

struct ResourceKeyHash
{
    size_t operator()(const StreamedResource& resource) const
    {
        // The characters are copied into a std::string for each hash, so that cost belongs to the
        // measured lookup. The size is 4096 in all these keys, so name and offset alone tell them
        // apart.
        return std::hash<std::string>()(resource.m_Source.c_str()) ^ (resource.m_Offset * 0x9E3779B97F4A7C15ull) ^
            resource.m_Size;
    }
};

// A kit system on the offline output and a sound manager over it.
struct SoundScene
{
    FMOD::System* system = nullptr;
    SoundManager* sounds = nullptr;

    SoundScene()
    {
        // The variable is set before the system is created and removed once it is initialised, so
        // it covers just this scene's start-up.
        setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
        FMOD::System_Create(&system);
        system->init(64, FMOD_INIT_NORMAL, nullptr);
        unsetenv("QUELT_AUDIO_KIT_OUTPUT");
        sounds = new SoundManager(*system);
    }
    ~SoundScene()
    {
        // The manager was built over the system, so it has to go before the system is released.
        delete sounds;
        system->release();
    }
};

constexpr int kLoadedSounds = 5000;

// Loads 5000 sounds, each on its own resource; the handles keep them.
std::vector<SoundHandle> LoadSounds(SoundManager& sounds)
{
    // Callers declare their scene before this vector, so the handles are destroyed first, while
    // the manager and the system still exist.
    std::vector<SoundHandle> handles;
    for (int index = 0; index < kLoadedSounds; ++index)
    {
        FMOD_CREATESOUNDEXINFO info = SilentSample();
        SoundHandle::Instance* instance = nullptr;
        sounds.CreateFMODSoundInstance(&instance, nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, nullptr, 0, 0, &info);
        handles.push_back(sounds.IntegrateFMODSound(instance, ResourceNumber(index), 0, -1,
            SoundHandleShared::kLoadStateLoadingContainer));
    }
    return handles;
}

void BM_SoundManagerGetHandle(benchmark::State& state)
{
    SoundScene scene;
    std::vector<SoundHandle> handles = LoadSounds(*scene.sounds);
    // The newest sound is the last the search, oldest first, comes to.
    const StreamedResource wanted = ResourceNumber(kLoadedSounds - 1);
    // Checked once outside the timed loop: a search that missed would measure something else, so
    // the run is reported as an error instead. This call also serves as the warm-up before the
    // allocation count is taken.
    SoundHandle found = scene.sounds->GetHandle(wanted, -1, FMOD_OPENUSER | FMOD_CREATESAMPLE, 0, nullptr, false);
    if (found.GetInstance() != handles.back().GetInstance())
    {
        state.SkipWithError("the search did not find the loaded sound");
        return;
    }
    const uint64_t before = GetThreadAllocationCount();
    int64_t calls = 0;
    for (auto _ : state)
    {
        // The handle is dropped at the end of each pass, so the time covers taking and releasing
        // it as well as the search. The vector still holds the sound, so that release is never the
        // last one.
        SoundHandle handle = scene.sounds->GetHandle(wanted, -1, FMOD_OPENUSER | FMOD_CREATESAMPLE, 0, nullptr, false);
        benchmark::DoNotOptimize(handle.GetInstance());
        ++calls;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(calls);
}

// Same 5000 keys and same wanted key as the search. The find cannot miss, because that key was
// inserted above, so the iterator is read without a check.
void BM_HashLookupOfTheSameKey(benchmark::State& state)
{
    std::unordered_map<StreamedResource, int, ResourceKeyHash> table;
    for (int index = 0; index < kLoadedSounds; ++index)
        table.emplace(ResourceNumber(index), index);
    const StreamedResource wanted = ResourceNumber(kLoadedSounds - 1);
    for (auto _ : state)
    {
        auto at = table.find(wanted);
        benchmark::DoNotOptimize(at->second);
    }
}

// Opens wait here until the gate opens: the open thread holds the first sound and queues the rest.
std::atomic<bool> g_BenchmarkOpenGate{false};

// Runs while the benchmark's own thread is timing, hence the atomic gate. Once released it fails
// with "not found" and a null handle, so no file content is ever needed and the pending opens end
// quickly.
FMOD_RESULT HeldOpen(const char*, int, uint64_t* size, void** handle, void**)
{
    while (!g_BenchmarkOpenGate.load())
        Thread::Sleep(0.001);
    *size = 0;
    *handle = nullptr;
    return FMOD_ERR_FILE_NOTFOUND;
}
FMOD_RESULT NoClose(void*, void*) { return FMOD_OK; }
FMOD_RESULT NoRead(void*, void*, unsigned int, unsigned int* read, void*)
{
    *read = 0;
    return FMOD_ERR_FILE_EOF;
}
FMOD_RESULT NoSeek(void*, uint64_t, void*) { return FMOD_ERR_FILE_COULDNOTSEEK; }

constexpr int kOpeningSounds = 100;

void BM_SoundManagerUpdateWithOpeningSounds(benchmark::State& state)
{
    SoundScene scene;
    // The gate must be closed and the callbacks installed before the first open, or sounds could
    // finish opening and leave the update less to poll. Closing it again also matters because each
    // earlier run left it open.
    g_BenchmarkOpenGate.store(false);
    scene.system->setFileSystem(&HeldOpen, &NoClose, &NoRead, &NoSeek, nullptr, nullptr, -1);
    std::vector<SoundHandle> handles;
    for (int index = 0; index < kOpeningSounds; ++index)
        handles.push_back(scene.sounds->GetHandle(ResourceNumber(index), -1, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0,
            nullptr, false));
    // One update before counting keeps first-time allocations out of the per-update figure.
    scene.sounds->Update();
    const uint64_t before = GetThreadAllocationCount();
    int64_t updates = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.sounds->Update());
        ++updates;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(updates);
    // Read after the last update, so the report shows how many sounds the manager still counted as
    // loading.
    state.counters["loading"] = static_cast<double>(scene.sounds->m_LoadingCount);
    handles.clear();
    // Has to happen before the scene is destroyed at the end of the function: until then an open
    // in progress keeps looping in HeldOpen and cannot return.
    g_BenchmarkOpenGate.store(true);
}

// The polls alone: one open-state query per opening kit sound.
void BM_BareOpenStatePolls(benchmark::State& state)
{
    SoundScene scene;
    g_BenchmarkOpenGate.store(false);
    scene.system->setFileSystem(&HeldOpen, &NoClose, &NoRead, &NoSeek, nullptr, nullptr, -1);
    std::vector<FMOD::Sound*> opening;
    for (int index = 0; index < kOpeningSounds; ++index)
    {
        FMOD::Sound* sound = nullptr;
        // The name is never looked up, since HeldOpen ignores it; each call still makes a separate
        // sound, giving 100 to poll.
        scene.system->createSound("held", FMOD_CREATESAMPLE | FMOD_NONBLOCKING, nullptr, &sound);
        opening.push_back(sound);
    }
    for (auto _ : state)
    {
        int loading = 0;
        for (FMOD::Sound* sound : opening)
        {
            // Starts as ready, so a query that fails without writing the state is not counted as
            // loading.
            FMOD_OPENSTATE open = FMOD_OPENSTATE_READY;
            sound->getOpenState(&open, nullptr, nullptr);
            loading += open == FMOD_OPENSTATE_LOADING ? 1 : 0;
        }
        benchmark::DoNotOptimize(loading);
    }
    g_BenchmarkOpenGate.store(true);
}
} // namespace

// The library times only the loop over `state`, so loading the sounds is not in the result. Each
// of the five repetitions builds its scene anew, and just the aggregates are printed.
BENCHMARK(BM_SoundManagerGetHandle)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HashLookupOfTheSameKey)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SoundManagerUpdateWithOpeningSounds)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareOpenStatePolls)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

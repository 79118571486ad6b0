// Ogg files of untrusted bytes played as movie textures: the movie's stored bytes are the input
// (after one selector byte), its sound goes to a clip whose sound plays on the kit's offline
// output, and the movie is looped and updated 60 times on the frame clock of a capture frame rate
// while a reader drains the clip's queue as the kit's stream would. Checked on every input:
// - the movie is refused (no video, no sound, the texture's first 16 x 16 size and no image) or it
//   plays with an image exactly the size of its picture and a queue that never reaches the clip's
//   65536 bytes;
// - the movie's and the clip's memory ("Texture" and "AudioData") is back where it was once both
//   are gone.
//
// Input: byte 0 bit 0 leaves the clip out (the sound is then not decoded); the rest is the file.
// QUELT_FUZZ_WRITE_SEEDS=FOLDER writes the seeds (movies of the tests' Theora and Vorbis writers)
// and exits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjectTarget.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Movies/MovieTexture.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Tests/MediaFixtures/OggTheoraWriter.h"

namespace
{
constexpr int kFuzzQueries = 60;

double s_FuzzNow = 100.0;
double FuzzNow() { return s_FuzzNow; }

struct MovieFuzzState
{
    MovieFuzzState()
    {
        setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
        services = GetApplicationServices();
        services.m_GetTimeSinceStartup = &FuzzNow;
        SetApplicationServices(&services);
        FillGlobalManagerTableTypes();
        time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(time != nullptr, "no time manager");
        time->Reset();
        time->RestartClocks(true);
        time->SetCaptureFramerate(30);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, time);
        audio = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(audio != nullptr, "no audio manager");
        audio->Reset();
        SetGlobalManagerByIndex(kGlobalManagerAudioManager, audio);
        audio->ApplyLoadedState(0);
        QUELT_FUZZ_CHECK(audio->GetFMODSystem() != nullptr, "the kit did not start");
    }
    ApplicationServices services;
    TimeManager* time = nullptr;
    AudioManager* audio = nullptr;
};

void WriteMovieSeed(const char* folder, const char* name, uint8_t selector, const OggTheoraMovie& movie)
{
    const std::string bytes = WriteOggTheora(movie);
    QUELT_FUZZ_CHECK(!bytes.empty(), "a seed movie was not written");
    WriteFuzzSeedFile(folder, name, selector, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void WriteSeeds(const char* folder)
{
    OggTheoraMovie theora;
    theora.frameCount = 6;
    WriteMovieSeed(folder, "theora-only", 0, theora);
    OggTheoraMovie stereo = theora;
    stereo.audioChannels = 2;
    stereo.audioSeconds = 0.4;
    WriteMovieSeed(folder, "theora-vorbis-stereo", 0, stereo);
    WriteMovieSeed(folder, "theora-vorbis-stereo-no-clip", 1, stereo);
    OggTheoraMovie six = theora;
    six.audioChannels = 6;
    six.audioRate = 48000;
    six.audioSeconds = 0.3;
    WriteMovieSeed(folder, "theora-vorbis-6-channels", 0, six);
    OggTheoraMovie odd = theora;
    odd.width = 321;
    odd.height = 241;
    odd.frameCount = 3;
    WriteMovieSeed(folder, "odd-size", 0, odd);
    OggTheoraMovie offsets = theora;
    offsets.width = 33;
    offsets.height = 17;
    offsets.offsetX = 14;
    offsets.offsetY = 30;
    WriteMovieSeed(folder, "picture-offsets", 0, offsets);
    OggTheoraMovie durations = stereo;
    durations.theoraComments = {"DURATION=3"};
    durations.vorbisComments = {"TITLE=seed", "DURATION=12.5"};
    WriteMovieSeed(folder, "duration-comments", 0, durations);
    OggTheoraMovie sound;
    sound.frameCount = 0;
    sound.audioChannels = 1;
    sound.audioSeconds = 0.5;
    WriteMovieSeed(folder, "vorbis-only", 0, sound);
}

void CheckPlaying(MovieTexture& movie, AudioClip* clip)
{
    MoviePlayback& playback = movie.GetPlayback();
    if (playback.HasVideo())
    {
        QUELT_FUZZ_CHECK(movie.GetImageBuffer() != nullptr, "a movie with video has no image");
        QUELT_FUZZ_CHECK(movie.GetWidth() == playback.GetMovieWidth() && movie.GetHeight() == playback.GetMovieHeight(),
            "the image is not the picture's size");
    }
    if (clip != nullptr && clip->IsLegacy())
    {
        const size_t queued = clip->GetQueuedByteCount();
        QUELT_FUZZ_CHECK(queued < AudioClip::kPCMQueueBytes, "the clip's queue passed its bound");
        // The reader takes what a kit stream block would (the kit's own stream reads beside it).
        uint8_t block[4096];
        void* out = block;
        while (clip->GetQueuedAudioData(&out, sizeof(block)))
            out = block;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::exit(0);
    }
    if (size < 1)
        return 0;
    MovieFuzzState& state = FuzzObjectState<MovieFuzzState>();
    const int64_t textureBytes = GetMemoryLabelLiveBytes(kMemTexture);
    const int64_t audioDataBytes = GetMemoryLabelLiveBytes(kMemAudioData);
    {
        auto* movie = static_cast<MovieTexture*>(CreateObjectOfType(MovieTexture::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(movie != nullptr, "no movie texture");
        AudioClip* clip = nullptr;
        if ((data[0] & 1) == 0)
        {
            clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
            QUELT_FUZZ_CHECK(clip != nullptr, "no clip");
            clip->Reset();
            movie->SetAudioClipInstanceID(clip->GetInstanceID());
        }
        movie->SetMovieData(data + 1, size - 1);
        movie->SetLoop(true);
        movie->ApplyLoadedState(4);
        if (!movie->IsLoaded())
        {
            QUELT_FUZZ_CHECK(movie->GetWidth() == 16 && movie->GetHeight() == 16 && movie->GetImageBuffer() == nullptr,
                "a refused movie changed its texture");
        }
        else
        {
            movie->Play();
            if (clip != nullptr && movie->GetPlayback().HasAudio())
                movie->GetPlayback().SetMovieAudioChannel(clip->CreateChannel(false, 0));
            for (int query = 0; query < kFuzzQueries; ++query)
            {
                state.time->SetFrameTime(query / 30.0);
                s_FuzzNow += 1.0 / 30.0;
                movie->Update();
                CheckPlaying(*movie, clip);
            }
        }
        DestroyObjectInstance(movie);
        if (clip != nullptr)
            DestroyObjectInstance(clip);
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTexture) == textureBytes, "\"Texture\" did not return to its level");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAudioData) == audioDataBytes, "\"AudioData\" did not return to its level");
    return 0;
}

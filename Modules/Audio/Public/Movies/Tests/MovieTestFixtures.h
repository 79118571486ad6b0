#pragma once
// Test helpers for movies: a time manager in its global slot whose process time the test sets
// (so the movie clock's real time and frame time are the test's), movie textures made as the
// player makes them, and the frame a movie's image shows, told by the writer's per-frame grey.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Modules/Audio/Public/Movies/MovieTexture.h"
#include "Modules/Audio/Public/Movies/Tests/VideoTextureTestFixtures.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Tests/MediaFixtures/OggTheoraWriter.h"

/// A TimeManager in slot 7 reading `now` as the process time; the previous services and manager
/// come back when it goes.
class MovieTestClock
{
public:
    MovieTestClock()
    {
        FillGlobalManagerTableTypes();
        s_Now = 100.0;
        m_PreviousServices = &GetApplicationServices();
        m_Services = *m_PreviousServices;
        m_Services.m_GetTimeSinceStartup = &Now;
        SetApplicationServices(&m_Services);
        m_Previous = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        m_Manager = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        m_Manager->Reset();
        m_Manager->RestartClocks(true);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Manager);
    }
    ~MovieTestClock()
    {
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Manager);
        if (m_Previous != nullptr)
            SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Previous);
        SetApplicationServices(m_PreviousServices);
    }
    MovieTestClock(const MovieTestClock&) = delete;
    MovieTestClock& operator=(const MovieTestClock&) = delete;

    /// Process seconds (the real-time clock reads them less the restart's 100).
    void SetNow(double seconds) { s_Now = seconds; }
    double GetNow() const { return s_Now; }
    /// A capture frame rate and the frame clock's time.
    void SetCaptureFramerate(int32_t rate) { m_Manager->SetCaptureFramerate(rate); }
    void SetFrameTime(double time) { m_Manager->SetFrameTime(time); }
    TimeManager& GetManager() { return *m_Manager; }

private:
    static double Now() { return s_Now; }
    static inline double s_Now = 100.0;
    ApplicationServices m_Services;
    const ApplicationServices* m_PreviousServices = nullptr;
    Object* m_Previous = nullptr;
    TimeManager* m_Manager = nullptr;
};

/// The frame index (of the first `frameCount`, at most 52) whose writer grey the image's pixel
/// (x, y) shows most nearly (RGBA bytes; a grey converts to equal R, G, B); -1 without an image
/// or when no grey is within 3.
inline int ShownMovieFrame(const MovieTexture& texture, int frameCount, int x, int y)
{
    const uint32_t* image = texture.GetImageBuffer();
    if (image == nullptr)
        return -1;
    const auto* pixel = reinterpret_cast<const uint8_t*>(image + static_cast<size_t>(y) * texture.GetWidth() + x);
    int best = -1;
    int bestDistance = 4;
    for (int index = 0; index < frameCount; ++index)
    {
        uint8_t rgb[3];
        ConvertVideoYUVPixel(OggTheoraFrameLevel(index), 128, 128, rgb);
        const int distance = std::abs(int(pixel[0]) - int(rgb[0]));
        if (distance < bestDistance)
        {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

class MovieTextureTestBase : public VideoTextureTestBase
{
protected:
    void SetUp() override
    {
        VideoTextureTestBase::SetUp();
        m_Clock = new MovieTestClock();
        m_AudioDataBytes = GetMemoryLabelLiveBytes(kMemAudioData);
    }
    void TearDown() override
    {
        // The clock's manager is no label of the test's objects; it goes before their checks.
        delete m_Clock;
        m_Clock = nullptr;
        VideoTextureTestBase::TearDown();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudioData), m_AudioDataBytes) << "the test left bytes under AudioData";
    }

    /// A movie texture of `bytes`, made as the player makes one (loaded state 4).
    MovieTexture* MakeMovie(const std::string& bytes, bool loop = false)
    {
        auto* movie = static_cast<MovieTexture*>(CreateObjectInstance<MovieTexture>(kMemBaseObject, kCreateObjectDefault));
        AssignNewInstanceID(movie);
        movie->SetMovieData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        movie->SetLoop(loop);
        movie->ApplyLoadedState(4);
        m_Objects.push_back(movie);
        return movie;
    }

    MovieTestClock& Clock() { return *m_Clock; }

private:
    MovieTestClock* m_Clock = nullptr;
    int64_t m_AudioDataBytes = 0;
};

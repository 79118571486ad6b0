#pragma once
// Test helper: record drivers whose "capture" is the PCM samples the test feeds them, installed
// into the kit for the object's lifetime. Each driver can be given a name (several may share one),
// the formats it records in, a frequency range and a result its start answers.
//
//     FileFedRecordDrivers drivers;
//     drivers.Add("Desk Mic");
//     drivers.Feed(0, {0.25f, -0.5f});
#include <algorithm>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/AudioKitRecordDrivers.h"

class FileFedRecordDrivers : public AudioKitRecordDriverServices
{
public:
    struct Driver
    {
        std::string name;
        FMOD_GUID guid{};
        FMOD_CAPS caps = FMOD_CAPS_OUTPUT_FORMAT_PCM16;
        int minFrequency = 0;
        int maxFrequency = 0;
        /// What Start answers.
        FMOD_RESULT startResult = FMOD_OK;
        // What the kit did with it.
        bool running = false;
        int starts = 0;
        int stops = 0;
        int startedFrequency = 0;
        std::deque<float> pending;
    };

    FileFedRecordDrivers() { SetAudioKitRecordDriverServices(this); }
    ~FileFedRecordDrivers() override { SetAudioKitRecordDriverServices(nullptr); }
    FileFedRecordDrivers(const FileFedRecordDrivers&) = delete;
    FileFedRecordDrivers& operator=(const FileFedRecordDrivers&) = delete;

    /// A new driver at the end; its GUID's first word is its index + 1.
    Driver& Add(const char* name, FMOD_CAPS caps = FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_RESULT startResult = FMOD_OK)
    {
        Driver driver;
        driver.name = name;
        driver.guid.Data1 = static_cast<uint32_t>(m_Drivers.size() + 1);
        driver.caps = caps;
        driver.startResult = startResult;
        m_Drivers.push_back(driver);
        return m_Drivers.back();
    }
    Driver& operator[](int index) { return m_Drivers[static_cast<size_t>(index)]; }
    /// Samples the driver captures next; fed to a stopped driver, they wait for its start.
    void Feed(int index, const std::vector<float>& samples)
    {
        Driver& driver = m_Drivers[static_cast<size_t>(index)];
        driver.pending.insert(driver.pending.end(), samples.begin(), samples.end());
    }

    int Count() override { return static_cast<int>(m_Drivers.size()); }
    void Describe(int index, AudioKitRecordDriverDescription& description) override
    {
        const Driver& driver = m_Drivers[static_cast<size_t>(index)];
        strncpy(description.name, driver.name.c_str(), sizeof(description.name) - 1);
        description.guid = driver.guid;
        description.caps = driver.caps;
        description.minFrequency = driver.minFrequency;
        description.maxFrequency = driver.maxFrequency;
    }
    FMOD_RESULT Start(int index, int frequency) override
    {
        Driver& driver = m_Drivers[static_cast<size_t>(index)];
        if (driver.startResult != FMOD_OK)
            return driver.startResult;
        driver.running = true;
        ++driver.starts;
        driver.startedFrequency = frequency;
        return FMOD_OK;
    }
    void Stop(int index) override
    {
        Driver& driver = m_Drivers[static_cast<size_t>(index)];
        if (driver.running)
            ++driver.stops;
        driver.running = false;
    }
    unsigned int Capture(int index, float* frames, unsigned int capacity) override
    {
        Driver& driver = m_Drivers[static_cast<size_t>(index)];
        if (!driver.running)
            return 0;
        const unsigned int count = static_cast<unsigned int>(std::min<size_t>(capacity, driver.pending.size()));
        std::copy_n(driver.pending.begin(), count, frames);
        driver.pending.erase(driver.pending.begin(), driver.pending.begin() + count);
        return count;
    }

private:
    std::deque<Driver> m_Drivers;
};

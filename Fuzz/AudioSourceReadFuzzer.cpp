// Audio sources (stored versions 1, 2 and 4) and the six filter components from untrusted bytes,
// on a running kit (the offline no-sound output). Checked on every input:
// - a read is refused, or once checked every value lies in its range and every curve key is
//   finite;
// - a source's distance attenuation is a finite number from 0 to 1 at any distance, whatever its
//   custom curve's slopes;
// - a filter's unit takes its values (the kit refuses non-finite ones), and twenty updates run;
// - the kit's and the audio labels are back where they were once the objects are gone.
//
// Input: byte 0 picks the class (bits 0-2: 0 source, 1 high-pass, 2 echo, 3 distortion, 4 chorus,
// 5 reverb, 6 low-pass), the read (bit 3: type-checked) and, for a type-checked source, the
// stored version (bits 4-5: 0 version 4, 1 version 2, 2 version 1); the rest is the object's bytes.
// QUELT_FUZZ_WRITE_SEEDS=FOLDER writes the seeds and exits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Fuzz/FuzzObjectTarget.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Filters/AudioChorusFilter.h"
#include "Modules/Audio/Public/Filters/AudioDistortionFilter.h"
#include "Modules/Audio/Public/Filters/AudioEchoFilter.h"
#include "Modules/Audio/Public/Filters/AudioHighPassFilter.h"
#include "Modules/Audio/Public/Filters/AudioLowPassFilter.h"
#include "Modules/Audio/Public/Filters/AudioReverbFilter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"

namespace
{
// The older stored layouts of a source, as far as they differ.
struct SourceVersion2
{
    // A field left out of this struct is also missing from the layout built from it and from the
    // seed bytes written from it. The initial values here end up in the version 2 seed unless
    // WriteSeeds changes them.
    float maxDistance = 50.0f;
    AnimationCurveFloat rolloff;
    AnimationCurveFloat panLevel;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is set before any field is transferred. The strings are the stored names and
        // differ from the member names, so renaming a member is harmless, while changing a string
        // or the order changes both the layout and the seed.
        transfer.SetVersion(2);
        transfer.Transfer(maxDistance, "MaxDistance");
        transfer.Transfer(rolloff, "rolloffCustomCurve");
        transfer.Transfer(panLevel, "panLevelCustomCurve");
    }
};

// The volume limits and the rolloff factor are plain floats here, with no curves at all, so a read
// through this layout takes a source from four numbers.
struct SourceVersion1
{
    float volume = 1.0f;
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    }
};

// Everything here outlives a single input: the manager and its kit are started once and the three
// layouts are reused. That is why LLVMFuzzerTestOneInput fetches this state before it takes its
// memory baselines.
struct SourceFuzzState
{
    SourceFuzzState()
    {
        // This has to come before ApplyLoadedState, after which the kit is expected to be running.
        // The last argument, 1, replaces any value the environment already holds.
        setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
        FillGlobalManagerTableTypes();
        manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(manager != nullptr, "no audio manager");
        manager->Reset();
        SetGlobalManagerByIndex(kGlobalManagerAudioManager, manager);
        manager->ApplyLoadedState(0);
        QUELT_FUZZ_CHECK(manager->GetFMODSystem() != nullptr, "the kit did not start");
        // The array index is the version number in bits 4-5 of the first input byte, so the order
        // is fixed: 0 for the current class, 1 for version 2, 2 for version 1. Reordering would
        // make existing inputs read through another layout.
        sourceLayouts[0] = BuildFuzzClassLayout<AudioSource>("AudioSource");
        sourceLayouts[1] = BuildFuzzStoredLayout(SourceVersion2{}, "AudioSource");
        sourceLayouts[2] = BuildFuzzStoredLayout(SourceVersion1{}, "AudioSource");
    }
    AudioManager* manager = nullptr;
    TypeTree* sourceLayouts[3] = {};
};

// Both bounds are inclusive, so a volume of exactly 1 passes. NaN and both infinities fail,
// whatever the bounds are.
bool FiniteIn(float value, float low, float high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

// An empty curve passes, since the loop never runs; a caller that needs keys must check for them
// itself, as CheckLowPass does. The text in what is the message reported on failure.
void CheckCurve(const AnimationCurveFloat& curve, const char* what)
{
    // Slopes may be huge and a curve's value between keys then unbounded: every use clamps it.
    for (int index = 0; index < curve.GetKeyCount(); ++index)
        QUELT_FUZZ_CHECK(std::isfinite(curve.GetKey(index).time) && std::isfinite(curve.GetKey(index).value), what);
}

// Expects a source that has been through CheckConsistency, because the raw stored values may lie
// outside these ranges. It also changes the source, through the rolloff modes it sets below.
void CheckSource(AudioSource& source)
{
    QUELT_FUZZ_CHECK(FiniteIn(source.GetVolume(), 0.0f, 1.0f), "a volume outside 0 to 1");
    QUELT_FUZZ_CHECK(source.GetPriority() >= 0 && source.GetPriority() <= 256, "a priority outside 0 to 256");
    QUELT_FUZZ_CHECK(FiniteIn(source.GetPitch(), -3.0f, 3.0f), "a pitch outside -3 to 3");
    QUELT_FUZZ_CHECK(FiniteIn(source.GetDopplerLevel(), 0.0f, 5.0f), "a Doppler level outside 0 to 5");
    // A NaN in either distance fails these comparisons, because every comparison with NaN is
    // false. Equal distances pass, and there is no upper limit.
    QUELT_FUZZ_CHECK(source.GetMinDistance() >= 0.0f, "a negative minimum distance");
    QUELT_FUZZ_CHECK(source.GetMaxDistance() >= source.GetMinDistance(), "a maximum below the minimum");
    // With more than one key the blend varies along its curve, so the single number is not held to
    // the range. With one key or none it has to lie in 0 to 1.
    QUELT_FUZZ_CHECK(FiniteIn(source.GetSpatialBlend(), 0.0f, 1.0f) || source.GetCurve(kAudioSourceCurveSpatialBlend).GetKeyCount() > 1,
        "a constant spatial blend outside 0 to 1");
    for (const AudioSourceCurveType type :
        {kAudioSourceCurveRolloff, kAudioSourceCurveSpatialBlend, kAudioSourceCurveReverbZoneMix, kAudioSourceCurveSpread})
        CheckCurve(source.GetCurve(type), "a curve with a key or a value that is not finite");
    // Each mode is set over whichever one was read, so the stored distances and curves are tried
    // under all four. The manager updates that follow run after the last call, which passes 5, and
    // not on the mode from the input.
    for (const int32_t mode : {0, 1, 2, 5})
    {
        source.SetRolloffMode(mode);
        // Zero, infinity and NaN are here on purpose: even for a distance that is not a number,
        // the result must be a finite value from 0 to 1.
        for (const float distance : {0.0f, 1.0f, 7.5f, 1e6f, INFINITY, NAN})
        {
            const float attenuation = source.CalculateDistanceAttenuation(distance, 1.0f);
            QUELT_FUZZ_CHECK(FiniteIn(attenuation, 0.0f, 1.0f), "an attenuation outside 0 to 1");
        }
    }
}

// The add is undone before returning because the callers destroy the filter afterwards. Update
// runs in between, while the filter is registered.
template<class Filter>
void CheckFilter(Filter& filter)
{
    filter.AddToManager();
    filter.Update();
    filter.RemoveFromManager();
}

template<class Filter>
bool ReadFilter(AudioManager& manager, bool typeChecked, const char* name, const uint8_t* data, size_t size)
{
    // Each filter class gets its own instance of this template and so its own layout, built on the
    // first call for that class and kept for later inputs. It is built even if that first call is
    // a binary read.
    static TypeTree& layout = FuzzDefaultLayout<Filter>(name);
    auto* filter = static_cast<Filter*>(CreateObjectOfType(Filter::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(filter != nullptr, "a filter to read into could not be made");
    // Defaults go in before the read, so whatever the read leaves untouched still has a defined
    // value.
    filter->Reset();
    const bool accepted = typeChecked ? ReadTypeCheckedFuzzRoot(layout, *filter, name, data, size, 0)
                                      : ReadFuzzRoot(*filter, name, data, size);
    if (accepted)
    {
        // The stored values are brought into order before the filter is used; a refused object
        // skips this and goes straight to its destruction, which both outcomes share.
        filter->CheckConsistency();
        CheckFilter(*filter);
        for (int update = 0; update < 20; ++update)
            manager.Update();
    }
    DestroyObjectInstance(filter);
    return accepted;
}

// Called between CheckConsistency and CheckFilter: the ranges are only promised after the first,
// and the second then works on the curve as rescaled at the end of this function.
void CheckLowPass(AudioLowPassFilter& filter)
{
    QUELT_FUZZ_CHECK(FiniteIn(filter.GetResonance(), 1.0f, 10.0f), "a resonance outside 1 to 10");
    QUELT_FUZZ_CHECK(filter.GetCutoffCurve().GetKeyCount() > 0, "a cutoff curve without keys");
    QUELT_FUZZ_CHECK(FiniteIn(filter.GetCutoffFrequency(), 10.0f, 22000.0f), "a cutoff outside 10 to 22000 Hz");
    CheckCurve(filter.GetCutoffCurve(), "a cutoff curve that is not finite");
    // The rescaled curve is not compared with anything here; the call has to run on any curve that
    // passed the checks above.
    filter.RescaleStoredCurve(50.0f);
}

// The selector is the class number from the input format, and or-ing in 8 marks the type-checked
// read. For the echo filter, 2 gives 10 for one seed and 2 for the other, and 10 & 7 leads back to
// class 2.
template<class Filter>
void WriteFilterSeed(const char* folder, const char* name, uint8_t selector)
{
    auto* filter = static_cast<Filter*>(CreateObjectOfType(Filter::GetClassTypeRecord()));
    filter->Reset();
    WriteFuzzSeedFile(folder, (std::string(name) + "-type-checked").c_str(), static_cast<uint8_t>(selector | 8),
        WriteFuzzRoot(*filter, name));
    WriteFuzzSeedFile(folder, (std::string(name) + "-binary").c_str(), selector, WriteFuzzRoot(*filter, name));
    DestroyObjectInstance(filter);
}

void WriteSeeds(const char* folder)
{
    auto* source = static_cast<AudioSource*>(CreateObjectOfType(AudioSource::GetClassTypeRecord()));
    source->Reset();
    WriteFuzzSeedFile(folder, "source-binary", 0, WriteFuzzRoot(*source, "AudioSource"));
    WriteFuzzSeedFile(folder, "source-type-checked", 8, WriteFuzzRoot(*source, "AudioSource"));
    // These changes build on the same object, so the two default seeds have to be written before
    // them.
    source->SetSpread(180.0f);
    source->SetRolloffMode(kRolloffCustom);
    source->SetMaxDistance(0.5f);
    WriteFuzzSeedFile(folder, "source-custom", 8, WriteFuzzRoot(*source, "AudioSource"));
    DestroyObjectInstance(source);
    SourceVersion2 version2;
    // The curve falls from 1 at distance 0 to 0 at 50, the struct's own maxDistance. The panLevel
    // curve stays empty, so the seed also covers a stored curve without keys.
    version2.rolloff.AddKey(Keyframe<float>(0.0f, 1.0f));
    version2.rolloff.AddKey(Keyframe<float>(50.0f, 0.0f));
    // 8 | 16 is 24: the low three bits are 0 for a source, bit 3 asks for the type-checked read,
    // and (24 >> 4) & 3 is 1, the version 2 layout. The version 1 seed uses 40, which gives 2 in
    // the same way.
    WriteFuzzSeedFile(folder, "source-version-2", 8 | 16, WriteFuzzRoot(version2, "AudioSource"));
    SourceVersion1 version1;
    WriteFuzzSeedFile(folder, "source-version-1", 8 | 32, WriteFuzzRoot(version1, "AudioSource"));
    // The numbers must agree with the cases in LLVMFuzzerTestOneInput, or a seed's bytes would be
    // read as another class.
    WriteFilterSeed<AudioHighPassFilter>(folder, "AudioHighPassFilter", 1);
    WriteFilterSeed<AudioEchoFilter>(folder, "AudioEchoFilter", 2);
    WriteFilterSeed<AudioDistortionFilter>(folder, "AudioDistortionFilter", 3);
    WriteFilterSeed<AudioChorusFilter>(folder, "AudioChorusFilter", 4);
    WriteFilterSeed<AudioReverbFilter>(folder, "AudioReverbFilter", 5);
    WriteFilterSeed<AudioLowPassFilter>(folder, "AudioLowPassFilter", 6);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SourceFuzzState& state = FuzzObjectState<SourceFuzzState>();
    // Tested before the size, so even an empty input writes the seeds. It comes after the state is
    // made because the seeds are written from real objects, which need the type table.
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::exit(0);
    }
    if (size == 0)
        return 0;
    // Taken before this input makes any object, so that what the manager and kit hold for the
    // whole run is part of the baseline.
    const int64_t kitBytes = GetMemoryLabelLiveBytes(kMemFMOD);
    const int64_t audioBytes = GetMemoryLabelLiveBytes(kMemAudio);
    // Three bits give 0 to 7, one more than there are classes; 7 falls into the default case and
    // is read as a low-pass filter.
    const int kind = data[0] & 7;
    const bool typeChecked = (data[0] & 8) != 0;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    switch (kind)
    {
        case 0:
        {
            auto* source = static_cast<AudioSource*>(CreateObjectOfType(AudioSource::GetClassTypeRecord()));
            QUELT_FUZZ_CHECK(source != nullptr, "a source to read into could not be made");
            source->Reset();
            // The two bits can also give 3, which has no layout and is mapped to the current one:
            // a first byte of 56 gives 3 and so layout 0. A binary read ignores the version.
            const int version = (data[0] >> 4) & 3;
            const TypeTree& layout = *state.sourceLayouts[version < 3 ? version : 0];
            const bool accepted = typeChecked ? ReadTypeCheckedFuzzRoot(layout, *source, "AudioSource", bytes, count, 0)
                                              : ReadFuzzRoot(*source, "AudioSource", bytes, count);
            if (accepted)
            {
                source->CheckConsistency();
                CheckSource(*source);
                for (int update = 0; update < 20; ++update)
                    state.manager->Update();
            }
            DestroyObjectInstance(source);
            break;
        }
        case 1:
            ReadFilter<AudioHighPassFilter>(*state.manager, typeChecked, "AudioHighPassFilter", bytes, count);
            break;
        case 2:
            ReadFilter<AudioEchoFilter>(*state.manager, typeChecked, "AudioEchoFilter", bytes, count);
            break;
        case 3:
            ReadFilter<AudioDistortionFilter>(*state.manager, typeChecked, "AudioDistortionFilter", bytes, count);
            break;
        case 4:
            ReadFilter<AudioChorusFilter>(*state.manager, typeChecked, "AudioChorusFilter", bytes, count);
            break;
        case 5:
            ReadFilter<AudioReverbFilter>(*state.manager, typeChecked, "AudioReverbFilter", bytes, count);
            break;
        // Spelled out instead of going through ReadFilter, which has no place for CheckLowPass
        // between the consistency check and CheckFilter.
        default:
        {
            static TypeTree& layout = FuzzDefaultLayout<AudioLowPassFilter>("AudioLowPassFilter");
            auto* filter = static_cast<AudioLowPassFilter*>(CreateObjectOfType(AudioLowPassFilter::GetClassTypeRecord()));
            filter->Reset();
            const bool accepted = typeChecked ? ReadTypeCheckedFuzzRoot(layout, *filter, "AudioLowPassFilter", bytes, count, 0)
                                              : ReadFuzzRoot(*filter, "AudioLowPassFilter", bytes, count);
            if (accepted)
            {
                filter->CheckConsistency();
                CheckLowPass(*filter);
                CheckFilter(*filter);
            }
            DestroyObjectInstance(filter);
            break;
        }
    }
    // Every case has destroyed its object by now, whether the read was accepted or refused. The
    // test is for equality, so memory freed beyond the baseline fails as well as memory left
    // behind.
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemFMOD) == kitBytes, "kit memory left after the objects went");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAudio) == audioBytes, "audio memory left after the objects went");
    return 0;
}

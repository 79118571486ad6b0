// The audio script API's registrar against the test's own list of its names (written from the
// API, not from the table) in registration order, each bound once to a function; and the audio
// module's compiled assembly against every audio registrar: each extern bound once, each bound
// name declared once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/Bindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/Bindings/AudioPlayableBindings.h"
#include "Modules/Audio/Public/Bindings/MovieTextureBindings.h"
#include "Modules/Audio/Public/Bindings/WebCamTextureBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"

namespace
{
// Expected names are built from class and member lists by small helpers, then compared with the
// registrations captured from each registrar. The first test flattens the big table to
// "Class::member" strings and checks content, count and order; the second hands the movie and
// webcam lists to a lookup helper in their registration order. The third needs no list: it
// compares the names of five registrars with the externs of the compiled assembly, in both
// directions. Since the lists hold order as well as content, a new binding has to be entered at
// the position where it is registered.
struct ClassNames
{
    const char* className;
    std::vector<std::string> members;
};

// A property's getter and setter, in that order, for each name.
std::vector<std::string> GetSet(const std::vector<std::string>& properties)
{
    // For {"pause", "volume"} the result is get_pause, set_pause, get_volume, set_volume, so each
    // pair stays together.
    std::vector<std::string> members;
    for (const std::string& property : properties)
    {
        members.push_back("get_" + property);
        members.push_back("set_" + property);
    }
    return members;
}

// Takes the first list by value, so the copy can be extended and returned while the caller's list
// stays as it was. Nothing is sorted or deduplicated, so nested calls spell out the registration
// order from left to right.
std::vector<std::string> Join(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The listener and the source both end with these seven names in this order. The table that uses
// them is a function-local static built on first call from a test, by which time this
// namespace-scope vector has been constructed.
const std::vector<std::string> kExtensionCalls = {"GetNumExtensionProperties",
    "INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension", "INTERNAL_CALL_ReadExtensionName",
    "INTERNAL_CALL_ReadExtensionPropertyName", "ReadExtensionPropertyValue", "INTERNAL_CALL_ReadExtensionProperty",
    "INTERNAL_CALL_ClearExtensionProperties"};

// Applied once with "get_" and once with "set_" to the same list, this gives all getters and then
// all setters, where GetSet would alternate them. The reverb zone needs that grouping.
std::vector<std::string> Prefixed(const char* prefix, const std::vector<std::string>& names)
{
    std::vector<std::string> members;
    for (const std::string& name : names)
        members.push_back(prefix + name);
    return members;
}

// The reverb zone's getters come first, then its setters, each in this order.
const std::vector<std::string> kReverbZoneProperties = {"minDistance", "maxDistance", "reverbPreset", "room", "roomHF",
    "roomLF", "decayTime", "decayHFRatio", "reflections", "reflectionsDelay", "reverb", "reverbDelay", "HFReference",
    "LFReference", "diffusion", "density"};

// The order of classes and of members within a class is the expected registration order. The
// entries add up to 14 for the settings, 15 for the listener, 84 for the source (29 properties
// twice, 19 calls, 7 extension calls), 16 for the clip, 6 for the microphone, 1 for the extension
// manager, 66 for the filters and 32 for the reverb zone: 234 in all.
const std::vector<ClassNames>& AudioScriptAPI()
{
    static const std::vector<ClassNames> api = {
        {"QueltEngine.AudioSettings",
            {"get_driverCapabilities", "get_speakerMode", "get_queltAudioDisabled", "get_dspTime", "get_profilerCaptureFlags",
                "GetSpatializerPluginName", "GetAmbisonicDecoderPluginName", "INTERNAL_CALL_GetConfiguration", "INTERNAL_CALL_Reset",
                "GetDSPBufferSize", "SetDSPBufferSize", "get_outputSampleRate", "set_outputSampleRate", "set_speakerMode"}},
        {"QueltEngine.AudioListener",
            Join(Join(GetSet({"pause", "volume", "velocityUpdateMode"}), {"GetOutputDataHelper", "GetSpectrumDataHelper"}),
                kExtensionCalls)},
        {"QueltEngine.AudioSource",
            Join(Join(GetSet({"volume", "pitch", "time", "timeSamples", "clip", "outputAudioMixerGroup", "loop",
                              "ignoreListenerVolume", "playOnAwake", "ignoreListenerPause", "velocityUpdateMode", "panStereo",
                              "spatialBlend", "spatializeInternal", "spatializePostEffects", "reverbZoneMix", "bypassEffects",
                              "bypassListenerEffects", "bypassReverbZones", "dopplerLevel", "spread", "priority", "mute",
                              "minDistance", "maxDistance", "rolloffMode", "rolloffFactor", "minVolume", "maxVolume"}),
                     {"get_isPlaying", "get_isVirtual", "Play", "PlayDelayed", "PlayScheduled", "SetScheduledStartTime",
                         "SetScheduledEndTime", "Stop", "INTERNAL_CALL_Pause", "INTERNAL_CALL_UnPause", "PlayOneShotHelper",
                         "GetOutputDataHelper", "GetSpectrumDataHelper", "GetCustomCurve", "SetCustomCurve", "SetSpatializerFloat",
                         "GetSpatializerFloat", "SetAmbisonicDecoderFloat", "GetAmbisonicDecoderFloat"}),
                kExtensionCalls)},
        {"QueltEngine.AudioClip",
            {"get_length", "get_samples", "get_channels", "get_frequency", "get_isReadyToPlay", "get_loadType",
                "get_preloadAudioData", "get_ambisonic", "get_loadInBackground", "get_loadState", "LoadAudioData", "UnloadAudioData",
                "GetData", "SetData", "Construct_Internal", "Init_Internal"}},
        {"QueltEngine.Microphone", {"Start", "End", "IsRecording", "GetPosition", "GetDeviceCaps", "get_devices"}},
        {"QueltEngine.AudioExtensionManager", {"GetAudioListener"}},
        {"QueltEngine.AudioChorusFilter", GetSet({"dryMix", "wetMix1", "wetMix2", "wetMix3", "delay", "rate", "depth", "feedback"})},
        {"QueltEngine.AudioDistortionFilter", GetSet({"distortionLevel"})},
        {"QueltEngine.AudioEchoFilter", GetSet({"delay", "decayRatio", "dryMix", "wetMix"})},
        {"QueltEngine.AudioHighPassFilter", GetSet({"cutoffFrequency", "highpassResonanceQ"})},
        {"QueltEngine.AudioLowPassFilter", GetSet({"cutoffFrequency", "customCutoffCurve", "lowpassResonanceQ"})},
        {"QueltEngine.AudioReverbFilter",
            GetSet({"reverbPreset", "dryLevel", "room", "roomHF", "roomLF", "decayTime", "decayHFRatio", "reflectionsLevel",
                "reflectionsDelay", "reverbLevel", "reverbDelay", "hfReference", "lfReference", "diffusion", "density"})},
        {"QueltEngine.AudioReverbZone", Join(Prefixed("get_", kReverbZoneProperties), Prefixed("set_", kReverbZoneProperties))},
    };
    return api;
}
} // namespace

TEST(AudioBindingsRegistrar, BindsTheScriptAPIsNamesInOrderEachOnceWithAFunction)
{
    std::vector<std::string> expected;
    // Both loops keep the table's order, because the comparison further down goes by index.
    for (const ClassNames& names : AudioScriptAPI())
        for (const std::string& member : names.members)
            expected.push_back(std::string(names.className) + "::" + member);
    ASSERT_TRUE(RegistersExactlyOnce(&RegisterAudioBindings, expected));
    const std::vector<CapturedRegistration> registered = CaptureRegistrations(&RegisterAudioBindings);
    // The loop below indexes both vectors up to the expected size, so a shorter capture has to end
    // the test here.
    ASSERT_EQ(registered.size(), expected.size());
    // The settings', listener's, source's, clip's, microphone's, filters' and reverb zone's calls.
    EXPECT_EQ(registered.size(), 234u);
    // Comparing one entry at a time names the first registration that is out of place. One missing
    // name would shift all that follow, which is why the set of names is checked before this.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(registered[i].name, expected[i]) << "registration " << i;
    EXPECT_EQ(registered.front().name, "QueltEngine.AudioSettings::get_driverCapabilities");
}

TEST(AudioBindingsRegistrar, TheMovieAndWebCamRegistrarsBindTheirCallsInOrder)
{
    // One registrar with its class and its members without the class prefix, so that both
    // registrars can go through the same check.
    struct Registrar
    {
        void (*registrar)();
        const char* className;
        std::vector<std::string> members;
    };
    const Registrar registrars[] = {
        {&RegisterMovieTextureBindings, "QueltEngine.MovieTexture",
            {"INTERNAL_CALL_Play", "INTERNAL_CALL_Stop", "INTERNAL_CALL_Pause", "get_audioClip", "get_loop", "set_loop",
                "get_isPlaying", "get_isReadyToPlay", "get_duration"}},
        {&RegisterWebCamTextureBindings, "QueltEngine.WebCamTexture",
            {"Internal_CreateWebCamTexture", "INTERNAL_CALL_Play", "INTERNAL_CALL_Pause", "INTERNAL_CALL_Stop", "get_isPlaying",
                "get_deviceName", "set_deviceName", "get_requestedFPS", "set_requestedFPS", "get_requestedWidth",
                "set_requestedWidth", "get_requestedHeight", "set_requestedHeight", "get_devices", "INTERNAL_CALL_GetPixel",
                "GetPixels", "GetPixels32", "get_videoRotationAngle", "get_videoVerticallyMirrored", "get_didUpdateThisFrame"}},
    };
    // An expectation instead of an assertion lets the webcam registrar still be checked when the
    // movie registrar fails; the class name in the message tells them apart.
    for (const Registrar& r : registrars)
        EXPECT_TRUE(RegistersExactlyOnceInOrder(r.registrar, r.className, r.members)) << r.className;
}

TEST(AudioBindingsRegistrar, TheAudioAssemblyDeclaresEveryAudioRegistrarsNameOnceAndNothingElse)
{
    // A multiset keeps repeats: a name bound by two registrars counts 2 and fails the comparison
    // with 1, where a plain set would hide it.
    std::multiset<std::string> bound;
    // The five registrars are gathered into one collection because the assembly's externs are not
    // split by registrar. An audio registrar left out of this list would show up as names declared
    // but not bound.
    for (void (*registrar)() :
        {&RegisterAudioBindings, &RegisterAudioMixerBindings, &RegisterAudioPlayableBindings, &RegisterMovieTextureBindings,
            &RegisterWebCamTextureBindings})
        for (const CapturedRegistration& registration : CaptureRegistrations(registrar))
            bound.insert(registration.name);
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls(kAudioModuleAssemblyName, &failure);
    // The reader reports trouble through the text, so this shows its reason before the contents
    // are judged.
    ASSERT_TRUE(failure.empty()) << failure;
    // With nothing declared, the first loop would run zero times and prove nothing.
    ASSERT_FALSE(declared.empty());
    // This direction finds externs without a binding and bindings made twice; the loop after it
    // finds bindings without an extern. Neither alone proves that the two sides match.
    for (const std::string& name : declared)
    {
        EXPECT_EQ(bound.count(name), 1u) << "declared but not bound once: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    for (const std::string& name : bound)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
}

// The mixer's own units on plain float blocks, each output checked against values worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Kit/Tests/ScopedAudioKitEnvironment.h"
#include "Modules/Audio/Public/mixer/AudioMixerFastMath.h"
#include "Modules/Audio/Public/mixer/AudioMixerUnitState.h"
#include "Modules/Audio/Public/mixer/DuckVolumeUnit.h"
#include "Modules/Audio/Public/mixer/GroupFaderUnit.h"
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"
#include "Modules/Audio/Public/mixer/SendReceiveUnits.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr uint32_t kFrames = 256;
constexpr int32_t kChannels = 2;
// kSamples counts interleaved floats, left then right: 256 frames of 2 channels give 512. Index i
// belongs to frame i / 2.
constexpr size_t kSamples = kFrames * kChannels;

// A block of a stereo tone below full scale, left and right apart.
std::vector<float> ToneBlock(float amplitude = 0.5f)
{
    std::vector<float> block(kSamples);
    // The integer division gives both samples of a frame the same phase, so indices 2 and 3 both
    // stand at 0.05, with 0.3 added on the right. Index 0 is exactly 0.
    for (size_t index = 0; index < kSamples; ++index)
        block[index] = amplitude * std::sin(0.05f * static_cast<float>(index / kChannels) + (index % 2 ? 0.3f : 0.0f));
    return block;
}

// Builds the state a host would hand to a unit's callbacks, so that the tests can call them
// directly. It stores the caller's pointers as they are, so the unit data and the side-chain
// buffer must outlive it.
AudioEffectState UnitState(void* unitData, float* sideChain = nullptr, size_t sideChainFloats = 0)
{
    AudioEffectState state{};
    state.sampleRate = 48000;
    state.unitData = unitData;
    state.sideChainBuffer = sideChain;
    state.sideChainFloats = sideChainFloats;
    return state;
}

// The formula the mixer's exponent follows, in double.
double ExpectedExp2(double x)
{
    x = std::max(x, -127.0);
    // floor rather than truncation keeps f in [0, 1) for negative x too: -0.25 gives k = -1 and f
    // = 0.75, the polynomial gives about 1.6904, and half of that is 0.8452 against a true power
    // of 0.8409.
    const double k = std::floor(x);
    const double f = x - k;
    // The two coefficients sum to 1 within rounding, so the polynomial runs from 1 at f = 0 to 2
    // at f = 1 and neighbouring pieces meet at whole powers.
    return std::ldexp(1.0 + 0.6822701 * f + 0.31772992 * f * f, static_cast<int>(k));
}
}

TEST(AudioMixerFastMathTest, TheExponentFollowsItsPolynomialAndClampsBelow)
{
    const float inputs[] = {0.0f, 1.0f, -1.0f, 7.0f, 0.5f, -0.25f, 3.75f, -10.3f, -126.5f, -127.0f, -300.0f};
    for (float x : inputs)
    {
        // The tolerance is relative because the results run from 2^-127 to 128; a fixed one would
        // accept almost anything at the low end.
        const double expected = ExpectedExp2(x);
        EXPECT_NEAR(FastExp2(x), expected, expected * 2e-7) << x;
    }
    // Whole powers are exact, and the approximation stays within 0.55 % of the true power.
    EXPECT_EQ(FastExp2(0.0f), 1.0f);
    EXPECT_EQ(FastExp2(-3.0f), 0.125f);
    EXPECT_EQ(FastExp2(-300.0f), FastExp2(-127.0f));
    // 2^-127 is subnormal in float, so this fails if the lowest result is flushed to zero.
    EXPECT_GT(FastExp2(-127.0f), 0.0f);
    for (float x = -20.0f; x < 20.0f; x += 0.01f)
        ASSERT_NEAR(FastExp2(x) / std::exp2(x), 1.0, 0.0055) << x;
}

TEST(AudioMixerFastMathTest, TheLogarithmFollowsItsPolynomialOnTheMantissa)
{
    // A power of two has mantissa 1, so f = 0 and the polynomial, which has f as a factor, drops
    // out; the exponent alone remains, exactly.
    EXPECT_EQ(FastLog2(1.0f), 0.0f);
    EXPECT_EQ(FastLog2(8.0f), 3.0f);
    EXPECT_EQ(FastLog2(0.25f), -2.0f);
    // The mixer's decibel factor is this logarithm of 10.
    EXPECT_NEAR(FastLog2(10.0f), 3.322996f, 1e-6f);
    // 1.5 = 1.5 × 2^0: f = 0.5.
    const double f = 0.5;
    // The input is 3 = 1.5 × 2^1, so the exponent adds 1 and f = 0.5 adds about 0.5852: 1.5852
    // against a true 1.5850.
    EXPECT_NEAR(FastLog2(3.0f), 1.0 + f * (1.4379071 + f * (0.19438113 * f - 0.6322882)), 1e-6);
    // 1e-40 is subnormal and has no implied leading 1 in its mantissa, so reading its bits as for
    // a normal float would miss the true value of about -132.88.
    EXPECT_NEAR(FastLog2(1e-40f), std::log2(1e-40), 0.01);
    EXPECT_EQ(FastLog2(0.0f), -INFINITY);
    EXPECT_TRUE(std::isnan(FastLog2(-1.0f)));
    for (float y = 0.001f; y < 1000.0f; y *= 1.01f)
        ASSERT_NEAR(FastLog2(y), std::log2(y), 0.01) << y;
}

TEST(GroupFaderUnitTest, TheGainRampsAcrossTheBlockUnlessItsTargetIsUnity)
{
    // One row is a block with the given flags and gains. passes means that the output equals the
    // input, whatever current and target say; currentAfter is the gain the unit must have stored
    // afterwards.
    struct Case
    {
        const char* name;
        uint32_t flags;
        float current;
        float target;
        bool passes;
        float currentAfter;
    };
    // In the second row the stored gain becomes exactly 1, neither the target 1.0005 nor the old
    // 0.25. In the last, -6 × 0.05 × 3.322996 is -6 / 20 times the logarithm of 10, about -0.9969,
    // for a gain of about 0.501.
    const Case cases[] = {
        {"0 dB passes bit for bit", kGroupFaderApplyGain, 1.0f, 1.0f, true, 1.0f},
        {"within 0.001 of unity passes, and the next ramp starts from unity", kGroupFaderApplyGain, 0.25f, 1.0005f,
            true, 1.0f},
        {"no apply flag passes", 0, 1.0f, 0.5f, true, 1.0f},
        {"halving ramps", kGroupFaderApplyGain, 1.0f, 0.5f, false, 0.5f},
        {"silence stays exact zeros", kGroupFaderApplyGain, 0.0f, 0.0f, false, 0.0f},
        // A step that no float sum lands on: the ramp still ends exactly at the target.
        {"-6 dB lands on its gain", kGroupFaderApplyGain, 1.0f, FastExp2(-6.0f * 0.05f * 3.322996f), false,
            FastExp2(-6.0f * 0.05f * 3.322996f)},
    };
    const std::vector<float> input = ToneBlock();
    for (const Case& row : cases)
    {
        GroupFaderState fader;
        fader.flags = row.flags;
        fader.currentGain = row.current;
        fader.targetGain = row.target;
        AudioEffectState state = UnitState(&fader);
        // 9 lies outside the tone's ±0.5, so a sample the unit leaves unwritten can't match.
        std::vector<float> output(kSamples, 9.0f);
        ASSERT_EQ(GroupFaderProcess(&state, const_cast<float*>(input.data()), output.data(), kFrames, kChannels,
                      kChannels),
            0);
        // The unit must round as start plus step times frame does, because the comparison is
        // exact. Halving gives a step of -0.001953125: frame 0 still has gain 1 and frame 255 has
        // 0.501953125, one step short of the target.
        const float step = (row.target - row.current) / kFrames;
        for (size_t frame = 0; frame < kFrames; ++frame)
        {
            const float gain = row.current + step * static_cast<float>(frame);
            for (size_t channel = 0; channel < kChannels; ++channel)
            {
                const size_t index = frame * kChannels + channel;
                const float expected = row.passes ? input[index] : input[index] * gain;
                ASSERT_EQ(output[index], expected) << row.name << " " << index;
            }
        }
        // The ramp's last frame falls one step short, yet the stored gain must be the target
        // itself, or the next block would start a small new ramp.
        EXPECT_EQ(fader.currentGain.load(), row.currentAfter) << row.name;
        // The next block holds the gain the ramp reached.
        ASSERT_EQ(GroupFaderProcess(&state, const_cast<float*>(input.data()), output.data(), kFrames, kChannels,
                      kChannels),
            0);
        for (size_t index = 0; index < kSamples; ++index)
            ASSERT_EQ(output[index], row.passes ? input[index] : input[index] * row.target) << row.name << " " << index;
    }
}

TEST(GroupFaderUnitTest, TheLevelFollowerSmoothsThePeakPowerAndCountsDown)
{
    // The coefficient is chosen so that 0.3 s of frames, 14400 at 48 kHz, close about 99 % of the
    // distance to a constant input, which makes it about 0.0003. The expected value uses the fast
    // functions, since exact ones give a slightly different number.
    GroupFaderState reference;
    InitGroupFaderState(reference, 48000.0f);
    EXPECT_EQ(reference.levelCoefficient, 1.0f - FastExp2(FastLog2(1.0f - 0.99f) / (0.3f * 48000.0f)));
    // Without a sample rate the coefficient is 1, so the level takes a frame's peak power at once.
    GroupFaderState idle;
    InitGroupFaderState(idle, 0.0f);
    EXPECT_EQ(idle.levelCoefficient, 1.0f);

    // The countdown drops by the frames of the block: 2000 becomes 1744, while 100 - 256 would be
    // negative and is held at 0. A -1 is a state and not a count, so nothing is taken from it.
    struct Case
    {
        int32_t countdown;
        int32_t after;
    };
    // Counting down stops at 0; a suspended mixer's -1 stays.
    const Case cases[] = {{2000, 2000 - static_cast<int32_t>(kFrames)}, {100, 0}, {0, 0}, {-1, -1}};
    const std::vector<float> input = ToneBlock();
    for (const Case& row : cases)
    {
        GroupFaderState fader;
        InitGroupFaderState(fader, 48000.0f);
        fader.flags = kGroupFaderMeasureLevel | kGroupFaderApplyGain;
        fader.targetGain = 1.0f;
        fader.countdown = row.countdown;
        AudioEffectState state = UnitState(&fader);
        std::vector<float> output(kSamples);
        GroupFaderProcess(&state, const_cast<float*>(input.data()), output.data(), kFrames, kChannels, kChannels);
        float level = 0.0f;
        for (size_t frame = 0; frame < kFrames; ++frame)
        {
            const float peak = std::max(std::fabs(input[frame * 2]), std::fabs(input[frame * 2 + 1]));
            // The added 1e-16 keeps the level of a silent signal from decaying into subnormals; it
            // settles near 1e-16 / levelCoefficient instead.
            level = level + (peak * peak - level) * fader.levelCoefficient + 1e-16f;
        }
        EXPECT_EQ(fader.level.load(), level);
        EXPECT_GT(level, 0.0f);
        EXPECT_EQ(fader.countdown.load(), row.after) << row.countdown;
    }
}

TEST(SendReceiveUnitTest, ASendRampsItsLevelPerSampleIntoTheSideChainAndPassesItsInput)
{
    const std::vector<float> input = ToneBlock();
    MixerEffectMemory memory;
    // The ramp runs per sample, not per frame: sample i of 512 is sent at level i / 512, so the
    // left and right samples of a frame get slightly different levels.
    memory.level = 1.0f;
    memory.currentLevel = 0.0f;
    // Another send already put its part into the buffer this block.
    std::vector<float> sideChain(kSamples, 0.125f);
    AudioEffectState state = UnitState(&memory, sideChain.data(), sideChain.size());
    std::vector<float> output(kSamples);
    ASSERT_EQ(SendProcess(&state, const_cast<float*>(input.data()), output.data(), kFrames, kChannels, kChannels), 0);
    EXPECT_EQ(memcmp(output.data(), input.data(), kSamples * sizeof(float)), 0);
    // The first sample adds nothing, the last almost its whole input.
    EXPECT_EQ(sideChain[0], 0.125f);
    EXPECT_NEAR(sideChain[kSamples - 1] - 0.125f, input[kSamples - 1] * (kSamples - 1) / kSamples, 1e-6f);
    EXPECT_NEAR(sideChain[kSamples / 2] - 0.125f, input[kSamples / 2] * 0.5f, 1e-6f);
    EXPECT_NEAR(memory.currentLevel.load(), 1.0f, 1e-5f);

    // At its level the next block adds its input whole.
    std::fill(sideChain.begin(), sideChain.end(), 0.0f);
    // The end of the ramp was checked with a tolerance, so the level is set to exactly 1 here; a
    // remainder of the ramp would break the exact comparison below.
    memory.currentLevel = 1.0f;
    SendProcess(&state, const_cast<float*>(input.data()), output.data(), kFrames, kChannels, kChannels);
    for (size_t index = 0; index < kSamples; ++index)
        ASSERT_EQ(sideChain[index], input[index]) << index;
}

TEST(SendReceiveUnitTest, AReceiveAddsItsSideChainAndWithoutASendPassesItsInputUnchanged)
{
    const std::vector<float> input = ToneBlock();
    MixerEffectMemory memory;
    std::vector<float> sideChain(kSamples, 0.0f);
    AudioEffectState state = UnitState(&memory, sideChain.data(), sideChain.size());
    std::vector<float> output(kSamples, 9.0f);
    ASSERT_EQ(ReceiveProcess(&state, const_cast<float*>(input.data()), output.data(), kFrames, kChannels, kChannels),
        0);
    EXPECT_EQ(memcmp(output.data(), input.data(), kSamples * sizeof(float)), 0);
    for (size_t index = 0; index < kSamples; ++index)
        sideChain[index] = 0.001f * static_cast<float>(index);
    ReceiveProcess(&state, const_cast<float*>(input.data()), output.data(), kFrames, kChannels, kChannels);
    for (size_t index = 0; index < kSamples; ++index)
        ASSERT_EQ(output[index], input[index] + sideChain[index]) << index;
}

// Blocks of more input channels than the buffer holds touch only what it holds (the sanitizer
// reports the access past it otherwise), and the rest of the signal passes.
TEST(SendReceiveUnitTest, SendsReceivesAndDucksKeepToTheirSideChainBuffer)
{
    const std::vector<float> input = ToneBlock();
    // The buffer holds 256 floats against 512 in the block, so it ends after frame 127: sample 0
    // lies inside it and sample 511 outside.
    std::vector<float> sideChain(kSamples / 2, 0.25f);
    std::vector<float> output(kSamples);
    MixerEffectMemory memory;
    memory.level = 1.0f;
    memory.currentLevel = 1.0f;
    AudioEffectState send = UnitState(&memory, sideChain.data(), sideChain.size());
    SendProcess(&send, const_cast<float*>(input.data()), output.data(), kFrames, kChannels, kChannels);
    EXPECT_EQ(memcmp(output.data(), input.data(), kSamples * sizeof(float)), 0);
    AudioEffectState receive = UnitState(&memory, sideChain.data(), sideChain.size());
    ReceiveProcess(&receive, const_cast<float*>(input.data()), output.data(), kFrames, kChannels, kChannels);
    // The buffer is read after the receive has run, so this also needs the receive to leave the
    // buffer's contents in place.
    EXPECT_EQ(output[0], input[0] + sideChain[0]);
    EXPECT_EQ(output[kSamples - 1], input[kSamples - 1]);
    AudioEffectState duck = UnitState(nullptr, sideChain.data(), sideChain.size());
    // The create callback makes the duck's state and stores it in unitData, hence the null passed
    // above and the release that must follow.
    ASSERT_EQ(DuckVolumeCreate(&duck), 0);
    DuckVolumeProcess(&duck, const_cast<float*>(input.data()), output.data(), kFrames, kChannels, kChannels);
    DuckVolumeRelease(&duck);
}

namespace
{
// A duck over its own state, run block by block.
struct DuckRun
{
    // Must stay declared before state, whose initialiser takes the buffer's address: members are
    // initialised in declaration order.
    std::vector<float> sideChain = std::vector<float>(kSamples, 0.0f);
    AudioEffectState state = UnitState(nullptr, sideChain.data(), sideChain.size());

    DuckRun() { EXPECT_EQ(DuckVolumeCreate(&state), 0); }
    ~DuckRun() { DuckVolumeRelease(&state); }
    DuckVolumeState& Duck() { return *static_cast<DuckVolumeState*>(state.unitData); }
    void Set(int32_t index, float value) { DuckVolumeSetFloatParameter(&state, index, value); }
    std::vector<float> Process(const std::vector<float>& input)
    {
        std::vector<float> output(kSamples);
        DuckVolumeProcess(&state, const_cast<float*>(input.data()), output.data(), kFrames, kChannels, kChannels);
        return output;
    }
};
}

TEST(DuckVolumeUnitTest, ADuckCreatedInSilenceReachesItsMakeUpGainWithinEightFrames)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemAudio);
    {
        DuckRun run;
        EXPECT_EQ(run.Duck().gain, 0.0f);
        EXPECT_EQ(run.Duck().parameters[kDuckVolumeThreshold], -10.0f);
        const std::vector<float> silence(kSamples, 0.0f);
        run.Process(silence);
        EXPECT_EQ(run.Duck().gain, 1.0f);
        // The ramp: an eighth of the target a frame.
        DuckRun ramp;
        // Nine frames at 1e-6, far below the threshold of -10 dB, so no compression acts and
        // output divided by input is the gain itself.
        std::vector<float> single(kChannels * 9, 1e-6f);
        std::vector<float> out(single.size());
        DuckVolumeProcess(&ramp.state, single.data(), out.data(), 9, kChannels, kChannels);
        for (size_t frame = 0; frame < 8; ++frame)
            EXPECT_FLOAT_EQ(out[frame * 2] / 1e-6f, 0.125f * static_cast<float>(frame + 1)) << frame;
        // Index 16 is the left sample of frame 8. The gain reached 1 at frame 7 and must hold
        // there, not go on to 1.125.
        EXPECT_FLOAT_EQ(out[16] / 1e-6f, 1.0f);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), before);
}

TEST(DuckVolumeUnitTest, WithKneeZeroAndThresholdAtFullScaleAQuietSignalGetsOnlyTheMakeUpGain)
{
    DuckRun run;
    // The 0.9 tone stays under the 0 dB threshold, so the make-up gain alone remains: 6 dB is
    // 10^(6 / 20) = 10^0.3, about 1.995. Peaks then reach about 1.8, so the unit must not clip.
    run.Set(kDuckVolumeKnee, 0.0f);
    run.Set(kDuckVolumeThreshold, 0.0f);
    run.Set(kDuckVolumeMakeUpGain, 6.0f);
    run.Set(kDuckVolumeSideChainMix, 0.0f);
    const std::vector<float> input = ToneBlock(0.9f);
    // The first block holds the rise of the gain from 0 and is discarded.
    run.Process(input);
    const std::vector<float> output = run.Process(input);
    const float makeUp = std::pow(10.0f, 0.3f);
    for (size_t index = 0; index < kSamples; ++index)
        ASSERT_NEAR(output[index], input[index] * makeUp, 1e-5f) << index;
}

TEST(DuckVolumeUnitTest, WithSideChainMixZeroOnlyItsOwnInputIsDetected)
{
    const std::vector<float> input = ToneBlock(0.5f);
    DuckRun quiet;
    DuckRun loud;
    for (DuckRun* run : {&quiet, &loud})
    {
        run->Set(kDuckVolumeSideChainMix, 0.0f);
        run->Set(kDuckVolumeThreshold, -30.0f);
    }
    std::fill(loud.sideChain.begin(), loud.sideChain.end(), 4.0f);
    std::vector<float> a;
    std::vector<float> b;
    for (int block = 0; block < 20; ++block)
    {
        a = quiet.Process(input);
        b = loud.Process(input);
    }
    EXPECT_EQ(a, b);
    // The input alone is above the threshold: it is ducked.
    EXPECT_LT(quiet.Duck().gain, 0.9f);
}

TEST(DuckVolumeUnitTest, AKeyAboveTheKneeSettlesAtTheCompressorsStaticGain)
{
    struct Case
    {
        float threshold;
        float ratio;
        float key;
    };
    const Case cases[] = {{-20.0f, 4.0f, 0.5f}, {-40.0f, 2.0f, 0.1f}, {-10.0f, 10.0f, 0.9f}};
    const std::vector<float> input = ToneBlock(0.25f);
    for (const Case& row : cases)
    {
        DuckRun run;
        run.Set(kDuckVolumeThreshold, row.threshold);
        run.Set(kDuckVolumeRatio, row.ratio);
        run.Set(kDuckVolumeKnee, 0.0f);
        run.Set(kDuckVolumeAttackTime, 0.001f);
        // A constant key lets the gain settle on one value. The expected gain is worked out from
        // the key alone, without the 0.25 tone.
        std::fill(run.sideChain.begin(), run.sideChain.end(), row.key);
        for (int block = 0; block < 200; ++block)
            run.Process(input);
        const double x = double(row.key) * row.key * std::pow(10.0, -0.1 * row.threshold);
        // In the first row x is 0.5² × 10² = 25. A ratio of 4 keeps a quarter of the excess in
        // decibels, so power is scaled by x^(1/4 - 1); the factor 0.5 turns that into an amplitude
        // gain, 25^-0.375, about 0.299.
        const double expected = std::pow(x, (1.0 / row.ratio - 1.0) * 0.5);
        EXPECT_NEAR(run.Duck().gain, expected, 1e-4) << row.threshold;
    }
}

TEST(DuckVolumeUnitTest, ParametersOutsideTheSevenAndAStateWithoutDataAreIgnored)
{
    DuckRun run;
    DuckVolumeState before = run.Duck();
    run.Set(7, 5.0f);
    run.Set(-1, 5.0f);
    EXPECT_EQ(memcmp(&before, &run.Duck(), sizeof(before)), 0);
    run.Set(kDuckVolumeSideChainMix, 0.5f);
    EXPECT_EQ(run.Duck().parameters[kDuckVolumeSideChainMix], 0.5f);
    AudioEffectState empty = UnitState(nullptr);
    EXPECT_EQ(DuckVolumeSetFloatParameter(&empty, 0, 1.0f), 0);
    const std::vector<float> input = ToneBlock();
    std::vector<float> output(kSamples);
    EXPECT_EQ(DuckVolumeProcess(&empty, const_cast<float*>(input.data()), output.data(), kFrames, kChannels, kChannels),
        0);
    EXPECT_EQ(output, input);
}

// The five definitions as the mixer hands them to the effect host: each makes a kit unit, and the
// duck's parameters reach its state through the kit's call, held to their ranges.
TEST(AudioMixerUnitDefinitionTest, EachUnitIsMadeThroughTheEffectHost)
{
    ScopedAudioKitEnvironment output{"QUELT_AUDIO_KIT_OUTPUT", "nosound-fast"};
    const int64_t before = GetMemoryLabelLiveBytes(kMemAudio);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    struct Case
    {
        const AudioEffectDefinition& definition;
        const char* name;
        bool sideChainTarget;
        int parameters;
    };
    const Case cases[] = {
        {GetEmbeddedFaderDefinition(), "EmbeddedFader", false, 0},
        {GetVUFaderDefinition(), "VUFader", false, 0},
        {GetSendDefinition(), "Send", false, 0},
        {GetReceiveDefinition(), "Receive", true, 0},
        {GetDuckVolumeDefinition(), "Duck Volume", true, 7},
    };
    std::vector<float> sideChain(system->SideChainBufferFloats(), 0.0f);
    GroupFaderState fader;
    MixerEffectMemory memory;
    for (const Case& row : cases)
    {
        MixerEffectEntry entry;
        ASSERT_TRUE(entry.SetPluginDefinition(row.definition)) << row.name;
        // The duck makes its own state, so it gets null. The others work on the caller's memory:
        // Send and Receive, told by their first letter, on a MixerEffectMemory, the two faders on
        // a GroupFaderState.
        void* unitData = row.parameters > 0 ? nullptr : (row.name[0] == 'S' || row.name[0] == 'R')
                                                                ? static_cast<void*>(&memory)
                                                                : static_cast<void*>(&fader);
        FMOD::DSP* unit = entry.CreateInstance(*system, unitData, row.sideChainTarget ? sideChain.data() : nullptr,
            nullptr, nullptr, row.sideChainTarget ? sideChain.size() : 0);
        ASSERT_NE(unit, nullptr) << row.name;
        char name[32] = {};
        unit->getInfo(name, nullptr, nullptr, nullptr, nullptr);
        EXPECT_STREQ(name, row.name);
        int count = -1;
        unit->getNumParameters(&count);
        EXPECT_EQ(count, row.parameters) << row.name;
        void* userData = nullptr;
        unit->getUserData(&userData);
        const AudioEffectState& state = *static_cast<AudioEffectState*>(userData);
        EXPECT_EQ((state.flags & kAudioEffectStateSideChainTarget) != 0, row.sideChainTarget) << row.name;
        if (row.parameters > 0)
        {
            char parameter[16] = {};
            float minimum = 0.0f;
            float maximum = 0.0f;
            ASSERT_EQ(unit->getParameterInfo(0, parameter, nullptr, nullptr, 0, &minimum, &maximum), FMOD_OK);
            EXPECT_STREQ(parameter, "Threshold");
            EXPECT_EQ(minimum, -80.0f);
            const DuckVolumeState& duck = *static_cast<const DuckVolumeState*>(state.unitData);
            // 0 lies below the ratio's range and is raised to its minimum of 0.2; the make-up gain
            // of 12 lies within its range and arrives unchanged.
            ASSERT_EQ(unit->setParameter(kDuckVolumeRatio, 0.0f), FMOD_OK);
            EXPECT_EQ(duck.parameters[kDuckVolumeRatio], 0.2f);
            ASSERT_EQ(unit->setParameter(kDuckVolumeMakeUpGain, 12.0f), FMOD_OK);
            EXPECT_EQ(duck.parameters[kDuckVolumeMakeUpGain], 12.0f);
        }
        unit->release();
        entry.Release();
    }
    system->release();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), before);
}

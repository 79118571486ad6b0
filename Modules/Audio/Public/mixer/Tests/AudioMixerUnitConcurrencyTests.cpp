// The mixer's units on a mixer thread while the main thread moves their targets, levels, flags and
// countdowns, as the mixer runtime does every frame: single values, no lock, each block seeing
// some value that was written.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "Modules/Audio/Public/mixer/AudioMixerUnitState.h"
#include "Modules/Audio/Public/mixer/GroupFaderUnit.h"
#include "Modules/Audio/Public/mixer/SendReceiveUnits.h"

TEST(AudioMixerUnitConcurrency, UnitsReadWhatTheMainThreadWritesWithoutALock)
{
    constexpr uint32_t kFrames = 256;
    constexpr size_t kSamples = kFrames * 2;
    GroupFaderState fader;
    InitGroupFaderState(fader, 48000.0f);
    fader.flags = kGroupFaderApplyGain | kGroupFaderMeasureLevel;
    MixerEffectMemory send;
    std::vector<float> sideChain(kSamples, 0.0f);
    std::atomic<bool> stop{false};
    std::atomic<bool> bounded{true};
    std::atomic<int> blocks{0};
    std::thread mixer([&] {
        AudioEffectState faderState{};
        faderState.sampleRate = 48000;
        faderState.unitData = &fader;
        AudioEffectState sendState{};
        sendState.sampleRate = 48000;
        sendState.unitData = &send;
        sendState.sideChainBuffer = sideChain.data();
        sendState.sideChainFloats = sideChain.size();
        std::vector<float> in(kSamples, 0.5f);
        std::vector<float> out(kSamples);
        while (!stop.load())
        {
            GroupFaderProcess(&faderState, in.data(), out.data(), kFrames, 2, 2);
            SendProcess(&sendState, out.data(), out.data(), kFrames, 2, 2);
            // Every gain and level written lies in 0 to 1, so every sample and the side-chain's
            // sum of one block stay within the input's size.
            for (size_t index = 0; index < kSamples; ++index)
            {
                if (!(std::fabs(out[index]) <= 0.5f + 1e-5f) || !(std::fabs(sideChain[index]) <= 0.5f + 1e-5f))
                    bounded.store(false);
                sideChain[index] = 0.0f;
            }
            blocks.fetch_add(1);
        }
    });
    // The writes go on until the mixer thread has run a few hundred blocks beside them.
    for (int step = 0; step < 20000 || blocks.load() < 300; ++step)
    {
        fader.targetGain.store(static_cast<float>(step % 11) / 10.0f, std::memory_order_relaxed);
        send.level.store(static_cast<float>(step % 7) / 6.0f, std::memory_order_relaxed);
        fader.flags.store(step % 3 == 0 ? kGroupFaderApplyGain : kGroupFaderApplyGain | kGroupFaderMeasureLevel,
            std::memory_order_relaxed);
        fader.countdown.store(48000, std::memory_order_relaxed);
        const float level = fader.level.load(std::memory_order_relaxed);
        if (!std::isfinite(level))
        {
            EXPECT_TRUE(std::isfinite(level));
        }
        if (step % 64 == 0)
            std::this_thread::yield();
    }
    stop.store(true);
    mixer.join();
    EXPECT_TRUE(bounded.load());
}

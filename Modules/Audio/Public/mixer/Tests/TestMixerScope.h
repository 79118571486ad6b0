#pragma once
// The test mixer as a loaded asset, for the mixer's tests and its scripts' tests.
#include <gtest/gtest.h>

#include <memory>

#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/mixer/TestMixerConstant.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

// The test mixer as a loaded asset: the mixer with its groups and snapshots, built from the
// constant `build` makes (a test may spoil it) and listed with the audio manager.
struct TestMixerScope
{
    AudioMixer* mixer = nullptr;
    std::unique_ptr<TestMixerAssets> assets;

    explicit TestMixerScope(bool (*build)(AudioMixerConstant&, BlobAllocator&) = &BuildTestMixerConstant)
    {
        mixer = static_cast<AudioMixer*>(CreateObjectOfType(AudioMixer::GetClassTypeRecord()));
        mixer->Reset();
        mixer->SetName("TestMixer");
        assets = std::make_unique<TestMixerAssets>(mixer->GetInstanceID());
        mixer->SetMasterGroup(assets->groups[TestMixer::kMaster]->GetInstanceID());
        for (AudioMixerSnapshot* snapshot : assets->snapshots)
            mixer->AddSnapshot(snapshot->GetInstanceID());
        mixer->CheckConsistency();
        mixer->AdoptConstant(build);
        mixer->ApplyLoadedState(0);
    }
    ~TestMixerScope()
    {
        // A script may have destroyed the mixer already.
        if (mixer != nullptr)
            DestroyObjectInstance(mixer);
        assets.reset();
    }
    AudioMixerMemory& Runtime()
    {
        EXPECT_TRUE(mixer->EnsureRuntime());
        return *mixer->GetRuntime();
    }
    float Value(uint32_t parameter) { return Runtime().currentValues[parameter]; }
    AudioMixerSnapshot* Quiet() const { return assets->snapshots[1]; }
};


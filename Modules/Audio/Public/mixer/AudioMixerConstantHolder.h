#pragma once
// A constant stored as the mixer asset stores it, with the allocator its arrays come from, for the
// readers that take a constant alone from bytes: the mixer's tests and its fuzz target.
#include "Modules/Audio/Public/mixer/AudioMixerBlobAllocator.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

struct AudioMixerConstantHolder
{
    AudioMixerBlobAllocator blobs;
    AudioMixerConstant constant;

    AudioMixerConstantHolder() = default;
    AudioMixerConstantHolder(const AudioMixerConstantHolder&) = delete;
    AudioMixerConstantHolder& operator=(const AudioMixerConstantHolder&) = delete;
    ~AudioMixerConstantHolder() { ReleaseAudioMixerConstantArrays(constant, blobs); }

    static const char* GetTypeString() { return "AudioMixerConstantHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(constant, "m_MixerConstant");
        transfer.Align();
        transfer.SetBlobAllocator(nullptr);
    }
};

#pragma once
// The two muscle-clip fields of a stored clip: read type-checked into a clip, they give it a
// muscle clip and bindings the way a load does, and leave everything else as it was. The tests,
// the test scenes and the benchmarks build their clips through it.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstantTransfer.h"

struct StoredMuscleClip
{
    explicit StoredMuscleClip(MemLabelIdentifier label = kMemAnimation) : blobs{label} {}

    ChainedBlobAllocator blobs;
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(blobs);
    // A stored size of 0 means "no muscle clip".
    uint32_t size = 1832;
    AnimationClipBindingConstant bindings;

    static const char* GetTypeString() { return "AnimationClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        transfer.Transfer(size, "m_MuscleClipSize");
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(*muscle, "m_MuscleClip");
        transfer.SetBlobAllocator(nullptr);
        transfer.Transfer(bindings, "m_ClipBindingConstant");
    }
};

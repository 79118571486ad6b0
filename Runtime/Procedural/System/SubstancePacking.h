#pragma once
// Linking a batch of materials: every material's package pushed into one linker, its outputs
// re-made as shuffled outputs of the formats their textures need, the selected outputs linked
// into one binary and one engine handle shared through one holder. Input and output UIDs are
// mapped to their UIDs in the linked binary. Processing thread only, one call at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Procedural/Kit/KitInterface.h"

class ProceduralMaterialData;
class SubstanceHandleHolder;
struct SubstanceInput;
struct SubstanceOutputRecord;

/// The kit calls packing makes, so the tests can break each step; the kit's own by default.
struct SubstanceLinkerCalls
{
    int32_t (*createLinkerContext)(KitLinkerContext**, uint32_t, uint32_t) = &KitCreateLinkerContext;
    int32_t (*setLinkerCallback)(KitLinkerContext*, int32_t, void*) = &KitSetLinkerCallback;
    int32_t (*createLinkerHandle)(KitLinkerHandle**, KitLinkerContext*) = &KitCreateLinkerHandle;
    int32_t (*push)(KitLinkerHandle*, const void*, size_t) = &substanceLinkerHandlePushAssemblyMemory;
    int32_t (*shuffle)(KitLinkerHandle*, uint32_t*, uint32_t, uint32_t, uint32_t, const KitChannelShuffle*) = &KitShuffleOutput;
    int32_t (*setConstant)(KitLinkerHandle*, uint32_t, const int32_t[4]) = &KitSetConstantInput;
    int32_t (*select)(KitLinkerHandle*, uint32_t, uint32_t) = &substanceLinkerHandleSelectOutputs;
    int32_t (*link)(KitLinkerHandle*, const void**, size_t*) = &substanceLinkerHandleLink;
    int32_t (*releaseLinkerHandle)(KitLinkerHandle*) = &KitReleaseLinkerHandle;
    int32_t (*releaseLinkerContext)(KitLinkerContext*) = &KitReleaseLinkerContext;
    int32_t (*handleInit)(KitHandle**, KitContext*, const void*, size_t, void*) = &substanceHandleInit;
    int32_t (*getInputDesc)(KitHandle*, uint32_t, KitInputDesc*) = &KitGetInputDesc;
    int32_t (*releaseHandle)(KitHandle*) = &KitReleaseHandle;
    SubstanceHandleHolder* (*createHolder)() = nullptr;
};

/// Links the batch; each record ends broken (0x800) or linked (0x8000, with the holder). Errors
/// are logged with the fixed texts of each step.
void PackSubstances(const dynamic_array<ProceduralMaterialData*>& batch, KitContext* engineContext,
    const SubstanceLinkerCalls& calls = SubstanceLinkerCalls());

/// Re-makes each output as a shuffled output of its texture's format and channel arrangement;
/// 0 or the kit's failure code.
int32_t ShuffleOutputs(KitLinkerHandle* handle, dynamic_array<SubstanceOutputRecord>& outputs,
    dynamic_array<SubstanceInput>& inputs, const SubstanceLinkerCalls& calls = SubstanceLinkerCalls());

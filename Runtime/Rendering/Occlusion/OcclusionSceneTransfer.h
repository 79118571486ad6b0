#pragma once
// Scene table entries of the occlusion data asset: a structure of type "OcclusionScene" with
// "indexRenderers", "sizeRenderers", "indexPortals", "sizePortals" ("int") and "scene" ("GUID"),
// 32 bytes in the binary stream.
#include <cstddef>

#include "Runtime/Rendering/Occlusion/OcclusionCullingData.h"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<OcclusionScene>
{
    static const char* GetTypeString() { return "OcclusionScene"; }
    template<class TransferFunction>
    static void Transfer(OcclusionScene& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.indexRenderers, "indexRenderers");
        transfer.Transfer(data.sizeRenderers, "sizeRenderers");
        transfer.Transfer(data.indexPortals, "indexPortals");
        transfer.Transfer(data.sizePortals, "sizePortals");
        transfer.Transfer(data.scene, "scene");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<OcclusionScene> = 32;
template<>
inline constexpr bool kTransferMayHoldReferences<OcclusionScene> = false;

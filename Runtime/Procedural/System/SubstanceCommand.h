#pragma once
// One unit of work passed between the main thread and the processing thread. A command that
// carries a material's data owns it until it is dispatched; an output command owns its pixels
// until they are integrated or freed.
#include <cstdint>
#include <type_traits>

#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Procedural/Kit/KitInterface.h"

class ProceduralMaterialData;

enum SubstanceCommandKind : int32_t
{
    kSubstanceAddHandleUser = 0,
    kSubstanceReleaseCache = 1,
    kSubstanceError = 2,
    kSubstanceLinkPending = 3,
    kSubstanceEnableProcessing = 5,
    kSubstanceCompute = 6,
    kSubstanceRelink = 7,
    kSubstanceLink = 8,
    kSubstanceApplyAndCompute = 9,
    kSubstanceReleaseHandle = 10,
    kSubstanceApply = 11,
    kSubstanceOutput = 12,
    kSubstanceWaitFence = 13,
    kSubstanceSkipped = 14,
};

struct SubstanceCommand
{
    int32_t kind = 0;
    int32_t materialID = 0;
    int32_t textureID = 0;
    /// The error code, or the device fence of a fence wait.
    uint32_t code = 0;
    ProceduralMaterialData* data = nullptr;
    KitHandle* handle = nullptr;
    /// A static text (errors).
    const char* message = nullptr;
    SubstanceTexture texture;
};

template<>
struct IsByteRelocatable<SubstanceCommand> : std::true_type
{
};

#pragma once
// The copy of one ProceduralTexture's output description kept in a material's data: what the
// processing thread needs of the texture without touching it.
#include <cstdint>
#include <type_traits>  // the records relocate by bytes

#include "Runtime/Memory/Containers/IsByteRelocatable.h"

struct SubstanceOutputRecord
{
    /// The texture's instance ID; 0: an empty slot.
    int32_t textureID = 0;
    int32_t type = 0;
    uint32_t flags = 0;
    int32_t alphaSource = 0;
    /// The engine texture format the output uploads as.
    int32_t engineFormat = 0;
    /// "Format": 0 compressed, 1 RAW, 2 compressed without alpha, 3 RAW without alpha.
    int32_t format = 0;
    bool alphaSourceIsGrayscale = true;
    bool alphaSourceIsInverted = false;
    int32_t mipmaps = 0;
    /// High half: the UID in the package; low half: the UID in the linked binary.
    uint64_t substanceTextureUID = 0;
    uint64_t alphaSourceUID = 0;
    int32_t uploadState = 0;
    /// The texture holds generated pixels ("texture present").
    bool hasGeneratedContent = false;
    /// The texture's usage ("m_LightmapFormat"; 3 and 4 are normal maps).
    int32_t lastUsageMode = 0;
    /// The output selected in the linker; not stored.
    uint32_t selectUID = 0;

    uint32_t PackageUID() const { return uint32_t(substanceTextureUID >> 32); }
    uint32_t LinkedUID() const { return uint32_t(substanceTextureUID); }
};

template<>
struct IsByteRelocatable<SubstanceOutputRecord> : std::true_type
{
};

#pragma once
// Pass types and lighting paths: a pass's "LIGHTMODE" tag value names its type, and each type
// serves one lighting path (or none). The render loops pick passes by type, the parsed shader picks
// the sub-shader that serves each path. Plain tables: any thread once the tag registry exists.
#include <cstdint>

enum PassType : int32_t
{
    kPassTypeAlways = 0,
    kPassTypeVertex = 1,
    kPassTypeVertexLM = 2,
    kPassTypeVertexLMRGBM = 3,
    kPassTypeForwardBase = 4,
    kPassTypeForwardAdd = 5,
    kPassTypePrepassBase = 6,
    kPassTypePrepassFinal = 7,
    kPassTypeShadowCaster = 8,
    kPassTypeShadowCollector = 9,
    kPassTypeDeferred = 10,
    kPassTypeMeta = 11,
    kPassTypeMotionVectors = 12,
    /// Any "LIGHTMODE" value that names none of the types above.
    kPassTypeNeverExecuted = 13,
    kPassTypeTableCount = 14,
};

enum LightingPathCategory : int32_t
{
    kLightingPathNone = -1,
    kLightingPathVertex = 0,
    kLightingPathVertexLightmapped = 1,
    kLightingPathForward = 2,
    kLightingPathPrepass = 3,
    kLightingPathDeferred = 4,
    kLightingPathMotionVectors = 5,
    kLightingPathCategoryCount = 6,
};

/// The lighting path of a pass type; kLightingPathNone for types without one and outside 0..13.
LightingPathCategory GetPassTypeLightingPath(int32_t passType);
/// The pass type of a "LIGHTMODE" value tag id: the type whose value it is (0..12), else 13.
int32_t GetPassTypeOfLightModeValue(int32_t valueTagID);

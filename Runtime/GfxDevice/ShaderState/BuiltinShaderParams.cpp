/*
 * Translates built-in shader parameter names to fixed indices and back. Index to name reads the
 * constant arrays directly. Name to index searches sorted arrays of name and index pairs, which
 * the build step fills from the table names, the aliases and the array names. Those arrays and the
 * element counts live in one heap block behind a global pointer, so name lookups find nothing
 * before the build or after the cleanup, and the element-count getters may only be called in
 * between.
 */
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// Stands in for a name when the index is out of range, so the name queries never return null.
constexpr const char* kNoBuiltinName = "<noninit>";

// One map entry. Several names may share an index: "_World2Shadow1", "quelt_World2Shadow1" and
// "quelt_WorldToShadow1" all give 7.
struct BuiltinParamAlias
{
    const char* name;
    int32_t index;
};

// The elements of an array occupy consecutive indices: "_ShadowOffsets" with count 4 and first
// index 47 covers 47 to 50.
struct BuiltinParamArray
{
    const char* name;
    uint16_t count;
    int32_t firstIndex;
};

// An index only has meaning together with its table: "quelt_MatrixV" is 2 here but 1 in
// kMatrixNames.
constexpr const char* kInstanceMatrixNames[] = {
    "quelt_ObjectToWorld", "quelt_WorldToObject", "quelt_MatrixV", "quelt_MatrixInvV",
    "glstate_matrix_projection", "quelt_MatrixVP",
};
// The order is part of the contract. kVectorAliases, kVectorArrays and BuiltinVectorParamIndex
// repeat positions from this table as plain numbers, for example 38 for "_ProjectionParams".
// Inserting or moving a name means updating them too, and the size check below does not notice a
// mere reordering.
constexpr const char* kVectorNames[] = {
    "quelt_LightColor0", "quelt_LightColor1", "quelt_LightColor2", "quelt_LightColor3", "quelt_LightColor4",
    "quelt_LightColor5", "quelt_LightColor6", "quelt_LightColor7", "quelt_LightPosition0",
    "quelt_LightPosition1", "quelt_LightPosition2", "quelt_LightPosition3", "quelt_LightPosition4",
    "quelt_LightPosition5", "quelt_LightPosition6", "quelt_LightPosition7", "quelt_SpotDirection0",
    "quelt_SpotDirection1", "quelt_SpotDirection2", "quelt_SpotDirection3", "quelt_SpotDirection4",
    "quelt_SpotDirection5", "quelt_SpotDirection6", "quelt_SpotDirection7", "quelt_LightAtten0",
    "quelt_LightAtten1", "quelt_LightAtten2", "quelt_LightAtten3", "quelt_LightAtten4", "quelt_LightAtten5",
    "quelt_LightAtten6", "quelt_LightAtten7", "quelt_VertexLightParams", "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos", "quelt_WorldTransformParams",
    "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "quelt_OrthoParams", "_LightPositionRange",
    "quelt_Ambient", "quelt_LightmapFade", "quelt_OcclusionMaskSelector", "quelt_ProbesOcclusion",
    "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3", "_LightShadowData",
    "quelt_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar", "quelt_ShadowSplitSpheres0",
    "quelt_ShadowSplitSpheres1", "quelt_ShadowSplitSpheres2", "quelt_ShadowSplitSpheres3",
    "quelt_ShadowSplitSqRadii", "quelt_ShadowCascadeScales", "quelt_ShadowFadeCenterAndType",
    "quelt_ShadowColor", "quelt_LODFade", "quelt_LightmapST", "quelt_DynamicLightmapST", "quelt_SHAr",
    "quelt_SHAg", "quelt_SHAb", "quelt_SHBr", "quelt_SHBg", "quelt_SHBb", "quelt_SHC", "_Time", "_SinTime",
    "_CosTime", "_PiTime", "quelt_DeltaTime", "quelt_4LightPosX0", "quelt_4LightPosY0", "quelt_4LightPosZ0",
    "quelt_4LightAtten0", "quelt_FogStart", "quelt_FogEnd", "quelt_FogDensity", "quelt_FogColor",
    "quelt_FogParams", "quelt_CameraWorldClipPlanes0", "quelt_CameraWorldClipPlanes1",
    "quelt_CameraWorldClipPlanes2", "quelt_CameraWorldClipPlanes3", "quelt_CameraWorldClipPlanes4",
    "quelt_CameraWorldClipPlanes5", "quelt_AmbientSky", "quelt_AmbientEquator", "quelt_AmbientGround",
    "quelt_IndirectSpecColor", "quelt_SpecCube0_HDR", "quelt_SpecCube0_BoxMax", "quelt_SpecCube0_BoxMin",
    "quelt_SpecCube0_ProbePosition", "quelt_SpecCube1_HDR", "quelt_SpecCube1_BoxMax",
    "quelt_SpecCube1_BoxMin", "quelt_SpecCube1_ProbePosition", "quelt_BillboardNormal",
    "quelt_BillboardTangent", "quelt_BillboardCameraParams", "quelt_ProbeVolumeMin",
    "quelt_ProbeVolumeSizeInv", "quelt_ProbeVolumeParams", "quelt_StereoEyeIndex",
    "quelt_LightIndicesOffsetAndCount", "quelt_MotionVectorsParams",
};
// The first four positions must match BuiltinMatrixParamIndex, and the four shadow matrices must
// stay together at 6 to 9 for the aliases and the array entry.
constexpr const char* kMatrixNames[] = {
    "glstate_matrix_projection", "quelt_MatrixV", "quelt_MatrixInvV", "quelt_MatrixVP", "quelt_WorldToCamera",
    "quelt_CameraToWorld", "quelt_WorldToShadow0", "quelt_WorldToShadow1", "quelt_WorldToShadow2",
    "quelt_WorldToShadow3", "quelt_LightmapMatrix", "quelt_Projector", "quelt_ProjectorDistance",
    "quelt_ProjectorClip", "quelt_GUIClipTextureMatrix", "quelt_WorldToLight", "quelt_CameraProjection",
    "quelt_CameraInvProjection", "quelt_ProbeVolumeWorldToObject", "quelt_MatrixPreviousM",
    "quelt_MatrixPreviousVP", "quelt_MatrixNonJitteredVP",
};
// These names have no aliases. "gray" and "grey" are separate parameters with indices 3 and 4, so
// setting one leaves the other unchanged.
constexpr const char* kTexNames[] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "blackCube",
    "lightmap", "quelt_Lightmap", "quelt_LightmapInd", "quelt_ShadowMask", "quelt_DynamicLightmap",
    "quelt_DynamicDirectionality", "quelt_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D",
    "quelt_RandomRotation16", "quelt_NHxRoughness", "quelt_SpecCube0", "quelt_SpecCube1",
    "quelt_ProbeVolumeSH",
};

// Legacy names older shaders still use.
constexpr BuiltinParamAlias kInstanceMatrixAliases[] = {
    {"_Object2World", 0},
    {"_World2Object", 1},
};
// The numbers are positions in kVectorNames: "glstate_light2_spotDirection" gives 18, the place of
// "quelt_SpotDirection2". Only lights 0 to 3 have such names.
constexpr BuiltinParamAlias kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},
    {"glstate_light1_diffuse", 1},
    {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},
    {"glstate_light0_position", 8},
    {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},
    {"glstate_light3_position", 11},
    {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},
    {"glstate_light2_attenuation", 26},
    {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16},
    {"glstate_light1_spotDirection", 17},
    {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};
// The shadow names without a digit resolve to element 0 at index 6. They are plain aliases, so
// IsBuiltinArrayParamName returns false for them, although the element count stored at index 6 is
// 4.
constexpr BuiltinParamAlias kMatrixAliases[] = {
    {"_World2Shadow", 6},
    {"_World2Shadow0", 6},
    {"_World2Shadow1", 7},
    {"_World2Shadow2", 8},
    {"_World2Shadow3", 9},
    {"quelt_World2Shadow", 6},
    {"quelt_World2Shadow0", 6},
    {"quelt_World2Shadow1", 7},
    {"quelt_World2Shadow2", 8},
    {"quelt_World2Shadow3", 9},
    {"_WorldToCamera", 4},
    {"_CameraToWorld", 5},
    {"_GUIClipTextureMatrix", 14},
    {"_LightMatrix0", 15},
    {"_Projector", 11},
    {"_ProjectorDistance", 12},
    {"_ProjectorClip", 13},
};

// The array names: the name maps to the first element, and the array-length table says how many.
constexpr BuiltinParamArray kVectorArrays[] = {
    {"quelt_LightColor", 8, 0},
    {"quelt_LightPosition", 8, 8},
    {"quelt_SpotDirection", 8, 16},
    {"quelt_LightAtten", 8, 24},
    {"_ShadowOffsets", 4, 47},
    {"quelt_ShadowSplitSpheres", 4, 55},
    {"quelt_CameraWorldClipPlanes", 6, 87},
};
constexpr BuiltinParamArray kMatrixArrays[] = {
    {"quelt_WorldToShadow", 4, 6},
};

// The counts bound the name queries and, for vectors, matrices and textures, size the value
// arrays. Adding a name without raising its count therefore has to stop the build.
static_assert(std::size(kInstanceMatrixNames) == kBuiltinInstanceMatrixParamCount);
static_assert(std::size(kVectorNames) == kBuiltinVectorParamCount);
static_assert(std::size(kMatrixNames) == kBuiltinMatrixParamCount);
static_assert(std::size(kTexNames) == kBuiltinTexParamCount);

// Names point at the constant tables above and are never copied or freed.
using BuiltinParamMap = dynamic_array<BuiltinParamAlias>;

// Once built, each map is ordered by name for binary search. The size arrays are indexed by
// parameter index instead, not by map position.
struct BuiltinShaderParamTables
{
    BuiltinParamMap instanceMatrixMap {kMemShader};
    BuiltinParamMap vectorMap {kMemShader};
    // Holds 1 except where an array starts: entry 87 is 6, while entries 88 to 92 stay 1.
    dynamic_array<uint16_t> vectorArraySizes {kMemShader};
    BuiltinParamMap matrixMap {kMemShader};
    dynamic_array<uint16_t> matrixArraySizes {kMemShader};
    BuiltinParamMap texMap {kMemShader};
};

// Null before the build and after the cleanup. It is a plain pointer, so neither step may overlap
// with a lookup on another thread.
BuiltinShaderParamTables* g_BuiltinShaderParamTables = nullptr;

// Stores the table position inside the entry, because sorting later moves the entries and the
// position would otherwise be lost.
void AddBuiltinTableNames(BuiltinParamMap& map, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        map.push_back(BuiltinParamAlias {names[i], i});
}

template <size_t N>
void AddBuiltinAliases(BuiltinParamMap& map, const BuiltinParamAlias (&aliases)[N])
{
    for (const BuiltinParamAlias& alias : aliases)
        map.push_back(alias);
}

// Expects `sizes` to have been resized to the full parameter count already, since it overwrites
// the entry at the first element instead of appending.
template <size_t N>
void AddBuiltinArrays(BuiltinParamMap& map, dynamic_array<uint16_t>& sizes, const BuiltinParamArray (&arrays)[N])
{
    for (const BuiltinParamArray& array : arrays)
    {
        map.push_back(BuiltinParamAlias {array.name, array.firstIndex});
        sizes[size_t(array.firstIndex)] = array.count;
    }
}

// Must order names exactly as SortBuiltinMap does, or the binary search misses entries that exist.
bool BuiltinNameLess(const BuiltinParamAlias& entry, const char* name)
{
    return std::strcmp(entry.name, name) < 0;
}

// The sort does not keep equal names in order, so a name should occur only once in a map;
// otherwise it is unspecified which index a lookup returns.
void SortBuiltinMap(BuiltinParamMap& map)
{
    std::sort(map.begin(), map.end(),
        [](const BuiltinParamAlias& a, const BuiltinParamAlias& b) { return std::strcmp(a.name, b.name) < 0; });
}

// The member pointer picks the map to search, which lets the four public lookups share this body
// and its null checks.
bool FindInBuiltinMap(const BuiltinParamMap BuiltinShaderParamTables::*member, const char* name, int32_t* index)
{
    if (g_BuiltinShaderParamTables == nullptr || name == nullptr)
        return false;
    const BuiltinParamMap& map = g_BuiltinShaderParamTables->*member;
    // This yields the first entry not less than `name`, which can be the end or a different name.
    // Searching the vector map for "quelt_Fog" stops at "quelt_FogColor", and the comparison below
    // rejects it.
    const BuiltinParamAlias* found = std::lower_bound(map.begin(), map.end(), name, &BuiltinNameLess);
    if (found == map.end() || std::strcmp(found->name, name) != 0)
        return false;
    if (index != nullptr)
        *index = found->index;
    return true;
}

const char* BuiltinNameAt(const char* const* names, int count, int32_t index)
{
    // The unsigned comparison covers both bounds at once: -1 becomes 4294967295 and fails it.
    return uint32_t(index) < uint32_t(count) ? names[index] : kNoBuiltinName;
}
} // namespace

void BuildBuiltinShaderParamTables()
{
    if (g_BuiltinShaderParamTables != nullptr)
        return;
    void* block = AllocateMemory(sizeof(BuiltinShaderParamTables), alignof(BuiltinShaderParamTables), kMemShader);
    // The global pointer stays null here, so name lookups go on reporting every name as unknown.
    if (block == nullptr)
        return;
    BuiltinShaderParamTables* tables = new (block) BuiltinShaderParamTables();
    // The pointer is set before the maps are filled, so lookups must wait until this function has
    // returned.
    g_BuiltinShaderParamTables = tables;

    AddBuiltinTableNames(tables->instanceMatrixMap, kInstanceMatrixNames, kBuiltinInstanceMatrixParamCount);
    AddBuiltinAliases(tables->instanceMatrixMap, kInstanceMatrixAliases);
    SortBuiltinMap(tables->instanceMatrixMap);

    AddBuiltinTableNames(tables->vectorMap, kVectorNames, kBuiltinVectorParamCount);
    // Every parameter counts as a single element first. This has to precede AddBuiltinArrays,
    // which writes into the array by index.
    tables->vectorArraySizes.resize_initialized(kBuiltinVectorParamCount, 1);
    AddBuiltinAliases(tables->vectorMap, kVectorAliases);
    AddBuiltinArrays(tables->vectorMap, tables->vectorArraySizes, kVectorArrays);
    // Sorting comes last because the aliases and array names were appended after the table names,
    // and the search relies on the whole map being ordered.
    SortBuiltinMap(tables->vectorMap);

    AddBuiltinTableNames(tables->matrixMap, kMatrixNames, kBuiltinMatrixParamCount);
    tables->matrixArraySizes.resize_initialized(kBuiltinMatrixParamCount, 1);
    AddBuiltinAliases(tables->matrixMap, kMatrixAliases);
    AddBuiltinArrays(tables->matrixMap, tables->matrixArraySizes, kMatrixArrays);
    SortBuiltinMap(tables->matrixMap);

    AddBuiltinTableNames(tables->texMap, kTexNames, kBuiltinTexParamCount);
    SortBuiltinMap(tables->texMap);
}

void CleanupBuiltinShaderParamTables()
{
    BuiltinShaderParamTables* tables = g_BuiltinShaderParamTables;
    // Cleared before the block is freed, so a later lookup returns false and a later build starts
    // afresh.
    g_BuiltinShaderParamTables = nullptr;
    if (tables == nullptr)
        return;
    // The object was built by placement new in a labelled block, so its destructor is called by
    // hand and the block goes back under the same label.
    tables->~BuiltinShaderParamTables();
    FreeMemory(tables, kMemShader);
}

const char* GetBuiltinInstanceMatrixParamName(int32_t index)
{
    return BuiltinNameAt(kInstanceMatrixNames, kBuiltinInstanceMatrixParamCount, index);
}

const char* GetBuiltinVectorParamName(int32_t index)
{
    return BuiltinNameAt(kVectorNames, kBuiltinVectorParamCount, index);
}

const char* GetBuiltinMatrixParamName(int32_t index)
{
    return BuiltinNameAt(kMatrixNames, kBuiltinMatrixParamCount, index);
}

const char* GetBuiltinTexParamName(int32_t index)
{
    return BuiltinNameAt(kTexNames, kBuiltinTexParamCount, index);
}

bool FindBuiltinInstanceMatrixParam(const char* name, int32_t* index)
{
    return FindInBuiltinMap(&BuiltinShaderParamTables::instanceMatrixMap, name, index);
}

bool FindBuiltinVectorParam(const char* name, int32_t* index)
{
    return FindInBuiltinMap(&BuiltinShaderParamTables::vectorMap, name, index);
}

bool FindBuiltinMatrixParam(const char* name, int32_t* index)
{
    return FindInBuiltinMap(&BuiltinShaderParamTables::matrixMap, name, index);
}

bool FindBuiltinTexParam(const char* name, int32_t* index)
{
    return FindInBuiltinMap(&BuiltinShaderParamTables::texMap, name, index);
}

// Scans the constant tables, so it works without the maps. Element names such as
// "quelt_LightColor0" return false.
bool IsBuiltinArrayParamName(const char* name)
{
    if (name == nullptr)
        return false;
    for (const BuiltinParamArray& array : kVectorArrays)
        if (std::strcmp(array.name, name) == 0)
            return true;
    for (const BuiltinParamArray& array : kMatrixArrays)
        if (std::strcmp(array.name, name) == 0)
            return true;
    return false;
}

// Only the first element carries the array's count: index 8 gives 8, index 9 gives 1. The maps
// must have been built.
uint16_t GetBuiltinVectorParamArraySize(int32_t index)
{
    return g_BuiltinShaderParamTables->vectorArraySizes[size_t(index)];
}

uint16_t GetBuiltinMatrixParamArraySize(int32_t index)
{
    return g_BuiltinShaderParamTables->matrixArraySizes[size_t(index)];
}

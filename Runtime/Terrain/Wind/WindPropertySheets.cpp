#include "Runtime/Terrain/Wind/WindPropertySheets.h"

#include <cstring>
#include <new>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

namespace
{
constexpr const char* kWindPropertyNameTexts[kWindPropertyNameCount] = {"_ST_WindVector", "_ST_WindGlobal",
    "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip", "_ST_WindBranchAnchor",
    "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",
    "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple",
    "_ST_WindAnimation", "_WindEnabled"};

/// Interned during static initialisation, in their fixed order; the slots stay where they are, so
/// the names queued before the name table starts are resolved into them.
struct WindPropertyNameIDs
{
    int32_t ids[kWindPropertyNameCount];
    WindPropertyNameIDs()
    {
        for (int32_t i = 0; i < kWindPropertyNameCount; ++i)
        {
            ids[i] = -1;
            InternPropertyName(ids[i], kWindPropertyNameTexts[i]);
        }
    }
};
WindPropertyNameIDs s_WindPropertyNames;

constexpr int32_t kFullSheetVectors = SpeedTreeWind::kShaderValueCount;
/// The shader-value table rows a reduced sheet holds, in its order.
constexpr int32_t kReducedSheetRows[] = {0, 1, 6};
constexpr int32_t kReducedSheetVectors = int32_t(sizeof(kReducedSheetRows) / sizeof(kReducedSheetRows[0]));
/// "_ST_WindGlobal", whose x is the global clock, is the second vector of either layout.
constexpr int32_t kGlobalVector = 1;

/// Where a full sheet takes a tree's own clock instead of the wind's total: vector, component.
struct ClockComponent
{
    int32_t vector;
    int32_t component;
};
constexpr ClockComponent kClockComponents[SpeedTreeWind::kClocks] = {
    {1, 0}, {2, 0}, {2, 2}, {8, 0}, {9, 0}, {10, 2}, {11, 0}, {12, 0}, {13, 2}, {14, 0}};

uint32_t s_EmptyWindSheetHash[2] = {};

/// The last sheet a wind filled, as hashed. The trees of one wind whose clocks run together fill
/// byte-identical sheets, one after the other: comparing with this copy costs a fraction of
/// hashing the values again. Not under a watched label: it lives from the first fill until the
/// wind runtime stops.
ShaderParameterSheet* s_LastFilledWindSheet = nullptr;

void HashFilledWindSheet(ShaderParameterSheet& sheet)
{
    if (s_LastFilledWindSheet != nullptr && sheet.TakeHashesOfEqualSheet(*s_LastFilledWindSheet))
        return;
    sheet.ComputeHash();
    if (s_LastFilledWindSheet == nullptr)
    {
        void* memory = AllocateMemory(sizeof(ShaderParameterSheet), alignof(ShaderParameterSheet), kMemDefault);
        if (memory == nullptr)
            return;
        s_LastFilledWindSheet = new (memory) ShaderParameterSheet(kMemDefault);
    }
    s_LastFilledWindSheet->CopyFrom(sheet);
}

int32_t VectorCount(bool reduced)
{
    return reduced ? kReducedSheetVectors : kFullSheetVectors;
}

int32_t VectorRow(bool reduced, int32_t vector)
{
    return reduced ? kReducedSheetRows[vector] : vector;
}

/// True when the sheet is an owned wind sheet of the layout: "_WindEnabled" as its only float,
/// then the layout's vectors in order.
bool HasWindLayout(const ShaderParameterSheet& sheet, bool reduced)
{
    const int32_t vectors = VectorCount(reduced);
    if (!sheet.OwnsArrays() || sheet.GetCount() != 1 + vectors || sheet.GetSectionEnd(kShaderParamFloat) != 1 ||
        sheet.GetSectionEnd(kShaderParamVector) != 1 + vectors)
        return false;
    if (sheet.GetNameID(0) != s_WindPropertyNames.ids[kWindPropertyEnabled])
        return false;
    for (int32_t vector = 0; vector < vectors; ++vector)
    {
        if (sheet.GetNameID(1 + vector) != s_WindPropertyNames.ids[VectorRow(reduced, vector)])
            return false;
    }
    return true;
}

/// True when the laid-out sheet keeps the values where SetupWindPropertySheet puts them:
/// "_WindEnabled" at 0 and vector v at 16 + 16 v, so the table can go in as one block.
bool HasPackedWindValues(const ShaderParameterSheet& sheet, bool reduced)
{
    const uint32_t* packed = sheet.GetPackedWords();
    const int32_t vectors = VectorCount(reduced);
    uint32_t mismatch = GetShaderParamOffset(packed[0]);
    for (int32_t vector = 0; vector < vectors; ++vector)
        mismatch |= GetShaderParamOffset(packed[1 + vector]) ^ uint32_t(16 + 16 * vector);
    return mismatch == 0;
}

void WriteEnabled(ShaderParameterSheet& sheet, float value)
{
    std::memcpy(sheet.GetWritableValueData(0), &value, sizeof(value));
}

void WriteVector(ShaderParameterSheet& sheet, int32_t vector, const Vector4f& value)
{
    std::memcpy(sheet.GetWritableValueData(1 + vector), &value, sizeof(value));
}

void WriteVectorComponent(ShaderParameterSheet& sheet, int32_t vector, int32_t component, float value)
{
    std::memcpy(sheet.GetWritableValueData(1 + vector) + component * sizeof(float), &value, sizeof(value));
}

void ZeroWindValues(ShaderParameterSheet& sheet, bool reduced)
{
    WriteEnabled(sheet, 0.0f);
    for (int32_t vector = 0; vector < VectorCount(reduced); ++vector)
        WriteVector(sheet, vector, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}
} // namespace

int32_t GetWindPropertyNameID(int32_t name)
{
    return name >= 0 && name < kWindPropertyNameCount ? s_WindPropertyNames.ids[name] : -1;
}

void SetupWindPropertySheet(ShaderParameterSheet& sheet, bool reduced)
{
    sheet.Clear(true);
    const int32_t vectors = VectorCount(reduced);
    sheet.Reserve(uint32_t(1 + vectors));
    sheet.ReserveValueBytes(uint32_t(16 + 16 * vectors));
    if (sheet.AddNewProperty(s_WindPropertyNames.ids[kWindPropertyEnabled], kShaderParamFloat, 1) < 0)
        return;
    for (int32_t vector = 0; vector < vectors; ++vector)
    {
        if (sheet.AddNewProperty(s_WindPropertyNames.ids[VectorRow(reduced, vector)], kShaderParamVector, 1) < 0)
        {
            sheet.Clear(true);
            return;
        }
    }
    ZeroWindValues(sheet, reduced);
}

void FillWindPropertySheet(ShaderParameterSheet& sheet, bool reduced, const SpeedTreeWind* wind,
    const TreeWindState& state)
{
    if (!HasWindLayout(sheet, reduced))
    {
        SetupWindPropertySheet(sheet, reduced);
        if (!HasWindLayout(sheet, reduced))
            return;
    }
    else if (wind == nullptr && sheet.GetHash() == s_EmptyWindSheetHash[reduced ? 1 : 0])
        return;

    if (wind == nullptr)
        ZeroWindValues(sheet, reduced);
    else
    {
        const Vector4f* values = wind->GetShaderValues();
        if (!reduced && HasPackedWindValues(sheet, false))
        {
            // Every tree of every frame comes here: one block and plain stores, without going
            // back to the sheet for each value's place.
            uint8_t* const bytes = sheet.GetWritableValueData(0);
            const float enabled = 1.0f;
            std::memcpy(bytes, &enabled, sizeof(enabled));
            std::memcpy(bytes + 16, values, sizeof(Vector4f) * kFullSheetVectors);
            for (int32_t clock = 0; clock < SpeedTreeWind::kClocks; ++clock)
                std::memcpy(bytes + 16 + 16 * kClockComponents[clock].vector + 4 * kClockComponents[clock].component,
                    &state.clocks[clock], sizeof(float));
        }
        else
        {
            WriteEnabled(sheet, 1.0f);
            for (int32_t vector = 0; vector < VectorCount(reduced); ++vector)
                WriteVector(sheet, vector, values[VectorRow(reduced, vector)]);
            if (reduced)
                WriteVectorComponent(sheet, kGlobalVector, 0, 0.0f);
            else
            {
                for (int32_t clock = 0; clock < SpeedTreeWind::kClocks; ++clock)
                    WriteVectorComponent(sheet, kClockComponents[clock].vector, kClockComponents[clock].component,
                        state.clocks[clock]);
            }
        }
        HashFilledWindSheet(sheet);
        return;
    }
    sheet.ComputeHash();
}

void CopyReducedWindPropertySheet(ShaderParameterSheet& destination, const ShaderParameterSheet& source)
{
    SetupWindPropertySheet(destination, true);
    if (!HasWindLayout(destination, true) || !HasWindLayout(source, false))
        return;
    std::memcpy(destination.GetWritableValueData(0), source.GetValueData(0), sizeof(float));
    for (int32_t vector = 0; vector < kReducedSheetVectors; ++vector)
        std::memcpy(destination.GetWritableValueData(1 + vector), source.GetValueData(1 + kReducedSheetRows[vector]),
            sizeof(Vector4f));
    WriteVectorComponent(destination, kGlobalVector, 0, 0.0f);
}

void ReleaseWindSheetHashCopy()
{
    if (s_LastFilledWindSheet == nullptr)
        return;
    s_LastFilledWindSheet->~ShaderParameterSheet();
    FreeMemory(s_LastFilledWindSheet, kMemDefault);
    s_LastFilledWindSheet = nullptr;
}

uint32_t GetEmptyWindSheetHash(bool reduced)
{
    return s_EmptyWindSheetHash[reduced ? 1 : 0];
}

void ComputeEmptyWindSheetHashes()
{
    ShaderParameterSheet sheet(kMemTempAlloc);
    SetupWindPropertySheet(sheet, false);
    sheet.ComputeHash();
    s_EmptyWindSheetHash[0] = sheet.GetHash();
    SetupWindPropertySheet(sheet, true);
    sheet.ComputeHash();
    s_EmptyWindSheetHash[1] = sheet.GetHash();
}

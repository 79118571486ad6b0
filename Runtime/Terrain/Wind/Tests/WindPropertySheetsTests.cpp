/*
 * Checks how shader property sheets for wind are laid out, filled, cleared, copied and hashed, in
 * a full and a reduced layout. Most tests set up a sheet, fill it from one blowing wind and a tree
 * state with known clocks, and compare it with vectors derived from the wind's shader-value table.
 * The stored hash gets special attention, because a fill without a wind uses it to tell that a
 * sheet is already empty. Tests that write value bytes directly must therefore compute the hash
 * themselves when they need it current.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"
#include "Runtime/Terrain/Wind/Tests/WindPropertySheetGoldens.h"
#include "Runtime/Terrain/Wind/WindPropertySheets.h"

namespace
{
/// A wind blowing along +z whose every oscillation curve and the curves the table samples are
/// non-zero, advanced over two seconds, so that every table component the sheets carry is set.
SpeedTreeWind MakeBlowingWind()
{
    SpeedTreeWind wind;
    SpeedTreeWind::SParams& params = wind.m_sParams;
    for (int k = 0; k < SpeedTreeWind::kCurveSamples; ++k)
    {
        // Each oscillation curve is flat but has its own height, 1 for the first, 2 for the second
        // and so on, so the sampled strength does not matter and mixed-up curves give different
        // values.
        for (int r = 0; r < SpeedTreeWind::kOscillationCurves; ++r)
            params.m_afOscillation[r][k] = float(r + 1);
        params.m_afGlobalDistance[k] = 0.25f;
        params.m_afGlobalDirectionAdherence[k] = 0.5f;
        params.m_sBranches[0].m_afDirectionAdherence[k] = 0.75f;
        params.m_sBranches[1].m_afDirectionAdherence[k] = 1.25f;
    }
    wind.SetDirectionAndStrength(0.0f, 0.0f, 1.0f, 1.0f);
    wind.Advance(true, 0.0);
    // The second call, two seconds after the first, gives the clocks time to move away from zero.
    wind.Advance(true, 2.0);
    return wind;
}

TreeWindState MakeState()
{
    TreeWindState state;
    // The clocks get the distinct values 100, 101 and so on, so a clock written to another one's
    // place is noticed.
    for (int clock = 0; clock < SpeedTreeWind::kClocks; ++clock)
        state.clocks[clock] = 100.0f + float(clock);
    return state;
}

} // namespace

TEST(WindPropertySheets, TheNamesAreInternedInTheirOrder)
{
    // The position in this array is the name index. The positions from 0 to 14 are also the
    // shader-value table rows, which is why other tests pass a row straight to
    // GetWindPropertyNameID.
    const char* texts[kWindPropertyNameCount] = {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch",
        "_ST_WindBranchTwitch", "_ST_WindBranchWhip", "_ST_WindBranchAnchor", "_ST_WindBranchAdherences",
        "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch",
        "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple",
        "_ST_WindAnimation", "_WindEnabled"};
    for (int32_t name = 0; name < kWindPropertyNameCount; ++name)
    {
        int32_t id = -1;
        InternPropertyName(id, texts[name]);
        EXPECT_NE(id, -1) << texts[name];
        EXPECT_EQ(GetWindPropertyNameID(name), id) << texts[name];
    }
    // One past the last name is answered with -1 rather than with an ID.
    EXPECT_EQ(GetWindPropertyNameID(kWindPropertyNameCount), -1);
}

// The fill writes each value through its property: the float section comes first and vector
// values start on 16 bytes, so the 61 (or 13) values are not one run of floats.
TEST(WindPropertySheets, ALaidOutSheetHoldsTheEnabledFloatThenTheVectorsOnSixteenBytes)
{
    for (const WindSheetLayout& layout : kWindSheetLayouts)
    {
        SCOPED_TRACE(layout.reduced ? "reduced" : "full");
        ShaderParameterSheet sheet;
        // A property that neither layout contains: the count below shows that the setup drops what
        // the sheet held before.
        sheet.SetFloat(GetWindPropertyNameID(kWindPropertyAnimation), 3.0f);
        SetupWindPropertySheet(sheet, layout.reduced);
        const int32_t vectors = int32_t(layout.rows.size());
        ASSERT_EQ(sheet.GetCount(), 1 + vectors);
        // Section ends are running totals over the kinds: the float is property 0, the vectors
        // follow from 1, and an equal end for textures means that there are none.
        EXPECT_EQ(sheet.GetSectionEnd(kShaderParamFloat), 1);
        EXPECT_EQ(sheet.GetSectionEnd(kShaderParamVector), 1 + vectors);
        EXPECT_EQ(sheet.GetSectionEnd(kShaderParamTexture), 1 + vectors);
        EXPECT_EQ(sheet.GetNameID(0), GetWindPropertyNameID(kWindPropertyEnabled));
        EXPECT_EQ(GetShaderParamOffset(sheet.GetPackedWord(0)), 0u);
        for (int32_t vector = 0; vector < vectors; ++vector)
        {
            EXPECT_EQ(sheet.GetNameID(1 + vector), GetWindPropertyNameID(layout.rows[vector]));
            // The float takes 4 bytes and the first vector starts at 16, the next at 32. That
            // makes 16 + 16 * 15 = 256 bytes for the full sheet and 16 + 16 * 3 = 64 for the
            // reduced one.
            EXPECT_EQ(GetShaderParamOffset(sheet.GetPackedWord(1 + vector)), uint32_t(16 + 16 * vector));
            EXPECT_EQ(sheet.GetArraySize(1 + vector), 1);
        }
        EXPECT_EQ(sheet.GetValueByteSize(), uint32_t(16 + 16 * vectors));
        // This covers the 12 bytes between the float and the first vector too. They have to be
        // zero, or sheets with equal values could differ in a comparison of their bytes.
        for (uint32_t byte = 0; byte < sheet.GetValueByteSize(); ++byte)
            EXPECT_EQ(sheet.GetValueBytes()[byte], 0u) << byte;
    }
}

TEST(WindPropertySheets, AWindFillsItsTableWithTheTreesOwnClocks)
{
    const SpeedTreeWind wind = MakeBlowingWind();
    const TreeWindState state = MakeState();
    const Vector4f* table = wind.GetShaderValues();
    // The reduced sheet must hold 0 in this component. Were the table's own value 0 as well, a
    // fill that forgot to clear it would still pass.
    ASSERT_NE(table[1].x, 0.0f) << "the global clock has moved";
    ASSERT_NE(table[6].x, 0.0f);

    for (const WindSheetLayout& layout : kWindSheetLayouts)
    {
        SCOPED_TRACE(layout.reduced ? "reduced" : "full");
        ShaderParameterSheet sheet;
        SetupWindPropertySheet(sheet, layout.reduced);
        FillWindPropertySheet(sheet, layout.reduced, &wind, state);
        ExpectFilledWindSheet(sheet, layout.reduced, table, state);
        // The hash is current: computing it again changes nothing.
        const uint32_t hash = sheet.GetHash();
        EXPECT_NE(hash, GetEmptyWindSheetHash(layout.reduced));
        sheet.ComputeHash();
        EXPECT_EQ(sheet.GetHash(), hash);
    }
}

TEST(WindPropertySheets, WithoutAWindTheSheetIsClearedOnceAndThenLeftAlone)
{
    const SpeedTreeWind wind = MakeBlowingWind();
    const TreeWindState state = MakeState();
    for (const WindSheetLayout& layout : kWindSheetLayouts)
    {
        SCOPED_TRACE(layout.reduced ? "reduced" : "full");
        ShaderParameterSheet sheet;
        SetupWindPropertySheet(sheet, layout.reduced);
        FillWindPropertySheet(sheet, layout.reduced, &wind, state);
        FillWindPropertySheet(sheet, layout.reduced, nullptr, state);
        for (uint32_t byte = 0; byte < sheet.GetValueByteSize(); ++byte)
            EXPECT_EQ(sheet.GetValueBytes()[byte], 0u) << byte;
        EXPECT_EQ(sheet.GetHash(), GetEmptyWindSheetHash(layout.reduced));

        // The hash says the sheet is empty, so the value written behind its back stays.
        const float stray = 7.0f;
        // Writing through the pointer leaves the stored hash as it was. A second clearing would
        // turn this 7 back into 0, so its survival proves that the fill returned early.
        std::memcpy(sheet.GetWritableValueData(0), &stray, sizeof(stray));
        FillWindPropertySheet(sheet, layout.reduced, nullptr, state);
        EXPECT_EQ(WindSheetFloat(sheet, 0), stray);
    }
}

// A sheet with the wind's names whose values lie elsewhere than where the layout puts them (the
// float added after the vectors) is still filled through each property's own place.
TEST(WindPropertySheets, ASheetWithTheValuesInAnotherOrderIsFilledInItsOwnPlaces)
{
    const SpeedTreeWind wind = MakeBlowingWind();
    const TreeWindState state = MakeState();
    for (const WindSheetLayout& layout : kWindSheetLayouts)
    {
        SCOPED_TRACE(layout.reduced ? "reduced" : "full");
        ShaderParameterSheet sheet;
        // Adding the vectors first gives them the front of the value bytes.
        for (int32_t row : layout.rows)
            ASSERT_GE(sheet.AddNewProperty(GetWindPropertyNameID(row), kShaderParamVector, 1), 0);
        ASSERT_GE(sheet.AddNewProperty(GetWindPropertyNameID(kWindPropertyEnabled), kShaderParamFloat, 1), 0);
        // The float is property 0 although it was added last, because properties are grouped by
        // kind; only its value's offset shows the order of adding.
        ASSERT_NE(GetShaderParamOffset(sheet.GetPackedWord(0)), 0u) << "the float's value comes last";
        const uint32_t floatOffset = GetShaderParamOffset(sheet.GetPackedWord(0));
        FillWindPropertySheet(sheet, layout.reduced, &wind, state);
        // Filled as it was, not laid out afresh.
        EXPECT_EQ(GetShaderParamOffset(sheet.GetPackedWord(0)), floatOffset);
        ExpectFilledWindSheet(sheet, layout.reduced, wind.GetShaderValues(), state);
    }
}

// Trees of one wind fill equal sheets one after another, and a fill may take the hash of the
// sheet filled before it: every sheet of a run of fills, equal or not to the one before, must
// hold the hash of its own bytes, hashed afresh.
TEST(WindPropertySheets, EveryFillHoldsTheHashOfItsOwnValues)
{
    const SpeedTreeWind wind = MakeBlowingWind();
    SpeedTreeWind later = MakeBlowingWind();
    // One more second of wind changes the table, while the tree's clocks stay the same.
    later.Advance(true, 3.0);
    const TreeWindState state = MakeState();
    TreeWindState nudged = state;
    // The smallest possible change: the float after 109 is about 0.0000076 higher. A fill that
    // compared values with a tolerance would wrongly take over the previous hash.
    nudged.clocks[SpeedTreeWind::kClocks - 1] = std::nextafter(nudged.clocks[SpeedTreeWind::kClocks - 1], 1e9f);
    struct Fill
    {
        const char* name;
        bool reduced;
        const SpeedTreeWind* wind;
        const TreeWindState* state;
    };
    // The order matters, since each fill is tested against the one before it: an equal sheet, a
    // barely different one, the other layout, another wind and a cleared sheet each come just
    // before a fill that must not be misled.
    const Fill fills[] = {
        {"first", false, &wind, &state},
        {"the same again", false, &wind, &state},
        {"last clock one step up", false, &wind, &nudged},
        {"back to the first", false, &wind, &state},
        {"reduced", true, &wind, &state},
        {"reduced, its clock ignored", true, &wind, &nudged},
        {"full after reduced", false, &wind, &state},
        {"a later wind", false, &later, &state},
        {"no wind", false, nullptr, &state},
        {"the first after no wind", false, &wind, &state},
    };
    // Held by pointer, the earlier sheets stay alive at their addresses while the vector grows.
    std::vector<std::unique_ptr<ShaderParameterSheet>> sheets;
    std::vector<uint32_t> hashes;
    for (const Fill& fill : fills)
    {
        SCOPED_TRACE(fill.name);
        ShaderParameterSheet& sheet = *sheets.emplace_back(std::make_unique<ShaderParameterSheet>());
        SetupWindPropertySheet(sheet, fill.reduced);
        FillWindPropertySheet(sheet, fill.reduced, fill.wind, *fill.state);
        ShaderParameterSheet fresh;
        SetupWindPropertySheet(fresh, fill.reduced);
        ASSERT_EQ(fresh.GetValueByteSize(), sheet.GetValueByteSize());
        // In a freshly laid out sheet property 0 has offset 0, so its pointer is the start of all
        // value bytes and the whole block can be copied at once.
        std::memcpy(fresh.GetWritableValueData(0), sheet.GetValueBytes(), sheet.GetValueByteSize());
        fresh.ComputeHash();
        EXPECT_EQ(sheet.GetHash(), fresh.GetHash());
        EXPECT_EQ(sheet.GetLayoutHash(), fresh.GetLayoutHash());
        hashes.push_back(sheet.GetHash());
    }
    EXPECT_EQ(hashes[1], hashes[0]);
    EXPECT_NE(hashes[2], hashes[1]);
    EXPECT_EQ(hashes[3], hashes[0]);
    // The reduced layout carries none of the tree's clocks, so the nudged clock leaves no trace.
    EXPECT_EQ(hashes[5], hashes[4]);
    EXPECT_NE(hashes[7], hashes[6]);
    // The cleared sheet in between must not leave its empty hash behind for this one.
    EXPECT_EQ(hashes[9], hashes[0]);
}

TEST(WindPropertySheets, EmptyHashesAreThoseOfFreshLayouts)
{
    for (const WindSheetLayout& layout : kWindSheetLayouts)
    {
        ShaderParameterSheet sheet;
        SetupWindPropertySheet(sheet, layout.reduced);
        sheet.ComputeHash();
        EXPECT_EQ(sheet.GetHash(), GetEmptyWindSheetHash(layout.reduced));
    }
    // Zero values alone do not decide the hash: the two empty layouts have to stay apart, or one
    // could pass for the other.
    EXPECT_NE(GetEmptyWindSheetHash(false), GetEmptyWindSheetHash(true));
}

TEST(WindPropertySheets, ASheetWithoutTheLayoutIsLaidOutBeforeItIsFilled)
{
    const SpeedTreeWind wind = MakeBlowingWind();
    const TreeWindState state = MakeState();
    ShaderParameterSheet other;
    other.SetVector(GetWindPropertyNameID(0), Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    // Holds wind properties, but of the reduced layout, and is then filled as a full sheet.
    ShaderParameterSheet wrongKind;
    SetupWindPropertySheet(wrongKind, true);
    ShaderParameterSheet* sheets[] = {&other, &wrongKind};
    for (ShaderParameterSheet* sheet : sheets)
    {
        FillWindPropertySheet(*sheet, false, &wind, state);
        // The enabled float and 15 vectors; the properties from before are gone.
        ASSERT_EQ(sheet->GetCount(), 16);
        EXPECT_EQ(WindSheetFloat(*sheet, 0), 1.0f);
        ExpectWindVector(WindSheetVector(*sheet, 1), wind.GetShaderValues()[0]);
        // Row 14 takes the tree's last clock, 100 + 9 = 109, as its x and the other components
        // from the table.
        ExpectWindVector(WindSheetVector(*sheet, 15), Vector4f(100.0f + 9.0f, wind.GetShaderValues()[14].y,
                                                  wind.GetShaderValues()[14].z, wind.GetShaderValues()[14].w));
    }
    // Never yet a wind sheet: laid out and cleared.
    ShaderParameterSheet blank;
    FillWindPropertySheet(blank, true, nullptr, state);
    // The float and the vectors of rows 0, 1 and 6.
    EXPECT_EQ(blank.GetCount(), 4);
    EXPECT_EQ(blank.GetHash(), GetEmptyWindSheetHash(true));
}

TEST(WindPropertySheets, TheReducedCopyOfAFullSheetIsTheReducedFill)
{
    const SpeedTreeWind wind = MakeBlowingWind();
    const TreeWindState state = MakeState();
    ShaderParameterSheet full;
    SetupWindPropertySheet(full, false);
    FillWindPropertySheet(full, false, &wind, state);
    ShaderParameterSheet filled;
    SetupWindPropertySheet(filled, true);
    FillWindPropertySheet(filled, true, &wind, state);

    ShaderParameterSheet copy;
    // More than a copy of three vectors: in the full sheet the x of row 1 is the tree's clock,
    // 100, while the reduced sheet has to hold 0 there.
    CopyReducedWindPropertySheet(copy, full);
    ASSERT_EQ(copy.GetCount(), 4);
    ASSERT_EQ(copy.GetValueByteSize(), filled.GetValueByteSize());
    EXPECT_EQ(std::memcmp(copy.GetValueBytes(), filled.GetValueBytes(), filled.GetValueByteSize()), 0);
    // The test computes the hash itself before comparing, so it does not depend on the copy having
    // done so.
    copy.ComputeHash();
    EXPECT_EQ(copy.GetHash(), filled.GetHash());

    // A source that is not a full wind sheet gives the empty reduced sheet.
    CopyReducedWindPropertySheet(copy, filled);
    copy.ComputeHash();
    EXPECT_EQ(copy.GetHash(), GetEmptyWindSheetHash(true));
}

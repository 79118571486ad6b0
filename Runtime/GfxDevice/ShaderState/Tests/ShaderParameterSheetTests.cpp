// The property sheet: sections, packed words, the array cap, hashes, the flat image and sharing.
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <xxhash.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Services/GlobalShaderSheetServices.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/ShaderState/ShaderValueLookup.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
int32_t SheetName(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

Vector4f SheetVector(float value)
{
    Vector4f vector;
    vector.x = vector.y = vector.z = vector.w = value;
    return vector;
}

// A sheet with one property of each kind, added out of section order.
void FillMixedSheet(ShaderParameterSheet& sheet)
{
    sheet.SetBuffer(SheetName("_SheetTestBuffer"), 9);
    sheet.SetTextureProperty(SheetName("_SheetTestTexture"), 33, 2);
    sheet.SetVector(SheetName("_SheetTestVector"), SheetVector(2.0f));
    sheet.SetFloat(SheetName("_SheetTestFloat"), 1.0f);
    const float matrices[32] = {};
    sheet.AddArrayProperty(SheetName("_SheetTestMatrices"), kShaderParamMatrix, matrices, 2);
}
} // namespace

TEST(ShaderParameterSheetTest, EachKindHasItsOwnSectionInTheFixedOrder)
{
    ShaderParameterSheet sheet;
    FillMixedSheet(sheet);
    ASSERT_EQ(sheet.GetCount(), 5);
    const char* expected[5] = {"_SheetTestFloat", "_SheetTestVector", "_SheetTestMatrices", "_SheetTestTexture", "_SheetTestBuffer"};
    for (int32_t type = 0; type < kShaderParamTypeCount; ++type)
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(sheet.GetSectionBegin(ShaderParamType(type)), type);
        EXPECT_EQ(sheet.GetSectionEnd(ShaderParamType(type)), type + 1);
        EXPECT_EQ(sheet.GetNameID(type), SheetName(expected[type]));
        EXPECT_EQ(sheet.Find(ShaderParamType(type), SheetName(expected[type])), type);
    }
    EXPECT_EQ(sheet.Find(kShaderParamFloat, SheetName("_SheetTestVector")), -1) << "a name is found in its own section only";
    EXPECT_EQ(sheet.GetArraySize(2), 2);
    const ShaderTextureValue* texture = sheet.FindTexture(SheetName("_SheetTestTexture"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->textureID, 33u);
    EXPECT_EQ(texture->dimension, 2);
}

// Sections are searched several names at a time: every section length up to past the longest
// block run, each name at every position, with neighbouring sections whose names a search reading
// outside its own would find, in a copy whose arrays end exactly at the last section (sanitizer
// builds see a read past them).
TEST(ShaderParameterSheetTest, EveryNameIsFoundAtItsIndexInSectionsOfAnyLength)
{
    for (int32_t count = 0; count <= 72; ++count)
    {
        SCOPED_TRACE(count);
        std::vector<int32_t> floats;
        std::vector<int32_t> vectors;
        ShaderParameterSheet built;
        for (int32_t i = 0; i < count; ++i)
        {
            floats.push_back(SheetName(("_SheetFindFloat" + std::to_string(i)).c_str()));
            vectors.push_back(SheetName(("_SheetFindVector" + std::to_string(i)).c_str()));
            built.SetFloat(floats.back(), float(i));
            built.SetVector(vectors.back(), SheetVector(float(i)));
        }
        // A name appended a second time: the first of the two answers, as before the second.
        if (count > 0)
            built.FindOrAddProperty(floats.back(), kShaderParamFloat, 1, kShaderPropertyFlagAppend);
        const int32_t floatCount = count > 0 ? count + 1 : 0;
        const ShaderParameterSheet sheet(kMemMaterial, built);
        ASSERT_EQ(sheet.GetSectionEnd(kShaderParamFloat), floatCount);
        for (int32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(sheet.Find(kShaderParamFloat, floats[i]), i);
            EXPECT_EQ(sheet.Find(kShaderParamVector, vectors[i]), floatCount + i);
            EXPECT_EQ(sheet.Find(kShaderParamFloat, vectors[i]), -1);
            EXPECT_EQ(sheet.Find(kShaderParamVector, floats[i]), -1);
        }
        EXPECT_EQ(sheet.Find(kShaderParamFloat, SheetName("_SheetFindAbsent")), -1);
        EXPECT_EQ(sheet.Find(kShaderParamMatrix, count > 0 ? vectors[0] : 0), -1);
    }
}

// The section search against a name-by-name scan of the same names: every section length up to
// past the 64 names it scans without leaving early, with from none to more than a window's width
// of other names before and after it, with the wanted name at every pair of positions (the first
// answers) and all around the section (a search reading outside it would find it there), and
// absent.
TEST(ShaderParameterSheetTest, TheSectionSearchAnswersAsANameByNameScan)
{
    constexpr int32_t kWanted = 77;
    for (int32_t begin : {0, 3, 5, 12, 20})
    {
        for (int32_t after : {0, 2, 9, 17})
        {
            for (int32_t count = 0; count <= 70; ++count)
            {
                SCOPED_TRACE(testing::Message() << "begin " << begin << " count " << count << " after " << after);
                std::vector<int32_t> names(size_t(begin + count + after), kWanted);
                const int32_t end = begin + count;
                for (int32_t i = begin; i < end; ++i)
                    names[size_t(i)] = 1000 + i;
                EXPECT_EQ(FindSheetName(names.data(), begin, end, kWanted), -1);
                for (int32_t first = 0; first < count; ++first)
                {
                    for (int32_t second = first; second < count; ++second)
                    {
                        names[size_t(begin + first)] = kWanted;
                        names[size_t(begin + second)] = kWanted;
                        int32_t scanned = -1;
                        for (int32_t i = begin; i < end && scanned < 0; ++i)
                            if (names[size_t(i)] == kWanted)
                                scanned = i;
                        ASSERT_EQ(FindSheetName(names.data(), begin, end, kWanted), scanned) << first << ", " << second;
                        names[size_t(begin + first)] = 1000 + begin + first;
                        names[size_t(begin + second)] = 1000 + begin + second;
                    }
                }
            }
        }
    }
}

// Bounds out of order name no section: nothing is found, whatever the names around them hold.
TEST(ShaderParameterSheetTest, TheSectionSearchFindsNothingBetweenBoundsOutOfOrder)
{
    constexpr int32_t kWanted = 77;
    const std::vector<int32_t> names(40, kWanted);
    for (const auto& [begin, end] : {std::pair{5, 4}, {9, 8}, {12, 8}, {17, 16}, {30, 16}, {40, 20}, {40, 0}})
        EXPECT_EQ(FindSheetName(names.data(), begin, end, kWanted), -1) << begin << ", " << end;
}

TEST(ShaderParameterSheetTest, ThePackedWordHoldsOffsetAndCount)
{
    EXPECT_EQ(PackShaderParamWord(0x12345, 1023), 0x12345u | (1023u << 20));
    EXPECT_EQ(GetShaderParamOffset(0x3FF12345u), 0x12345u);
    EXPECT_EQ(GetShaderParamCount(0x3FF12345u), 1023u);
    ShaderParameterSheet sheet;
    sheet.SetFloat(SheetName("_SheetTestFloat"), 4.0f);
    const float four[4] = {1, 2, 3, 4};
    ASSERT_EQ(sheet.AddArrayProperty(SheetName("_SheetTestVector"), kShaderParamVector, four, 1), 1);
    const uint32_t vectorWord = sheet.GetPackedWord(sheet.Find(kShaderParamVector, SheetName("_SheetTestVector")));
    EXPECT_EQ(GetShaderParamCount(vectorWord), 1u);
    EXPECT_EQ(GetShaderParamOffset(vectorWord) % 16, 0u);
    EXPECT_EQ(std::memcmp(sheet.GetValueBytes() + GetShaderParamOffset(vectorWord), four, 16), 0);
}

TEST(ShaderParameterSheetTest, ArraysPastTheCapAreCappedWithAWarningAndEmptyOrRepeatedOnesRefused)
{
    ShaderParameterSheet sheet;
    LogCapture log;
    EXPECT_NE(sheet.AddUninitializedArray(SheetName("_SheetTestHuge"), kShaderParamVector, 1500), nullptr);
    EXPECT_TRUE(log.Contains("Property (_SheetTestHuge) exceeds maximum allowed array size (1500). Cap to (1023)."));
    EXPECT_EQ(sheet.GetArraySize(0), 1023);
    EXPECT_NE(sheet.AddUninitializedArray(SheetName("_SheetTestLimit"), kShaderParamFloat, 1023), nullptr);
    EXPECT_EQ(log.Entries().size(), 1u) << "1023 itself is kept without a word";
    EXPECT_EQ(sheet.AddUninitializedArray(SheetName("_SheetTestEmpty"), kShaderParamFloat, 0), nullptr);
    EXPECT_EQ(sheet.AddUninitializedArray(SheetName("_SheetTestHuge"), kShaderParamVector, 2), nullptr);
    EXPECT_EQ(sheet.GetCount(), 2);
}

TEST(ShaderParameterSheetTest, TheLayoutHashIgnoresValuesAndTheFullHashDoesNot)
{
    ShaderParameterSheet a;
    ShaderParameterSheet b;
    FillMixedSheet(a);
    FillMixedSheet(b);
    b.SetFloat(SheetName("_SheetTestFloat"), 5.0f);
    a.ComputeHash();
    b.ComputeHash();
    EXPECT_EQ(a.GetLayoutHash(), b.GetLayoutHash());
    EXPECT_NE(a.GetHash(), b.GetHash());
    b.SetFloat(SheetName("_SheetTestFloat"), 1.0f);
    b.ComputeHash();
    EXPECT_EQ(a.GetHash(), b.GetHash());
    b.SetFloat(SheetName("_SheetTestOther"), 1.0f);
    b.ComputeHash();
    EXPECT_NE(a.GetLayoutHash(), b.GetLayoutHash());
    ShaderParameterSheet empty;
    empty.ComputeHash();
    EXPECT_EQ(empty.GetHash(), 0u);
}

// Taking another sheet's hashes stands in for hashing only when the bytes the hashes read are the
// same: any name or value apart, an empty sheet or a viewed image keeps the sheet's own hashes.
TEST(ShaderParameterSheetTest, HashesAreTakenFromAnEqualSheetOnly)
{
    ShaderParameterSheet hashed;
    FillMixedSheet(hashed);
    hashed.ComputeHash();
    struct Case
    {
        const char* name;
        void (*change)(ShaderParameterSheet&);
        bool taken;
    };
    const Case cases[] = {
        {"equal", [](ShaderParameterSheet&) {}, true},
        {"the same value written again", [](ShaderParameterSheet& s) { s.SetFloat(SheetName("_SheetTestFloat"), 1.0f); }, true},
        {"a value apart", [](ShaderParameterSheet& s) { s.SetFloat(SheetName("_SheetTestFloat"), 1.5f); }, false},
        {"the buffer apart", [](ShaderParameterSheet& s) { s.SetBuffer(SheetName("_SheetTestBuffer"), 10); }, false},
        {"the last value byte apart",
            [](ShaderParameterSheet& s) {
                uint8_t* values = s.GetWritableValueData(0) - GetShaderParamOffset(s.GetPackedWord(0));
                values[s.GetValueByteSize() - 1] ^= 1;
            },
            false},
        {"one more name", [](ShaderParameterSheet& s) { s.SetFloat(SheetName("_SheetTestOther"), 1.0f); }, false},
        {"emptied", [](ShaderParameterSheet& s) { s.Clear(true); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShaderParameterSheet sheet;
        FillMixedSheet(sheet);
        c.change(sheet);
        sheet.ComputeHash();
        const uint32_t own = sheet.GetHash();
        const uint32_t ownLayout = sheet.GetLayoutHash();
        EXPECT_EQ(sheet.TakeHashesOfEqualSheet(hashed), c.taken);
        // Taken or not, the hashes are those of the sheet's own bytes.
        EXPECT_EQ(sheet.GetHash(), own);
        EXPECT_EQ(sheet.GetLayoutHash(), ownLayout);
        EXPECT_EQ(sheet.GetHash() == hashed.GetHash(), c.taken);
    }

    // Stale hashes of an equal sheet are replaced; a viewed image takes none.
    ShaderParameterSheet stale;
    FillMixedSheet(stale);
    EXPECT_TRUE(stale.TakeHashesOfEqualSheet(hashed));
    EXPECT_EQ(stale.GetHash(), hashed.GetHash());
    EXPECT_EQ(stale.GetLayoutHash(), hashed.GetLayoutHash());
    std::vector<uint8_t> image(hashed.GetFlatSize());
    hashed.WriteFlat(image.data());
    ShaderParameterSheet view;
    ASSERT_TRUE(view.AttachFlat(image.data(), image.size()));
    EXPECT_FALSE(view.TakeHashesOfEqualSheet(hashed));
}

namespace
{
// Both hashes worked out from scratch over the sheet's arrays.
struct SheetHashes
{
    uint32_t hash = 0;
    uint32_t layout = 0;
};
SheetHashes HashSheetFromScratch(const ShaderParameterSheet& sheet)
{
    SheetHashes hashes;
    if (sheet.GetCount() == 0)
        return hashes;
    const size_t bytes = size_t(sheet.GetCount()) * 4;
    hashes.layout = XXH32(sheet.GetNames(), bytes, kShaderParameterSheetHashSeed);
    hashes.layout = XXH32(sheet.GetPackedWords(), bytes, hashes.layout);
    hashes.hash = XXH32(sheet.GetValueBytes(), sheet.GetValueByteSize(), hashes.layout);
    return hashes;
}

// One random change of any kind a sheet knows: values in place or through the setters, new
// properties of every section (queued ones too), flag bits on location words, clearing, copying
// and viewing another sheet's image.
void ChangeSheetAtRandom(ShaderParameterSheet& sheet, ShaderParameterSheet& other, std::vector<uint8_t>& image,
    std::mt19937& random)
{
    static const char* const kNames[] = {"_HashA", "_HashB", "_HashC", "_HashD", "_HashE", "_HashF", "_HashTex",
        "_HashTex2", "_HashM"};
    const int32_t name = SheetName(kNames[random() % std::size(kNames)]);
    const float value = float(random() % 1000) * 0.125f;
    const uint32_t colour = random() % 4 == 0 ? kShaderPropertyFlagColor : 0u;
    switch (random() % 14)
    {
    case 0: sheet.SetFloat(name, value, colour); break;
    case 1: sheet.SetVector(name, SheetVector(value), colour); break;
    case 2: sheet.SetVectorComponent(name, int32_t(random() % 4), SheetVector(0.5f), colour, value); break;
    case 3:
    {
        float matrix[16] = {};
        matrix[random() % 16] = value;
        sheet.AddArrayProperty(name, kShaderParamMatrix, matrix, 1);
        break;
    }
    case 4:
    case 5:
        // Values written in place, as the wind sheets fill theirs.
        if (sheet.GetCount() != 0 && sheet.OwnsArrays())
            std::memcpy(sheet.GetWritableValueData(int32_t(random() % uint32_t(sheet.GetCount()))), &value, 4);
        break;
    case 6:
        if (!sheet.HasProperty(name) && !sheet.HasPendingProperty(kShaderParamFloat, name))
        {
            if (void* values = sheet.QueuePendingProperty(name, kShaderParamFloat, 1))
                std::memcpy(values, &value, 4);
        }
        if (random() % 2 == 0)
            sheet.CommitPendingProperties();
        break;
    case 7: sheet.SetTexture2DFromID(TexturePropertyNames(name), TextureID(random() % 5), 4, 4, 0.25f, 0.25f); break;
    case 8:
        if (other.GetSectionEnd(kShaderParamVector) > other.GetSectionBegin(kShaderParamVector))
            sheet.CopyVectorPropertyFrom(other, other.GetSectionBegin(kShaderParamVector));
        break;
    case 9: sheet.Clear(random() % 2 == 0); break;
    case 10:
        if (random() % 2 == 0)
            other.ComputeHash();
        sheet.CopyFrom(other);
        break;
    case 11:
        other.ComputeHash();
        image.resize(other.GetFlatSize());
        other.WriteFlat(image.data());
        sheet.AttachFlat(image.data(), image.size());
        break;
    case 12:
        // The owner of a viewed image rewrites a name or a value under the sheet (never a location
        // word, which the sheet trusts once it has checked the image).
        if (!sheet.OwnsArrays() && sheet.GetCount() != 0)
        {
            const size_t names = ShaderParameterSheet::kFlatHeadSize;
            const size_t values = names + size_t(sheet.GetCount()) * 8;
            const size_t valueBytes = sheet.GetValueByteSize();
            const size_t at = random() % 2 == 0 || valueBytes == 0 ? names + random() % (size_t(sheet.GetCount()) * 4)
                                                                   : values + random() % valueBytes;
            image[at] ^= 0x5A;
        }
        break;
    default: other.SetVector(name, SheetVector(value), colour); break;
    }
}
} // namespace

// The layout hash is kept between hashes while the layout stays; whatever happened in between,
// both hashes are the ones hashing everything again gives.
TEST(ShaderParameterSheetTest, EveryHashEqualsTheHashFromScratchOverRandomChangesAndLayouts)
{
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        std::mt19937 random(seed);
        ShaderParameterSheet sheet;
        ShaderParameterSheet other;
        std::vector<uint8_t> image;
        for (int step = 0; step < 300; ++step)
        {
            ChangeSheetAtRandom(sheet, other, image, random);
            if (random() % 3 != 0)
                continue;
            sheet.ComputeHash();
            const SheetHashes expected = HashSheetFromScratch(sheet);
            ASSERT_EQ(sheet.GetLayoutHash(), expected.layout) << "seed " << seed << " step " << step;
            ASSERT_EQ(sheet.GetHash(), expected.hash) << "seed " << seed << " step " << step;
        }
        sheet.Clear(false);
    }
}

// A section's search reads a window of names kept beside the bounds: after any change of any kind,
// with sections growing past the window's width and moving under it, every name of a pool and
// every name the sheet holds is found where a name-by-name scan of its section finds it, in every
// section (sanitizer builds see a window read past the names).
TEST(ShaderParameterSheetTest, EverySectionIsSearchedAsANameByNameScanOverRandomChanges)
{
    std::vector<int32_t> pool;
    for (int i = 0; i < 40; ++i)
        pool.push_back(SheetName(("_WindowPool" + std::to_string(i)).c_str()));
    const auto expectScans = [&pool](const ShaderParameterSheet& sheet, uint32_t seed, int step) {
        std::vector<int32_t> wanted = pool;
        for (int32_t i = 0; i < sheet.GetCount(); ++i)
            wanted.push_back(sheet.GetNameID(i));
        for (int32_t type = 0; type < kShaderParamTypeCount; ++type)
        {
            const int32_t begin = sheet.GetSectionBegin(ShaderParamType(type));
            const int32_t end = sheet.GetSectionEnd(ShaderParamType(type));
            for (int32_t name : wanted)
            {
                int32_t scanned = -1;
                for (int32_t i = begin; i < end && scanned < 0; ++i)
                    if (sheet.GetNameID(i) == name)
                        scanned = i;
                ASSERT_EQ(sheet.Find(ShaderParamType(type), name), scanned)
                    << "seed " << seed << " step " << step << " section " << type << " count " << sheet.GetCount();
            }
        }
    };
    for (uint32_t seed = 1; seed <= 30; ++seed)
    {
        std::mt19937 random(seed);
        ShaderParameterSheet sheet;
        ShaderParameterSheet other;
        std::vector<uint8_t> image;
        for (int step = 0; step < 200; ++step)
        {
            const int32_t name = pool[random() % pool.size()];
            switch (random() % 4)
            {
            case 0: sheet.SetFloat(name, 1.0f); break;
            case 1: sheet.SetVector(name, SheetVector(2.0f)); break;
            // The other sheet grows too, for the copies and images taken of it.
            case 2: other.SetVector(name, SheetVector(3.0f)); break;
            default: ChangeSheetAtRandom(sheet, other, image, random); break;
            }
            expectScans(sheet, seed, step);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(ShaderParameterSheetTest, TheFlatImageIsViewedWithoutCopyingAndMalformedImagesAreRefused)
{
    ShaderParameterSheet sheet;
    FillMixedSheet(sheet);
    sheet.ComputeHash();
    std::vector<uint8_t> image(sheet.GetFlatSize());
    EXPECT_EQ(image.size(), sheet.GetValueByteSize() + 8u * 5u + 32u);
    sheet.WriteFlat(image.data());
    int32_t bounds[6];
    std::memcpy(bounds, image.data(), sizeof(bounds));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bounds[i], i) << "the image begins with the six section bounds";

    ShaderParameterSheet view;
    ASSERT_TRUE(view.AttachFlat(image.data(), image.size()));
    EXPECT_FALSE(view.OwnsArrays());
    EXPECT_EQ(view.GetValueBytes(), image.data() + 24 + 40);
    EXPECT_EQ(view.GetValueByteSize(), sheet.GetValueByteSize());
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(view.GetNameID(i), sheet.GetNameID(i));
        EXPECT_EQ(view.GetPackedWord(i), sheet.GetPackedWord(i));
    }
    for (int32_t type = 0; type < kShaderParamTypeCount; ++type)
        EXPECT_EQ(view.GetSectionEnd(ShaderParamType(type)), sheet.GetSectionEnd(ShaderParamType(type)));
    EXPECT_EQ(std::memcmp(view.GetValueBytes(), sheet.GetValueBytes(), sheet.GetValueByteSize()), 0);
    EXPECT_EQ(view.GetHash(), sheet.GetHash());
    EXPECT_EQ(view.GetLayoutHash(), sheet.GetLayoutHash());

    // A change moves the view into storage of its own and leaves the image as it was.
    const std::vector<uint8_t> before = image;
    view.SetFloat(SheetName("_SheetTestFloat"), 7.0f);
    EXPECT_TRUE(view.OwnsArrays());
    EXPECT_EQ(image, before);
    float stored;
    std::memcpy(&stored, view.GetValueData(0), 4);
    EXPECT_EQ(stored, 7.0f);

    struct Damage
    {
        const char* what;
        size_t offset;
        uint32_t value;
        size_t size;
    };
    const Damage damages[] = {
        {"too short", 0, 0, 31},
        {"first bound not 0", 0, 1, image.size()},
        {"count past the image", 20, 1000, image.size()},
        {"section ends out of order", 4, 3, image.size()},
        {"offset past the values", 24 + 20, PackShaderParamWord(0xFFFF0, 1), image.size()},
        {"offset not a multiple of 4", 24 + 20, PackShaderParamWord(2, 1), image.size()},
        {"odd offset of the last property", 24 + 20 + 16, PackShaderParamWord(1, 1), image.size()},
        {"count too large for the image", 24 + 20 + 8, PackShaderParamWord(0, 1000), image.size()},
        // Setters write a whole element into a property they find, past the values for this one.
        {"a property of no elements at the end of the values", 24 + 20 + 4, PackShaderParamWord(sheet.GetValueByteSize(), 0), image.size()},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> bad = image;
        if (damage.size == image.size())
            std::memcpy(bad.data() + damage.offset, &damage.value, 4);
        ShaderParameterSheet refused;
        EXPECT_FALSE(refused.AttachFlat(bad.data(), damage.size));
        EXPECT_EQ(refused.GetCount(), 0);
    }
}

TEST(ShaderParameterSheetTest, ReferencesAreCountedFromOne)
{
    ShaderParameterSheet sheet;
    EXPECT_EQ(sheet.GetRefCount(), 1);
    sheet.AddRef();
    EXPECT_FALSE(sheet.Release());
    EXPECT_TRUE(sheet.Release());
}

TEST(GlobalShaderStateTest, TheGlobalSheetIsOneAndMadeAnewAfterDestruction)
{
    GlobalShaderState& state = GetGlobalShaderState();
    EXPECT_EQ(&GetGlobalShaderState(), &state);
    state.GetGlobalSheet().SetFloat(SheetName("_GlobalStateTestFloat"), 1.0f);
    EXPECT_GE(GetGlobalShaderState().GetGlobalSheet().Find(kShaderParamFloat, SheetName("_GlobalStateTestFloat")), 0);
    DestroyGlobalShaderState();
    EXPECT_EQ(GetGlobalShaderState().GetGlobalSheet().Find(kShaderParamFloat, SheetName("_GlobalStateTestFloat")), -1);
}

TEST(GlobalShaderStateTest, AFreshStateHasTheCreationValues)
{
    DestroyGlobalShaderState();
    DestroyGlobalShaderState(); // destroying what does not exist is harmless
    CreateGlobalShaderState();
    const GlobalShaderState& state = GetGlobalShaderState();
    EXPECT_TRUE(state.GetKeywords().IsEmpty());
    EXPECT_TRUE(state.GetApplyPassStencil());
    EXPECT_EQ(state.GetReserved(), 0);
    EXPECT_FALSE(state.AreGraphicsJobsEnabled()) << "no player settings: graphics jobs off";
    EXPECT_EQ(state.GetGlobalSheet().GetLabel(), kMemShader);
    DestroyGlobalShaderState();
}

TEST(GlobalShaderStateTest, AChangedWorkingCopyLeavesTheGlobalStateAlone)
{
    DestroyGlobalShaderState();
    GlobalShaderState& global = GetGlobalShaderState();
    global.GetKeywords().Enable(3);
    global.SetReserved(7);
    global.GetGlobalSheet().SetFloat(SheetName("_WorkingCopyFloat"), 1.0f);

    GlobalShaderState copy {GlobalShaderState::WorkingCopy {}};
    EXPECT_TRUE(copy.GetApplyPassStencil());
    EXPECT_EQ(copy.GetGlobalSheet().GetCount(), 0);
    copy.CopyFrom(global);
    EXPECT_TRUE(copy.GetKeywords() == global.GetKeywords());
    EXPECT_EQ(copy.GetReserved(), 7);
    EXPECT_EQ(copy.GetGlobalSheet().GetCount(), global.GetGlobalSheet().GetCount());

    copy.GetKeywords().Enable(200);
    copy.SetApplyPassStencil(false);
    copy.GetGlobalSheet().SetFloat(SheetName("_WorkingCopyFloat"), 5.0f);
    copy.GetGlobalSheet().SetFloat(SheetName("_WorkingCopyOnly"), 5.0f);
    EXPECT_FALSE(global.GetKeywords().IsEnabled(200));
    EXPECT_TRUE(global.GetApplyPassStencil());
    const ShaderParameterSheet& sheet = global.GetGlobalSheet();
    EXPECT_EQ(sheet.GetFloatAt(sheet.Find(kShaderParamFloat, SheetName("_WorkingCopyFloat"))), 1.0f);
    EXPECT_EQ(sheet.Find(kShaderParamFloat, SheetName("_WorkingCopyOnly")), -1);
    DestroyGlobalShaderState();
}

TEST(GlobalShaderStateTest, TheFramebufferInputsArePresentFromTheStart)
{
    DestroyGlobalShaderState();
    const ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
    EXPECT_EQ(sheet.GetSectionEnd(kShaderParamTexture) - sheet.GetSectionBegin(kShaderParamTexture), 8);
    for (int slot = 0; slot < 8; ++slot)
    {
        SCOPED_TRACE(slot);
        const std::string name = "_QueltFBInput" + std::to_string(slot);
        const ShaderTextureValue* value = sheet.FindTexture(SheetName(name.c_str()));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->textureID, 0u);
        EXPECT_EQ(value->dimension, 2);
        EXPECT_EQ(GetGlobalShaderState().FindFramebufferInput(SheetName(name.c_str())), slot);
    }
    EXPECT_EQ(GetGlobalShaderState().FindFramebufferInput(SheetName("_QueltFBInput8")), -1);
    EXPECT_EQ(GetGlobalShaderState().FindFramebufferInput(-1), -1);
    DestroyGlobalShaderState();
}

namespace
{
// The dimension a racing writer pairs with each texture, so that a reader can tell a whole
// value from half of one.
int32_t PairedDimension(uint32_t textureID)
{
    return int32_t(textureID % 7u) + 2;
}
} // namespace

// The device thread sets the sub-pass inputs while the main thread grows the global sheet and
// reads the inputs: every read is a whole value, and no other property is overwritten.
TEST(GlobalShaderStateConcurrency, FramebufferInputsAreSetInPlaceWhileTheMainThreadGrowsTheSheet)
{
    DestroyGlobalShaderState();
    ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
    int32_t inputs[8];
    for (int slot = 0; slot < 8; ++slot)
        inputs[slot] = SheetName(("_QueltFBInput" + std::to_string(slot)).c_str());
    constexpr int kFloats = 400;
    std::vector<int32_t> floats(kFloats);
    for (int i = 0; i < kFloats; ++i)
        floats[size_t(i)] = SheetName(("_GlobalRaceFloat" + std::to_string(i)).c_str());

    constexpr uint32_t kRounds = 4000;
    std::atomic<bool> start {false};
    std::atomic<bool> done {false};
    std::thread device([&] {
        while (!start.load(std::memory_order_acquire))
            std::this_thread::yield();
        GlobalShaderSheetServices& globals = GetGlobalShaderSheetServices();
        for (uint32_t round = 1; round <= kRounds; ++round)
            for (int slot = 0; slot < 8; ++slot)
            {
                const uint32_t texture = round * 8u + uint32_t(slot);
                globals.SetTextureProperty(inputs[slot], texture, PairedDimension(texture));
            }
        done.store(true, std::memory_order_release);
    });

    start.store(true, std::memory_order_release);
    int torn = 0;
    // Reads go on until the device thread is done, the sheet growing meanwhile.
    for (int i = 0; i < kFloats || !done.load(std::memory_order_acquire); ++i)
    {
        if (i < kFloats)
            sheet.SetFloat(floats[size_t(i)], float(i));
        const int slot = i % 8;
        const ShaderTextureLookup found = LookupShaderTexture(inputs[slot], 1, nullptr, &sheet, nullptr);
        EXPECT_EQ(found.source, kShaderValueFromGlobal);
        if (found.value.textureID != 0 && found.value.dimension != PairedDimension(found.value.textureID))
            ++torn;
        GlobalShaderTexture viaServices;
        ASSERT_TRUE(GetGlobalShaderSheetServices().GetTextureProperty(inputs[slot], viaServices));
        if (viaServices.textureID != 0 && viaServices.dimension != PairedDimension(viaServices.textureID))
            ++torn;
    }
    device.join();
    EXPECT_EQ(torn, 0);

    for (int slot = 0; slot < 8; ++slot)
    {
        SCOPED_TRACE(slot);
        const uint32_t last = kRounds * 8u + uint32_t(slot);
        const ShaderTextureValue* value = sheet.FindTexture(inputs[slot]);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->textureID, last);
        EXPECT_EQ(value->dimension, PairedDimension(last));
    }
    for (int i = 0; i < kFloats; ++i)
    {
        const int32_t index = sheet.Find(kShaderParamFloat, floats[size_t(i)]);
        ASSERT_GE(index, 0);
        float stored;
        std::memcpy(&stored, sheet.GetValueData(index), 4);
        EXPECT_EQ(stored, float(i));
    }
    EXPECT_EQ(sheet.GetSectionEnd(kShaderParamTexture) - sheet.GetSectionBegin(kShaderParamTexture), 8)
        << "the device thread added no property";
    DestroyGlobalShaderState();
}

TEST(ShaderParameterSheetTest, ClearingATextureIdEmptiesEveryPropertyThatHeldItAndNoOther)
{
    ShaderParameterSheet sheet;
    sheet.SetTextureProperty(1, 7, 2);
    sheet.SetTextureProperty(2, 8, 3);
    sheet.SetTextureProperty(3, 7, 4);
    sheet.SetFloat(4, 7.0f);
    sheet.ClearTextureID(7);
    EXPECT_EQ(sheet.FindTexture(1)->textureID, 0u);
    EXPECT_EQ(sheet.FindTexture(1)->dimension, 2);
    EXPECT_EQ(sheet.FindTexture(2)->textureID, 8u);
    EXPECT_EQ(sheet.FindTexture(3)->textureID, 0u);
    EXPECT_EQ(sheet.FindTexture(3)->dimension, 4);
    EXPECT_TRUE(sheet.HasProperty(4));
}

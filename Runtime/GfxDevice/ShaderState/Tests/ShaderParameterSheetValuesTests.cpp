// The property sheet's values: colour conversion in each colour space, flags, arrays and their
// caps, the location-word limits, clearing, XXH32 hashes, pending properties and interpolation.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xxhash.h>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Interns the text and returns its property id. The tests call it again with the same text instead
// of keeping the id, so they rely on a name giving the same id each time.
int32_t Name(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

// Copies one stored 32-bit float out of a property's value bytes, without the conversion back from
// linear that GetFloatAt and GetVectorAt make, so it shows what a write really stored. `index` is
// a property index and `element` counts floats from that property's start; neither is
// range-checked here.
float FloatAt(const ShaderParameterSheet& sheet, int32_t index, int element = 0)
{
    float value;
    std::memcpy(&value, sheet.GetValueData(index) + 4 * element, 4);
    return value;
}

// The colour space hook is a plain function pointer without arguments, so the answer it gives has
// to live in a static.
int s_ColorSpace = -1;
int AnswerColorSpace()
{
    return s_ColorSpace;
}

// Sets the active colour space for one test through the settings' hook.
class ScopedColorSpace
{
public:
    // The value is set before the hook is installed, so the hook cannot answer with the space of
    // an earlier test. The scope must cover reads as well as writes, because both convert.
    explicit ScopedColorSpace(int space)
    {
        s_ColorSpace = space;
        SetActiveColorSpaceHook(&AnswerColorSpace);
    }
    // Removes the hook instead of restoring an earlier one, so these scopes must not be nested:
    // the end of the inner one would leave the outer one without its colour space.
    ~ScopedColorSpace() { SetActiveColorSpaceHook(nullptr); }
};

TEST(ShaderParameterSheetValues, ColourFlagAndAppendGiveTheLocationWord)
{
    ShaderParameterSheet sheet;
    sheet.SetFloat(Name("_SheetColourFloat"), 0.25f, kShaderPropertyFlagColor | kShaderPropertyFlagAppend);
    ASSERT_EQ(sheet.GetCount(), 1);
    // The low 20 bits are the value offset, 0 here; the element count 1 sits above them (1 << 20 =
    // 0x00100000); bit 30 (0x40000000) marks a colour. The append flag only steers the call and is
    // not stored.
    EXPECT_EQ(sheet.GetPackedWord(0), 0x40100000u);
    // Append without a lookup: a second property of the same name, which lookups never reach.
    sheet.SetFloat(Name("_SheetColourFloat"), 0.5f, kShaderPropertyFlagAppend);
    EXPECT_EQ(sheet.GetCount(), 2);
    // Both properties have this name and type; the lookup stops at the first, index 0.
    EXPECT_EQ(sheet.Find(kShaderParamFloat, Name("_SheetColourFloat")), 0);
}

TEST(ShaderParameterSheetValues, ColoursAreStoredLinearOnlyInLinearColourSpace)
{
    // Components above 1 follow a plain 2.2 power instead of the sRGB curve: 2.0 is stored as
    // about 4.595. The curve applies below 1, where 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about
    // 0.21404.
    const float twoLinear = powf(2.0f, 2.2f);
    struct Row
    {
        int space;
        float stored05;
        float stored2;
    };
    // Only the answer 1 means linear; 0 and -1 both store colours as given.
    const Row rows[] = {
        {1, 0.21404114f, twoLinear},
        {0, 0.5f, 2.0f},
        {-1, 0.5f, 2.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.space);
        ScopedColorSpace space(row.space);
        ShaderParameterSheet sheet;
        sheet.SetVector(Name("_SheetColour"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagColor);
        // Covers the edges of the conversion in one value: 1.0 maps to itself, 2.0 takes the power
        // branch, and an alpha of 2.0 must stay 2.0 even though it is above 1.
        sheet.SetVector(Name("_SheetBright"), Vector4f(1.0f, 2.0f, 0.0f, 2.0f), kShaderPropertyFlagColor);
        sheet.SetVector(Name("_SheetPlain"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
        const int32_t colour = sheet.Find(kShaderParamVector, Name("_SheetColour"));
        const int32_t bright = sheet.Find(kShaderParamVector, Name("_SheetBright"));
        const int32_t plain = sheet.Find(kShaderParamVector, Name("_SheetPlain"));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(FloatAt(sheet, colour, c), row.stored05, 1e-5f);
        EXPECT_EQ(FloatAt(sheet, colour, 3), 0.5f) << "alpha is never converted";
        EXPECT_EQ(FloatAt(sheet, bright, 0), 1.0f);
        EXPECT_EQ(FloatAt(sheet, bright, 1), row.stored2);
        EXPECT_EQ(FloatAt(sheet, bright, 3), 2.0f);
        EXPECT_EQ(FloatAt(sheet, plain, 0), 0.5f);

        // GetVectorAt undoes the conversion for a property carrying the colour flag, so a caller
        // gets back the gamma value it set, within rounding, while alpha comes back exactly.
        const Vector4f back = sheet.GetVectorAt(colour);
        EXPECT_NEAR(back.x, 0.5f, 1e-5f);
        EXPECT_EQ(back.w, 0.5f);
        const Vector4f brightBack = sheet.GetVectorAt(bright);
        EXPECT_EQ(brightBack.x, 1.0f);
        // The way back above 1 is a power of 1/2.2. The expectation repeats that calculation
        // instead of naming 2.0, since the round trip can be off by a rounding step and this
        // comparison is exact.
        EXPECT_EQ(brightBack.y, row.space == 1 ? powf(twoLinear, 0.45454547f) : 2.0f);
    }
}

TEST(ShaderParameterSheetValues, TheStoredColourFlagKeepsConvertingLaterWrites)
{
    ScopedColorSpace space(1);
    ShaderParameterSheet sheet;
    sheet.SetFloat(Name("_SheetColourScalar"), 0.5f, kShaderPropertyFlagColor);
    sheet.SetFloat(Name("_SheetColourScalar"), 0.5f); // no flag: the property's own flag converts
    // Had the second write gone by its own flags alone, 0.5 would be stored here unconverted, and
    // reading it back through the kept flag would then give a wrong, brighter value.
    EXPECT_NEAR(FloatAt(sheet, 0), 0.21404114f, 1e-6f);
    EXPECT_NEAR(sheet.GetFloatAt(0), 0.5f, 1e-5f);
    EXPECT_EQ(sheet.GetPackedWord(0) & kShaderParamColorFlag, kShaderParamColorFlag);
}

TEST(ShaderParameterSheetValues, VectorComponentsConvertColoursButNotAlpha)
{
    ScopedColorSpace space(1);
    ShaderParameterSheet sheet;
    const Vector4f defaults(0.5f, 0.5f, 0.5f, 0.5f);
    // A new colour starts from the default taken as gamma; alpha is never converted.
    sheet.SetVectorComponent(Name("_SheetComponent"), 0, defaults, kShaderPropertyFlagColor, 1.0f);
    const int32_t index = sheet.Find(kShaderParamVector, Name("_SheetComponent"));
    EXPECT_EQ(FloatAt(sheet, index, 0), 1.0f);
    EXPECT_NEAR(FloatAt(sheet, index, 1), 0.21404114f, 1e-6f);
    EXPECT_EQ(FloatAt(sheet, index, 3), 0.5f);
    // The property is already flagged as a colour, so converting by the stored flag alone, without
    // regard to the component, would turn this alpha into 0.21404.
    sheet.SetVectorComponent(Name("_SheetComponent"), 3, defaults, 0, 0.5f);
    EXPECT_EQ(FloatAt(sheet, index, 3), 0.5f);
    sheet.SetVectorComponent(Name("_SheetComponent"), 2, defaults, 0, 0.5f); // the stored flag converts
    EXPECT_NEAR(FloatAt(sheet, index, 2), 0.21404114f, 1e-6f);
    EXPECT_EQ(FloatAt(sheet, index, 0), 1.0f) << "the other components stay";
    // Without the colour flag nothing converts, and alpha as a component of a new colour neither.
    sheet.SetVectorComponent(Name("_SheetPlainComponent"), 1, defaults, 0, 0.5f);
    const int32_t plain = sheet.Find(kShaderParamVector, Name("_SheetPlainComponent"));
    EXPECT_EQ(FloatAt(sheet, plain, 0), 0.5f);
    EXPECT_EQ(FloatAt(sheet, plain, 1), 0.5f);
    // Creating the colour through its alpha converts nothing, not even the defaults: x stays 0.5
    // here, while creating _SheetComponent through x stored its default y as 0.21404.
    sheet.SetVectorComponent(Name("_SheetAlphaComponent"), 3, defaults, kShaderPropertyFlagColor, 0.25f);
    const int32_t alpha = sheet.Find(kShaderParamVector, Name("_SheetAlphaComponent"));
    EXPECT_EQ(FloatAt(sheet, alpha, 0), 0.5f);
    EXPECT_EQ(FloatAt(sheet, alpha, 3), 0.25f);

    ShaderParameterSheet copy;
    // The copy takes the stored bytes and the colour flag together. Sending the already linear
    // values through a converting write would darken them a second time, 0.214 to about 0.038;
    // losing the flag would make later reads return linear values.
    copy.CopyVectorPropertyFrom(sheet, index);
    const int32_t copied = copy.Find(kShaderParamVector, Name("_SheetComponent"));
    ASSERT_GE(copied, 0);
    EXPECT_EQ(std::memcmp(copy.GetValueData(copied), sheet.GetValueData(index), 16), 0);
    EXPECT_EQ(copy.GetPackedWord(copied) & kShaderParamColorFlag, kShaderParamColorFlag);
}

TEST(ShaderParameterSheetValues, ArraysAreCappedAndKeepTheirFirstSize)
{
    ShaderParameterSheet sheet;
    // Captured messages add up, so the log is cleared before each step that counts them afresh.
    LogCapture log;
    std::vector<float> values(2000, 1.0f);
    // 1023 is the largest element count the location word can hold. AddArrayProperty shortens a
    // longer array and logs it, whereas AddNewProperty refuses one.
    const int32_t big = sheet.AddArrayProperty(Name("_SheetBigArray"), kShaderParamFloat, values.data(), 2000);
    ASSERT_GE(big, 0);
    EXPECT_EQ(sheet.GetArraySize(big), 1023);
    EXPECT_EQ(log.CountContaining("Property (_SheetBigArray) exceeds maximum allowed array size (2000). Cap to (1023)."), 1u);

    log.Clear();
    // The cap to 1023 comes before the comparison with the stored size. 1500 is thus already down
    // to 1023, equal to what is stored, and the second warning must not appear. The returned index
    // shows that the existing property was reused.
    EXPECT_EQ(sheet.AddArrayProperty(Name("_SheetBigArray"), kShaderParamFloat, values.data(), 1500), big);
    EXPECT_EQ(log.CountContaining("Property (_SheetBigArray) exceeds maximum allowed array size (1500). Cap to (1023)."), 1u);
    EXPECT_EQ(log.CountContaining("exceeds previous array size"), 0u);

    // A shorter write replaces the first elements; a longer one is capped to the stored size.
    const float eight[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int32_t small = sheet.AddArrayProperty(Name("_SheetSmallArray"), kShaderParamFloat, eight, 8);
    const float three[3] = {10, 11, 12};
    // Three elements written over eight leave 10, 11, 12, 3, 4, 5, 6, 7; the size does not shrink
    // to three.
    EXPECT_EQ(sheet.AddArrayProperty(Name("_SheetSmallArray"), kShaderParamFloat, three, 3), small);
    EXPECT_EQ(FloatAt(sheet, small, 2), 12.0f);
    EXPECT_EQ(FloatAt(sheet, small, 3), 3.0f);
    // Null data writes zeros, again only over the given count: elements 0 to 2 become 0 and
    // element 7 keeps its 7.
    sheet.AddArrayProperty(Name("_SheetSmallArray"), kShaderParamFloat, nullptr, 3);
    EXPECT_EQ(FloatAt(sheet, small, 0), 0.0f);
    EXPECT_EQ(FloatAt(sheet, small, 7), 7.0f);
    log.Clear();
    // Nine elements against a stored size of eight: the first eight are written and the ninth is
    // dropped, so the property never grows in place.
    sheet.AddArrayProperty(Name("_SheetSmallArray"), kShaderParamFloat, values.data(), 9);
    EXPECT_EQ(log.CountContaining("Property (_SheetSmallArray) exceeds previous array size (9 vs 8). Cap to previous size."), 1u);
    EXPECT_EQ(sheet.GetArraySize(small), 8);
    EXPECT_EQ(FloatAt(sheet, small, 7), 1.0f);

    // An empty array adds no property, and -1 tells the caller there is no index to use.
    EXPECT_EQ(sheet.AddArrayProperty(Name("_SheetNoArray"), kShaderParamFloat, values.data(), 0), -1);
    sheet.ReserveArrayProperty(Name("_SheetReserved"), kShaderParamVector, 0);
    EXPECT_FALSE(sheet.HasProperty(Name("_SheetReserved")));
    sheet.ReserveArrayProperty(Name("_SheetReserved"), kShaderParamVector, 4);
    // Reserving a name again does not resize it; the first reservation of 4 stands.
    sheet.ReserveArrayProperty(Name("_SheetReserved"), kShaderParamVector, 9);
    EXPECT_EQ(sheet.GetArraySize(sheet.Find(kShaderParamVector, Name("_SheetReserved"))), 4);
}

TEST(ShaderParameterSheetValues, PropertiesTheLocationWordCannotHoldAreRefused)
{
    ShaderParameterSheet sheet;
    LogCapture log;
    // One element past the limit of 1023. Refusing must leave the sheet as it was, which the count
    // of 0 below confirms for both calls.
    EXPECT_EQ(sheet.AddNewProperty(Name("_SheetTooMany"), kShaderParamFloat, 1024), -1);
    EXPECT_EQ(sheet.AddNewProperty(Name("_SheetNone"), kShaderParamFloat, 0), -1);
    EXPECT_EQ(sheet.GetCount(), 0);
    EXPECT_EQ(log.CountContaining("Property (_SheetTooMany) of 1024 elements is not added"), 1u);

    // Matrix arrays of 1023 elements fill the 20-bit offset after 16 of them.
    std::vector<int32_t> ids;
    int32_t refused = 0;
    // One array takes 1023 * 64 = 65472 bytes. Sixteen take 1047552, which fits in 1048576 with
    // 1024 bytes to spare; the seventeenth would need 1113024 and is refused.
    for (int i = 0; i < 17; ++i)
    {
        const int32_t id = Name(("_SheetMatrices" + std::to_string(i)).c_str());
        const int32_t index = sheet.AddNewProperty(id, kShaderParamMatrix, 1023);
        if (index < 0)
            ++refused;
        else
        {
            // Each array is filled with its own number, so an offset that wrapped or overlapped
            // would show up as a foreign byte in the check below.
            std::memset(sheet.GetWritableValueData(index), i, 64 * 1023);
            ids.push_back(id);
        }
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(ids.size(), 16u);
    EXPECT_LE(sheet.GetValueByteSize(), kMaxShaderParamValueBytes);
    EXPECT_EQ(log.CountContaining("Property (_SheetMatrices16) is not added: the sheet's values would pass 1048576 bytes."), 1u);
    // No two properties share value bytes.
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const int32_t index = sheet.Find(kShaderParamMatrix, ids[i]);
        // The first and last bytes are enough to catch a neighbour reaching in from either side.
        EXPECT_EQ(sheet.GetValueData(index)[0], uint8_t(i));
        EXPECT_EQ(sheet.GetValueData(index)[64 * 1023 - 1], uint8_t(i));
    }
}

TEST(ShaderParameterSheetValues, AnEarlierSectionGrowingShiftsTheLaterOnesAndKeepsValues)
{
    ShaderParameterSheet sheet;
    sheet.SetVector(Name("_SheetShiftV0"), Vector4f(1, 2, 3, 4));
    sheet.SetVector(Name("_SheetShiftV1"), Vector4f(5, 6, 7, 8));
    sheet.SetTextureProperty(Name("_SheetShiftTex"), 77, 2);
    // Sections lie in type order, with floats ahead of vectors and textures. This float, though
    // added last, takes index 0, moving the vectors from 0 and 1 to 1 and 2 and the texture from 2
    // to 3. An index kept from before such an add is stale and must be looked up again.
    sheet.SetFloat(Name("_SheetShiftFloat"), 9.0f);
    EXPECT_EQ(sheet.GetSectionBegin(kShaderParamVector), 1);
    // The position inside the section survives the shift: index 2 minus the section start 1 is
    // still 1.
    EXPECT_EQ(sheet.Find(kShaderParamVector, Name("_SheetShiftV1")) - sheet.GetSectionBegin(kShaderParamVector), 1);
    EXPECT_EQ(sheet.Find(kShaderParamTexture, Name("_SheetShiftTex")), 3);
    EXPECT_EQ(FloatAt(sheet, sheet.Find(kShaderParamVector, Name("_SheetShiftV0")), 3), 4.0f);
    EXPECT_EQ(FloatAt(sheet, sheet.Find(kShaderParamVector, Name("_SheetShiftV1")), 0), 5.0f);
    EXPECT_EQ(sheet.FindTexture(Name("_SheetShiftTex"))->textureID, 77u);
    EXPECT_EQ(FloatAt(sheet, 0), 9.0f);
    EXPECT_TRUE(sheet.HasProperty(Name("_SheetShiftTex")));
    EXPECT_FALSE(sheet.HasProperty(Name("_SheetShiftAbsent")));
}

TEST(ShaderParameterSheetValues, ClearKeepsOrFreesStorage)
{
    ShaderParameterSheet sheet;
    sheet.SetFloat(Name("_SheetClearA"), 1.0f);
    sheet.SetVector(Name("_SheetClearB"), Vector4f(1, 1, 1, 1));
    const uint32_t names = sheet.GetNameCapacity();
    const uint32_t values = sheet.GetValueByteCapacity();
    // Clear(true) drops the properties but keeps both allocations for refilling; Clear(false)
    // below also gives up the storage, down to a null value pointer.
    sheet.Clear(true);
    EXPECT_EQ(sheet.GetCount(), 0);
    EXPECT_EQ(sheet.GetValueByteSize(), 0u);
    EXPECT_EQ(sheet.GetNameCapacity(), names);
    EXPECT_EQ(sheet.GetValueByteCapacity(), values);
    sheet.SetFloat(Name("_SheetClearA"), 2.0f);
    sheet.Clear(false);
    EXPECT_EQ(sheet.GetNameCapacity(), 0u);
    EXPECT_EQ(sheet.GetValueByteCapacity(), 0u);
    EXPECT_EQ(sheet.GetValueBytes(), nullptr);

    // A sheet viewing an image lets go of it without freeing it.
    ShaderParameterSheet source;
    source.SetFloat(Name("_SheetClearA"), 3.0f);
    std::vector<uint8_t> image(source.GetFlatSize());
    source.WriteFlat(image.data());
    const std::vector<uint8_t> before = image;
    for (bool keep : {true, false})
    {
        ShaderParameterSheet view;
        // The attached sheet reads the caller's bytes in place, so the image has to outlive it;
        // here the vector is declared outside the loop.
        ASSERT_TRUE(view.AttachFlat(image.data(), image.size()));
        view.Clear(keep);
        EXPECT_EQ(view.GetCount(), 0);
        // Even with `keep` set, a viewed image is not kept as storage, as it belongs to the
        // caller. The write that follows must land in arrays of the sheet's own, or the comparison
        // after the loop fails.
        EXPECT_TRUE(view.OwnsArrays());
        view.SetFloat(Name("_SheetClearB"), 1.0f);
    }
    EXPECT_EQ(image, before);
}

TEST(ShaderParameterSheetValues, HashesAreXXH32OverNamesWordsAndValues)
{
    ShaderParameterSheet sheet;
    sheet.SetFloat(Name("_SheetHashA"), 1.5f);
    sheet.SetVector(Name("_SheetHashB"), Vector4f(1, 2, 3, 4));
    sheet.ComputeHash();
    const size_t n = size_t(sheet.GetCount());
    // The hashes are chained by seed: names first, then the location words seeded with the names'
    // hash, then the values seeded with the layout hash. A changed name or flag therefore feeds
    // into both hashes, a changed value only into the second. Names and words are 4 bytes each,
    // hence 4 * n.
    uint32_t layout = XXH32(sheet.GetNames(), 4 * n, 0x8F37154Bu);
    layout = XXH32(sheet.GetPackedWords(), 4 * n, layout);
    EXPECT_EQ(sheet.GetLayoutHash(), layout);
    EXPECT_EQ(sheet.GetHash(), XXH32(sheet.GetValueBytes(), sheet.GetValueByteSize(), layout));

    ShaderParameterSheet copy(kMemShader, sheet);
    EXPECT_EQ(copy.GetHash(), sheet.GetHash()) << "hashes travel with a copy";
    // A copy is allocated to fit: two names and exactly the value bytes in use, whatever spare
    // capacity the source has.
    EXPECT_EQ(copy.GetNameCapacity(), 2u);
    EXPECT_EQ(copy.GetValueByteCapacity(), sheet.GetValueByteSize());
    // The copy starts with a reference count of its own instead of taking over the source's.
    EXPECT_EQ(copy.GetRefCount(), 1);
}

TEST(ShaderParameterSheetValues, PendingPropertiesCommitToTheEndsOfTheirSections)
{
    ShaderParameterSheet sheet;
    const int32_t a = Name("_PendA"), b = Name("_PendB"), c = Name("_PendC"), d = Name("_PendD"), e = Name("_PendE");
    sheet.SetFloat(a, 1.0f);
    sheet.SetFloat(b, 2.0f);
    sheet.SetVector(c, Vector4f(3, 3, 3, 3));
    sheet.SetTextureProperty(Name("_PendTex"), 5, 2);
    sheet.SetBuffer(Name("_PendBuf"), 6);

    sheet.CommitPendingProperties(); // nothing queued: nothing moves
    EXPECT_EQ(sheet.GetCount(), 5);

    const Vector4f four(4, 4, 4, 4);
    // Queuing returns the place for the value, which the caller fills before the commit: 16 bytes
    // for one vector, 4 for one float.
    std::memcpy(sheet.QueuePendingProperty(d, kShaderParamVector, 1), &four, 16);
    const float five = 5.0f;
    std::memcpy(sheet.QueuePendingProperty(e, kShaderParamFloat, 1), &five, 4);
    // A pending property is known by type and name together, and Find does not see it until it is
    // committed.
    EXPECT_TRUE(sheet.HasPendingProperty(kShaderParamVector, d));
    EXPECT_FALSE(sheet.HasPendingProperty(kShaderParamFloat, d));
    EXPECT_EQ(sheet.Find(kShaderParamVector, d), -1);

    sheet.CommitPendingProperties();
    EXPECT_EQ(sheet.GetPendingCount(), 0);
    // The vector was queued before the float, yet each goes to the end of its own section: floats
    // a, b, e, then vectors c, d, then the texture and the buffer, which move up by two.
    const int32_t expected[] = {a, b, e, c, d, Name("_PendTex"), Name("_PendBuf")};
    ASSERT_EQ(sheet.GetCount(), 7);
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(sheet.GetNameID(i), expected[i]) << i;
    EXPECT_EQ(sheet.GetSectionEnd(kShaderParamFloat), 3);
    EXPECT_EQ(sheet.GetSectionEnd(kShaderParamVector), 5);
    // There are no matrices, so their section is empty and textures begin where vectors end.
    EXPECT_EQ(sheet.GetSectionBegin(kShaderParamTexture), 5);
    EXPECT_EQ(sheet.GetSectionEnd(kShaderParamBuffer), 7);
    EXPECT_EQ(FloatAt(sheet, 2), 5.0f);
    // Values have to move along with their names: the third float of d is read at its new index 4,
    // and b at index 1 still holds 2.0.
    EXPECT_EQ(FloatAt(sheet, 4, 2), 4.0f);
    EXPECT_EQ(FloatAt(sheet, 1), 2.0f);
    EXPECT_EQ(sheet.FindTexture(Name("_PendTex"))->textureID, 5u);
}

int s_AssertFailures = 0;
// Counts and returns, so execution carries on past the failed assert and the test can check what
// the refused call gives back.
void CountAssertFailure(const char*, const char*, const char*, int32_t)
{
    ++s_AssertFailures;
}

// The commit moves floats, vectors and matrices only: queuing a texture or buffer is refused.
TEST(ShaderParameterSheetValues, QueuingATextureOrBufferAsserts)
{
    s_AssertFailures = 0;
    // The hook is shared by the whole process, so the earlier one is put back. The checks in
    // between are EXPECT, which does not leave the function on failure, so the restoring call is
    // always reached.
    const AssertFailureHook previous = GetAssertFailureHook();
    SetAssertFailureHook(&CountAssertFailure);
    ShaderParameterSheet sheet;
    // The refusal is a null pointer, so code queuing a property must not copy a value into the
    // result unchecked if the type could be a texture or buffer.
    EXPECT_EQ(sheet.QueuePendingProperty(Name("_PendTex"), kShaderParamTexture, 1), nullptr);
    EXPECT_EQ(sheet.QueuePendingProperty(Name("_PendBuf"), kShaderParamBuffer, 1), nullptr);
    SetAssertFailureHook(previous);
#if QUELT_ENABLE_ASSERTS
    EXPECT_EQ(s_AssertFailures, 2);
#endif
    EXPECT_EQ(sheet.GetPendingCount(), 0);
    sheet.CommitPendingProperties();
    EXPECT_EQ(sheet.GetCount(), 0);
}

TEST(ShaderParameterSheetValues, CommittingIntoAViewedImageLeavesTheImageAlone)
{
    ShaderParameterSheet source;
    source.SetFloat(Name("_PendA"), 1.0f);
    source.SetVector(Name("_PendC"), Vector4f(3, 3, 3, 3));
    std::vector<uint8_t> image(source.GetFlatSize());
    source.WriteFlat(image.data());
    const std::vector<uint8_t> before = image;
    ShaderParameterSheet view;
    ASSERT_TRUE(view.AttachFlat(image.data(), image.size()));
    const float two = 2.0f;
    std::memcpy(view.QueuePendingProperty(Name("_PendB"), kShaderParamFloat, 1), &two, 4);
    // Inserting a float moves the vector from index 1 to 2. Doing that in place would rewrite the
    // caller's image, so the sheet must have moved to storage of its own.
    view.CommitPendingProperties();
    EXPECT_EQ(image, before);
    EXPECT_EQ(view.GetNameID(1), Name("_PendB"));
    EXPECT_EQ(FloatAt(view, 1), 2.0f);
    EXPECT_EQ(FloatAt(view, 2, 0), 3.0f);
}

TEST(ShaderParameterSheetValues, LerpBlendsStoredValuesOfTheStartSheet)
{
    ScopedColorSpace space(1);
    ShaderParameterSheet start, end, destination;
    // Components of 0 and 1 are the same in gamma and linear, so the stored start and end values
    // are plain to see and only the blend shows which space was used.
    start.SetVector(Name("_LerpColour"), Vector4f(1, 0, 0, 1), kShaderPropertyFlagColor);
    end.SetVector(Name("_LerpColour"), Vector4f(0, 0, 1, 1), kShaderPropertyFlagColor);
    start.SetFloat(Name("_LerpFloat"), 2.0f);
    end.SetFloat(Name("_LerpFloat"), 4.0f);
    // Held by the start sheet only: the missing end counts as zero, so 8 becomes 4 halfway, and
    // the vector of 2s below becomes 1s.
    start.SetFloat(Name("_LerpToZero"), 8.0f);
    start.SetVector(Name("_LerpVectorToZero"), Vector4f(2, 2, 2, 2));
    // Held by the end sheet only: the result takes its properties from the start sheet, so this
    // one is left out.
    end.SetFloat(Name("_LerpEndOnly"), 1.0f);

    destination.Lerp(start, end, 0.5f);
    const int32_t colour = destination.Find(kShaderParamVector, Name("_LerpColour"));
    ASSERT_GE(colour, 0);
    EXPECT_NEAR(FloatAt(destination, colour, 0), 0.5f, 1e-5f);
    EXPECT_NEAR(FloatAt(destination, colour, 2), 0.5f, 1e-5f);
    EXPECT_EQ(FloatAt(destination, colour, 3), 1.0f);
    // The blend works on the stored linear values: 0.5 linear reads back as 1.055 * 0.5^(1/2.4) -
    // 0.055, about 0.7354. Blending the gamma values would read back as 0.5.
    EXPECT_NEAR(destination.GetVectorAt(colour).x, 0.7354f, 1e-4f);
    EXPECT_NEAR(destination.GetVectorAt(colour).z, 0.7354f, 1e-4f);
    EXPECT_EQ(destination.GetPackedWord(colour) & kShaderParamColorFlag, kShaderParamColorFlag);
    EXPECT_EQ(destination.GetFloatAt(destination.Find(kShaderParamFloat, Name("_LerpFloat"))), 3.0f);
    EXPECT_EQ(destination.GetFloatAt(destination.Find(kShaderParamFloat, Name("_LerpToZero"))), 4.0f);
    EXPECT_EQ(destination.GetVectorAt(destination.Find(kShaderParamVector, Name("_LerpVectorToZero"))).y, 1.0f);
    EXPECT_FALSE(destination.HasProperty(Name("_LerpEndOnly")));

    ShaderParameterSheet atEnd;
    atEnd.Lerp(start, end, 1.0f);
    // At a factor of 1 the result is exactly the end value, with nothing left of the start's 2.0.
    EXPECT_EQ(atEnd.GetFloatAt(atEnd.Find(kShaderParamFloat, Name("_LerpFloat"))), 4.0f);
}
} // namespace

// Texture properties of a property sheet: the entry and its derived vectors, links that survive
// earlier sections growing, the dimension check, tiling snap, copying and clearing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/TestSupport/Tests/SheetVectorTestSupport.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// A prepared binding of a 2D texture of the given size.
SheetTextureDescription TexSheet2D(TextureID id, int32_t width, int32_t height)
{
    // The size vector is laid out as reciprocal width, reciprocal height, width, height, so 256 by
    // 128 gives (1/256, 1/128, 256, 128). A zero size would divide by zero. Fields not assigned
    // here, such as vrUsage and hdrDecode, keep their defaults; the tests below rely on that
    // default decode being (1, 1, 0, 0).
    SheetTextureDescription description;
    description.textureID = id;
    description.dimension = 2;
    description.texelSize[0] = 1.0f / float(width);
    description.texelSize[1] = 1.0f / float(height);
    description.texelSize[2] = float(width);
    description.texelSize[3] = float(height);
    return description;
}

// Adds the property with a declared dimension and "white" as its default texture name, without
// binding a texture. The result is the entry position that ApplyTexture and GetTextureEntryAt
// take.
uint32_t TexSheetDeclared(ShaderParameterSheet& sheet, const std::string& name, int32_t dimension)
{
    const SheetDefaultTexture defaults {"white", dimension};
    return sheet.SetTextureDerivedProperties(TexturePropertyNames(SheetTestNameID(name)), &defaults);
}
} // namespace

// With no other properties in the sheet, the three vectors take indices 0 to 2 and the texture
// follows, which makes four. The order matters because the entry's links are checked as 0, 1 and 2
// below.
TEST(SheetTextureProperties, ATextureOnAnEmptySheetBringsItsThreeDerivedVectorsInOrder)
{
    ShaderParameterSheet sheet;
    const TexturePropertyNames names(SheetTestNameID("_TexPropMain"));
    const SheetTextureDescription texture = TexSheet2D(41, 256, 128);
    sheet.SetTextureFromDescription(names, &texture);

    // This has to stop the test on failure, since the loop below reads the properties at fixed
    // indices.
    ASSERT_EQ(sheet.GetCount(), 4);
    EXPECT_EQ(sheet.GetSectionEnd(kShaderParamTexture) - sheet.GetSectionBegin(kShaderParamTexture), 1);
    const char* derived[3] = {"_TexPropMain_ST", "_TexPropMain_TexelSize", "_TexPropMain_HDR"};
    ASSERT_EQ(sheet.GetSectionBegin(kShaderParamVector), 0);
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(derived[i]);
        EXPECT_EQ(sheet.GetNameID(i), SheetTestNameID(derived[i]));
        // The derived flag marks a vector that belongs to a texture property. The color flag must
        // stay clear, because tiling, sizes and decode values are not colors.
        EXPECT_NE(sheet.GetPackedWord(i) & kShaderParamDerivedFlag, 0u);
        EXPECT_EQ(sheet.GetPackedWord(i) & kShaderParamColorFlag, 0u);
    }
    ExpectSheetTestVector(sheet, derived[0], Vector4f(1, 1, 0, 0));
    ExpectSheetTestVector(sheet, derived[1], Vector4f(1.0f / 256, 1.0f / 128, 256, 128));
    ExpectSheetTestVector(sheet, derived[2], Vector4f(1, 1, 0, 0));

    const SheetTextureEntry entry = sheet.GetTextureEntryAt(sheet.FindTextureEntry(names.name));
    EXPECT_EQ(entry.textureID, 41u);
    EXPECT_EQ(entry.dimension, 2);
    // Nothing declared the property beforehand, so it gets dimension 1, which accepts a texture of
    // any dimension, and -1 for the missing default texture name.
    EXPECT_EQ(entry.declaredDimension, 1);
    EXPECT_EQ(entry.defaultTextureName, -1);
    EXPECT_EQ(entry.scaleOffsetLink, 0);
    EXPECT_EQ(entry.texelSizeLink, 1);
    EXPECT_EQ(entry.hdrLink, 2);
    EXPECT_EQ(sheet.FindTexture(names.name)->textureID, 41u) << "devices read the entry's first word";
}

// FindOrAppendTextureEntry adds the bare entry, unlike the calls that add a whole property.
// ApplyTexture then creates the two vectors it has to write, size and decode, giving three
// properties. Tiling is not part of an assignment, so its vector stays absent until someone sets
// it.
TEST(SheetTextureProperties, ABlockStyleEntryGetsOnlyTheVectorsAnAssignmentWrites)
{
    ShaderParameterSheet block;
    const int32_t name = SheetTestNameID("_TexPropBlock");
    const SheetTextureDescription texture = TexSheet2D(7, 16, 8);
    block.ApplyTexture(block.FindOrAppendTextureEntry(name), TexturePropertyNames(name), &texture);
    EXPECT_EQ(block.GetCount(), 3);
    EXPECT_EQ(block.Find(kShaderParamVector, SheetTestNameID("_TexPropBlock_ST")), -1);
    ExpectSheetTestVector(block, "_TexPropBlock_TexelSize", Vector4f(1.0f / 16, 1.0f / 8, 16, 8));
    ExpectSheetTestVector(block, "_TexPropBlock_HDR", Vector4f(1, 1, 0, 0));

    // Tiling of an entry without name_ST starts from the identity.
    block.SetTextureScaleOffsetComponent(TexturePropertyNames(name), 2, 0.25f);
    // Component 2 is the x offset. The other three come from the identity (1, 1, 0, 0), as there
    // was no stored vector to read.
    ExpectSheetTestVector(block, "_TexPropBlock_ST", Vector4f(1, 1, 0.25f, 0));
    // Component 1 is the y scale. The 0.25 from the call before must survive, which shows that a
    // component write keeps the rest of an existing vector.
    block.SetTextureScaleOffsetComponent(TexturePropertyNames(name), 1, 3.0f);
    ExpectSheetTestVector(block, "_TexPropBlock_ST", Vector4f(1, 3, 0.25f, 0));
}

// The messages show the codes: 2 is 2D, 3 is 3D, 4 is cubemap, 5 is texarray and 6 is cubearray,
// while 9 and -3 come out as unknown. Declared dimension 1 accepts a cubemap silently. A mismatch
// is only reported: the new texture and dimension are stored in the entry all the same.
TEST(SheetTextureProperties, TheDimensionCheckReportsAMismatchAndAssignsAnyway)
{
    struct Row
    {
        const char* name;
        int32_t declared;
        TextureID texture;
        int32_t dimension;
        const char* message; // null: nothing logged
    };
    const Row rows[] = {
        {"_TexPropCubeIn2D", 2, 5, 4, "Error assigning cubemap texture to 2D texture property '_TexPropCubeIn2D': Dimensions must match"},
        {"_TexPropCubeInAny", 1, 5, 4, nullptr},
        {"_TexPropCubeInCube", 4, 5, 4, nullptr},
        {"_TexPropNoneIn3D", 3, 0, 0, nullptr},
        // A handle without a texture but with a dimension is still checked.
        {"_TexPropEmpty2DIn3D", 3, 0, 2, "Error assigning 2D texture to 3D texture property '_TexPropEmpty2DIn3D': Dimensions must match"},
        {"_TexPropArrayInCubeArray", 6, 9, 5, "Error assigning texarray texture to cubearray texture property '_TexPropArrayInCubeArray': Dimensions must match"},
        {"_TexPropBadCode", 2, 5, 9, "Error assigning unknown texture to 2D texture property '_TexPropBadCode': Dimensions must match"},
        {"_TexPropBadDeclared", -3, 5, 2, "Error assigning 2D texture to unknown texture property '_TexPropBadDeclared': Dimensions must match"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ShaderParameterSheet sheet;
        TexSheetDeclared(sheet, row.name, row.declared);
        // Capturing starts after the property is declared, so the list holds just what the
        // assignment logs.
        LogCapture capture;
        sheet.SetTextureProperty(SheetTestNameID(row.name), row.texture, row.dimension, 3);
        if (row.message == nullptr)
            EXPECT_TRUE(capture.Messages().empty());
        else
        {
            // Comparing the whole list also proves that the message is logged once. Stopping on
            // failure keeps the Entries()[0] below from reading an empty list.
            ASSERT_EQ(capture.Messages(), std::vector<std::string> {row.message});
            EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
        }
        const SheetTextureEntry entry = sheet.GetTextureEntryAt(sheet.FindTextureEntry(SheetTestNameID(row.name)));
        EXPECT_EQ(entry.textureID, row.texture);
        EXPECT_EQ(entry.dimension, row.dimension);
        // The declared dimension must not follow the assigned one, or the next mismatch would go
        // unnoticed.
        EXPECT_EQ(entry.declaredDimension, row.declared);
        EXPECT_EQ(entry.vrUsage, 3);
    }
}

// Unbinding resets what an assignment wrote (handle, dimension, usage, size and decode) but keeps
// what the declaration wrote (declared dimension and default texture name). The property is
// declared 3D, so a check against the dimension 0 left by unbinding would log an error.
TEST(SheetTextureProperties, NoTextureIsNeverCheckedAndResetsTheVectors)
{
    ShaderParameterSheet sheet;
    const uint32_t at = TexSheetDeclared(sheet, "_TexPropCleared", 3);
    const TexturePropertyNames names(SheetTestNameID("_TexPropCleared"));
    SheetTextureDescription volume = TexSheet2D(12, 32, 32);
    volume.dimension = 3;
    volume.vrUsage = 2;
    // A decode value unlike the default makes the reset visible; with the default (1, 1, 0, 0) the
    // later check would pass even if nothing were written.
    volume.hdrDecode[0] = 5.0f;
    sheet.ApplyTexture(at, names, &volume);
    ExpectSheetTestVector(sheet, "_TexPropCleared_HDR", Vector4f(5, 1, 0, 0));

    LogCapture capture;
    sheet.ApplyTexture(at, names, nullptr);
    EXPECT_TRUE(capture.Messages().empty());
    SheetTextureEntry entry = sheet.GetTextureEntryAt(at);
    EXPECT_EQ(entry.textureID, 0u);
    EXPECT_EQ(entry.dimension, 0);
    EXPECT_EQ(entry.vrUsage, 0);
    EXPECT_EQ(entry.declaredDimension, 3);
    EXPECT_EQ(entry.defaultTextureName, SheetTestNameID("white"));
    // Without a texture the size vector is all ones, as if the texture were one texel wide and
    // high, and not zeros.
    ExpectSheetTestVector(sheet, "_TexPropCleared_TexelSize", Vector4f(1, 1, 1, 1));
    ExpectSheetTestVector(sheet, "_TexPropCleared_HDR", Vector4f(1, 1, 0, 0));

    // A description without a handle binds nothing, whatever else it says.
    sheet.ApplyTextureDescription(at, names, &volume);
    sheet.ApplyTexture(at, names, &volume);
    // The description still says dimension 3, usage 2 and a 32 by 32 size. None of it may reach
    // the entry, in contrast to SetTextureProperty, which stores a dimension given with handle 0.
    volume.textureID = 0;
    sheet.ApplyTextureDescription(at, names, &volume);
    entry = sheet.GetTextureEntryAt(at);
    EXPECT_EQ(entry.textureID, 0u);
    EXPECT_EQ(entry.dimension, 0);
    EXPECT_EQ(entry.vrUsage, 0);
    ExpectSheetTestVector(sheet, "_TexPropCleared_TexelSize", Vector4f(1, 1, 1, 1));
}

TEST(SheetTextureProperties, RenderSurfacesByHandleAre2DWithTheGivenTexelSize)
{
    ShaderParameterSheet sheet;
    const TexturePropertyNames names(SheetTestNameID("_TexPropSurface"));
    TexSheetDeclared(sheet, "_TexPropSurface", 2);
    // The texel size is passed separately from the width and height and is stored as given, so a
    // negative reciprocal height keeps its sign instead of being recomputed from 480.
    sheet.SetTexture2DFromID(names, 88, 640, 480, 1.0f / 640, -1.0f / 480);
    SheetTextureEntry entry = sheet.GetTextureEntryAt(sheet.FindTextureEntry(names.name));
    EXPECT_EQ(entry.textureID, 88u);
    EXPECT_EQ(entry.dimension, 2);
    ExpectSheetTestVector(sheet, "_TexPropSurface_TexelSize", Vector4f(1.0f / 640, -1.0f / 480, 640, 480));
    ExpectSheetTestVector(sheet, "_TexPropSurface_HDR", Vector4f(1, 1, 0, 0));
    // Handle 0 takes the unbinding path: the size arguments are ignored, the dimension becomes 0
    // and the size vector goes back to ones.
    sheet.SetTexture2DFromID(names, 0, 640, 480, 1.0f / 640, 1.0f / 480);
    entry = sheet.GetTextureEntryAt(sheet.FindTextureEntry(names.name));
    EXPECT_EQ(entry.textureID, 0u);
    EXPECT_EQ(entry.dimension, 0);
    ExpectSheetTestVector(sheet, "_TexPropSurface_TexelSize", Vector4f(1, 1, 1, 1));
}

// Scale and offset are two separate pairs, and a pair snaps only when both of its components are
// near the identity.
TEST(SheetTextureProperties, TilingNearTheIdentitySnapsToItOnePairAtATime)
{
    struct Row
    {
        Vector2f scale, offset;
        Vector4f stored;
    };
    // In the second row 1.0000005 stays, because its partner 2.0 is far from 1. In the fourth row
    // the scale snaps to (1, 1) while the offset keeps 0.0000004 beside 0.25. In the last row a
    // difference of 0.00001 is too large to snap, so the tolerance lies between about 0.0000005
    // and 0.00001.
    const Row rows[] = {
        {{1.0000005f, 0.9999995f}, {0.0000004f, -0.0000002f}, {1, 1, 0, 0}},
        {{1.0000005f, 2.0f}, {0.0000004f, 0.5f}, {1.0000005f, 2.0f, 0.0000004f, 0.5f}},
        {{1.0f, 2.0f}, {0.0f, 0.0f}, {1, 2, 0, 0}},
        {{1.0000005f, 1.0f}, {0.25f, 0.0000004f}, {1, 1, 0.25f, 0.0000004f}},
        {{1.00001f, 1.0f}, {0.00001f, 0.0f}, {1.00001f, 1, 0.00001f, 0}},
    };
    for (const Row& row : rows)
    {
        // The rows share one property name, so the trace prints the inputs to tell them apart.
        SCOPED_TRACE(testing::Message() << row.scale.x << ", " << row.scale.y << " / " << row.offset.x << ", " << row.offset.y);
        ShaderParameterSheet sheet;
        sheet.SetTextureScaleOffset(TexturePropertyNames(SheetTestNameID("_TexPropTiled")), row.scale, row.offset);
        ExpectSheetTestVector(sheet, "_TexPropTiled_ST", row.stored);
    }
    // The raw vector setters store what they are given.
    ShaderParameterSheet sheet;
    const TexturePropertyNames names(SheetTestNameID("_TexPropRaw"));
    const uint32_t at = sheet.GetOrAddTextureProperty(names);
    // The same near identity values that SetTextureScaleOffset would snap are kept here.
    sheet.SetTextureScaleOffsetVector(at, names, Vector4f(1.0000005f, 1, 0.0000004f, 0));
    sheet.SetTextureTexelSizeVector(at, names, Vector4f(2, 3, 4, 5));
    sheet.SetTextureHDRVector(at, names, Vector4f(6, 7, 8, 9));
    ExpectSheetTestVector(sheet, "_TexPropRaw_ST", Vector4f(1.0000005f, 1, 0.0000004f, 0));
    ExpectSheetTestVector(sheet, "_TexPropRaw_TexelSize", Vector4f(2, 3, 4, 5));
    ExpectSheetTestVector(sheet, "_TexPropRaw_HDR", Vector4f(6, 7, 8, 9));
    // Three vectors and one texture: the raw setters overwrote the vectors that came with the
    // property and appended none.
    EXPECT_EQ(sheet.GetCount(), 4);
}

// Links count from the start of the vector section, not from the start of the sheet. Adding 40
// floats moves that section up by 40 indices, yet the stored link keeps its value and still leads
// to the same vector.
TEST(SheetTextureProperties, LinksSurviveEarlierSectionsGrowing)
{
    ShaderParameterSheet sheet;
    sheet.SetVector(SheetTestNameID("_TexPropFirstVector"), Vector4f(9, 9, 9, 9));
    const TexturePropertyNames names(SheetTestNameID("_TexPropLinked"));
    const SheetTextureDescription small = TexSheet2D(3, 4, 4);
    sheet.SetTextureFromDescription(names, &small);
    // This is a copy of the entry, so it keeps the old links whatever the sheet does afterwards.
    const SheetTextureEntry before = sheet.GetTextureEntryAt(sheet.FindTextureEntry(names.name));
    for (int i = 0; i < 40; ++i)
        sheet.SetFloat(SheetTestNameID("_TexPropFloat" + std::to_string(i)), float(i));
    // The sheet now holds 40 floats, the first vector, three derived vectors and the texture: 45
    // in all. A link that no longer resolved could show up as an extra vector in this count.
    const int32_t count = sheet.GetCount();

    const SheetTextureDescription large = TexSheet2D(4, 512, 64);
    sheet.SetTextureFromDescription(names, &large);
    EXPECT_EQ(sheet.GetCount(), count) << "the same vectors are written";
    const SheetTextureEntry after = sheet.GetTextureEntryAt(sheet.FindTextureEntry(names.name));
    EXPECT_EQ(after.texelSizeLink, before.texelSizeLink);
    EXPECT_EQ(sheet.GetNameID(sheet.GetSectionBegin(kShaderParamVector) + after.texelSizeLink), SheetTestNameID("_TexPropLinked_TexelSize"));
    ExpectSheetTestVector(sheet, "_TexPropLinked_TexelSize", Vector4f(1.0f / 512, 1.0f / 64, 512, 64));
    // The unrelated vector shares the section with the derived ones, so a write through a wrong
    // link could land on it.
    ExpectSheetTestVector(sheet, "_TexPropFirstVector", Vector4f(9, 9, 9, 9));
}

// A vector that already carries the derived name is adopted, not duplicated: it gets the derived
// flag and its link, 0, is returned. With -1 in place of a derived name, the name is built from
// the property name and the suffix.
TEST(SheetTextureProperties, DerivedVectorsReuseVectorsOfTheirNameAndPrecomputedNames)
{
    ShaderParameterSheet sheet;
    sheet.SetVector(SheetTestNameID("_TexPropReuse_ST"), Vector4f(2, 2, 2, 2));
    EXPECT_EQ(sheet.LinkDerivedVector(SheetTestNameID("_TexPropReuse"), -1, "_ST"), 0);
    EXPECT_NE(sheet.GetPackedWord(0) & kShaderParamDerivedFlag, 0u);
    EXPECT_EQ(sheet.GetCount(), 1);

    // Precomputed derived names are used as given.
    const TexturePropertyNames names(SheetTestNameID("_TexPropCustom"), SheetTestNameID("_TexPropCustomTiling"),
        SheetTestNameID("_TexPropCustomSize"), SheetTestNameID("_TexPropCustomDecode"));
    sheet.AddTextureProperty(names);
    // The suffix rule must not run beside the given names, or the sheet would also hold an unused
    // vector under the built name.
    EXPECT_EQ(sheet.Find(kShaderParamVector, SheetTestNameID("_TexPropCustom_ST")), -1);
    ExpectSheetTestVector(sheet, "_TexPropCustomTiling", Vector4f(1, 1, 0, 0));
    ExpectSheetTestVector(sheet, "_TexPropCustomSize", Vector4f(1, 1, 1, 1));
    ExpectSheetTestVector(sheet, "_TexPropCustomDecode", Vector4f(1, 1, 0, 0));
}

// ClearTextureID goes by handle, not by property, so both entries holding 21 lose it and the one
// holding 22 does not. Unlike an assignment of no texture, it touches nothing else: the dimension
// stays 2 and the size vector still says 64 by 32.
TEST(SheetTextureProperties, ClearingAHandleLeavesDimensionsAndVectors)
{
    ShaderParameterSheet sheet;
    const SheetTextureDescription shared = TexSheet2D(21, 64, 32);
    const SheetTextureDescription other = TexSheet2D(22, 8, 8);
    sheet.SetTextureFromDescription(TexturePropertyNames(SheetTestNameID("_TexPropSharedA")), &shared);
    sheet.SetTextureFromDescription(TexturePropertyNames(SheetTestNameID("_TexPropSharedB")), &shared);
    sheet.SetTextureFromDescription(TexturePropertyNames(SheetTestNameID("_TexPropOther")), &other);
    sheet.ClearTextureID(21);
    for (const char* name : {"_TexPropSharedA", "_TexPropSharedB"})
    {
        SCOPED_TRACE(name);
        const SheetTextureEntry entry = sheet.GetTextureEntryAt(sheet.FindTextureEntry(SheetTestNameID(name)));
        EXPECT_EQ(entry.textureID, 0u);
        EXPECT_EQ(entry.dimension, 2);
        ExpectSheetTestVector(sheet, std::string(name) + "_TexelSize", Vector4f(1.0f / 64, 1.0f / 32, 64, 32));
    }
    EXPECT_EQ(sheet.GetTextureEntryAt(sheet.FindTextureEntry(SheetTestNameID("_TexPropOther"))).textureID, 22u);
}

// The copy carries the entry, its declaration and the vectors with their values and flags, but not
// the links, since those are positions in the source's own vector section.
TEST(SheetTextureProperties, CopyingAPropertyBringsItsTextureAndVectorsWithTheirFlags)
{
    ShaderParameterSheet source;
    const TexturePropertyNames names(SheetTestNameID("_TexPropGrab"));
    TexSheetDeclared(source, "_TexPropGrab", 2);
    const SheetTextureDescription texture = TexSheet2D(55, 128, 64);
    source.SetTextureFromDescription(names, &texture);
    source.SetTextureScaleOffset(names, Vector2f(2, 3), Vector2f(0.5f, 0.25f));
    // Writing the decode vector with the color flag gives the copy a flag to carry that the other
    // two vectors lack.
    source.SetVector(SheetTestNameID("_TexPropGrab_HDR"), Vector4f(0.5f, 1, 0, 0), kShaderPropertyFlagColor);

    ShaderParameterSheet target;
    target.SetFloat(SheetTestNameID("_TexPropTargetFloat"), 1.0f);
    target.CopyTexturePropertyFrom(names, source);
    const SheetTextureEntry copied = target.GetTextureEntryAt(target.FindTextureEntry(names.name));
    EXPECT_EQ(copied.textureID, 55u);
    EXPECT_EQ(copied.dimension, 2);
    EXPECT_EQ(copied.declaredDimension, 2);
    EXPECT_EQ(copied.defaultTextureName, SheetTestNameID("white"));
    EXPECT_EQ(copied.scaleOffsetLink, -1);
    EXPECT_EQ(copied.texelSizeLink, -1);
    EXPECT_EQ(copied.hdrLink, -1);
    ExpectSheetTestVector(target, "_TexPropGrab_ST", Vector4f(2, 3, 0.5f, 0.25f));
    ExpectSheetTestVector(target, "_TexPropGrab_TexelSize", Vector4f(1.0f / 128, 1.0f / 64, 128, 64));
    // The expected value is read back from the source, so the check holds for whatever the color
    // write stored there.
    ExpectSheetTestVector(target, "_TexPropGrab_HDR", ReadSheetTestVector(source, "_TexPropGrab_HDR"));
    for (const char* suffix : {"_ST", "_TexelSize", "_HDR"})
    {
        SCOPED_TRACE(suffix);
        const int32_t name = SheetTestNameID(std::string("_TexPropGrab") + suffix);
        // Masking limits the comparison to these two flags; the other bits of the packed word may
        // differ between the sheets.
        const uint32_t flags = kShaderParamDerivedFlag | kShaderParamColorFlag;
        EXPECT_EQ(target.GetPackedWord(target.Find(kShaderParamVector, name)) & flags,
            source.GetPackedWord(source.Find(kShaderParamVector, name)) & flags);
    }
    // Unlinked entries are relinked by name on the next write.
    target.SetTextureScaleOffset(names, Vector2f(4, 4), Vector2f(0, 0));
    ExpectSheetTestVector(target, "_TexPropGrab_ST", Vector4f(4, 4, 0, 0));
    // One float, three vectors and one texture. Had relinking missed the copied _ST vector, a
    // second one would make this six.
    EXPECT_EQ(target.GetCount(), 5);

    // A property the source lacks changes nothing.
    target.CopyTexturePropertyFrom(TexturePropertyNames(SheetTestNameID("_TexPropNotInSource")), source);
    EXPECT_EQ(target.GetCount(), 5);
}

// A saved entry includes its links and declaration, so writing it back undoes the change to
// texture 32 and dimension 4 completely. It does not hold the vectors' values, just their
// positions.
TEST(SheetTextureProperties, ASavedEntryIsRestoredWordForWord)
{
    ShaderParameterSheet sheet;
    const TexturePropertyNames names(SheetTestNameID("_TexPropSaved"));
    const SheetTextureDescription texture = TexSheet2D(31, 2, 2);
    sheet.SetTextureFromDescription(names, &texture);
    const SheetTextureEntry saved = sheet.GetTextureEntryAt(sheet.FindTextureEntry(names.name));
    sheet.SetTextureProperty(names.name, 32, 4);
    sheet.SetTextureEntry(names.name, saved);
    const SheetTextureEntry restored = sheet.GetTextureEntryAt(sheet.FindTextureEntry(names.name));
    EXPECT_EQ(std::memcmp(&restored, &saved, sizeof(saved)), 0);

    // Restored into a sheet without the property: it is added with its vectors first.
    ShaderParameterSheet other;
    other.SetTextureEntry(names.name, saved);
    EXPECT_EQ(other.GetCount(), 4);
    EXPECT_EQ(other.GetTextureEntryAt(other.FindTextureEntry(names.name)).textureID, 31u);
}

// An entry can be written with links that were never valid in this sheet. SetTextureEntry first
// adds the property with its three vectors, so 500 and 0x7FFFFFFF both point past the section. The
// later writes must notice this and find the vectors by name, leaving the count at four.
TEST(SheetTextureProperties, LinksOutsideTheVectorSectionAreResolvedByName)
{
    ShaderParameterSheet sheet;
    SheetTextureEntry foreign;
    foreign.textureID = 6;
    foreign.dimension = 2;
    foreign.scaleOffsetLink = 500;
    // This is the largest positive 32 bit value, so a range test that first added a section start
    // above zero to it would overflow.
    foreign.texelSizeLink = 0x7FFFFFFF;
    sheet.SetTextureEntry(SheetTestNameID("_TexPropForeign"), foreign);
    const TexturePropertyNames names(SheetTestNameID("_TexPropForeign"));
    sheet.SetTextureScaleOffset(names, Vector2f(2, 2), Vector2f(0, 0));
    const SheetTextureDescription texture = TexSheet2D(6, 8, 4);
    sheet.SetTextureFromDescription(names, &texture);
    EXPECT_EQ(sheet.GetCount(), 4);
    ExpectSheetTestVector(sheet, "_TexPropForeign_ST", Vector4f(2, 2, 0, 0));
    ExpectSheetTestVector(sheet, "_TexPropForeign_TexelSize", Vector4f(1.0f / 8, 1.0f / 4, 8, 4));
}

TEST(SheetTextureProperties, AViewedImageIsCopiedBeforeATextureIsWritten)
{
    ShaderParameterSheet source;
    const TexturePropertyNames names(SheetTestNameID("_TexPropViewed"));
    const SheetTextureDescription texture = TexSheet2D(70, 4, 4);
    source.SetTextureFromDescription(names, &texture);
    // The size is in bytes and is rounded up to whole words, so 10 bytes would take 3 words. Using
    // words for storage also gives the image four byte alignment.
    std::vector<uint32_t> image((source.GetFlatSize() + 3) / 4);
    source.WriteFlat(reinterpret_cast<uint8_t*>(image.data()));
    const std::vector<uint32_t> original = image;

    ShaderParameterSheet viewer;
    // The viewer reads straight from the image after this, so the image has to stay alive and
    // unchanged until the viewer makes its own copy.
    ASSERT_TRUE(viewer.AttachFlat(reinterpret_cast<const uint8_t*>(image.data()), source.GetFlatSize()));
    EXPECT_EQ(viewer.GetTextureEntryAt(viewer.FindTextureEntry(names.name)).textureID, 70u);
    const SheetTextureDescription other = TexSheet2D(71, 2, 2);
    viewer.SetTextureFromDescription(names, &other);
    // The first write switches the viewer to arrays of its own, which is why the new texture shows
    // up in the viewer but not in the image.
    EXPECT_TRUE(viewer.OwnsArrays());
    EXPECT_EQ(viewer.GetTextureEntryAt(viewer.FindTextureEntry(names.name)).textureID, 71u);
    EXPECT_EQ(image, original) << "the image is left as written";
}

// A device thread reads an entry's texture value while the main thread assigns textures and
// adds vectors in front of the entry: every read is a whole {texture, dimension} pair.
TEST(SheetTexturePropertiesConcurrency, DevicesReadWholeTextureValuesWhileTheMainThreadAssigns)
{
    ShaderParameterSheet sheet;
    // Growing the value storage could move it and leave the device thread reading freed memory, so
    // the full capacity is reserved before the address is taken.
    sheet.ReserveValueBytes(kMaxShaderParamValueBytes); // the reader holds the value address
    const TexturePropertyNames names(SheetTestNameID("_TexPropRaced"));
    const uint32_t at = sheet.GetOrAddTextureProperty(names);
    const uint8_t* value = sheet.GetValueBytes() + at;

    std::atomic<bool> done {false};
    std::atomic<int> torn {0};
    // The thread uses locals by reference and must be joined before they go away. Avoid ASSERT
    // macros between here and the join: they return early, and destroying a thread that is still
    // joinable ends the program.
    std::thread device([&] {
        while (!done.load(std::memory_order_acquire))
        {
            const ShaderTextureValue read = LoadShaderTextureValue(value);
            // The dimension follows from the handle, so a mixed pair gives itself away: handle 7
            // belongs with 7 % 5 + 2 = 4, and the 5 of round 8 beside it counts as torn. Handle 0
            // is skipped because the entry starts without a texture and does not follow the
            // formula.
            if (read.textureID != 0 && read.dimension != int32_t(read.textureID % 5u) + 2)
                torn.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // Rounds start at 1 because handle 0 means no texture. Every hundredth round adds a float, 200
    // in all, and the position and address taken before the loop must stay valid through that
    // growth.
    for (uint32_t round = 1; round <= 20000; ++round)
    {
        SheetTextureDescription texture = TexSheet2D(round, 4, 4);
        texture.dimension = int32_t(round % 5u) + 2;
        sheet.ApplyTexture(at, names, &texture);
        if (round % 100 == 0)
            sheet.SetFloat(SheetTestNameID("_TexPropRacedFloat" + std::to_string(round / 100)), 1.0f);
    }
    done.store(true, std::memory_order_release);
    // Joining comes before the counter is read, so relaxed increments are enough: the join makes
    // all of them visible here.
    device.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(LoadShaderTextureValue(value).textureID, 20000u);
}

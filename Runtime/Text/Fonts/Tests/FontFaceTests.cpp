// The dynamic font engine over FreeType on the installed DejaVu fonts: the scan of the installed
// faces and its duplicate rule, collections, the face caches with their fallbacks and cached
// failures, the search for a face that has a character, the metrics of an embedded font and
// the checks on embedded bytes and names.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontFaceCache.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/Tests/FontTestSupport.h"

namespace
{
// Cuts the path after its last slash, or keeps it whole when there is none. Scratch folders get a
// random name, so the tests can only compare the file name.
std::string BaseName(const core::string& path)
{
    const char* slash = std::strrchr(path.c_str(), '/');
    return slash != nullptr ? slash + 1 : path.c_str();
}

// Font files store numbers with the high byte first, whatever the machine's own order. The caller
// must make sure that bytes at to at + 3 exist, as nothing is checked here.
uint32_t ReadBigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

void WriteBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value >> 24);
    bytes[at + 1] = uint8_t(value >> 16);
    bytes[at + 2] = uint8_t(value >> 8);
    bytes[at + 3] = uint8_t(value);
}

/// A collection of whole font files: the "ttcf" header, then each file at a 4-byte boundary with
/// its table directory's offsets moved to where the file now starts.
std::vector<uint8_t> MakeCollection(const std::vector<std::vector<uint8_t>>& fonts)
{
    // The header takes 12 bytes (tag, version, font count) and then one 4-byte offset per font.
    // Three fonts give 24 bytes, so the first font starts at 24.
    std::vector<uint8_t> collection(12 + 4 * fonts.size(), 0);
    std::memcpy(collection.data(), "ttcf", 4);
    WriteBigEndian32(collection, 4, 0x00010000u);
    WriteBigEndian32(collection, 8, uint32_t(fonts.size()));
    for (size_t i = 0; i < fonts.size(); ++i)
    {
        // The padding comes before the base is taken, so the offset written to the header points
        // at the font and not at its padding.
        while (collection.size() % 4 != 0)
            collection.push_back(0);
        const uint32_t base = uint32_t(collection.size());
        WriteBigEndian32(collection, 12 + 4 * i, base);
        std::vector<uint8_t> font = fonts[i];
        // Bytes 4 and 5 of a font file hold the number of its tables, high byte first.
        const uint32_t tables = uint32_t(font[4]) << 8 | font[5];
        for (uint32_t table = 0; table < tables; ++table)
        {
            // The table directory starts after 12 bytes and has 16 bytes per table: tag, checksum,
            // offset, length. The offset is 8 bytes in, so that of table 2 is at 12 + 32 + 8 = 52.
            const size_t record = 12 + 16 * table + 8;
            // Table offsets in a collection count from the start of the whole file. A table at 300
            // in a font placed at 1000 must read 1300. The tables' contents do not change, so
            // their checksums still hold.
            WriteBigEndian32(font, record, ReadBigEndian32(font, record) + base);
        }
        collection.insert(collection.end(), font.begin(), font.end());
    }
    return collection;
}

class FontFaceTest : public FontEngineTest
{
protected:
    void SetUp() override
    {
        // The base must run first, since it starts the engine whose FreeType library is checked
        // below. A failed assertion here keeps the test body from running.
        FontEngineTest::SetUp();
        EnsureAllClassesRegistered();
        ASSERT_NE(GetFreeTypeLibrary(), nullptr);
        ASSERT_FALSE(TestFontPath("DejaVuSans.ttf").empty()) << "fonts-dejavu-core is not installed";
    }
    void ReleaseTestObjects() override
    {
        // TearDown calls this even after a failed assertion, so fonts are destroyed before the
        // memory labels are compared and an aborted test adds no false leak.
        for (Font* font : m_Fonts)
            DestroyObjectInstance(font);
        m_Fonts.clear();
    }
    // The fixture keeps the font and destroys it at the end. A test must not destroy it too.
    Font* MakeFont()
    {
        Font* font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
        m_Fonts.push_back(font);
        return font;
    }
    /// A dynamic font of `size` embedding `bytes` under `names`, applied as a file's object.
    Font* MakeDynamicFont(const std::vector<uint8_t>& bytes, std::vector<const char*> names, int32_t size)
    {
        Font* font = MakeFont();
        // Size, data and names must all be in place before ApplyLoadedState at the end, because
        // the faces, names and metrics the tests look at are set up there.
        font->SetFontSize(size);
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        for (uint8_t byte : bytes)
            impl.m_FontData.push_back(char(byte));
        for (const char* name : names)
            impl.m_FontNames.push_back(core::string(name));
        font->ApplyLoadedState(3);
        return font;
    }
    // Writing under a name already used replaces that file's contents, which lets a test mend a
    // broken font. A subfolder in the name must exist beforehand.
    std::string CopyFixture(const char* fixture, const std::string& name)
    {
        const std::string path = ScratchFolder() + "/" + name;
        WriteFileBytes(path, ReadFixtureFont(fixture));
        return path;
    }

    std::vector<Font*> m_Fonts;
};

TEST_F(FontFaceTest, TheInstalledFontsGiveThirteenNamesInKeyOrder)
{
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(GetFreeTypeLibrary(), &major, &minor, &patch);
    std::printf("FreeType %d.%d.%d\n", major, minor, patch);
    dynamic_array<core::string> names(kMemFont);
    GetOSInstalledFontNames(names);
    // The order is by family and then by style number: plain, bold, italic, bold italic. Sorting
    // the full names would put "Bold Italic" before "Italic". Three families of four styles and
    // the single math face make thirteen.
    const char* const expected[] = {"DejaVu Math TeX Gyre", "DejaVu Sans", "DejaVu Sans Bold", "DejaVu Sans Italic",
        "DejaVu Sans Bold Italic", "DejaVu Sans Mono", "DejaVu Sans Mono Bold", "DejaVu Sans Mono Italic",
        "DejaVu Sans Mono Bold Italic", "DejaVu Serif", "DejaVu Serif Bold", "DejaVu Serif Italic",
        "DejaVu Serif Bold Italic"};
    // This must stop the test on a mismatch, as the loop below would read past the end of the
    // expected names if there were more.
    ASSERT_EQ(names.size(), std::size(expected));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_STREQ(names[i].c_str(), expected[i]);

    const OSFontTable& table = GetOSFontTable();
    struct Row
    {
        const char* family;
        // 1 is bold, 2 is italic and 3 is both. FreeType's own style_flags use the two bits the
        // other way round, so the values cannot be compared directly.
        int32_t style;
        const char* file;
    };
    // Paths sort bytewise, so "-ExtraLight" comes before ".ttf"; "Book" is no canonical name.
    const Row rows[] = {{"DejaVu Sans", 0, "DejaVuSans-ExtraLight.ttf"}, {"DejaVu Sans", 1, "DejaVuSans-Bold.ttf"},
        {"DejaVu Sans", 2, "DejaVuSans-Oblique.ttf"}, {"DejaVu Sans", 3, "DejaVuSans-BoldOblique.ttf"},
        {"DejaVu Serif", 2, "DejaVuSerif-Italic.ttf"}};
    // The first row is the duplicate case: DejaVuSans.ttf has the same family and style 0, but '-'
    // (0x2D) sorts before '.' (0x2E), so the ExtraLight file enters first and stays.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.file);
        const auto found = table.find(FontRef(core::string(row.family), row.style));
        ASSERT_NE(found, table.end());
        EXPECT_EQ(BaseName(found->second.path), row.file);
        EXPECT_EQ(found->second.faceIndex, 0);
    }
}

TEST_F(FontFaceTest, AScanOfAnotherFolderKeepsTheFirstFaceUnlessALaterOneIsCanonical)
{
    const std::string folder = ScratchFolder();
    // Without a folder name the copies below would be aimed at the root of the file system.
    ASSERT_FALSE(folder.empty());
    // The digits fix the scan order. This condensed bold face shares its key, "DejaVu Sans" style
    // 1, with the next file and is entered before it.
    CopyFixture("DejaVuSansCondensed-Bold.ttf", "1.ttf");
    CopyFixture("DejaVuSans-Bold.ttf", "2.TTF");
    CopyFixture("DejaVuSans-ExtraLight.ttf", "3.ttf");
    CopyFixture("DejaVuSans.ttf", "4.otf");
    CopyFixture("DejaVuSerif.ttf", "5.txt");
    // These bytes are no font. The file is still listed, since listing goes by extension, but it
    // enters no face in the table.
    WriteFileBytes(folder + "/6.ttf", std::vector<uint8_t>(100, 7));
    // The folder must be made first, because writing a file does not create the folders in its
    // path.
    mkdir((folder + "/sub").c_str(), 0700);
    CopyFixture("DejaVuSansMono.ttf", "sub/7.dfont");
    SetOSFontScanRootForTests(folder.c_str());

    dynamic_array<core::string> files(kMemFont);
    GetOSFontFiles(files);
    std::vector<std::string> names;
    for (const core::string& file : files)
        names.push_back(BaseName(file));
    // "5.txt" is left out for its extension, while "2.TTF" shows that case does not matter.
    // "7.dfont" comes last because whole paths are sorted and "sub/" follows the digits.
    EXPECT_EQ(names, (std::vector<std::string>{"1.ttf", "2.TTF", "3.ttf", "4.otf", "6.ttf", "7.dfont"}));

    const OSFontTable& table = GetOSFontTable();
    // Six listed files give three keys: 1 and 2 share the bold one, 3 and 4 the plain one, 7 has
    // its own and 6 gives none.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(BaseName(table.at(FontRef(core::string("DejaVu Sans"), 1)).path), "2.TTF") << "\"Bold\" replaces";
    EXPECT_EQ(BaseName(table.at(FontRef(core::string("DejaVu Sans"), 0)).path), "3.ttf") << "\"Book\" does not";
    EXPECT_EQ(BaseName(table.at(FontRef(core::string("DejaVu Sans Mono"), 0)).path), "7.dfont");

    // Adding a file already entered changes nothing; a canonical face of a new file replaces.
    AddOSFontFile(core::string((folder + "/3.ttf").c_str()));
    EXPECT_EQ(BaseName(table.at(FontRef(core::string("DejaVu Sans"), 0)).path), "3.ttf");
}

TEST_F(FontFaceTest, ACollectionEntersEachFaceWithItsIndex)
{
    const std::string folder = ScratchFolder();
    WriteFileBytes(folder + "/mono.ttc",
        MakeCollection({ReadFixtureFont("DejaVuSansMono.ttf"), ReadFixtureFont("DejaVuSansMono-Bold.ttf"),
            ReadFixtureFont("DejaVuSansMono-Oblique.ttf")}));
    SetOSFontScanRootForTests(folder.c_str());
    const OSFontTable& table = GetOSFontTable();
    ASSERT_EQ(table.size(), 3u);
    // The collection was built in the order plain, bold, oblique, so each face's index equals its
    // style number.
    for (int32_t style = 0; style < 3; ++style)
    {
        SCOPED_TRACE(style);
        const OSFont& font = table.at(FontRef(core::string("DejaVu Sans Mono"), style));
        EXPECT_EQ(BaseName(font.path), "mono.ttc");
        EXPECT_EQ(font.faceIndex, style);
    }
    // A local cache is destroyed when the test body ends, before TearDown ends the engine that
    // opened its faces.
    FontFaceCache cache;
    FT_Face bold = LoadOSFontFace(cache, FontRef(core::string("DejaVu Sans Mono"), 1));
    ASSERT_NE(bold, nullptr);
    // Opening the file without the stored index would give face 0, the plain style.
    EXPECT_EQ(bold->face_index, 1);
    EXPECT_EQ(GetFaceStyle(bold), 1);
}

TEST_F(FontFaceTest, AMissingFolderGivesNoNames)
{
    SetOSFontScanRootForTests("/nonexistent-font-folder");
    dynamic_array<core::string> names(kMemFont);
    GetOSInstalledFontNames(names);
    EXPECT_TRUE(names.empty());
    FontFaceCache cache;
    // With no entry in the table there is no file to try, so no failure is recorded. A listed file
    // that fails to open is treated differently, as the next test shows.
    EXPECT_EQ(LoadOSFontFace(cache, FontRef(core::string("DejaVu Sans"), 0)), nullptr);
    EXPECT_TRUE(cache.IsEmpty()) << "an absent key leaves the cache alone";
}

TEST_F(FontFaceTest, AFaceThatFailsToOpenIsCachedAsNull)
{
    const std::string path = CopyFixture("DejaVuSerif.ttf", "serif.ttf");
    SetOSFontScanRootForTests(ScratchFolder().c_str());
    // Besides checking the count, this makes the scan happen while the file is still good, so the
    // key is in the table when the file breaks.
    ASSERT_EQ(GetOSFontTable().size(), 1u);
    // The file breaks after the scan.
    WriteFileBytes(path, std::vector<uint8_t>(64, 0));
    FontFaceCache cache;
    const FontRef key(core::string("DejaVu Serif"), 0);
    EXPECT_EQ(cache.GetFace(key, dynamic_array<FontReference>(kMemFont)), nullptr);
    // A value that is not null and is never dereferenced: only a write by Find can turn it into
    // null.
    FT_Face cached = reinterpret_cast<FT_Face>(1);
    // The return value tells a cached failure (true, with a null face) from a key that was never
    // tried (false).
    ASSERT_TRUE(cache.Find(key, cached));
    EXPECT_EQ(cached, nullptr);
    // Mended again, the file is not tried a second time.
    CopyFixture("DejaVuSerif.ttf", "serif.ttf");
    EXPECT_EQ(cache.GetFace(key, dynamic_array<FontReference>(kMemFont)), nullptr);
    // The character search goes on to the style-0 retry, the widened name and the default names.
    dynamic_array<core::string> names(kMemFont);
    names.push_back(core::string("DejaVu Serif"));
    EXPECT_EQ(FindFaceForCharacter(cache, names, dynamic_array<FontReference>(kMemFont), 0, 'A'), nullptr)
        << "no other face is installed in the folder";
}

TEST_F(FontFaceTest, FallbackFontsLendOnlyTheFacesTheyHaveOpened)
{
    Font* lender = MakeDynamicFont(ReadFixtureFont("DejaVuSerif.ttf"), {"Lender"}, 16);
    FT_Face lent = nullptr;
    // The cache key uses the family read from the font data, not the name "Lender" given to the
    // font.
    ASSERT_TRUE(lender->GetImpl().GetFaceCache().Find(FontRef(core::string("DejaVu Serif"), 0), lent));
    Font* borrower = MakeFont();
    FontReference reference;
    reference.m_InstanceID = lender->GetInstanceID();
    FontReference none;
    // The empty reference goes first, so the search has to pass over it to reach the lender.
    borrower->GetImpl().m_FallbackFonts.push_back(none);
    borrower->GetImpl().m_FallbackFonts.push_back(reference);
    FontFaceCache& cache = borrower->GetImpl().GetFaceCache();
    // Equal pointers show that the borrower gets the lender's own face rather than a second one
    // opened from the same font.
    EXPECT_EQ(cache.GetFace(FontRef(core::string("DejaVu Serif"), 0), borrower->GetImpl().m_FallbackFonts), lent);
    EXPECT_TRUE(cache.IsEmpty()) << "nothing is opened for a lent face";
    // A face the lender has not opened comes from the installed fonts into the borrower's cache.
    FT_Face installed = cache.GetFace(FontRef(core::string("DejaVu Sans"), 1), borrower->GetImpl().m_FallbackFonts);
    ASSERT_NE(installed, nullptr);
    EXPECT_STREQ(installed->family_name, "DejaVu Sans");
    // Being asked does not make the lender open the face.
    EXPECT_TRUE(lender->GetImpl().GetFaceCache().GetFaces().count(FontRef(core::string("DejaVu Sans"), 1)) == 0);
    EXPECT_EQ(cache.GetFaces().size(), 1u);
}

TEST_F(FontFaceTest, TheCharacterSearchWidensStyleWordsAndEndsOnTheDefaultNames)
{
    FontFaceCache cache;
    const dynamic_array<FontReference> none(kMemFont);
    struct Row
    {
        const char* name;
        int32_t style;
        uint32_t character;
        const char* family;
        // The style of the face found, which can differ from the style asked for: the math font is
        // asked for 1 and gives 0.
        int32_t faceStyle;
    };
    const Row rows[] = {
        {"DejaVu Sans Bold Italic", 0, 'A', "DejaVu Sans", 3},
        {"DejaVu Serif Italic", 1, 'A', "DejaVu Serif", 3},
        {"DejaVu Sans Mono", 2, 'A', "DejaVu Sans Mono", 2},
        // No bold face: the plain one.
        {"DejaVu Math TeX Gyre", 1, 'A', "DejaVu Math TeX Gyre", 0},
        // Unknown names end on the defaults, of which "DejaVu Sans" is installed.
        {"No Such Family", 0, 'A', "DejaVu Sans", 0},
        {"No Such Family", 2, 'A', "DejaVu Sans", 2},
    };
    // Style words at the end of a name add to the style asked for: "DejaVu Serif Italic" with
    // style 1 searches "DejaVu Serif" with 2 and 1 together, 3. The rows share one cache, so later
    // ones can meet faces opened earlier.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<core::string> names(kMemFont);
        names.push_back(core::string(row.name));
        FT_Face face = FindFaceForCharacter(cache, names, none, row.style, row.character);
        ASSERT_NE(face, nullptr);
        EXPECT_STREQ(face->family_name, row.family);
        EXPECT_EQ(GetFaceStyle(face), row.faceStyle);
    }
    dynamic_array<core::string> names(kMemFont);
    names.push_back(core::string("DejaVu Sans"));
    // This is the last private-use code point, valid but without an assigned character. The search
    // gives null only after the default names have failed too.
    EXPECT_EQ(FindFaceForCharacter(cache, names, none, 0, 0x10FFFD), nullptr) << "no installed face has it";
    EXPECT_FALSE(cache.GetFaces().count(FontRef(core::string("DejaVu Sans Bold Italic"), 0)))
        << "a name no installed face has is not cached";

    const dynamic_array<core::string>& defaults = GetDefaultOSFontNames();
    // The order of the defaults decides which face an unknown family ends on, so positions are
    // checked as well as the count.
    ASSERT_EQ(defaults.size(), 23u);
    EXPECT_STREQ(defaults[0].c_str(), "Arial");
    EXPECT_STREQ(defaults[11].c_str(), "DejaVu Sans");
    EXPECT_STREQ(defaults[22].c_str(), "LastResort");
}

TEST_F(FontFaceTest, AnEmbeddedFontGivesItsFamilyAndMetrics)
{
    Font* font = MakeDynamicFont(ReadFixtureFont("DejaVuSans.ttf"), {"Arial"}, 16);
    const FontImpl& impl = font->GetImpl();
    // 1901 and 2384 of 2048 units at 16 pixels.
    EXPECT_EQ(impl.m_Ascent, 14.8515625f);
    // 1901 * 16 / 2048 = 14.8515625 and 2384 * 16 / 2048 = 18.625. Dividing by a power of two
    // leaves both exact in a float, so they can be compared for equality.
    EXPECT_EQ(font->GetLineSpacing(), 18.625f);
    ASSERT_EQ(impl.m_FontNames.size(), 2u);
    // The font's own family is put ahead of the names it was given.
    EXPECT_STREQ(impl.m_FontNames[0].c_str(), "DejaVu Sans");
    EXPECT_STREQ(impl.m_FontNames[1].c_str(), "Arial");
    EXPECT_EQ(font->GetImpl().GetFaceCache().GetFaces().size(), 1u);
    EXPECT_FALSE(impl.DynamicFontHasCharacter(31));
    EXPECT_TRUE(impl.DynamicFontHasCharacter(32));

    // Set up again with its ascent known, nothing changes; its own family is not added twice.
    font->SetLineSpacing(3.0f);
    // The spacing of 3 is a marker: if the metrics were computed again, it would go back to
    // 18.625.
    font->GetImpl().SetupDynamicFont();
    EXPECT_EQ(font->GetLineSpacing(), 3.0f);
    EXPECT_EQ(impl.m_FontNames.size(), 2u);
}

TEST_F(FontFaceTest, AnEmbeddedStyledFontIsAlsoThePlainStyle)
{
    Font* font = MakeDynamicFont(ReadFixtureFont("DejaVuSerif-Bold.ttf"), {"DejaVu Serif"}, 16);
    const FontFaceCache::FaceMap& faces = font->GetImpl().GetFaceCache().GetFaces();
    // One embedded bold font fills two keys, style 1 and style 0.
    ASSERT_EQ(faces.size(), 2u);
    const FT_Face bold = faces.at(FontRef(core::string("DejaVu Serif"), 1));
    const FT_Face plain = faces.at(FontRef(core::string("DejaVu Serif"), 0));
    ASSERT_NE(bold, nullptr);
    ASSERT_NE(plain, nullptr);
    // The two keys hold separate FreeType faces, not one face entered twice.
    EXPECT_NE(bold, plain);
    // The face under the plain key still reports bold. A request for the plain style thus gets the
    // embedded font, not the installed DejaVu Serif.
    EXPECT_EQ(GetFaceStyle(plain), 1) << "the embedded font itself";
    EXPECT_EQ(font->GetImpl().m_FontNames.size(), 1u) << "its family is first already";
}

TEST_F(FontFaceTest, BadEmbeddedBytesAndMissingNamesAreReported)
{
    {
        // The capture must exist before the font is made, since the message is logged during that
        // call. Each block has its own, so the counts do not mix.
        LogCapture capture;
        Font* font = MakeDynamicFont(std::vector<uint8_t>(200, 0x5A), {"DejaVu Serif"}, 16);
        EXPECT_EQ(capture.CountContaining("Failed to load font from memory"), 1u);
        EXPECT_TRUE(font->GetImpl().GetFaceCache().GetFaces().count(FontRef(core::string("DejaVu Serif"), 0)))
            << "the names' installed face";
        EXPECT_GT(font->GetImpl().m_Ascent, 0.0f);
    }
    {
        LogCapture capture;
        Font* font = MakeDynamicFont(ReadFixtureFont("DejaVuSansMono.ttf"), {}, 12);
        EXPECT_EQ(capture.CountContaining("Font does not contain font names!"), 1u);
        // The empty list is filled with "Arial", and the embedded font's family is then put in
        // front of it.
        ASSERT_EQ(font->GetImpl().m_FontNames.size(), 2u);
        EXPECT_STREQ(font->GetImpl().m_FontNames[0].c_str(), "DejaVu Sans Mono");
        EXPECT_STREQ(font->GetImpl().m_FontNames[1].c_str(), "Arial");
    }
    {
        // A font made at run time has no data and may have no names: the default names' metrics.
        Font* font = MakeFont();
        font->SetFontSize(16);
        font->GetImpl().m_ConvertCase = kFontConvertCaseDynamic;
        font->GetImpl().SetupDynamicFont();
        EXPECT_EQ(font->GetImpl().m_Ascent, 14.8515625f) << "\"DejaVu Sans\" among the default names";
    }
}

TEST_F(FontFaceTest, AFaceWithoutAFamilyNameIsNamedByTheEngineAlone)
{
    // Renaming the naming table's tag leaves FreeType a face without names.
    std::vector<uint8_t> bytes = ReadFixtureFont("DejaVuSans.ttf");
    const uint32_t tables = uint32_t(bytes[4]) << 8 | bytes[5];
    bool renamed = false;
    for (uint32_t table = 0; table < tables; ++table)
    {
        // A table's tag is the first 4 bytes of its 16-byte record, so the tag of table 3 is at 12
        // + 48 = 60.
        uint8_t* tag = bytes.data() + 12 + 16 * table;
        if (std::memcmp(tag, "name", 4) == 0)
        {
            // The new tag has the same length and is written in place, so no offset in the file
            // moves.
            std::memcpy(tag, "nama", 4);
            renamed = true;
        }
    }
    // If no tag were renamed, the font would keep its family name and the test would check the
    // ordinary case.
    ASSERT_TRUE(renamed);
    Font* font = MakeDynamicFont(bytes, {"Arial"}, 16);
    const FontFaceCache::FaceMap& faces = font->GetImpl().GetFaceCache().GetFaces();
    // The face has the plain style, so there is no second entry as there is for a bold font.
    ASSERT_EQ(faces.size(), 1u);
    // The text is compared exactly, spelling included.
    EXPECT_STREQ(faces.begin()->first.family.c_str(), "Unreadeable font name.");
    // Only the cache key and the font's name list get the substitute. Code that reads family_name
    // from a face must expect null.
    EXPECT_EQ(faces.begin()->second->family_name, nullptr) << "the face record is FreeType's";
    ASSERT_EQ(font->GetImpl().m_FontNames.size(), 2u);
    EXPECT_STREQ(font->GetImpl().m_FontNames[0].c_str(), "Unreadeable font name.");
}
} // namespace

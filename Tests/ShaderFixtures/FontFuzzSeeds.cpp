/*
 * Writes seed files that pair a serialized font with layout settings and a rich text. `BitmapFont`
 * fills a stored font for one format version, `FontFile` turns it into the bytes of a serialized
 * file, and `WriteSeed` wraps those bytes with the settings and the text. The version decides two
 * things that have to agree: whether the font refers to a grid texture, and whether the file
 * contains one. The dynamic font takes the same path with its outlines embedded and no texture.
 */
#include "Tests/ShaderFixtures/FontFuzzSeeds.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Text/Fonts/Tests/StoredFont.h"
#include "Tests/ShaderFixtures/BuiltinFont.h"
#include "Tests/TestPaths.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr int32_t kFontClassID = 128;
constexpr int64_t kSeedFontPathID = 1;
// `BitmapFont` points its texture reference at this identifier and `FontFile` stores the texture
// under it, so the reference resolves within the same file.
constexpr int64_t kSeedTexturePathID = 2;

// Every tag, a tab, a line break and a word long enough to wrap.
constexpr char16_t kSeedText[] = u"<b>Bold</b> <i>it</i>\t<color=#ff8000>colour</color> <size=30>big</size>\n"
                                 u"<material=1>m</material> <quad material=1 size=20 x=0.1 y=0.2 width=0.5 height=0.5/> "
                                 u"abcdefghijklmnopqrstuvwxyz abc";

// A seed's settings bytes: plain, wrapped and centred with a height limit, pixel-correct and
// right-aligned keeping the overflowing lines.
constexpr uint8_t kSeedSettings[] = {0x00, 0x07, 0x39};

// The type tree is built from the same `font` object that is then written, so the described layout
// fits the stored bytes even where fields depend on the version.
std::vector<uint8_t> FontFile(StoredFont& font, bool withGridTexture)
{
    SerializedFileFixture fixture;
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &font, int32_t(sizeof(font)));
    build.TransferRoot(font, StoredFont::GetTypeString());
    fixture.AddStoredObject(kFontClassID, tree, WriteStoredBytes<BinaryStreamWriteTransfer>(font), kSeedFontPathID);
    if (withGridTexture)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        if (texture->CreatePixelStorage(256, 16, kTexFormatAlpha8, 0, 1, 1, 0))
            fixture.AddObject(*texture, kSeedTexturePathID);
        DestroyObjectInstance(texture);
    }
    return WriteSerializedFile(fixture);
}

// A reader finds the end of the font file by its length prefix; everything after it is text.
bool WriteSeed(const std::string& folder, const std::string& name, uint8_t settings, const std::vector<uint8_t>& file,
    std::string& error)
{
    std::vector<uint8_t> seed;
    seed.push_back(settings);
    // Written lowest byte first whatever the host's byte order: a length of 300 (0x12C) becomes 2C
    // 01 00 00.
    const uint32_t length = uint32_t(file.size());
    for (int shift = 0; shift < 32; shift += 8)
        seed.push_back(uint8_t(length >> shift));
    seed.insert(seed.end(), file.begin(), file.end());
    // Building a string from the array stops at the terminator, so no trailing zero unit is
    // written. Each unit gives its low byte first: '<' becomes 3C 00.
    for (const char16_t unit : std::u16string(kSeedText))
    {
        seed.push_back(uint8_t(unit));
        seed.push_back(uint8_t(unit >> 8));
    }
    std::error_code failure;
    // An existing folder is not an error here; a real failure is kept and checked after the write.
    std::filesystem::create_directories(folder, failure);
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
    // Closing flushes the buffer, so a late write error, such as a full disk, shows up in the
    // `fail` test below.
    out.close();
    if (failure || out.fail())
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// A bitmap font of version `version` with the letters a to z (and a space): a 16 x 16 grid on the
// texture for version 3 and older.
StoredFont BitmapFont(int32_t version)
{
    StoredFont font;
    font.version = version;
    font.fontSize = 16.0f;
    font.lineSpacing = 20.0f;
    font.ascent = 15.0f;
    font.characterPadding = 1;
    // The range runs over every code from 32 to 122, which gives 91 records.
    for (uint32_t c = ' '; c <= 'z'; ++c)
    {
        StoredCharacterInfo record;
        record.index = c;
        // The low four bits choose the column and the rest the row: 'a' is 97, so column 1 and row
        // 6, at uv (0.0625, 0.375).
        record.uv = Rectf(float(c % 16) / 16.0f, float(c / 16) / 16.0f, 1.0f / 16.0f, 1.0f / 16.0f);
        record.vert = Rectf(0.0f, 15.0f, 10.0f, -20.0f);
        record.advance = c == ' ' ? 5.0f : 10.0f;
        // Version 1 keeps its characters in a separate record type and list, so exactly one of the
        // two lists is filled.
        if (version <= 1)
        {
            FirstStoredCharacterInfo first;
            first.index = record.index;
            first.uv = record.uv;
            first.vert = record.vert;
            first.advance = record.advance;
            font.firstVersionCharacterRects.push_back(first);
        }
        else
            font.characterRects.push_back(record);
    }
    // The pair occurs in the seed text's long alphabet word, so the layout meets it.
    font.kerning.push_back({{uint16_t('a'), uint16_t('b')}, -1.5f});
    // This limit has to stay equal to the one `WriteFontFuzzSeeds` passes to `FontFile`, or the
    // font would refer to a texture that is not in the file.
    if (version <= 3)
    {
        font.gridFont = true;
        font.fontCountX = 16;
        font.fontCountY = 8;
        font.texture.pathID = kSeedTexturePathID;
        for (int32_t c = 'a'; c <= 'z'; ++c)
            font.perCharacterKerning.push_back({c, 0.5f});
    }
    return font;
}
} // namespace

// Writes fifteen bitmap seeds, five versions by three settings, and one dynamic seed. The settings
// appear in decimal in the names, so 0x39 for version 1 gives "bitmap-v1-57". It stops at the
// first failure, leaving the seeds already written.
bool WriteFontFuzzSeeds(const std::string& folder, std::string& error)
{
    for (int32_t version = 1; version <= 5; ++version)
    {
        StoredFont font = BitmapFont(version);
        const std::vector<uint8_t> file = FontFile(font, version <= 3);
        for (const uint8_t settings : kSeedSettings)
            if (!WriteSeed(folder, "bitmap-v" + std::to_string(version) + "-" + std::to_string(settings), settings, file, error))
                return false;
    }
    // A file that cannot be opened yields no bytes, so the emptiness test below covers both a
    // missing and an empty font.
    std::ifstream source(TestFontPath(kBuiltinFontSourceFile), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        error = std::string("cannot read the installed font ") + kBuiltinFontSourceFile;
        return false;
    }
    StoredFont dynamicFont;
    dynamicFont.convertCase = -2;
    dynamicFont.ascent = 0.0f;
    dynamicFont.descent = 0.0f;
    dynamicFont.lineSpacing = 0.0f;
    // The new bytes have no defined content until the copy below fills all of them.
    dynamicFont.fontData.resize_uninitialized(bytes.size());
    std::memcpy(dynamicFont.fontData.data(), bytes.data(), bytes.size());
    dynamicFont.fontNames.push_back(core::string("Embedded"));
    return WriteSeed(folder, "dynamic-embedded", kSeedSettings[1], FontFile(dynamicFont, false), error);
}

/*
 * Feeds a font's fields one by one to a transfer object, in stored order and under stored names,
 * from plain members that a test can set to any value. The font's Transfer announces its version
 * first and then lets that number decide which fields exist; references and character records are
 * nested types with a Transfer of their own. Character records carry their version in the type,
 * while the font's is a run-time member, so the two can be combined freely. The alignment calls
 * belong to the format as much as the fields do.
 */
#pragma once
// A font's stored form spelled field by field, so tests and fuzz seeds can store what the class
// never writes itself: the older versions (1 to 4, the grid fonts of version 3 and older), old
// character records and values out of range.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/MathTypes/RectTransfer.h"

/// A reference to nothing, under the type name `Name`.
template<const char* Name>
struct StoredNullReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;

    static const char* GetTypeString() { return Name; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};
// Named arrays, because a string literal cannot be a template argument. Being inline, they have
// one address in the whole program, so the reference types built on them are the same type in each
// source file.
inline constexpr char kStoredMaterialReference[] = "PPtr<Material>";
inline constexpr char kStoredTextureReference[] = "PPtr<Texture>";

/// One character record; version 1 called the advance "width" and the reader takes the quad's width.
template<int32_t Version>
struct StoredCharacterInfoOfVersion
{
    static constexpr int32_t version = Version;
    uint32_t index = 0xFFFFFFFFu;
    Rectf uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Rectf vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = 0.0f;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        transfer.Transfer(advance, version >= 2 ? "advance" : "width");
        transfer.Transfer(flipped, "flipped");
        // The one-byte flag ends the record, so padding here puts the next record of an array back
        // on an aligned position.
        transfer.Align();
    }
};
using StoredCharacterInfo = StoredCharacterInfoOfVersion<2>;
using FirstStoredCharacterInfo = StoredCharacterInfoOfVersion<1>;

struct StoredFont
{
    // Chooses the fields that Transfer stores: up to 3 the grid fields are in, from 5 on the
    // descent is in, and 4 has neither.
    int32_t version = 5;
    core::string name = core::string("Stored");
    float lineSpacing = 16.0f;
    StoredNullReference<kStoredMaterialReference> material;
    float fontSize = 16.0f;
    StoredNullReference<kStoredTextureReference> texture;
    int32_t asciiStartOffset = 0;
    float tracking = 1.0f;
    int32_t characterSpacing = 0;
    int32_t characterPadding = 1;
    int32_t convertCase = 0;
    dynamic_array<StoredCharacterInfo> characterRects{kMemTempAlloc};
    /// Stored in place of `characterRects` when not empty.
    dynamic_array<FirstStoredCharacterInfo> firstVersionCharacterRects{kMemTempAlloc};
    std::vector<std::pair<std::pair<uint16_t, uint16_t>, float>> kerning;
    float pixelScale = 0.1f;
    dynamic_array<char> fontData{kMemTempAlloc};
    float ascent = 12.0f;
    float descent = -3.0f;
    uint32_t defaultStyle = 0;
    dynamic_array<core::string> fontNames{kMemTempAlloc};
    int32_t fontRenderingMode = 0;
    // Version 3 and older.
    bool gridFont = false;
    int32_t fontCountX = 0;
    int32_t fontCountY = 0;
    std::vector<std::pair<int32_t, float>> perCharacterKerning;

    static const char* GetTypeString() { return "Font"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        // A name can have any length in bytes, so the position is aligned again before the float
        // that follows.
        transfer.Align();
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(texture, "m_Texture");
        transfer.Align();
        transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(tracking, "m_Tracking");
        transfer.Transfer(characterSpacing, "m_CharacterSpacing");
        transfer.Transfer(characterPadding, "m_CharacterPadding");
        transfer.Transfer(convertCase, "m_ConvertCase");
        // These fields sit between the case conversion and the character records, so the place of
        // this block matters as well as its condition.
        if (version <= 3)
        {
            transfer.Transfer(gridFont, "m_GridFont");
            transfer.Align();
            transfer.Transfer(fontCountX, "m_FontCountX");
            transfer.Transfer(fontCountY, "m_FontCountY");
            transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
        }
        // Both arrays go out under one name, so a font holds records of one version. With both
        // empty, an empty array of version 2 records is stored.
        if (firstVersionCharacterRects.empty())
            transfer.Transfer(characterRects, "m_CharacterRects");
        else
            transfer.Transfer(firstVersionCharacterRects, "m_CharacterRects");
        transfer.Transfer(kerning, "m_KerningValues");
        transfer.Transfer(pixelScale, "m_PixelScale");
        transfer.Transfer(fontData, "m_FontData");
        // Font data can be any number of bytes, 5 for example, so the ascent needs padding before
        // it.
        transfer.Align();
        transfer.Transfer(ascent, "m_Ascent");
        if (version >= 5)
            transfer.Transfer(descent, "m_Descent");
        transfer.Transfer(defaultStyle, "m_DefaultStyle");
        transfer.Transfer(fontNames, "m_FontNames");
        transfer.Align();
        transfer.Transfer(fontRenderingMode, "m_FontRenderingMode");
    }
};

// Fonts (class 128) from untrusted serialized files, of any stored version (the grid fonts of
// version 3 and older and dynamic fonts with embedded font files among them), laid out with an
// untrusted UTF-16 rich text on the null device. The file's first font is read as the stored-object
// manager reads it, given a texture of the target's own (a file's references do not resolve here)
// and applied, which for a dynamic font opens its embedded faces and resets its atlas. Checked on
// every input:
// - the layout writes no vertex past the array it was given (4 per unit and 4 for the closing
//   line end) and every index of every material's list lies below the vertices written;
// - the labels "Font", "UTF16String" and "TempAlloc" are back where they were once the font and the
//   layout are gone, on a second run of the input (the first fills what the engine keeps for the
//   process, as the installed faces a font's names reach).
//
// Input: byte 0 the settings (bit 0 wrap at 120 units, bit 1 a height limit of two lines, bits 2-3
// the alignment, bit 4 pixel correction, bit 5 keep overflowing lines; rich text always on);
// bytes 1-4 the file's length n (little-endian, cut to what follows); the next n bytes the file;
// the rest the text, two bytes a unit, little-endian (passed through UTF-8, as a component's text
// comes). The seeds are written by
// QueltShaderFixtureWriter --font-fuzz-seeds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzFileServices.h"
#include "Fuzz/FuzzStoredObjects.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Memory/Text/Unicode.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/OSFontTable.h"
#include "Runtime/Text/Layout/TextLayout.h"
#include "Runtime/Text/Layout/UIVertex.h"

namespace
{
constexpr const char* kFontFuzzPath = "mem:/font.serialized";
constexpr size_t kFontFuzzHeaderBytes = 5;
// A font applied as a file's object: its texture is reset and its script object told.
constexpr int32_t kFontFuzzApplyMode = 1;
constexpr MemLabelIdentifier kFontFuzzLabels[] = {kMemFont, kMemUTF16String, kMemTempAlloc};

struct FontFuzzState
{
    FontFuzzState()
    {
        StartFuzzObjectReadServices();
        RegisterBuiltinTypeConverters();
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        if (!IsFontEngineInitialized())
            InitializeFontEngine();
        // The installed fonts are scanned once per process, on first use: done here, so that what
        // the table keeps under "Font" is there before any input's counts are taken.
        dynamic_array<core::string> names(kMemTempAlloc);
        GetOSInstalledFontNames(names);
    }

    NullGfxDevice* device = nullptr;
};

void LayOut(Font& font, uint8_t settingsByte, const uint8_t* text, size_t textBytes)
{
    const size_t units = std::min<size_t>(textBytes / 2, kTextMaximumCharacters);
    dynamic_array<uint16_t> codes(kMemTempAlloc);
    codes.resize_uninitialized(units + 1);
    for (size_t i = 0; i < units; ++i)
        codes[i] = uint16_t(text[2 * i] | (text[2 * i + 1] << 8));
    codes[units] = 0;
    // Through UTF-8, as the components' strings come.
    core::string utf8(kMemTempAlloc);
    UTF16ToUTF8String(codes.data(), units, utf8);
    const UTF16String string(utf8.c_str(), kMemUTF16String);

    TextLayoutSettings settings;
    settings.richText = true;
    settings.wrapWidth = (settingsByte & 1) != 0 ? 120.0f : 0.0f;
    if ((settingsByte & 2) != 0)
        settings.heightLimit = 2.0f * std::max(font.GetLineSpacing(), 1.0f);
    settings.alignment = (settingsByte >> 2) & 3;
    settings.pixelCorrect = (settingsByte & 16) != 0;
    settings.keepOverflowingLines = (settingsByte & 32) != 0;
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(4 * (units + 1));
    TextLayout layout(string, font.GetImpl(), settings, vertices);
    layout.Prepare();
    layout.Run(nullptr);
    const size_t written = layout.GetWrittenVertexCount();
    QUELT_FUZZ_CHECK(written <= vertices.size(), "the layout wrote past its vertex array");
    for (int32_t material = 0; material < layout.GetMaterialCount() && material < kTextMaterialCount; ++material)
        for (const uint16_t index : layout.GetIndices(material))
            QUELT_FUZZ_CHECK(index < written, "an index lies past the vertices written");
}

// Reads, applies and lays out the input's font once; false for an input too short to hold one.
bool RunInput(const uint8_t* data, size_t size)
{
    if (size < kFontFuzzHeaderBytes)
        return false;
    const uint8_t settings = data[0];
    uint32_t fileBytes = 0;
    std::memcpy(&fileBytes, data + 1, 4);
    const size_t available = size - kFontFuzzHeaderBytes;
    const size_t fileSize = std::min<size_t>(fileBytes, available);
    const uint8_t* text = data + kFontFuzzHeaderBytes + fileSize;
    const size_t textBytes = available - fileSize;
    if (!WriteBytesToFile(data + kFontFuzzHeaderBytes, fileSize, core::string(kFontFuzzPath)))
        return false;
    void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization, kAllocateOptionNone,
        __FILE__, __LINE__);
    SerializedFile* file = new (memory) SerializedFile(kMemSerialization);
    Font* font = nullptr;
    if (file->Open(core::string(kFontFuzzPath), ResourceImageGroup(), 7168, false, 0, 0, -1) == kSerializedFileOpened)
        font = ReadFirstStoredObject<Font>(*file);
    file->Release();
    if (font != nullptr)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        if (texture != nullptr)
            texture->Reset();
        font->SetTexture(texture != nullptr ? texture->GetInstanceID() : 0);
        font->SetMaterial(0);
        font->ApplyLoadedState(kFontFuzzApplyMode);
        LayOut(*font, settings, text, textBytes);
        DestroyObjectInstance(font);
        DestroyObjectInstance(texture);
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FontFuzzState* state = new FontFuzzState;
    (void)state;
    // A first run fills what the engine keeps for the process (the faces of installed fonts that the
    // font's names reach, opened once); the second must give back all it takes.
    if (!RunInput(data, size))
        return 0;
    int64_t before[std::size(kFontFuzzLabels)];
    for (size_t i = 0; i < std::size(kFontFuzzLabels); ++i)
        before[i] = GetMemoryLabelLiveBytes(kFontFuzzLabels[i]);
    RunInput(data, size);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemFont) == before[0], "a font left memory behind under \"Font\"");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemUTF16String) == before[1], "a layout left memory behind under \"UTF16String\"");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempAlloc) == before[2], "a font or its layout left memory behind under \"TempAlloc\"");
    return 0;
}

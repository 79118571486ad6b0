/*
 * Creates, loads, saves and tears down the font asset, and answers which texture it draws from.
 * The object keeps line spacing, size, material and texture itself and leaves the rest to a
 * FontImpl that it owns from constructor to destructor. Transfer is one template for reading,
 * writing, reference remapping and type tree building, with compile-time branches for what
 * differs. While reading it also upgrades older versions, and those steps depend on fields read
 * earlier, so the order matters. ApplyLoadedState then lets the FontImpl finish what was loaded.
 */
#include "Runtime/Text/Fonts/Font.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/FontImpl.h"

namespace
{
constexpr int32_t kFontStoredVersion = 5;
/// Data of this version counted line spacing one short.
constexpr int32_t kVersionWithShortLineSpacing = 1;
/// Data of this version or older stored no descent.
constexpr int32_t kLastVersionWithoutDescent = 4;
/// Data of this version or older may be a grid font.
constexpr int32_t kLastVersionWithGridFonts = 3;
/// Cells per side a legacy grid may have; anything else is not a grid the texture can hold.
constexpr int32_t kMaximumGridCells = 256;

// Gives StoredReference the type string that the reference is stored under.
struct MaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};
struct TextureReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Texture>";
};

/// A stored float size as the int the font keeps: truncated toward zero, NaN as 0, clamped to
/// what an int holds.
int32_t TruncateStoredSize(float stored)
{
    // NaN is the one value that compares unequal to itself; casting it to int would be undefined.
    if (!(stored == stored))
        return 0;
    // 2147483520 is the largest float below 2^31, so anything at or above it, such as 3e9, becomes
    // that value instead of overflowing the cast.
    if (stored >= 2147483520.0f)
        return 2147483520;
    // -2^31 is exact as a float. The result is written as a subtraction because 2147483648 alone
    // does not fit an int.
    if (stored <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int32_t>(stored);
}
} // namespace

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Font, 128, &InitializeFontEngine, nullptr, &CleanupFontEngine)

Font::Font(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // The FontImpl is built in place in a block taken under the font's own label, so the
    // destructor has to undo both steps by hand.
    void* block = AllocateMemory(sizeof(FontImpl), alignof(FontImpl), label, kAllocateOptionNone);
    m_Impl = new (block) FontImpl(*this, label);
}

Font::~Font()
{
    // Destroys the FontImpl first, then returns its block; there is no delete that matches a
    // placement new.
    const MemLabelIdentifier label = GetMemoryLabel();
    m_Impl->~FontImpl();
    FreeMemory(m_Impl, label);
    m_Impl = nullptr;
}

void Font::Reset()
{
    Super::Reset();
    m_Impl->Reset();
    // Size, material and texture are not set here and keep their values.
    m_LineSpacing = 0.1f;
}

void Font::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    m_Impl->ApplyLoadedState(mode);
}

int32_t Font::GetTexture() const
{
    // A nonzero ID is not enough: if its object does not resolve to a texture, the material is
    // asked instead.
    if (m_Texture != 0 && ResolveReferenceOfClass(m_Texture, Texture::GetClassTypeRecord()) != nullptr)
        return m_Texture;
    if (m_DefaultMaterial == 0)
        return 0;
    Material* material = static_cast<Material*>(ResolveReferenceOfClass(m_DefaultMaterial, Material::GetClassTypeRecord()));
    if (material == nullptr)
        return 0;
    // The name is turned into an ID once, on the first call that gets this far.
    static const int32_t mainTexture = PropertyNameToId("_MainTex");
    return InstanceIDOrZero(material->GetTexture(mainTexture));
}

float Font::GetAscent() const
{
    return m_Impl->m_Ascent;
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kFontStoredVersion);
    constexpr bool kRemaps = TransferFunction::kKind == TransferKind::ReferenceRemap;
    constexpr bool kBuildsTree = TransferFunction::kKind == TransferKind::TypeTreeBuild;
    FontImpl& impl = *m_Impl;

    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    // Transfer kinds without a version query drop this block at compile time. Stored line spacing
    // 14 in version 1 data becomes 15.
    if constexpr (requires { transfer.IsVersion(kVersionWithShortLineSpacing); })
    {
        if (transfer.IsVersion(kVersionWithShortLineSpacing))
            m_LineSpacing += 1.0f;
    }

    // References travel through local wrappers, so the members change only where the branches
    // below copy the IDs back.
    StoredReference<MaterialReferenceNames> material{m_DefaultMaterial};
    transfer.Transfer(material, "m_DefaultMaterial");
    // The size is a float in the data but an int in memory, so it is converted on the way out and
    // truncated on the way in: 12.7 loads as 12.
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kTransferMetaHidden);
    StoredReference<TextureReferenceNames> texture{m_Texture};
    transfer.Transfer(texture, "m_Texture", kTransferMetaHidden);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        m_DefaultMaterial = material.m_InstanceID;
        // Data without this field leaves the current texture in place.
        if (WasFieldRead(transfer))
            m_Texture = texture.m_InstanceID;
    }
    else if constexpr (kRemaps)
    {
        // A remap that only visits references must not alter the font; only a write-back stores
        // the new IDs.
        if (transfer.IsWriteBack())
        {
            m_DefaultMaterial = material.m_InstanceID;
            m_Texture = texture.m_InstanceID;
        }
    }
    if constexpr (TransferFunction::kIsReading)
        m_FontSize = TruncateStoredSize(fontSize);

    transfer.Transfer(impl.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(impl.m_Tracking, "m_Tracking");
    transfer.Transfer(impl.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(impl.m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(impl.m_ConvertCase, "m_ConvertCase");
    if constexpr (TransferFunction::kIsReading)
    {
        // Negative spacing or padding would place texels outside a glyph's own rectangle.
        if (impl.m_CharacterSpacing < 0)
            impl.m_CharacterSpacing = 0;
        if (impl.m_CharacterPadding < 0)
            impl.m_CharacterPadding = 0;
    }

    // A dynamic font's table is made at run time: it writes none and drops what it reads.
    if (impl.IsDynamic() && !kBuildsTree && !kRemaps)
    {
        // The temporary keeps the field in the stream, as an empty array on writing, so the fields
        // after it stay in place.
        dynamic_array<CharacterInfo> dropped(kMemTempAlloc);
        transfer.Transfer(dropped, "m_CharacterRects");
    }
    else
        transfer.Transfer(impl.m_CharacterRects, "m_CharacterRects");
    if constexpr (TransferFunction::kIsReading)
    {
        // What was read went into the temporary, so records the member held before the read are
        // cleared here.
        if (impl.IsDynamic())
            impl.m_CharacterRects.clear();
    }

    transfer.Transfer(impl.m_KerningValues, "m_KerningValues", kTransferMetaHidden);
    transfer.Transfer(impl.m_PixelScale, "m_PixelScale", kTransferMetaHidden);
    transfer.Align();
    transfer.Transfer(impl.m_FontData, "m_FontData", kTransferMetaHidden);
    transfer.Align();
    transfer.Transfer(impl.m_Ascent, "m_Ascent", kTransferMetaHidden);
    transfer.Transfer(impl.m_Descent, "m_Descent", kTransferMetaHidden);
    if constexpr (requires { transfer.IsVersionAtMost(kLastVersionWithoutDescent); })
    {
        // Needs ascent and the already corrected line spacing. Ascent 12 and line spacing 15 give
        // descent -3; with version 1's uncorrected 14 it would be -2.
        if (transfer.IsVersionAtMost(kLastVersionWithoutDescent))
            impl.m_Descent = impl.m_Ascent - m_LineSpacing;
    }
    transfer.Transfer(impl.m_DefaultStyle, "m_DefaultStyle", kTransferMetaHidden);
    transfer.Transfer(impl.m_FontNames, "m_FontNames", kTransferMetaHidden);
    transfer.Align();
    transfer.Transfer(impl.m_FallbackFonts, "m_FallbackFonts", kTransferMetaHidden);
    transfer.Align();
    transfer.Transfer(impl.m_FontRenderingMode, "m_FontRenderingMode");

    if constexpr (requires { transfer.IsVersionAtMost(kLastVersionWithGridFonts); })
    {
        if (transfer.IsVersionAtMost(kLastVersionWithGridFonts))
            TransferLegacyGrid(transfer);
    }
}

template<class TransferFunction>
void Font::TransferLegacyGrid(TransferFunction& transfer)
{
    // Stays false when the data has no such field, and the font is then left as it was read.
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t columns = 0;
    int32_t rows = 0;
    transfer.Transfer(columns, "m_FontCountX");
    transfer.Transfer(rows, "m_FontCountY");
    std::vector<std::pair<int32_t, float>> advances;
    transfer.Transfer(advances, "m_PerCharacterKerning");
    // The limits rule out division by zero below and keep the cell count at 65536 or less, so the
    // product cannot overflow.
    if (columns < 1 || columns > kMaximumGridCells || rows < 1 || rows > kMaximumGridCells)
    {
        ReportError(FormatString("Font '%s' stores a character grid of %d x %d cells; a grid has 1 to %d cells per "
                                 "side, so the font keeps no grid.",
            GetName(), columns, rows, kMaximumGridCells)
                        .c_str());
        return;
    }
    FontImpl& impl = *m_Impl;
    // A 16-column grid leaves -16 here. The records built below are still measured in cells until
    // ApplyLoadedState finishes the conversion.
    impl.m_PixelScale = -static_cast<float>(columns);
    const int32_t cells = columns * rows;
    // The last pair naming a cell gives its advance; cells no pair names advance by one cell.
    dynamic_array<float> cellAdvances(kMemTempAlloc);
    cellAdvances.resize_initialized(static_cast<size_t>(cells), 1.0f);
    for (const std::pair<int32_t, float>& pair : advances)
    {
        // Pairs name characters while cells count from the start offset: with offset 32, character
        // 65 is cell 33. The 64-bit subtraction cannot overflow, and pairs outside the grid are
        // ignored.
        const int64_t cell = static_cast<int64_t>(pair.first) - impl.m_AsciiStartOffset;
        if (cell >= 0 && cell < cells)
            cellAdvances[static_cast<size_t>(cell)] = pair.second;
    }
    impl.m_CharacterRects.clear();
    impl.m_CharacterRects.reserve(static_cast<size_t>(cells));
    // Cells run left to right, then top to bottom. In a 16 x 16 grid cell 33 is column 1, row 2.
    // Texture v grows upward, so its rectangle starts at u 0.0625, v 1 - 3/16 = 0.8125, and is
    // 0.0625 on each side.
    for (int32_t i = 0; i < cells; ++i)
    {
        const int32_t column = i % columns;
        const int32_t row = i / columns;
        CharacterInfo record;
        // The index is the cell number, without the start offset added.
        record.index = static_cast<uint32_t>(i);
        record.uv = Rectf(static_cast<float>(column) / static_cast<float>(columns),
            1.0f - static_cast<float>(row + 1) / static_cast<float>(rows), 1.0f / static_cast<float>(columns),
            1.0f / static_cast<float>(rows));
        // One cell wide, with a negative height so that the quad runs down from its origin.
        record.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        record.advance = cellAdvances[static_cast<size_t>(i)];
        impl.m_CharacterRects.push_back(record);
    }
}

// Has to stay below the template bodies above, which are defined only in this source file.
QUELT_IMPLEMENT_OBJECT_TRANSFERS(Font)

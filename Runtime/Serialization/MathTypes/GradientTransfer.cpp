#include "Runtime/Serialization/MathTypes/GradientTransfer.h"

#include <cstdint>

#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/CheckedFieldRead.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr int32_t kGradientVersion = 2;
// The meta flag that the type tree's eight key nodes carry (and only they, not their channels).
constexpr uint32_t kGradientKeyNodeMetaFlag = 0x200000;

constexpr const char* kGradientKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
constexpr const char* kGradientColorTimeNames[Gradient::kMaxKeys] = {
    "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
constexpr const char* kGradientAlphaTimeNames[Gradient::kMaxKeys] = {
    "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};

// A key of version 1 data: one packed colour, r in the lowest byte. A stored colour of another
// type that nothing converts leaves the key as it was.
void ReadPackedGradientKey(TypeCheckedReadTransfer& transfer, ColorRGBAf& key)
{
    uint32_t packed = 0;
    if (!ReadCheckedField(transfer, "rgba", SerializeTraits<uint32_t>::GetTypeString(), &packed,
            [&] { transfer.TransferBasicData(packed); }))
        return;
    const ColorRGBA32 bytes = ColorRGBA32::FromPacked(packed);
    key = ColorRGBAf(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
}

// A key read by name: float channels, or the packed colour of version 1; absent keys keep their value.
void ReadCheckedGradientKey(TypeCheckedReadTransfer& transfer, ColorRGBAf& key, const char* name, bool packed)
{
    ReadCheckedField(transfer, name, SerializeTraits<ColorRGBAf>::GetTypeString(), &key, [&]
        {
            if (packed)
                ReadPackedGradientKey(transfer, key);
            else
                SerializeTraits<ColorRGBAf>::Transfer(key, transfer);
        });
}
} // namespace

template<class TransferFunction>
void SerializeTraits<Gradient>::Transfer(Gradient& data, TransferFunction& transfer)
{
    transfer.SetVersion(kGradientVersion);
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        const bool packedKeys = transfer.IsVersionAtMost(1);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            ReadCheckedGradientKey(transfer, data.m_Keys[i], kGradientKeyNames[i], packedKeys);
    }
    else
    {
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            TransferWithNodeFlag(transfer, data.m_Keys[i], kGradientKeyNames[i], kGradientKeyNodeMetaFlag);
    }
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(data.m_ColorTimes[i], kGradientColorTimeNames[i]);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(data.m_AlphaTimes[i], kGradientAlphaTimeNames[i]);
    transfer.Transfer(data.m_Mode, "m_Mode");
    transfer.Transfer(data.m_NumColorKeys, "m_NumColorKeys");
    transfer.Transfer(data.m_NumAlphaKeys, "m_NumAlphaKeys");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        // Stored counts are untrusted: past the eight slots, evaluation would read beyond them.
        data.ClampKeyCounts();
        data.ExpandSingleColorKey();
        data.ExpandSingleAlphaKey();
    }
}

#define QUELT_INSTANTIATE_GRADIENT_TRANSFER(Kind) template void SerializeTraits<Gradient>::Transfer<Kind>(Gradient&, Kind&);
QUELT_INSTANTIATE_GRADIENT_TRANSFER(BinaryStreamReadTransfer)
QUELT_INSTANTIATE_GRADIENT_TRANSFER(SwappedBinaryStreamReadTransfer)
QUELT_INSTANTIATE_GRADIENT_TRANSFER(BinaryStreamWriteTransfer)
QUELT_INSTANTIATE_GRADIENT_TRANSFER(SwappedBinaryStreamWriteTransfer)
QUELT_INSTANTIATE_GRADIENT_TRANSFER(PPtrRemapTransfer)
QUELT_INSTANTIATE_GRADIENT_TRANSFER(TypeTreeBuildTransfer)
QUELT_INSTANTIATE_GRADIENT_TRANSFER(TypeCheckedReadTransfer)
#undef QUELT_INSTANTIATE_GRADIENT_TRANSFER

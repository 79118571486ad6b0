#pragma once
// The stored form of a GUI style, as every transfer kind runs it: "m_Name", the eight states (each
// "m_Background", a "PPtr<Texture2D>", and "m_TextColor"), the four offsets, "m_Font" (a
// "PPtr<Font>"), then the text and layout settings. Font size and style come before the alignment,
// unlike in memory, and the clip offset is not stored (it is set while drawing). The booleans are
// bytes in memory and bools in the file, aligned after the second and the last. A skin's styles
// are fields of a managed object, so this runs inside the script-field serializer.
#include <cstdint>

#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/MathTypes/RectOffsetTransfer.h"

struct GUIFontReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Font>";
};
using GUIFontReference = StoredReference<GUIFontReferenceNames>;

namespace GUIStyleTransferDetail
{
// A byte flag through a stored bool; a stored value other than 0 reads as 1.
template<class TransferFunction>
void TransferFlag(TransferFunction& transfer, uint8_t& flag, const char* name)
{
    bool value = flag != 0;
    transfer.Transfer(value, name);
    flag = value ? 1 : 0;
}

// An instance ID through a stored reference of the given type.
template<class Reference, class TransferFunction>
void TransferReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    Reference reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name);
    instanceID = reference.m_InstanceID;
}
} // namespace GUIStyleTransferDetail

template<class TransferFunction>
void GUIStyleState::Transfer(TransferFunction& transfer)
{
    GUIStyleTransferDetail::TransferReference<Texture2DReference>(transfer, background, "m_Background");
    transfer.Transfer(textColor, "m_TextColor");
}

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    static constexpr const char* kStateNames[kGUIStyleStateCount] = {
        "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    transfer.Transfer(m_Name, "m_Name");
    for (int32_t state = 0; state < kGUIStyleStateCount; ++state)
        transfer.Transfer(m_States[state], kStateNames[state]);
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_Margin, "m_Margin");
    transfer.Transfer(m_Padding, "m_Padding");
    transfer.Transfer(m_Overflow, "m_Overflow");
    GUIStyleTransferDetail::TransferReference<GUIFontReference>(transfer, m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    GUIStyleTransferDetail::TransferFlag(transfer, m_WordWrap, "m_WordWrap");
    GUIStyleTransferDetail::TransferFlag(transfer, m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Clipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    GUIStyleTransferDetail::TransferFlag(transfer, m_StretchWidth, "m_StretchWidth");
    GUIStyleTransferDetail::TransferFlag(transfer, m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}

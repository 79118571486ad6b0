/*
 * Defines how masks, gradients, curves, object references and GUI styles appear as JSON objects.
 * Each type has one overload for writing and one for reading, chosen by the transfer's type, and
 * both must use the same member names. Masks, gradients and curves are written with a version; the
 * mask and gradient readers look at it to convert older text. The gradient and curve readers also
 * finish with repair steps that need all members in place.
 */
#include "Runtime/Json/BuiltinTypes/JsonBuiltinForms.h"

#include <cstdint>

namespace
{
// The mask reader treats exactly 1 as old, the gradient reader 1 and below. A change of form needs
// a new number here and a matching branch in the readers.
constexpr int32_t kFormVersion = 2;
// The level flag of members read only for their value (times, wrap codes, references).
constexpr uint32_t kPlainMember = 1;
// A layer mask stored before the user layers existed: its bit 5 meant every layer from 16 on.
constexpr uint32_t kOldMaskUILayerBit = 0x20;
constexpr uint32_t kOldMaskUserLayers = 0xFFFF0000u;

// Indexed by key slot, as are the two tables below. If kMaxKeys grew without new names here, the
// added entries would be null pointers.
constexpr const char* kKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
constexpr const char* kColorTimeNames[Gradient::kMaxKeys] = {
    "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
constexpr const char* kAlphaTimeNames[Gradient::kMaxKeys] = {
    "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};

// A key of the old gradient form: components as bytes 0..255. A missing component keeps its value.
struct GradientByteKey
{
    // Refers to the gradient's own slot, so the components read land there with nothing to copy
    // back.
    ColorRGBAf& key;

    static const char* GetTypeString() { return "ColorRGBA"; }
    void Transfer(JsonReadTransfer& transfer)
    {
        ReadComponent(transfer, key.r, "r");
        ReadComponent(transfer, key.g, "g");
        ReadComponent(transfer, key.b, "b");
        ReadComponent(transfer, key.a, "a");
    }
    static void ReadComponent(JsonReadTransfer& transfer, float& component, const char* name)
    {
        uint8_t byte = 0;
        // Clears the mark left by the component before. Otherwise a missing member after a present
        // one would seem to have been read, and its zero would overwrite the old value.
        transfer.ClearDidRead();
        transfer.Transfer(byte, name);
        // Maps 0..255 to 0..1, so 51 becomes 0.2 and 255 becomes 1.
        if (transfer.DidReadLastField())
            component = static_cast<float>(byte / 255.0);
    }
};

// Brings a count into 1..kMaxKeys: 0 becomes 1, 3 stays, 12 becomes 8.
uint8_t ClampKeyCount(uint8_t count)
{
    return count < 1 ? 1 : count > Gradient::kMaxKeys ? uint8_t(Gradient::kMaxKeys) : count;
}

// The part of a gradient that is the same in old and new text, shared by writer and reader. All
// color times come before the alpha times.
template<class Transfer>
void TransferGradientTail(Transfer& transfer, Gradient& value)
{
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(value.m_ColorTimes[i], kColorTimeNames[i], kPlainMember);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(value.m_AlphaTimes[i], kAlphaTimeNames[i], kPlainMember);
    transfer.Transfer(value.m_Mode, "m_Mode");
    transfer.Transfer(value.m_NumColorKeys, "m_NumColorKeys");
    transfer.Transfer(value.m_NumAlphaKeys, "m_NumAlphaKeys");
}
} // namespace

void JsonTransferCompoundBody(JsonWriteTransfer& transfer, BitField& value)
{
    // The version keeps the reader from widening a current mask that merely has bit 5 set.
    transfer.SetVersion(kFormVersion);
    transfer.Transfer(value.m_Bits, "m_Bits", kJsonMetaMaskBits);
}

void JsonTransferCompoundBody(JsonReadTransfer& transfer, BitField& value)
{
    // A mask given as anything but an object reads nothing, so the old-mask rule, which would
    // change the value it holds, is not applied to it either.
    const JsonValue* node = transfer.GetCurrentNode();
    if (node == nullptr || !node->IsObject())
        return;
    transfer.Transfer(value.m_Bits, "m_Bits", kJsonMetaMaskBits);
    // An old mask of 0x21 becomes 0xFFFF0021: bit 5 itself stays set and bits 16 to 31 are added.
    // This has to follow the transfer, since it tests the bits just read.
    if (transfer.GetVersion() == 1 && (value.m_Bits & kOldMaskUILayerBit) != 0)
        value.m_Bits |= kOldMaskUserLayers;
}

void JsonTransferCompoundBody(JsonWriteTransfer& transfer, Gradient& value)
{
    // All eight slots and all sixteen times, whatever the key counts.
    transfer.SetVersion(kFormVersion);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        JsonTransferValue(transfer, value.m_Keys[i], kKeyNames[i]);
    TransferGradientTail(transfer, value);
}

void JsonTransferCompoundBody(JsonReadTransfer& transfer, Gradient& value)
{
    // Decides how the keys are read: old text holds byte components, newer text the color's own
    // form. Read the wrong way, a byte value of 255 would be taken as a component of 255 instead
    // of 1.
    const bool byteKeys = transfer.GetVersion() <= 1;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        if (byteKeys)
        {
            GradientByteKey key{value.m_Keys[i]};
            transfer.Transfer(key, kKeyNames[i]);
        }
        else
        {
            JsonTransferValue(transfer, value.m_Keys[i], kKeyNames[i]);
        }
    }
    TransferGradientTail(transfer, value);
    // Both expansions run once keys, times and counts are in, and before the clamping, so they
    // start from the counts the text gave.
    value.ExpandSingleColorKey();
    value.ExpandSingleAlphaKey();
    // The counts come from the text: past the eight slots evaluation would read beyond them.
    value.m_NumColorKeys = ClampKeyCount(value.m_NumColorKeys);
    value.m_NumAlphaKeys = ClampKeyCount(value.m_NumAlphaKeys);
}

void JsonTransferCompoundBody(JsonWriteTransfer& transfer, AnimationCurveFloat& value)
{
    transfer.SetVersion(kFormVersion);
    JsonTransferArray(transfer, value.m_Curve, "m_Curve");
    transfer.Transfer(value.m_PreInfinity, "m_PreInfinity", kPlainMember);
    transfer.Transfer(value.m_PostInfinity, "m_PostInfinity", kPlainMember);
    transfer.Transfer(value.m_RotationOrder, "m_RotationOrder", kPlainMember);
}

// Does not look at the version: the members are read in one way whatever the text says.
void JsonTransferCompoundBody(JsonReadTransfer& transfer, AnimationCurveFloat& value)
{
    JsonTransferArray(transfer, value.m_Curve, "m_Curve");
    transfer.Transfer(value.m_PreInfinity, "m_PreInfinity", kPlainMember);
    transfer.Transfer(value.m_PostInfinity, "m_PostInfinity", kPlainMember);
    transfer.Transfer(value.m_RotationOrder, "m_RotationOrder", kPlainMember);
    // The keys were changed directly in the curve's array, so anything cached from the earlier
    // keys must be dropped, and only after the last member is read.
    value.InvalidateCache();
}

void JsonTransferCompoundBody(JsonWriteTransfer& transfer, JsonObjectReference& value)
{
    // Instance IDs, valid within this run only; the path is never written.
    int64_t pathID = 0;
    transfer.Transfer(value.instanceID, "m_FileID", kPlainMember);
    transfer.Transfer(pathID, "m_PathID", kPlainMember);
}

void JsonTransferCompoundBody(JsonReadTransfer& transfer, JsonObjectReference& value)
{
    // Cleared first, so text without the member gives no reference instead of keeping the one held
    // before. This differs from the gradient's old keys, where a missing component keeps its
    // value.
    value.instanceID = 0;
    int64_t pathID = 0;
    transfer.Transfer(value.instanceID, "m_FileID", kPlainMember);
    // Read into a local and dropped; only the instance ID reaches the value.
    transfer.Transfer(pathID, "m_PathID", kPlainMember);
}

void JsonTransferCompoundBody(JsonWriteTransfer& transfer, JsonInstanceReference& value)
{
    transfer.Transfer(value.instanceID, "instanceID");
}

void JsonTransferCompoundBody(JsonReadTransfer& transfer, JsonInstanceReference& value)
{
    // Cleared for the same reason as in the reader above: a missing member must not leave an old
    // reference behind.
    value.instanceID = 0;
    transfer.Transfer(value.instanceID, "instanceID");
}

namespace
{
// The position in this table is the index into the style's states, so the order matters: states[4]
// is written as m_OnNormal. Reordering one without the other would swap states without any error.
constexpr const char* kStyleStateNames[JsonGUIStyle::kStateCount] = {
    "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};

// One order for both directions; a style has no version member.
template<class Transfer>
void TransferGUIStyle(Transfer& transfer, JsonGUIStyle& value)
{
    JsonTransferValue(transfer, value.name, "m_Name");
    for (int i = 0; i < JsonGUIStyle::kStateCount; ++i)
        JsonTransferValue(transfer, value.states[i], kStyleStateNames[i]);
    JsonTransferValue(transfer, value.border, "m_Border");
    JsonTransferValue(transfer, value.margin, "m_Margin");
    JsonTransferValue(transfer, value.padding, "m_Padding");
    JsonTransferValue(transfer, value.overflow, "m_Overflow");
    JsonTransferValue(transfer, value.font, "m_Font");
    transfer.Transfer(value.fontSize, "m_FontSize");
    transfer.Transfer(value.fontStyle, "m_FontStyle");
    transfer.Transfer(value.alignment, "m_Alignment");
    transfer.Transfer(value.wordWrap, "m_WordWrap");
    transfer.Transfer(value.richText, "m_RichText");
    transfer.Transfer(value.textClipping, "m_TextClipping");
    transfer.Transfer(value.imagePosition, "m_ImagePosition");
    JsonTransferValue(transfer, value.contentOffset, "m_ContentOffset");
    transfer.Transfer(value.fixedWidth, "m_FixedWidth");
    transfer.Transfer(value.fixedHeight, "m_FixedHeight");
    transfer.Transfer(value.stretchWidth, "m_StretchWidth");
    transfer.Transfer(value.stretchHeight, "m_StretchHeight");
}
} // namespace

// Both overloads only forward to the shared template, so a member added there is at once written
// and read.
void JsonTransferCompoundBody(JsonWriteTransfer& transfer, JsonGUIStyle& value)
{
    TransferGUIStyle(transfer, value);
}

void JsonTransferCompoundBody(JsonReadTransfer& transfer, JsonGUIStyle& value)
{
    TransferGUIStyle(transfer, value);
}

AnimationCurveFloat JsonReadDefaultAnimationCurve()
{
    // The wrap codes and rotation order a script's newly made curve holds.
    AnimationCurveFloat curve;
    curve.m_PreInfinity = 2;
    curve.m_PostInfinity = 2;
    curve.m_RotationOrder = 4;
    // The members above were set directly, so the cache is dropped after them, as in the curve
    // reader.
    curve.InvalidateCache();
    return curve;
}

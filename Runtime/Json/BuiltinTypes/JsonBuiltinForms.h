#pragma once
// The one JSON form of every engine value type: the members of its object, their order and the
// scalar kind of each, written and read through the field rule of both JSON transfers.
//
//     JsonTransferValue(transfer, bounds, "m_Bounds");        // {"m_Center":{...},"m_Extent":{...}}
//     JsonTransferArray(transfer, keys, "m_Keys");            // [ {...}, {...} ]
//
// These forms are the JSON kinds' own and differ from the stored binary forms where the binary
// layout shows through (a gradient's padding, a mask's version-1 rule, a colour's packed word).
// On input members are looked up by name under the engine type name below, an absent member keeps
// its value, and a value given as anything but an object reads nothing. One thread per transfer.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Tags/BitField.h"

/// Two integer coordinates (a script's Vector2Int); the engine keeps no type of its own for them.
struct JsonInt2
{
    int32_t x = 0;
    int32_t y = 0;
};

/// A reference to an engine object as a script field holds it: {"m_FileID": instance ID,
/// "m_PathID": 0}. A present member that is not an object or lacks "m_FileID" reads as 0 (empty).
struct JsonObjectReference
{
    int32_t instanceID = 0;
};
/// The reference form inside a style: {"instanceID": n}, taken as it stands (nothing is resolved);
/// a present member without "instanceID" reads as 0.
struct JsonInstanceReference
{
    int32_t instanceID = 0;
};
/// A script's property name: {"id": n}.
struct JsonPropertyName
{
    int32_t id = 0;
};
/// The instance-ID references of a style: its states' backgrounds and its font (the same form,
/// looked up under their own type names).
struct JsonTextureReference : JsonInstanceReference
{
};
struct JsonFontReference : JsonInstanceReference
{
};

/// One interaction state of a GUI style: a background texture and a text colour.
struct JsonGUIStyleState
{
    JsonTextureReference background;
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};
};

/// What a GUI style stores, in the order its JSON form writes it; the defaults are the style a read
/// starts from. The immediate-mode GUI keeps its own record and copies it to and from this one.
struct JsonGUIStyle
{
    static constexpr int kStateCount = 8;

    core::string name{kMemString};
    /// normal, hover, active, focused, then the four "on" states in the same order.
    JsonGUIStyleState states[kStateCount];
    RectOffset border;
    RectOffset margin;
    RectOffset padding;
    RectOffset overflow;
    JsonFontReference font;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    int32_t alignment = 0;
    bool wordWrap = false;
    bool richText = true;
    int32_t textClipping = 0;
    int32_t imagePosition = 0;
    Vector2f contentOffset{0.0f, 0.0f};
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    bool stretchWidth = true;
    bool stretchHeight = false;
};

/// Bits of the level that vector-like values and a mask's bits carry; reading ignores them.
inline constexpr uint32_t kJsonMetaVectorLike = 0x200000;
inline constexpr uint32_t kJsonMetaMaskBits = 0x400001;

// The engine type name under which a value's members are looked up (it keys the old-name step) and
// under which an array element is read.
template<class T>
struct JsonFormName;
#define QUELT_JSON_FORM_NAME(Type, Name) \
    template<> \
    struct JsonFormName<Type> \
    { \
        static const char* Get() { return Name; } \
    };
QUELT_JSON_FORM_NAME(bool, "bool")
QUELT_JSON_FORM_NAME(int8_t, "SInt8")
QUELT_JSON_FORM_NAME(uint8_t, "UInt8")
QUELT_JSON_FORM_NAME(int16_t, "SInt16")
QUELT_JSON_FORM_NAME(uint16_t, "UInt16")
QUELT_JSON_FORM_NAME(int32_t, "int")
QUELT_JSON_FORM_NAME(uint32_t, "unsigned int")
QUELT_JSON_FORM_NAME(int64_t, "SInt64")
QUELT_JSON_FORM_NAME(uint64_t, "UInt64")
QUELT_JSON_FORM_NAME(float, "float")
QUELT_JSON_FORM_NAME(double, "double")
QUELT_JSON_FORM_NAME(Vector2f, "Vector2f")
QUELT_JSON_FORM_NAME(Vector3f, "Vector3f")
QUELT_JSON_FORM_NAME(Vector4f, "Vector4f")
QUELT_JSON_FORM_NAME(Quaternionf, "Quaternionf")
QUELT_JSON_FORM_NAME(JsonInt2, "int2_storage")
QUELT_JSON_FORM_NAME(BoundsInt::Int3, "int3_storage")
QUELT_JSON_FORM_NAME(ColorRGBAf, "ColorRGBA")
// A byte colour's members are looked up under the float colour's name.
QUELT_JSON_FORM_NAME(ColorRGBA32, "ColorRGBA")
QUELT_JSON_FORM_NAME(Rectf, "Rectf")
QUELT_JSON_FORM_NAME(RectInt, "RectInt")
QUELT_JSON_FORM_NAME(AABB, "AABB")
QUELT_JSON_FORM_NAME(BoundsInt, "BoundsInt")
QUELT_JSON_FORM_NAME(Matrix4x4f, "Matrix4x4f")
QUELT_JSON_FORM_NAME(BitField, "BitField")
QUELT_JSON_FORM_NAME(RectOffset, "RectOffset")
QUELT_JSON_FORM_NAME(Gradient, "Gradient")
QUELT_JSON_FORM_NAME(AnimationCurveFloat, "AnimationCurve")
QUELT_JSON_FORM_NAME(Keyframe<float>, "Keyframe")
QUELT_JSON_FORM_NAME(JsonObjectReference, "PPtr<$>")
QUELT_JSON_FORM_NAME(JsonInstanceReference, "PPtr<Object>")
QUELT_JSON_FORM_NAME(JsonTextureReference, "PPtr<Texture2D>")
QUELT_JSON_FORM_NAME(JsonFontReference, "PPtr<Font>")
QUELT_JSON_FORM_NAME(JsonGUIStyleState, "GUIStyleState")
QUELT_JSON_FORM_NAME(JsonGUIStyle, "GUIStyle")
QUELT_JSON_FORM_NAME(JsonPropertyName, "string")
QUELT_JSON_FORM_NAME(core::string, "string")
#undef QUELT_JSON_FORM_NAME

template<class Container>
struct JsonArrayForm;

/// A value of one of the types above as a field of the transfer's current node.
template<class Transfer, class T>
void JsonTransferValue(Transfer& transfer, T& value, const char* name, uint32_t metaFlags = 0);
/// An array of them (a dynamic_array, or a std::vector for values with their own storage) as a
/// field: a JSON array, one element per entry. Reading a null member empties the array; a member
/// of another kind reports "Unexpected node type." and keeps it.
template<class Transfer, class Container>
void JsonTransferArray(Transfer& transfer, Container& array, const char* name, uint32_t metaFlags = 0);

/// The members of a value with the value's node current (the body of a field, or an array element).
template<class Transfer, class T>
void JsonTransferBody(Transfer& transfer, T& value);

// The bodies with rules of their own (JsonBuiltinForms.cpp), for both JSON transfers.
void JsonTransferCompoundBody(JsonWriteTransfer& transfer, BitField& value);
void JsonTransferCompoundBody(JsonReadTransfer& transfer, BitField& value);
void JsonTransferCompoundBody(JsonWriteTransfer& transfer, Gradient& value);
void JsonTransferCompoundBody(JsonReadTransfer& transfer, Gradient& value);
void JsonTransferCompoundBody(JsonWriteTransfer& transfer, AnimationCurveFloat& value);
void JsonTransferCompoundBody(JsonReadTransfer& transfer, AnimationCurveFloat& value);
void JsonTransferCompoundBody(JsonWriteTransfer& transfer, JsonObjectReference& value);
void JsonTransferCompoundBody(JsonReadTransfer& transfer, JsonObjectReference& value);
void JsonTransferCompoundBody(JsonWriteTransfer& transfer, JsonInstanceReference& value);
void JsonTransferCompoundBody(JsonReadTransfer& transfer, JsonInstanceReference& value);
void JsonTransferCompoundBody(JsonWriteTransfer& transfer, JsonGUIStyle& value);
void JsonTransferCompoundBody(JsonReadTransfer& transfer, JsonGUIStyle& value);

// The field wrappers the transfers' field rule takes: a type name and a body.
template<class T>
struct JsonForm
{
    T& value;
    static const char* GetTypeString() { return JsonFormName<T>::Get(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { JsonTransferBody(transfer, value); }
};

template<class Container>
struct JsonArrayForm
{
    Container& array;
    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class Transfer, class T>
void JsonTransferValue(Transfer& transfer, T& value, const char* name, uint32_t metaFlags)
{
    if constexpr (std::is_arithmetic_v<T>)
        transfer.Transfer(value, name, metaFlags);
    else
    {
        JsonForm<T> form{value};
        transfer.Transfer(form, name, metaFlags);
    }
}

template<class Transfer, class Container>
void JsonTransferArray(Transfer& transfer, Container& array, const char* name, uint32_t metaFlags)
{
    JsonArrayForm<Container> form{array};
    transfer.Transfer(form, name, metaFlags);
}

template<class Container>
template<class TransferFunction>
void JsonArrayForm<Container>::Transfer(TransferFunction& transfer)
{
    using T = typename Container::value_type;
    if constexpr (TransferFunction::kIsWriting)
    {
        transfer.GetCurrentNode()->SetArray();
        for (T& element : array)
            JsonTransferValue(transfer, element, "data");
    }
    else
    {
        // Elements are taken by index, each read at the array's level: a version asked for by the
        // first element holds for the rest.
        JsonValue* const node = transfer.GetCurrentNode();
        if (node == nullptr || node->IsNull())
        {
            array.clear();
            return;
        }
        if (!node->IsArray())
        {
            transfer.ReportUnexpectedNodeType();
            return;
        }
        const rapidjson::SizeType count = node->Size();
        // Entries the resize adds start from the type's default (zeros for keys); a count the
        // array cannot take leaves it as it was.
        if constexpr (requires { array.resize_initialized(count); })
        {
            if (!array.resize_initialized(count))
                return;
        }
        else
        {
            array.resize(count);
        }
        const char* const savedTypeName = transfer.GetCurrentTypeName();
        for (rapidjson::SizeType i = 0; i < count; ++i)
        {
            transfer.SetCurrentNode(&(*node)[i]);
            transfer.SetCurrentTypeName(JsonFormName<T>::Get());
            JsonTransferBody(transfer, array[i]);
        }
        transfer.SetCurrentNode(node);
        transfer.SetCurrentTypeName(savedTypeName);
    }
}

template<class Transfer, class T>
void JsonTransferBody(Transfer& transfer, T& value)
{
    if constexpr (std::is_arithmetic_v<T>)
        transfer.TransferBasicData(value);
    else if constexpr (std::is_same_v<T, core::string>)
        transfer.TransferSTLStyleArray(value);
    else if constexpr (std::is_same_v<T, JsonPropertyName>)
        transfer.Transfer(value.id, "id");
    else if constexpr (std::is_same_v<T, Vector2f> || std::is_same_v<T, JsonInt2>)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
    }
    else if constexpr (std::is_same_v<T, Vector3f> || std::is_same_v<T, BoundsInt::Int3>)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
    }
    else if constexpr (std::is_same_v<T, Vector4f> || std::is_same_v<T, Quaternionf>)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        transfer.Transfer(value.w, "w");
    }
    else if constexpr (std::is_same_v<T, ColorRGBAf> || std::is_same_v<T, ColorRGBA32>)
    {
        transfer.Transfer(value.r, "r");
        transfer.Transfer(value.g, "g");
        transfer.Transfer(value.b, "b");
        transfer.Transfer(value.a, "a");
    }
    else if constexpr (std::is_same_v<T, Rectf> || std::is_same_v<T, RectInt>)
    {
        if constexpr (std::is_same_v<T, Rectf> && Transfer::kIsWriting)
            transfer.SetVersion(2);
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.width, "width");
        transfer.Transfer(value.height, "height");
    }
    else if constexpr (std::is_same_v<T, AABB>)
    {
        JsonTransferValue(transfer, value.m_Center, "m_Center");
        JsonTransferValue(transfer, value.m_Extent, "m_Extent");
    }
    else if constexpr (std::is_same_v<T, BoundsInt>)
    {
        JsonTransferValue(transfer, value.m_Position, "m_Position");
        JsonTransferValue(transfer, value.m_Size, "m_Size");
    }
    else if constexpr (std::is_same_v<T, RectOffset>)
    {
        transfer.Transfer(value.left, "m_Left");
        transfer.Transfer(value.right, "m_Right");
        transfer.Transfer(value.top, "m_Top");
        transfer.Transfer(value.bottom, "m_Bottom");
    }
    else if constexpr (std::is_same_v<T, Matrix4x4f>)
    {
        // Named by row then column, stored column by column.
        static constexpr const char* kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
            "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(value.Get(row, column), kNames[row * 4 + column]);
        }
    }
    else if constexpr (std::is_same_v<T, JsonGUIStyleState>)
    {
        JsonTransferValue(transfer, value.background, "m_Background");
        JsonTransferValue(transfer, value.textColor, "m_TextColor");
    }
    else if constexpr (std::is_same_v<T, Keyframe<float>>)
    {
        if constexpr (Transfer::kIsWriting)
            transfer.SetVersion(2);
        transfer.Transfer(value.time, "time");
        transfer.Transfer(value.value, "value");
        transfer.Transfer(value.inSlope, "inSlope");
        transfer.Transfer(value.outSlope, "outSlope");
    }
    else
        JsonTransferCompoundBody(transfer, value);
}


/// The value a class-typed field starts from when it is read afresh: members absent from the text
/// take these, not the field's previous values.
AnimationCurveFloat JsonReadDefaultAnimationCurve();

/// Reads a class-typed value (curve, gradient, offsets, style) from a fresh default: true, with `value`
/// replaced by what was read over that default, when the member was present; false and `value`
/// untouched when absent.
template<class T>
bool JsonReadFromDefault(JsonReadTransfer& transfer, T& value, const char* name, uint32_t metaFlags = 0)
{
    T fresh;
    if constexpr (std::is_same_v<T, AnimationCurveFloat>)
        fresh = JsonReadDefaultAnimationCurve();
    const bool wasRead = transfer.DidReadLastField();
    transfer.ClearDidRead();
    JsonTransferValue(transfer, fresh, name, metaFlags);
    const bool found = transfer.DidReadLastField();
    if (found)
        value = fresh;
    else if (wasRead)
        transfer.MarkDidRead();
    return found;
}

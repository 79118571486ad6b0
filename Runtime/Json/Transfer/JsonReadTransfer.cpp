/*
 * Parses a whole JSON text into a DOM in the constructor, then answers lookups and scalar reads
 * from it. The finds return the node for a field's name, and the Read methods convert the node at
 * m_Current to the type the field needs, even when the JSON holds another kind. Two stacks
 * accompany the position: m_Levels with the version and meta flags of each level, and
 * m_ArrayCursor with the next element of an array. The finds, GetVersion and ReadValueAsString
 * accept a null node; the other reads require m_Current to be set.
 */
#include "Runtime/Json/Transfer/JsonReadTransfer.h"

#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Json/Streams/JsonFileReadStream.h"
#include "Runtime/Json/Transfer/JsonIntegerConversion.h"
#include "Runtime/Memory/Text/HexText.h"
#include "Runtime/Memory/Text/NumberParsing.h"
#include "Runtime/Memory/Text/NumberText.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
constexpr size_t kReaderReservedLevels = 64;
// Full precision: the fast number parse can land some doubles a unit in the last place off, so a
// double the writer wrote in its shortest exact form would not read back as itself.
constexpr unsigned kParseFlags = rapidjson::kParseDefaultFlags | rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag;
// Where the container reads report a node of the wrong kind: the message's place is fixed.
constexpr int32_t kUnexpectedNodeTypeLine = 286;

bool HasName(const JsonValue& key, const char* name, size_t length)
{
    // The lengths are compared first, so a key with an embedded 0 byte does not match a name that
    // equals only its beginning.
    return key.GetStringLength() == length && std::memcmp(key.GetString(), name, length) == 0;
}

// The low bits of an integer, or a number through double clamped to the type: the destinations of
// one and two bytes.
template<class Small>
Small ReadSmallNumber(const JsonValue& node)
{
    // For uint8_t, 300 keeps its low bits and gives 44, while 300.0 is stored as a double and
    // clamps to 255. A negative number is never IsUint, so -1 clamps to 0.
    if (node.IsUint())
        return static_cast<Small>(node.GetUint());
    return SaturatingDoubleToInteger<Small>(node.GetDouble());
}

float DoubleToFloat(double value)
{
    // Outside the float range the conversion is undefined: round as the hardware does, up to half a
    // float step past the largest float to it, beyond that to the infinity.
    constexpr double largest = static_cast<double>(FLT_MAX);
    // Floats just below 2^128 are 2^104 apart, so half a step is 2^103. A value exactly halfway
    // goes to infinity, as rounding to even does. NaN fails both comparisons and passes through
    // the cast.
    constexpr double halfStep = 0x1p103;
    if (value > largest)
        return value < largest + halfStep ? FLT_MAX : std::numeric_limits<float>::infinity();
    if (value < -largest)
        return value > -largest - halfStep ? -FLT_MAX : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
} // namespace

JsonReadTransfer::JsonReadTransfer(const char* text, uint32_t options)
    : m_Levels(kMemTempAlloc), m_Document(&m_Allocator, 1024, &m_Allocator), m_ArrayCursor(kMemTempAlloc)
{
    m_Options = options;
    Prepare();
    // A null text is parsed as an empty one, which RapidJSON reports as a parse error, so
    // m_Current is not pointed at the root.
    m_Document.Parse<kParseFlags>(text != nullptr ? text : "");
    if (!m_Document.HasParseError())
        m_Current = &m_Document;
}

JsonReadTransfer::JsonReadTransfer(char* text, uint32_t options, bool inSitu)
    : m_Levels(kMemTempAlloc), m_Document(&m_Allocator, 1024, &m_Allocator), m_ArrayCursor(kMemTempAlloc)
{
    m_Options = options;
    Prepare();
    if (text == nullptr)
        m_Document.Parse<kParseFlags>("");
    else if (inSitu)
        m_Document.ParseInsitu<kParseFlags>(text);
    else
        m_Document.Parse<kParseFlags>(text);
    if (!m_Document.HasParseError())
        m_Current = &m_Document;
}

JsonReadTransfer::JsonReadTransfer(JsonFileReadStream& stream, uint32_t options)
    : m_Levels(kMemTempAlloc), m_Document(&m_Allocator, 1024, &m_Allocator), m_ArrayCursor(kMemTempAlloc)
{
    m_Options = options;
    Prepare();
    // The stream is used only during this call; later reads work on the DOM.
    m_Document.ParseStream<kParseFlags>(stream);
    if (!m_Document.HasParseError())
        m_Current = &m_Document;
}

JsonReadTransfer::~JsonReadTransfer()
{
    // Nodes returned by the finds belong to this DOM, so they must not be used after the transfer
    // is gone.
    JsonValueFree(m_Document);
}

void JsonReadTransfer::Prepare()
{
    m_Levels.reserve(kReaderReservedLevels);
    // The bottom level, for the root. Version -1 means not looked up yet.
    m_Levels.push_back({-1, kNoTransferMetaFlags});
    m_ArrayCursor.push_back(0);
}

void JsonReadTransfer::PushLevel(uint32_t metaFlags)
{
    // The flags in force are ORed in, so a nested level can add flags but not clear an outer one.
    m_Levels.push_back({-1, metaFlags | GetMetaFlags()});
}

void JsonReadTransfer::PopLevel()
{
    // The bottom level stays even after one pop too many, because GetVersion indexes the top
    // without a check.
    if (m_Levels.size() > 1)
        m_Levels.pop_back();
}

// The first call in a level looks the version up and later calls return the stored one, so
// m_Current must already be at that level's node. Asking FindExact on an array would also use up
// an element. A missing member gives 1, one of a kind that holds no number or text gives 0.
int32_t JsonReadTransfer::GetVersion()
{
    Level& level = m_Levels[m_Levels.size() - 1];
    if (level.version != -1)
        return level.version;
    // Only an object holds a version: an array's elements are never taken for one.
    const JsonValue* member = m_Current != nullptr && m_Current->IsObject() ? FindExact(m_Current, "serializedVersion")
                                                                             : nullptr;
    int32_t version = 1;
    if (member != nullptr)
    {
        if (member->IsInt())
            version = member->GetInt();
        else if (member->IsNumber())
            version = SaturatingDoubleToInteger<int32_t>(member->GetDouble());
        else if (member->IsString())
            version = StringToInt(member->GetString());
        else
            version = 0;
    }
    level.version = version;
    return version;
}

JsonValue* JsonReadTransfer::FindChild(const char* name)
{
    return FindExact(m_Current, name);
}

JsonValue* JsonReadTransfer::FindExact(JsonValue* node, const char* name)
{
    // With duplicate keys in an object the first one wins.
    if (node == nullptr)
        return nullptr;
    if (node->IsObject())
    {
        if (name == nullptr)
            return nullptr;
        const size_t length = std::strlen(name);
        for (auto member = node->MemberBegin(); member != node->MemberEnd(); ++member)
        {
            if (HasName(member->name, name, length))
                return &member->value;
        }
        return nullptr;
    }
    if (node->IsArray())
    {
        // In an array the name is ignored and each successful call uses up one element: three
        // calls on [7, 8] give 7, 8 and null. Looking twice for the same field would therefore
        // skip an element.
        uint32_t& cursor = m_ArrayCursor[m_ArrayCursor.size() - 1];
        if (cursor >= node->Size())
            return nullptr;
        return &(*node)[cursor++];
    }
    return nullptr;
}

// The current name goes first, so a document holding both the new and an old name gives the new
// one's value. On an array that has run out, the old names find nothing either, since the cursor
// stays at the end.
JsonValue* JsonReadTransfer::JsonFindMemberIn(JsonValue* node, const char* name)
{
    if (JsonValue* found = FindExact(node, name))
        return found;
    if (m_CurrentTypeName == nullptr || name == nullptr)
        return nullptr;
    const FieldRenameSet* oldNames = FindFieldRenames(GetFieldRenameRegistry(), m_CurrentTypeName, name);
    struct Search
    {
        JsonReadTransfer* transfer;
        JsonValue* node;
        JsonValue* found;
    } search{this, node, nullptr};
    VisitFieldRenames(oldNames, [](const char* oldName, void* context) {
        Search& s = *static_cast<Search*>(context);
        // Overwritten for each old name tried; the true returned below marks a match.
        s.found = s.transfer->FindExact(s.node, oldName);
        return s.found != nullptr;
    }, &search);
    return search.found;
}

void JsonReadTransfer::ReportUnexpectedNodeType()
{
    ReportFixedPlace("Unexpected node type.", kLogModeError, "", kUnexpectedNodeTypeLine);
}

bool JsonReadTransfer::ReadBool() const
{
    const JsonValue& node = *m_Current;
    if (node.IsBool())
        return node.GetBool();
    // Only the word itself counts, in any case: "TRUE" gives true, "1" gives false. The number 1
    // gives true.
    if (node.IsString())
        return StrICmp(node.GetString(), "true") == 0;
    if (node.IsNumber())
        return node.GetDouble() != 0.0;  // NaN is not zero
    return false;
}

uint8_t JsonReadTransfer::ReadUInt8() const
{
    const JsonValue& node = *m_Current;
    // Without the flag a JSON true matches none of the branches below and gives 0.
    if ((GetMetaFlags() & kTransferMetaUInt8IsBool) != 0 && node.IsBool())
        return node.GetBool() ? 1 : 0;
    if (node.IsNumber())
        return ReadSmallNumber<uint8_t>(node);
    if (node.IsString())
        return static_cast<uint8_t>(StringToInt(node.GetString()));
    return 0;
}

int32_t JsonReadTransfer::ReadSignedUpTo32(size_t bytes) const
{
    const JsonValue& node = *m_Current;
    if (node.IsNumber())
    {
        if (bytes == 1)
            return ReadSmallNumber<int8_t>(node);
        if (bytes == 2)
            return ReadSmallNumber<int16_t>(node);
        if (node.IsInt())
            return node.GetInt();
        // A number beyond the type clamps: 3000000000 gives 2147483647.
        return SaturatingDoubleToInteger<int32_t>(node.GetDouble());
    }
    if (node.IsString())
    {
        const int32_t value = StringToInt(node.GetString());
        // Text is cut to its low bits where a double would clamp: "300" for one byte gives 44.
        return bytes == 1 ? static_cast<int8_t>(value) : bytes == 2 ? static_cast<int16_t>(value) : value;
    }
    return 0;
}

uint32_t JsonReadTransfer::ReadUnsignedUpTo32(size_t bytes) const
{
    const JsonValue& node = *m_Current;
    if (node.IsNumber())
    {
        if (bytes == 1)
            return ReadSmallNumber<uint8_t>(node);
        if (bytes == 2)
            return ReadSmallNumber<uint16_t>(node);
        if (node.IsUint())
            return node.GetUint();
        // Negative numbers arrive here and clamp to 0.
        return SaturatingDoubleToInteger<uint32_t>(node.GetDouble());
    }
    if (node.IsString())
    {
        const uint32_t value = static_cast<uint32_t>(StringToInt(node.GetString()));
        return bytes == 1 ? static_cast<uint8_t>(value) : bytes == 2 ? static_cast<uint16_t>(value) : value;
    }
    return 0;
}

void JsonReadTransfer::ReadInt64(void* destination, bool isSigned) const
{
    const JsonValue& node = *m_Current;
    if ((GetMetaFlags() & kTransferMetaInt64AsHexString) != 0)
    {
        // Exactly the 16 digits of 8 bytes: any other text leaves the field as it was.
        if (!node.IsString() || node.GetStringLength() != 16)
            return;
        const char* digits = node.GetString();
        for (int i = 0; i < 16; ++i)
        {
            // All digits are checked before any byte is written, so a bad digit at the end cannot
            // leave the field half changed.
            if (!IsHexDigit(digits[i]))
                return;
        }
        HexStringToBytes(digits, 8, destination);
        return;
    }
    if (isSigned)
    {
        int64_t value = 0;
        // Integers are taken directly because a double holds only 53 bits: 9007199254740993 would
        // come back as 9007199254740992. Unlike the hex form, this path always writes, 0 for a
        // kind it cannot convert.
        if (node.IsInt64())
            value = node.GetInt64();
        else if (node.IsNumber())
            value = SaturatingDoubleToInteger<int64_t>(node.GetDouble());
        else if (node.IsString())
            value = StringToInt64(node.GetString());
        std::memcpy(destination, &value, sizeof(value));
    }
    else
    {
        uint64_t value = 0;
        if (node.IsUint64())
            value = node.GetUint64();
        else if (node.IsNumber())
            value = SaturatingDoubleToInteger<uint64_t>(node.GetDouble());
        else if (node.IsString())
            value = StringToUInt64(node.GetString());
        std::memcpy(destination, &value, sizeof(value));
    }
}

float JsonReadTransfer::ReadFloat() const
{
    const JsonValue& node = *m_Current;
    // 1e39 is past the float range and gives infinity.
    if (node.IsNumber())
        return DoubleToFloat(node.GetDouble());
    if (node.IsString())
        return SimpleStringToFloat(node.GetString(), nullptr);
    return 0.0f;
}

double JsonReadTransfer::ReadDouble() const
{
    const JsonValue& node = *m_Current;
    if (node.IsNumber())
        return node.GetDouble();
    if (node.IsString())
        return static_cast<double>(SimpleStringToFloat(node.GetString(), nullptr));
    return 0.0;
}

// An object, an array or a JSON null gives an empty string, as does a missing node.
void JsonReadTransfer::ReadValueAsString(core::string& out) const
{
    out.clear();
    if (m_Current == nullptr)
        return;
    const JsonValue& node = *m_Current;
    // Enough for the longest 64-bit integer, 20 characters and the terminator.
    char digits[32];
    if (node.IsString())
        out.assign(node.GetString(), std::strlen(node.GetString()));
    else if (node.IsBool())
        out.assign(node.GetBool() ? "true" : "false");
    else if (node.IsInt())
    {
        std::snprintf(digits, sizeof(digits), "%i", node.GetInt());
        out.assign(digits);
    }
    else if (node.IsUint())
    {
        std::snprintf(digits, sizeof(digits), "%u", node.GetUint());
        out.assign(digits);
    }
    else if (node.IsInt64())
    {
        std::snprintf(digits, sizeof(digits), "%lli", static_cast<long long>(node.GetInt64()));
        out.assign(digits);
    }
    else if (node.IsUint64())
    {
        std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(node.GetUint64()));
        out.assign(digits);
    }
    else if (node.IsDouble())
    {
        // "%f" of a large magnitude runs to hundreds of digits: size it first.
        const double value = node.GetDouble();
        const int length = std::snprintf(nullptr, 0, "%f", value);
        if (length > 0)
        {
            out.resize(static_cast<size_t>(length));
            // The limit counts the terminator too; without the + 1 the last digit would be cut.
            // 5.0 gives "5.000000".
            std::snprintf(&out[0], static_cast<size_t>(length) + 1, "%f", value);
        }
    }
}

// Also tries the field's old names, and on an array takes the next element.
JsonValue* JsonFindMember(JsonReadTransfer& transfer, JsonValue* node, const char* name)
{
    return transfer.JsonFindMemberIn(node, name);
}

void JsonReadValueAsString(JsonReadTransfer& transfer, core::string& out)
{
    transfer.ReadValueAsString(out);
}

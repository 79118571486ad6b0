#include "Runtime/Cloud/Config/LenientJsonReading.h"

#include "Runtime/Json/Transfer/JsonIntegerConversion.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Memory/Text/NumberParsing.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
int32_t Int32Of(const JsonValue& node)
{
    if (node.IsInt())
        return node.GetInt();
    if (node.IsNumber())
        return SaturatingDoubleToInteger<int32_t>(node.GetDouble());
    if (node.IsString())
        return StringToInt(node.GetString());
    return 0;
}
}

void ReadLenientText(JsonReadTransfer& transfer, const char* name, core::string& field)
{
    ReadLenientMember(transfer, name, [&](const JsonValue&) { JsonReadValueAsString(transfer, field); });
}

void ReadLenientFlag(JsonReadTransfer& transfer, const char* name, bool& field)
{
    ReadLenientMember(transfer, name, [&](const JsonValue& node) {
        if (node.IsBool())
            field = node.GetBool();
        else if (node.IsString())
            field = StrICmp(node.GetString(), "true") == 0;
        else if (node.IsNumber())
            field = node.GetDouble() != 0.0;
        else
            field = false;
    });
}

void ReadLenientInt32(JsonReadTransfer& transfer, const char* name, int32_t& field)
{
    ReadLenientMember(transfer, name, [&](const JsonValue& node) { field = Int32Of(node); });
}

void ReadLenientCount(JsonReadTransfer& transfer, const char* name, uint32_t& field)
{
    ReadLenientMember(transfer, name, [&](const JsonValue& node) {
        if (node.IsUint())
            field = node.GetUint();
        else if (node.IsNumber())
            field = static_cast<uint32_t>(static_cast<uint64_t>(SaturatingDoubleToInteger<int64_t>(node.GetDouble())));
        else if (node.IsString())
            field = static_cast<uint32_t>(StringToInt(node.GetString()));
        else
            field = 0;
    });
}

void ReadIntegerUInt64(JsonReadTransfer& transfer, const char* name, uint64_t& field)
{
    ReadLenientMember(transfer, name, [&](const JsonValue& node) {
        if (node.IsUint64())
            field = node.GetUint64();
        else if (node.IsInt64())
            field = static_cast<uint64_t>(node.GetInt64());
    });
}

void ReadLenientList(JsonReadTransfer& transfer, const char* name, dynamic_array<int32_t>& field)
{
    ReadLenientMember(transfer, name, [&](const JsonValue& node) {
        if (node.IsNull())
            return;
        if (!node.IsArray())
        {
            transfer.ReportUnexpectedNodeType();
            return;
        }
        // Only the first entries are looked at, so the list read is bounded whatever the array holds.
        int32_t values[kMaxLenientListEntries];
        const size_t count = node.Size() < kMaxLenientListEntries ? node.Size() : kMaxLenientListEntries;
        for (size_t index = 0; index < count; ++index)
            values[index] = Int32Of(node[static_cast<rapidjson::SizeType>(index)]);
        AssignLenientList(field, values, count);
    });
}

void AssignLenientList(dynamic_array<int32_t>& field, const int32_t* values, size_t count)
{
    if (count > kMaxLenientListEntries)
        count = kMaxLenientListEntries;
    bool replaced = false;
    for (size_t index = 0; index < count; ++index)
    {
        if (values[index] == 0)
            continue;
        if (!replaced)
        {
            field.clear();
            field.shrink_to_fit();
            replaced = true;
        }
        field.push_back(values[index]);
    }
}

bool IsJsonNestingWithin(const char* text, int32_t maxDepth)
{
    int32_t depth = 0;
    bool inString = false;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (inString)
        {
            if (*c == '\\' && c[1] != '\0')
                ++c;
            else if (*c == '"')
                inString = false;
        }
        else if (*c == '"')
            inString = true;
        else if (*c == '{' || *c == '[')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((*c == '}' || *c == ']') && depth > 0)
            --depth;
    }
    return true;
}

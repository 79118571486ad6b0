/*
 * Turns managed objects into JSON text, and JSON text into new or existing managed objects.
 * Writing walks the script fields into a write transfer and prints the result. Reading copies the
 * managed string into a writable buffer, parses it there, requires an object at the root and then
 * fills the fields. Bad text comes back as null or false with a message in error, and the
 * functions that fill objects destroy the reader before they return.
 */
#include "Runtime/Json/Utility/JsonUtility.h"

#include <cstring>
#include <new>

#include "Runtime/Json/ScriptFields/JsonScriptFields.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// The texts scripts see for the reader's error codes, fixed here: the library's own wording has
// changed between its releases (code 2 among them).
const char* ParseErrorText(rapidjson::ParseErrorCode code)
{
    // Indexed by the numeric error code, so the order must follow the library's enumeration: code
    // 3 picks "Invalid value."
    static const char* const kTexts[] = {
        "No error.",
        "The document is empty.",
        "The document root must not follow by other values.",
        "Invalid value.",
        "Missing a name for object member.",
        "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.",
        "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.",
        "The surrogate pair in string is invalid.",
        "Invalid escape character in string.",
        "Missing a closing quotation mark in string.",
        "Invalid encoding in string.",
        "Number too big to be stored in double.",
        "Miss fraction part in number.",
        "Miss exponent in number.",
        "Terminate parsing due to Handler error.",
        "Unspecific syntax error.",
    };
    const size_t index = size_t(code);
    // The table covers codes 0 to 17; from 18 on the general text is returned instead of reading
    // past the end.
    return index < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[index] : "Unknown error.";
}
} // namespace

bool SerializeScriptObjectToJson(ScriptingObjectPtr object, core::string& out, bool pretty)
{
    // A null object leaves out untouched.
    if (object == nullptr)
        return false;
    JsonWriteTransfer transfer(kTransferJsonUtility);
    WriteScriptFieldsAsJson(transfer, object, GetManagedObjectClass(object));
    transfer.OutputToString(out, pretty);
    return true;
}

JsonReadTransfer* CreateJsonReaderFromText(char* text, core::string& error, uint32_t options)
{
    void* memory = AllocateMemory(sizeof(JsonReadTransfer), alignof(JsonReadTransfer), kMemTempAlloc);
    // Built by placement new in memory from AllocateMemory, so it must end in DestroyJsonReader
    // and not in delete. The reader parses inside text, which therefore has to outlive it.
    JsonReadTransfer* reader = new (memory) JsonReadTransfer(text, options | kTransferJsonUtility, true);
    const rapidjson::ParseErrorCode code = reader->GetParseError();
    if (code != rapidjson::kParseErrorNone)
    {
        DestroyJsonReader(reader);
        error = "JSON parse error: ";
        error += ParseErrorText(code);
        return nullptr;
    }
    // Text such as [1,2] or 5 parses without error but has no named members to match with fields.
    if (reader->GetRoot() == nullptr || !reader->GetRoot()->IsObject())
    {
        DestroyJsonReader(reader);
        error = "JSON must represent an object type.";
        return nullptr;
    }
    return reader;
}

void DestroyJsonReader(JsonReadTransfer* reader)
{
    if (reader == nullptr)
        return;
    // The destructor runs before the memory goes back, under the same label it was allocated with.
    reader->~JsonReadTransfer();
    FreeMemory(reader, kMemTempAlloc);
}

ScriptingObjectPtr DeserializeJsonToNewObject(char* text, ScriptingClassPtr klass, core::string& error, uint32_t options)
{
    JsonReadTransfer* reader = CreateJsonReaderFromText(text, error, options);
    if (reader == nullptr)
        return nullptr;
    // Created only after the parse has succeeded, so bad text makes no object.
    ScriptingObjectPtr object = NewScriptingObjectConstructedLogged(klass);
    // If creation fails, the result is null while error stays as it was, so null alone does not
    // mean bad JSON.
    if (object != nullptr)
        ReadScriptFieldsFromJson(*reader, object, klass);
    DestroyJsonReader(reader);
    return object;
}

bool DeserializeJsonOverwrite(char* text, ScriptingObjectPtr object, core::string& error, uint32_t options)
{
    JsonReadTransfer* reader = CreateJsonReaderFromText(text, error, options);
    // Nothing has been written to the object yet, so a parse failure leaves its fields as they
    // were.
    if (reader == nullptr)
        return false;
    ReadScriptFieldsFromJson(*reader, object, GetManagedObjectClass(object));
    DestroyJsonReader(reader);
    return true;
}

ScriptingObjectPtr FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr overwrite, ScriptingClassPtr klass,
    core::string& error)
{
    // The parse works in place: one writable, NUL-terminated copy of the text.
    dynamic_array<char> text(kMemTempAlloc);
    {
        // The inner scope releases the UTF-8 string before parsing starts.
        const core::string utf8 = ScriptingStringToUTF8(json);
        // One byte more than the text for the NUL: "{}" takes 3.
        text.resize_uninitialized(utf8.size() + 1);
        std::memcpy(text.data(), utf8.c_str(), utf8.size());
        text[utf8.size()] = '\0';
    }
    // An empty error is how the caller recognises success, so earlier content must go.
    error.clear();
    // klass plays no part when overwriting; the object's own class decides the fields.
    if (overwrite != nullptr)
        return DeserializeJsonOverwrite(text.data(), overwrite, error, 0) ? overwrite : nullptr;
    return DeserializeJsonToNewObject(text.data(), klass, error, 0);
}

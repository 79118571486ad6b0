/*
 * Stores keys and their text values in singly linked lists and fills them from text, files and
 * program arguments. The parsers cut their input into ranges, and FindOrAddKey and AppendValue
 * copy each range into a node of its own, so the caller's buffers can go afterwards. File text is
 * merged before the arguments, which lets an option replace what the file gave. The static
 * functions forward to the one store behind GetBootConfig, and the BootConfigParse functions
 * convert a looked-up text into a number or flag.
 */
#include "Runtime/Objects/BootConfig/BootConfigData.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/TextComparison.h"

// Nodes are one block each: the header, then the text and its terminating zero.
struct BootConfigData::Value
{
    Value* next;
    size_t length;

    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

struct BootConfigData::Key
{
    Key* next;
    Value* firstValue;
    Value* lastValue;
    size_t valueCount;
    // Length of the text without its terminating zero, as in Value.
    size_t length;

    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

namespace
{
constexpr size_t kBootConfigNodeAlignment = 16;

// Files below this size are read into a stack buffer: the usual "boot.config" costs no heap block.
constexpr size_t kBootConfigStackFileBytes = 1999;
// Paths up to this length are formatted on the stack.
constexpr size_t kBootConfigStackPathBytes = 1024;
// The longest formatted path accepted.
constexpr int kBootConfigMaximumPathLength = 2147483646;

// Allocates header, text and terminator together: "abc" takes sizeof(Node) + 4 bytes. No
// constructor runs, so the memset is what gives the node null links and zero counts. Answers null
// when the allocation does.
template<class Node>
Node* NewBootConfigNode(const char* text, size_t length)
{
    void* block = AllocateMemory(sizeof(Node) + length + 1, kBootConfigNodeAlignment, kMemBootstrap);
    if (block == nullptr)
        return nullptr;
    Node* node = static_cast<Node*>(block);
    std::memset(node, 0, sizeof(Node));
    node->length = length;
    if (length != 0)
        std::memcpy(node->Text(), text, length);
    node->Text()[length] = '\0';
    return node;
}

// A blank separates words on one line; every other white-space byte breaks the line.
bool IsBootConfigBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A carriage return breaks the line by itself. In "a=1\r\nb=2" it ends the value, and the line
// feed is then skipped as white space before the next key.
bool IsBootConfigLineBreak(char c)
{
    return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Moves the end back over trailing blanks, never past `begin`, so a range of blanks alone becomes
// empty.
const char* TrimBootConfigBlanks(const char* begin, const char* end)
{
    while (end > begin && IsBootConfigBlank(end[-1]))
        --end;
    return end;
}

// An option is "-" followed by a byte that is neither a digit nor the end: "-5" is a value.
bool IsBootConfigOption(const char* argument)
{
    // A lone "-" is a value too, while "--x" is an option whose key is "-x".
    return argument[0] == '-' && argument[1] != '\0' && !(argument[1] >= '0' && argument[1] <= '9');
}
}

BootConfigData::~BootConfigData()
{
    Key* key = m_FirstKey;
    while (key != nullptr)
    {
        // Read before the node is freed, since the link lies inside the block.
        Key* next = key->next;
        RemoveValues(*key);
        FreeMemory(key, kMemBootstrap);
        key = next;
    }
    m_FirstKey = m_LastKey = nullptr;
    m_KeyCount = 0;
}

BootConfigData::Key* BootConfigData::FindKeyNode(const char* key, size_t length) const
{
    for (Key* node = m_FirstKey; node != nullptr; node = node->next)
    {
        // Equal length is required first, so "log" does not match "logfile"; the comparison then
        // ignores case.
        if (node->length == length && StrNICmp(node->Text(), key, length) == 0)
            return node;
    }
    return nullptr;
}

// Appending at the tail keeps keys in order of first appearance. An existing key keeps its first
// spelling: adding "Foo" after "foo" answers the "foo" node. Null means that the node could not be
// allocated, and the list is then unchanged.
BootConfigData::Key* BootConfigData::FindOrAddKey(const char* key, size_t length)
{
    if (Key* found = FindKeyNode(key, length))
        return found;
    Key* node = NewBootConfigNode<Key>(key, length);
    if (node == nullptr)
        return nullptr;
    if (m_LastKey != nullptr)
        m_LastKey->next = node;
    else
        m_FirstKey = node;
    m_LastKey = node;
    ++m_KeyCount;
    return node;
}

// Duplicates are kept: each call adds a node at the tail. When allocation fails, the key stays as
// it was.
void BootConfigData::AppendValue(Key& key, const char* value, size_t length)
{
    Value* node = NewBootConfigNode<Value>(value, length);
    if (node == nullptr)
        return;
    if (key.lastValue != nullptr)
        key.lastValue->next = node;
    else
        key.firstValue = node;
    key.lastValue = node;
    ++key.valueCount;
}

void BootConfigData::RemoveValues(Key& key)
{
    Value* value = key.firstValue;
    while (value != nullptr)
    {
        Value* next = value->next;
        FreeMemory(value, kMemBootstrap);
        value = next;
    }
    // Clearing the tail as well matters: AppendValue would otherwise link the next value to a
    // freed node.
    key.firstValue = key.lastValue = nullptr;
    key.valueCount = 0;
}

void BootConfigData::Append(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    Key* node = FindOrAddKey(key, std::strlen(key));
    // A null value still leaves the key present, so FindKey is true while FindValue answers null.
    if (node != nullptr && value != nullptr)
        AppendValue(*node, value, std::strlen(value));
}

void BootConfigData::Set(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    Key* node = FindOrAddKey(key, std::strlen(key));
    if (node == nullptr)
        return;
    // The key's node stays in place, so Set changes neither its position nor its spelling.
    RemoveValues(*node);
    if (value != nullptr)
        AppendValue(*node, value, std::strlen(value));
}

bool BootConfigData::FindKey(const char* key) const
{
    return key != nullptr && FindKeyNode(key, std::strlen(key)) != nullptr;
}

const char* BootConfigData::FindValue(const char* key, size_t index) const
{
    if (key == nullptr)
        return nullptr;
    const Key* node = FindKeyNode(key, std::strlen(key));
    if (node == nullptr)
        return nullptr;
    Value* value = node->firstValue;
    // Walks `index` links and stops early at the end of the list: for two values, index 1 answers
    // the second and index 2 null.
    for (size_t i = 0; value != nullptr && i < index; ++i)
        value = value->next;
    return value != nullptr ? value->Text() : nullptr;
}

size_t BootConfigData::GetValues(const char* key, const char** values, size_t capacity) const
{
    if (key == nullptr)
        return 0;
    const Key* node = FindKeyNode(key, std::strlen(key));
    if (node == nullptr)
        return 0;
    size_t copied = 0;
    // Copies pointers into the nodes rather than text, and a capacity of 0 never touches `values`.
    // Compare the result with GetValueCount to learn whether some were left out.
    for (Value* value = node->firstValue; value != nullptr && copied < capacity; value = value->next)
        values[copied++] = value->Text();
    return copied;
}

size_t BootConfigData::GetValueCount(const char* key) const
{
    if (key == nullptr)
        return 0;
    const Key* node = FindKeyNode(key, std::strlen(key));
    return node != nullptr ? node->valueCount : 0;
}

const char* BootConfigData::GetKey(size_t position) const
{
    Key* node = m_FirstKey;
    for (size_t i = 0; node != nullptr && i < position; ++i)
        node = node->next;
    return node != nullptr ? node->Text() : nullptr;
}

// Arguments "-a", "1", "2", "-b" leave a with "1" and "2" and b without values. Repeating an
// option starts it afresh: "-a", "1", "-a", "2" leaves just "2".
void BootConfigData::ParseCommandLine(const char* const* arguments, size_t count)
{
    // The empty key is only added once a value (or a null argument) needs it.
    Key* current = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        const char* argument = arguments[i];
        if (argument != nullptr && IsBootConfigOption(argument))
        {
            current = FindOrAddKey(argument + 1, std::strlen(argument + 1));
            if (current != nullptr)
                RemoveValues(*current);
            continue;
        }
        // Values ahead of the first option collect under the empty key; they add to values it
        // already has rather than replacing them.
        if (current == nullptr)
            current = FindOrAddKey("", 0);
        if (current != nullptr && argument != nullptr)
            AppendValue(*current, argument, std::strlen(argument));
    }
}

// Each round reads one key and its value. "a = 1 \nb\n2" gives a the value "1" and b the value
// "2", because a line break after a key works like "=".
void BootConfigData::ParseEntries(const char* text)
{
    const char* position = text;
    for (;;)
    {
        while (*position != '\0' && (IsBootConfigBlank(*position) || IsBootConfigLineBreak(*position)))
            ++position;
        if (*position == '\0')
            return;

        const char* keyBegin = position;
        // Blanks do not end a key, so it may contain them; just the trailing ones are trimmed.
        while (*position != '\0' && *position != '=' && !IsBootConfigLineBreak(*position))
            ++position;
        const char* keyEnd = TrimBootConfigBlanks(keyBegin, position);
        Key* key = FindOrAddKey(keyBegin, static_cast<size_t>(keyEnd - keyBegin));
        if (*position == '\0')
            return;  // the text ended inside the key: the key stays without a value

        // Past the "=" or the line break that ended the key, the value is the rest of the line.
        ++position;
        // Skips blanks but not line breaks, so "a=" followed by a break gets an empty value
        // instead of taking the next line.
        while (IsBootConfigBlank(*position))
            ++position;
        const char* valueBegin = position;
        // An "=" has no meaning here: "a=b=c" gives a the value "b=c".
        while (*position != '\0' && !IsBootConfigLineBreak(*position))
            ++position;
        const char* valueEnd = TrimBootConfigBlanks(valueBegin, position);
        if (key != nullptr)
            AppendValue(*key, valueBegin, static_cast<size_t>(valueEnd - valueBegin));
        // Steps over the break that ended the value, but stays on the terminating zero so that the
        // next round can return.
        if (*position != '\0')
            ++position;
    }
}

void BootConfigData::ParseText(const char* const* arguments, size_t count, const char* text)
{
    // The text comes first so that options win: the file's "a=1" followed by the argument "-a" "3"
    // leaves a with just "3". A null text merges the arguments alone.
    if (text != nullptr)
        ParseEntries(text);
    ParseCommandLine(arguments, count);
}

bool BootConfigData::ParseFile(const char* const* arguments, size_t count, const char* path)
{
    if (path == nullptr)
        return false;
    // Binary mode keeps the size from ftell equal to the number of bytes that fread can deliver.
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    {
        std::fclose(file);
        return false;
    }

    char stackBuffer[kBootConfigStackFileBytes + 1];
    char* buffer = stackBuffer;
    const size_t byteCount = static_cast<size_t>(size);
    // 1999 bytes plus the terminator fill the 2000-byte stack buffer; one byte more goes to the
    // heap.
    if (byteCount > kBootConfigStackFileBytes)
    {
        buffer = static_cast<char*>(AllocateMemory(byteCount + 1, kDefaultMemoryAlignment, kMemTempAlloc,
            kAllocateOptionReturnNullIfOutOfMemory));
        if (buffer == nullptr)
        {
            std::fclose(file);
            return false;
        }
    }
    // The file may have shrunk since it was sized: the text ends where the reading did.
    const size_t read = byteCount != 0 ? std::fread(buffer, 1, byteCount, file) : 0;
    buffer[read] = '\0';
    std::fclose(file);

    ParseText(arguments, count, buffer);
    // The nodes hold their own copies, so the buffer can be released once parsing is done.
    if (buffer != stackBuffer)
        FreeMemory(buffer, kMemTempAlloc);
    return true;
}

// A key with several values takes one line for each: "a=1" then "a=2", which ParseEntries appends
// back to the same key in that order. The first failed write ends both loops.
bool BootConfigData::WriteFile(const char* path) const
{
    if (path == nullptr)
        return false;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    bool written = true;
    for (Key* key = m_FirstKey; key != nullptr && written; key = key->next)
    {
        if (key->firstValue == nullptr)
        {
            written = std::fwrite(key->Text(), 1, key->length, file) == key->length && std::fputs("=\n", file) >= 0;
            continue;
        }
        for (Value* value = key->firstValue; value != nullptr && written; value = value->next)
        {
            written = std::fwrite(key->Text(), 1, key->length, file) == key->length && std::fputc('=', file) != EOF
                && std::fwrite(value->Text(), 1, value->length, file) == value->length
                && std::fputc('\n', file) != EOF;
        }
    }
    // A failed flush at close loses the file as surely as a failed write.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

BootConfigData& GetBootConfig()
{
    // Constructed at the first call, so code that runs early in start-up can use the store.
    static BootConfigData s_BootConfig;
    return s_BootConfig;
}

bool BootConfigData::ReadFile(const char* const* arguments, size_t count, const char* pathFormat, ...)
{
    if (pathFormat == nullptr)
        return false;
    char stackPath[kBootConfigStackPathBytes];
    va_list formatArguments;
    va_start(formatArguments, pathFormat);
    va_list retryArguments;
    // The first vsnprintf uses up `formatArguments`, so a second formatting needs its own copy,
    // taken beforehand.
    va_copy(retryArguments, formatArguments);
    const int length = std::vsnprintf(stackPath, sizeof(stackPath), pathFormat, formatArguments);
    va_end(formatArguments);

    bool result = false;
    if (length >= 0 && length <= kBootConfigMaximumPathLength)
    {
        // vsnprintf answers the length without the terminator: 1023 characters still fit the
        // 1024-byte buffer, while 1024 need the second formatting into a heap block of 1025 bytes.
        if (static_cast<size_t>(length) < sizeof(stackPath))
        {
            result = GetBootConfig().ParseFile(arguments, count, stackPath);
        }
        else
        {
            const size_t bytes = static_cast<size_t>(length) + 1;
            char* heapPath = static_cast<char*>(
                AllocateMemory(bytes, kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory));
            if (heapPath != nullptr)
            {
                if (std::vsnprintf(heapPath, bytes, pathFormat, retryArguments) == length)
                    result = GetBootConfig().ParseFile(arguments, count, heapPath);
                FreeMemory(heapPath, kMemTempAlloc);
            }
        }
    }
    // Matches the va_copy on every route, including those that never formatted twice.
    va_end(retryArguments);
    return result;
}

void BootConfigData::AddCommandLine(const char* const* arguments, size_t count)
{
    GetBootConfig().ParseCommandLine(arguments, count);
}

void BootConfigData::ReadText(const char* const* arguments, size_t count, const char* text)
{
    GetBootConfig().ParseText(arguments, count, text);
}

bool BootConfigData::ReadFileAtPath(const char* const* arguments, size_t count, const char* path)
{
    return GetBootConfig().ParseFile(arguments, count, path);
}

bool BootConfigData::HasKey(const char* key)
{
    return GetBootConfig().FindKey(key);
}

const char* BootConfigData::GetValue(const char* key, size_t index)
{
    return GetBootConfig().FindValue(key, index);
}

// "YES" is true and "0" is false whatever the default; "2" or an empty text gives the default.
// Null skips the default entirely.
bool BootConfigParseBool(const char* text, bool defaultValue)
{
    if (text == nullptr)
        return true;
    if (StrICmp(text, "true") == 0 || StrICmp(text, "yes") == 0 || StrICmp(text, "1") == 0)
        return true;
    if (StrICmp(text, "false") == 0 || StrICmp(text, "no") == 0 || StrICmp(text, "0") == 0)
        return false;
    return defaultValue;
}

// Each reader passes its format as a literal so the compiler checks it against the value type.
unsigned int BootConfigParseU32(const char* text, unsigned int defaultValue)
{
    // Stays unused unless sscanf converts one number. Leading white space is skipped and text
    // after the digits ignored: "12abc" gives 12, "abc" the default.
    unsigned int value = 0;
    return text != nullptr && std::sscanf(text, "%u", &value) == 1 ? value : defaultValue;
}

// Accepts a sign. Arguments "-offset" "-5" store "-5" as a value, and this turns it into -5.
int BootConfigParseS32(const char* text, int defaultValue)
{
    int value = 0;
    return text != nullptr && std::sscanf(text, "%d", &value) == 1 ? value : defaultValue;
}

unsigned long long BootConfigParseU64(const char* text, unsigned long long defaultValue)
{
    unsigned long long value = 0;
    return text != nullptr && std::sscanf(text, "%llu", &value) == 1 ? value : defaultValue;
}

long long BootConfigParseS64(const char* text, long long defaultValue)
{
    long long value = 0;
    return text != nullptr && std::sscanf(text, "%lld", &value) == 1 ? value : defaultValue;
}

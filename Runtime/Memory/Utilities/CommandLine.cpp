/*
 * Keeps the argument count and vector given at startup and answers each query by a linear scan
 * over them. Presence and value lookups share one search in which the first match wins. Before the
 * store the count is zero, so lookups find nothing.
 */
#include "Runtime/Memory/Utilities/CommandLine.h"

namespace
{
int g_ArgumentCount = 0;
const char* const* g_ArgumentVector = nullptr;

char FoldAsciiCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "-" + name against one whole argument.
bool IsOption(const char* argument, const char* name)
{
    if (argument == nullptr || argument[0] != '-')
        return false;
    const char* a = argument + 1;
    const char* b = name;
    while (*a != '\0' && *b != '\0' && FoldAsciiCase(*a) == FoldAsciiCase(*b))
    {
        ++a;
        ++b;
    }
    // Both must end together: "-log" matches "log", but "-logfile" does not.
    return *a == '\0' && *b == '\0';
}

int FindOption(const char* name)
{
    for (int i = 0; i < g_ArgumentCount; ++i)
    {
        if (IsOption(g_ArgumentVector[i], name))
            return i;
    }
    return -1;
}
}

void StoreCommandLine(int argumentCount, const char* const* argumentVector)
{
    g_ArgumentCount = argumentCount;
    g_ArgumentVector = argumentVector;
}

int GetArgumentCount()
{
    return g_ArgumentCount;
}

const char* const* GetArgumentVector()
{
    return g_ArgumentVector;
}

bool HasARGV(const char* name)
{
    return FindOption(name) >= 0;
}

bool IsArgumentValueText(const char* argument)
{
    if (argument == nullptr || argument[0] == '\0')
        return false;
    if (argument[0] != '-')
        return true;
    // Lets negative numbers through: "-5" and a lone "-" are values, "-x" and "-.5" are not.
    const char next = argument[1];
    return next == '\0' || (next >= '0' && next <= '9');
}

const char* FindFirstValueForARGV(const char* name)
{
    const int index = FindOption(name);
    // Only the first occurrence counts: with "-a -b -a 5", looking up "a" meets "-b" and gives
    // null.
    if (index < 0 || index + 1 >= g_ArgumentCount)
        return nullptr;
    const char* candidate = g_ArgumentVector[index + 1];
    return IsArgumentValueText(candidate) ? candidate : nullptr;
}

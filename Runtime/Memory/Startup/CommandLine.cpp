/*
 * Answers queries about the process arguments by walking the stored vector from index 0 on each
 * call. StoreCommandLine sets the count and vector first, then derives three switches and the
 * stack-trace modes through the same lookup, so the switches are a snapshot while HasARGV and the
 * value functions rescan. An option is found by its first match, and its values are the arguments
 * behind it until one fails IsArgumentValueText. The extra argument list is separate state in a
 * lazily created global slot.
 */
#include "Runtime/Memory/Startup/CommandLine.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
// The count alone bounds the loops over the vector, so with a count of 0 or less the vector is not
// read and may be null.
int g_ArgumentCount = 0;
const char* const* g_ArgumentVector = nullptr;
bool g_BatchMode = false;
bool g_TestRunRequested = false;
bool g_AutomatedRunRequested = false;

using CommandLineStringArray = dynamic_array<core::string>;

// Created at start-up; a set before then creates it early. Nothing in the player uses it.
LazyGlobalObjectSlot g_ExtraArgumentSlot = {nullptr, kMemDynamicArray, 16, "ExtraArgumentList"};
RegisterLazyGlobalObject<CommandLineStringArray> g_ExtraArgumentRegistration(g_ExtraArgumentSlot);

// "-" + name against one whole argument; the same verdict as StrICmp("-" + name, argument) == 0
// without building the text, so the memory manager can ask before it exists.
bool CommandLineArgumentIsOption(const char* argument, const char* name)
{
    // An empty argument is turned away here, as its first character is the terminator, so argument
    // + 1 below stays within the text. Just one dash is dropped: "--x" is compared as "-x".
    if (argument == nullptr || name == nullptr || argument[0] != '-')
        return false;
    return StrICmp(argument + 1, name) == 0;
}

int CommandLineFindOption(const char* name)
{
    for (int i = 0; i < g_ArgumentCount; ++i)
    {
        if (CommandLineArgumentIsOption(g_ArgumentVector[i], name))
            return i;
    }
    return -1;
}
}

// The first value of the option decides, compared exactly: "full" is not "Full".
void ApplyStackTraceLogTypeOption()
{
    if (!HasARGV("stackTraceLogType"))
        return;
    const char* value = FindFirstValueForARGV("stackTraceLogType");
    if (value == nullptr)
        return;
    // The position in this list is the numeric mode, so the order must follow StackTraceLogType:
    // "Full" at position 2 is cast to 2. The loop bound has to change with the list.
    const char* const modes[] = {"None", "ScriptOnly", "Full"};
    for (int32_t mode = 0; mode < 3; ++mode)
    {
        if (std::strcmp(value, modes[mode]) == 0)
        {
            SetStackTraceLogTypeForAll(static_cast<StackTraceLogType>(mode));
            return;
        }
    }
}

void StoreCommandLine(int argumentCount, const char* const* argumentVector)
{
    // Both must be set before the lookups below, which read them. Storing again recomputes the
    // switches and so drops a value given to SetBatchMode.
    g_ArgumentCount = argumentCount;
    g_ArgumentVector = argumentVector;
    g_BatchMode = HasARGV("batchmode");
    g_TestRunRequested = HasARGV("runTests") || HasARGV("runEditorTests");
    g_AutomatedRunRequested = HasARGV("automated");
    // Without a valid option this leaves the modes as they are; storing another command line does
    // not reset them.
    ApplyStackTraceLogTypeOption();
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
    return CommandLineFindOption(name) >= 0;
}

bool HasARGV(const core::string& name)
{
    return HasARGV(name.c_str());
}

bool IsArgumentValueText(const char* argument)
{
    if (argument == nullptr || argument[0] == '\0')
        return false;
    if (argument[0] != '-')
        return true;
    // A digit after the dash marks a negative number: "-5" and "-0.5" are values, but "-.5" counts
    // as an option.
    const char next = argument[1];
    return next == '\0' || (next >= '0' && next <= '9');
}

const char* FindFirstValueForARGV(const char* name)
{
    const int index = CommandLineFindOption(name);
    // For an option in last place index + 1 equals the count, and there is no argument left to
    // read.
    if (index < 0 || index + 1 >= g_ArgumentCount)
        return nullptr;
    const char* candidate = g_ArgumentVector[index + 1];
    return IsArgumentValueText(candidate) ? candidate : nullptr;
}

dynamic_array<core::string> GetValuesForARGV(const core::string& name)
{
    CommandLineStringArray values;
    // The whole count is an upper bound for the values. The test keeps a negative count from
    // turning into a huge size_t.
    if (g_ArgumentCount > 0)
        values.reserve(static_cast<size_t>(g_ArgumentCount));
    const int index = CommandLineFindOption(name.c_str());
    if (index < 0)
        return values;
    for (int i = index + 1; i < g_ArgumentCount; ++i)
    {
        // A repeat of the option ends the list like any other option: "-name a b -name c" gives a
        // and b.
        const char* value = IsArgumentValue(i, g_ArgumentVector);
        if (value == nullptr)
            break;
        values.emplace_back(value, kMemString);
    }
    return values;
}

core::string GetFirstValueForARGV(const core::string& name)
{
    const char* value = FindFirstValueForARGV(name.c_str());
    // An absent option and one without a value look the same here; HasARGV tells them apart.
    return value != nullptr ? core::string(value, kMemString) : core::string(kMemString);
}

const char* IsArgumentValue(int index, const char* const* argumentVector)
{
    if (argumentVector == nullptr || index < 0)
        return nullptr;
    // The vector's length is not known here, so the caller must keep index below it.
    const char* argument = argumentVector[index];
    return IsArgumentValueText(argument) ? argument : nullptr;
}

dynamic_array<core::string> GetAllArguments()
{
    CommandLineStringArray arguments;
    if (g_ArgumentCount > 1)
        arguments.reserve(static_cast<size_t>(g_ArgumentCount - 1));
    // A null argument becomes an empty string, which keeps positions aligned: element k is
    // argument k + 1.
    for (int i = 1; i < g_ArgumentCount; ++i)
        arguments.emplace_back(g_ArgumentVector[i] != nullptr ? g_ArgumentVector[i] : "", kMemString);
    return arguments;
}

bool InBatchMode()
{
    return g_BatchMode;
}

void SetBatchMode(bool batchMode)
{
    g_BatchMode = batchMode;
}

bool TestRunRequested()
{
    return g_TestRunRequested;
}

bool AutomatedRunRequested()
{
    return g_AutomatedRunRequested;
}

bool HasInteractiveUser()
{
    return !g_BatchMode && !g_AutomatedRunRequested && !g_TestRunRequested;
}

void EchoCommandLine()
{
    for (int i = 0; i < g_ArgumentCount; ++i)
        PrintConsole("%s\n", g_ArgumentVector[i] != nullptr ? g_ArgumentVector[i] : "");
}

void SetExtraArgumentList(const dynamic_array<core::string>& arguments)
{
    // Leaves an existing list in place, so repeated sets reuse one object; the pointer stays null
    // if the allocation fails.
    CreateLazyGlobalObject<CommandLineStringArray>(&g_ExtraArgumentSlot);
    CommandLineStringArray* list = GetLazyGlobalObject<CommandLineStringArray>(g_ExtraArgumentSlot);
    if (list != nullptr)
        *list = arguments;
}

dynamic_array<core::string> GetExtraArgumentList()
{
    const CommandLineStringArray* list = GetLazyGlobalObject<CommandLineStringArray>(g_ExtraArgumentSlot);
    return list != nullptr ? *list : CommandLineStringArray();
}

void AbortBatchModeOnFailure(const core::string& message)
{
    if (message.empty())
        return;
    // Reported before the batch-mode test, so that an interactive run logs the message too and
    // then carries on.
    ReportFixedPlace(message.c_str(), kLogModeError);
    if (!g_BatchMode)
        return;
    RestoreStdout();
    PrintConsole("\nAborting batchmode due to failure:\n%s\n\n", message.c_str());
    exit(1);
}

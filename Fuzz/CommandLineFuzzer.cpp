// The command line: arbitrary arguments (split at NUL bytes) are stored and queried; every value
// found is one of the arguments, in bounds, and the queries agree with each other.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"

// Cuts the input into arguments behind a fixed program name, stores them as the process's command
// line and compares what the queries return with the strings it kept. Each argument that starts
// with a dash and has more text is then looked up as an option. The stored pointers lead into
// local strings, so the saved command line must be back in place before the function returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process's own command line is put back afterwards: the engine keeps it by reference.
    const int savedCount = GetArgumentCount();
    const char* const* savedVector = GetArgumentVector();

    std::vector<std::string> arguments(1, "player");
    std::string current;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            arguments.push_back(current);
            current.clear();
        }
        else
            current.push_back(static_cast<char>(data[i]));
    }
    // The text after the last NUL is an argument too, even when empty: "a", NUL, "b" gives player,
    // a and b, and an empty input gives player and one empty argument.
    arguments.push_back(current);
    // Holds pointers into the strings above, so arguments must not change from here on.
    std::vector<const char*> vector;
    for (const std::string& argument : arguments)
        vector.push_back(argument.c_str());
    vector.push_back(nullptr);
    StoreCommandLine(static_cast<int>(arguments.size()), vector.data());

    QUELT_FUZZ_CHECK(GetArgumentCount() == static_cast<int>(arguments.size()), "the argument count changed");
    const dynamic_array<core::string> all = GetAllArguments();
    QUELT_FUZZ_CHECK(all.size() == arguments.size() - 1, "GetAllArguments lost or added arguments");
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        QUELT_FUZZ_CHECK(std::strcmp(all[i - 1].c_str(), arguments[i].c_str()) == 0, "an argument changed on the way");
        const char* argument = arguments[i].c_str();
        if (argument[0] != '-' || argument[1] == '\0')
            continue;
        const char* name = argument + 1;
        QUELT_FUZZ_CHECK(HasARGV(name), "a given option is not found");
        const char* first = FindFirstValueForARGV(name);
        const core::string firstText = GetFirstValueForARGV(core::string(name));
        const dynamic_array<core::string> values = GetValuesForARGV(core::string(name));
        if (first == nullptr)
        {
            QUELT_FUZZ_CHECK(firstText.empty(), "a missing value reads as text");
            continue;
        }
        QUELT_FUZZ_CHECK(IsArgumentValueText(first), "a value found is no value");
        QUELT_FUZZ_CHECK(std::strcmp(firstText.c_str(), first) == 0, "the two first-value queries disagree");
        QUELT_FUZZ_CHECK(!values.empty() && std::strcmp(values[0].c_str(), first) == 0, "the value lists disagree");
        bool isArgument = false;
        // Compares addresses, not text: the value has to be the start of a stored argument, and an
        // equal string elsewhere would not do.
        for (const std::string& other : arguments)
            isArgument = isArgument || other.c_str() == first;
        QUELT_FUZZ_CHECK(isArgument, "a value points outside the arguments");
    }
    (void)InBatchMode();
    (void)HasInteractiveUser();

    StoreCommandLine(savedCount, savedVector);
    return 0;
}

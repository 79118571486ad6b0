#pragma once
// Swaps in a command line for the length of a test and puts the runner's own back afterwards.
// Storing a command line recomputes its switches, so tests pass no batch-mode or stack-trace
// options through it. Main thread.
#include <string>
#include <vector>

#include "Runtime/Memory/Startup/CommandLine.h"

/// A command line "<program> arguments..." stored while the object lives.
class ScopedTestCommandLine
{
public:
    explicit ScopedTestCommandLine(std::vector<std::string> arguments)
        : m_SavedCount(GetArgumentCount()), m_SavedVector(GetArgumentVector()), m_Arguments(std::move(arguments))
    {
        m_Arguments.insert(m_Arguments.begin(), "LogTests");
        for (const std::string& argument : m_Arguments)
            m_Vector.push_back(argument.c_str());
        m_Vector.push_back(nullptr);
        StoreCommandLine(static_cast<int>(m_Arguments.size()), m_Vector.data());
    }
    ~ScopedTestCommandLine() { StoreCommandLine(m_SavedCount, m_SavedVector); }
    ScopedTestCommandLine(const ScopedTestCommandLine&) = delete;
    ScopedTestCommandLine& operator=(const ScopedTestCommandLine&) = delete;

private:
    int m_SavedCount;
    const char* const* m_SavedVector;
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Vector;
};

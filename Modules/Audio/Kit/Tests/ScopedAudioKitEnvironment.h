#pragma once
// Test helper: sets an environment variable for a scope (null: unsets it) and puts back what was
// there. The kit reads its output choice and SDL its driver from the environment.
#include <cstdlib>
#include <string>

class ScopedAudioKitEnvironment
{
public:
    ScopedAudioKitEnvironment(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = getenv(name))
        {
            m_Had = true;
            m_Old = old;
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedAudioKitEnvironment()
    {
        if (m_Had)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }
    ScopedAudioKitEnvironment(const ScopedAudioKitEnvironment&) = delete;
    ScopedAudioKitEnvironment& operator=(const ScopedAudioKitEnvironment&) = delete;

private:
    const char* m_Name;
    bool m_Had = false;
    std::string m_Old;
};

#pragma once
// The built-in resources a benchmark draws with ("Hidden/BlitCopy" and the other built-in
// shaders), as the player's start-up loads them: the file system, the read thread and the
// stored-object manager (each made only when missing), the built-in resources file written by
// the project's writer into a scratch data folder, the built-in path redirected to it and the
// built-in table over it. One session per device: a shader loaded while one device is current
// keeps that device's programs, so a benchmark on the other device starts a session of its own.
// Header only; benchmark programs are the only users. Main thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Tests/ShaderFixtures/BuiltinResourceLoadingServices.h"
#include "Tests/ShaderFixtures/BuiltinShaderResources.h"

class CoreBenchmarkBuiltinResources
{
public:
    /// Skips the benchmark with the writer's message when the file cannot be written.
    explicit CoreBenchmarkBuiltinResources(benchmark::State& state)
    {
        m_Services.Make();
        std::string error;
        char pattern[] = "/tmp/QueltBenchmarkDataXXXXXX";
        if (mkdtemp(pattern) == nullptr)
        {
            state.SkipWithError("no scratch folder for the built-in resources");
            return;
        }
        m_Folder = pattern;
        if (!WriteBuiltinResourcesFile(m_Folder, error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        RegisterBuiltinResourcePaths(m_Folder.c_str());
        InitializeBuiltinResources();
        m_Ready = true;
    }
    ~CoreBenchmarkBuiltinResources()
    {
        if (m_Ready)
            ReleaseBuiltinResourceObjects();
        m_Services.Destroy();
        if (!m_Folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Folder, ignored);
        }
    }
    CoreBenchmarkBuiltinResources(const CoreBenchmarkBuiltinResources&) = delete;
    CoreBenchmarkBuiltinResources& operator=(const CoreBenchmarkBuiltinResources&) = delete;

    bool Ready() const { return m_Ready; }

private:
    std::string m_Folder;
    BuiltinResourceLoadingServices m_Services;
    bool m_Ready = false;
};

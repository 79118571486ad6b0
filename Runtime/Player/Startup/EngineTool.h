#pragma once
// The main of a build tool that works on engine objects (the sample game's writer, the shader
// fixture writer and dump): the command line stored, the engine core started as the player starts
// it, every class registered, the tool's work, the core shut down again.
//
//     int main(int argc, char** argv)
//     {
//         return RunEngineTool(argc, argv, "QueltShaderDump", [&](std::string& error) { return Dump(argv[1], error); });
//     }
//
// Main thread, once per process.
#include <string>
#include <type_traits>

using EngineToolWork = bool (*)(void* data, std::string& error);

/// Runs the work between start-up and shut-down; a failure's error is printed as "NAME: ERROR".
/// Answers the exit status (0 when the work succeeded, 1 otherwise) in a sanitizer build, and
/// otherwise leaves the process with it at once: the engine's heaps are gone, and static
/// destructors must not run on them.
int RunEngineToolWork(int argc, char** argv, const char* name, EngineToolWork work, void* data);

template<class Work>
int RunEngineTool(int argc, char** argv, const char* name, Work&& work)
{
    using WorkType = std::remove_reference_t<Work>;
    return RunEngineToolWork(argc, argv, name,
        [](void* data, std::string& error) { return (*static_cast<WorkType*>(data))(error); }, &work);
}

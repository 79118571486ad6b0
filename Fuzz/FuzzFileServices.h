#pragma once
// The file services the readers' fuzz targets start once per process: the file system with its
// memory handler (inputs are written to "mem:/" files) and the file-read service that serialized
// files are read through. Each target keeps its own run-once guard and adds what it needs on top.
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

inline void StartFuzzFileReadServices()
{
    CreateFileSystem();
    GetFileSystem()->RetainMemoryHandler();
    CreateAsyncReadManager();
}

/// The file services, then every engine class registered and numbered, for targets that read
/// objects.
inline void StartFuzzObjectReadServices()
{
    StartFuzzFileReadServices();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
}

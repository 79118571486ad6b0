#pragma once
// A stored-object loader for binding tests that resolve references: it records every instance ID
// it is asked to load and answers one object, as if read back from its file, so that a test sees
// both whether a binding loads and what a load would give. The scope installs it for one test and
// puts back the loader it found. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/Object/StoredObjectServices.h"

class Object;

struct RecordingStoredObjectLoader
{
    static inline std::vector<int32_t> asked;
    static inline Object* answer = nullptr;

    static Object* Load(int32_t id)
    {
        asked.push_back(id);
        return answer;
    }
    static constexpr StoredObjectServices kServices{&Load, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};

/// Installs RecordingStoredObjectLoader, answering `answer`, with nothing asked yet.
struct RecordingStoredObjectLoaderScope
{
    explicit RecordingStoredObjectLoaderScope(Object& answer) : m_Saved(GetStoredObjectServices())
    {
        RecordingStoredObjectLoader::answer = &answer;
        RecordingStoredObjectLoader::asked.clear();
        SetStoredObjectServices(&RecordingStoredObjectLoader::kServices);
    }
    ~RecordingStoredObjectLoaderScope()
    {
        SetStoredObjectServices(m_Saved);
        RecordingStoredObjectLoader::answer = nullptr;
    }
    RecordingStoredObjectLoaderScope(const RecordingStoredObjectLoaderScope&) = delete;
    RecordingStoredObjectLoaderScope& operator=(const RecordingStoredObjectLoaderScope&) = delete;

    const StoredObjectServices* m_Saved;
};

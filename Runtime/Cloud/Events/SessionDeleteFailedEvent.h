#pragma once
// The error report the dispatch side sends about itself when a delivered batch's folder cannot be
// removed: the archive root, the folder's name and, for its events and header files, the delete
// result and whether the file was locked. It is serialized flat (version 0) and never stamped:
//
//     {"type":"error","ts":0,"name":"delete_failed","custom_params":{"path":"...","folder":"...",
//      "files":[{"name":"e","result":0,"locked":1},{"name":"s","result":1,"locked":0}]}}
#include <cstdint>

#include "Runtime/Cloud/Events/CloudServiceEvent.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// One file of the folder: its name, the delete's result and whether it was locked.
struct SessionDeleteFailedFile
{
    core::string m_Name;
    int32_t m_Result = 0;
    int32_t m_Locked = 0;
};

template<>
struct IsByteRelocatable<SessionDeleteFailedFile> : std::true_type
{
};

class SessionDeleteFailedEvent final : public CloudServiceEvent
{
public:
    using FileEntry = SessionDeleteFailedFile;

    /// Kind "error", flags 1, and the two file entries, empty and zero.
    SessionDeleteFailedEvent();

    void ToJson(CloudEventWriter& writer) override;

    core::string m_Path;
    core::string m_Folder;
    dynamic_array<FileEntry> m_Files;
};

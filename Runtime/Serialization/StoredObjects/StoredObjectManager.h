#pragma once
// The one process-wide owner of everything read from serialized files. It gives every file path a
// small integer (the file index, never removed), every stored object a positive even instance ID,
// opens files lazily and keeps them until they are unloaded, turns the file-relative references a
// file stores into instance IDs (and back while a file is written), and produces, reads and hands
// over the objects themselves.
//
// Sources: StoredObjectManager.cpp (construction, instance IDs, references), StoredObjectFiles.cpp
// (opening, closing, forgetting), StoredObjectQueries.cpp (questions answered from the object
// tables), StoredObjectLoading.cpp (producing, reading and integrating objects).
//
// Threads and locks. Every operation may be called from the main thread or the preload thread.
// Three recursive mutexes, always taken in this order: the main mutex (path table, stream entries,
// file-ID maps, remapper, the active-file indices; the preload thread holds it through a whole
// loading step via Lock/Unlock), the pending mutex (the pending table), then the object model's
// registry lock; the stream-names mutex is innermost. Operations say when the caller must already
// hold the main mutex; the others take what they need.
#include <atomic>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialization/StoredObjects/FileIDMap.h"
#include "Runtime/Serialization/StoredObjects/FileRelativeReference.h"
#include "Runtime/Serialization/InstanceIDSet.h"
#include "Runtime/Serialization/StoredObjects/PendingObjectTable.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLocation.h"
#include "Runtime/Serialization/StoredObjects/StreamEntry.h"

class ApplyLoadedStateQueue;
class InstanceIDQueueWriter;
class InstanceIDRemapper;
class Object;
class SerializedFile;
class TypeTree;
struct ExternalReference;
struct ResourceImageGroup;
struct StoredObjectLoadProgress;
struct TypeRecord;

class StoredObjectManager
{
public:
    /// The active-file slots of SetActiveFile.
    static constexpr int32_t kReadFileSlot = 0;
    static constexpr int32_t kWriteFileSlot = 1;

    /// Empty tables, no active file, a new remapper, an empty pending table.
    StoredObjectManager();
    /// Under the main mutex: frees every destroyed-ID array, releases every open file, destroys the
    /// remapper; then the remaining tables.
    virtual ~StoredObjectManager();
    StoredObjectManager(const StoredObjectManager&) = delete;
    StoredObjectManager& operator=(const StoredObjectManager&) = delete;

    // Paths and file indices (implemented by PlayerStoredObjectManager). Caller holds the main mutex.

    /// PathToIndex of the record's path.
    virtual int32_t ExternalReferenceToIndex(const ExternalReference& reference, bool create) = 0;
    /// The file index of a path (ASCII case ignored), created at the end when asked; else -1.
    virtual int32_t PathToIndex(const core::string& path, bool create) = 0;
    /// The path of a file index as first given (case kept), copied.
    virtual core::string IndexToPath(int32_t fileIndex) const = 0;
    /// An external reference naming the path of the file index (label String), GUID zero, type 0.
    virtual ExternalReference IndexToExternalReference(int32_t fileIndex) const = 0;

    /// Takes and releases the main mutex, for a caller that runs several operations as one step.
    void Lock() { m_MainMutex.Lock(); }
    void Unlock() { m_MainMutex.Unlock(); }

    // Instance IDs (each takes the main mutex).

    /// The instance ID of (path, local ID), creating the file index and the mapping when new.
    int32_t GetInstanceIDForPathAndLocalID(const core::string& path, int64_t localID);
    /// Drops every mapping of a known path's file and answers true; false for an unknown path.
    bool RemoveInstanceIDsOfPath(const core::string& path);
    /// Adds the mapped IDs of a known path's file whose objects are in memory.
    void GetInstanceIDsOfPath(const core::string& path, InstanceIDSet& ids);
    /// The same for a file index.
    void GetInstanceIDsOfFileIndex(int32_t fileIndex, InstanceIDSet& ids);
    /// True when the ID has a stored location.
    bool IsInstanceIDMapped(int32_t instanceID);
    /// The local ID of the ID's location; 0 when unmapped.
    int64_t GetLocalIDOfInstanceID(int32_t instanceID);
    /// The path of the ID's file; empty (label String) when unmapped.
    core::string GetPathOfInstanceID(int32_t instanceID);
    /// The location of an ID; false and (-1, 0) when unmapped.
    bool GetLocationOfInstanceID(int32_t instanceID, StoredObjectLocation& location);
    /// The ID of an explicit location, created when new.
    int32_t GetOrCreateInstanceID(const StoredObjectLocation& location);
    /// Without a lock of its own: the ID of (the record's file, local ID), both created when new.
    int32_t GetInstanceIDOfExternalReference(const ExternalReference& reference, int64_t localID);

    // References (no lock: they run inside reads and writes that hold the main mutex).

    /// The instance ID of a reference stored in file `fileIndex`; 0 for path ID 0 or a file ID the
    /// file does not list. Also stored in `*result` when given.
    int32_t ResolvePPtrInFile(int32_t fileIndex, const FileRelativeReference& reference, int32_t* result = nullptr);
    /// ResolvePPtrInFile in the file being read.
    int32_t ResolvePPtr(const FileRelativeReference& reference);
    /// The reference to an ID as the file being written stores it, adding an external reference
    /// to that file when the ID's file is new to it; (0, 0) for 0 or an unmapped ID.
    FileRelativeReference InstanceIDToLocation(int32_t instanceID);
    /// Right after a file opened: raises the entry's highest local ID and maps the file's external
    /// references (each gets a file index). An external that is not a path under the data folder,
    /// an "archive:/" path or a built-in resource file is refused, reported and left unmapped.
    void RegisterFileExternals(StreamEntry& entry, int32_t fileIndex);
    /// Slot 0 the file being read, slot 1 the file being written.
    void SetActiveFile(int32_t slot, int32_t fileIndex);
    /// Stores -1 in the slot.
    void ClearActiveFile(int32_t slot);
    /// The file being read; -1 when none.
    int32_t GetReadFileIndex() const { return m_ReadFileIndex; }
    /// The file being written; -1 when none.
    int32_t GetWriteFileIndex() const { return m_WriteFileIndex; }

    // Opening (caller holds the main mutex unless stated).

    /// The entry of the index, its file opened when possible (null file when it cannot be). Valid
    /// until the next file index is created.
    StreamEntry& GetOrOpenStream(int32_t fileIndex);
    /// The open file of a path (its index created when new), or null.
    SerializedFile* GetSerializedFileOfPath(const core::string& path);
    /// The open file of an index, or null (-1 gives null).
    SerializedFile* GetSerializedFileOfIndex(int32_t fileIndex);
    /// The opened entry of a path, or null when the path gets no index.
    StreamEntry* OpenStreamOfPath(const core::string& path);
    /// Takes the main mutex. Opens the serialized file that starts at `start` in `filePath`
    /// (`size` bytes, -1 for the rest) under the name `path` and keeps it loaded. False when the
    /// name is already open (reported), the file is missing or the open fails.
    bool LoadStream(const core::string& path, const core::string& filePath, uint32_t options, int64_t start, int64_t size);
    /// The redirect target of a path (ASCII case ignored), else its absolute path. No lock.
    core::string RedirectPath(const core::string& path) const;
    /// Adds (path, target) unless the path has one; an empty target removes it. No lock: start-up.
    void SetPathRedirect(const core::string& path, const core::string& target);
    /// Takes the main mutex. Why the file of a path failed to open (label String); empty when it
    /// did not fail or a message was already reported. A damaged file's text names after the
    /// failure the check its open failed on, with the object or type it was made on.
    core::string ReportSerializedFileLoadError(const core::string& path);

    // Closing (each takes the main mutex).

    /// Closes a known path's open file and empties its file-ID maps; with `freeDestroyedIDs` also
    /// forgets its destroyed local IDs. Its instance IDs stay valid.
    void UnloadStream(const core::string& path, bool freeDestroyedIDs);
    /// Closes every open file that is neither kept loaded nor has destroyed objects, and prints how
    /// many were unloaded and how many stay.
    void UnloadUnusedStreams();
    /// Closes every open file, empties every file-ID map and forgets the loaded stream names;
    /// destroyed IDs stay.
    void CloseAllStreams();
    /// Sets the highest local ID of the path's entry to 0 (the index created when new).
    void ResetHighestLocalID(const core::string& path);
    /// The object model forgets an object: mode 1 when a persistent object is destroyed (its stored
    /// data counts as gone), 0 when it only stops being stored. A live run-time object is left alone.
    void ForgetInstanceID(int32_t instanceID, int32_t mode);

    // Queries (each takes the main mutex unless stated).

    /// True when the path has an index and its file is open; nothing is opened.
    bool IsStreamLoaded(const core::string& path);
    /// True when LoadStream opened the path. Takes only the stream-names mutex.
    bool FindPathInStreamMap(const core::string& path);
    /// The open file holding local ID `localID` that was not destroyed, or null. Caller holds the
    /// main mutex.
    SerializedFile* GetSerializedFileIfObjectAvailable(int32_t fileIndex, int64_t localID);
    /// True when the ID's object can still be loaded from its file and its class can be made.
    bool IsObjectAvailable(int32_t instanceID);
    /// The stored class of the ID's object, or null.
    const TypeRecord* GetStoredTypeOfInstanceID(int32_t instanceID);
    /// The stored class of (path, local ID), or null.
    const TypeRecord* GetStoredTypeAt(const core::string& path, int64_t localID);
    /// Appends one stored class per ID (null when unknown), and with `locations` each ID's location.
    void GetStoredTypesOfInstanceIDs(const dynamic_array<int32_t>& instanceIDs, dynamic_array<const TypeRecord*>& types,
        dynamic_array<StoredObjectLocation>* locations = nullptr);
    /// The stored class and location of one ID; false when unmapped. Caller holds the main mutex.
    bool GetStoredTypeAndLocation(int32_t instanceID, const TypeRecord*& type, StoredObjectLocation& location);
    /// The class of the object in memory, else its stored class when that can be created; null for 0.
    const TypeRecord* GetTypeOfInstanceID(int32_t instanceID);
    /// The creatable, not destroyed local IDs of a path's file with their classes, in table order.
    void ListObjectsOfPath(const core::string& path, dynamic_array<int64_t>& localIDs,
        dynamic_array<const TypeRecord*>& types);
    /// The creatable, not destroyed local IDs of a path's file, in table order.
    void GetLocalIDsOfPath(const core::string& path, dynamic_array<int64_t>& localIDs);
    /// The instance IDs of the path's objects (created when new) and of its loaded objects.
    void CollectInstanceIDsOfPath(const core::string& path, InstanceIDSet& ids);
    /// The same as a sorted vector without duplicates.
    void CollectInstanceIDsOfPath(const core::string& path, dynamic_array<int32_t>& ids);
    /// The number of IDs CollectInstanceIDsOfPath would give.
    size_t CountInstanceIDsOfPath(const core::string& path);

    // Loading on demand (any thread; each takes the mutexes it needs).

    /// The object of a positive ID not in the instance-ID map: a pending object already read is
    /// integrated, one another thread integrated meanwhile is returned, else the object is read and
    /// everything pending is integrated. Null when it cannot be had, or (reported) when called from
    /// inside a read.
    Object* LoadObject(int32_t instanceID);
    /// Under the main mutex: the requested pending object, else the object read from its file.
    Object* ReadObjectFromDisk(int32_t instanceID);
    /// For reads in progress (the thread holds the main mutex): the registered or pending object of
    /// the ID, else one produced (not read) from its file.
    Object* GetOrProduceObject(int32_t instanceID);
    /// Reads the object's stored data again into it; false (reported) when it has none.
    bool ReloadFromDisk(Object& object);
    /// Takes the pending mutex: the pending object of the ID, or null.
    Object* FindPendingObject(int32_t instanceID);
    /// Takes the pending mutex: the pending object of the ID when its data has been read, or null.
    Object* FindPendingObjectIfRead(int32_t instanceID);

    // Bulk loading (under the main mutex, normally on the preload thread).

    /// Loads the listed local IDs of a path (count -1: every object, both arrays may be null),
    /// storing their IDs in `instanceIDs`; `freshIDs` loads them under a reserved block. True when
    /// the path's file could not be opened.
    bool LoadFileObjects(const core::string& path, const int64_t* localIDs, int32_t* instanceIDs, int32_t count,
        bool freshIDs, StoredObjectLoadProgress& progress);
    /// Loads the listed IDs that are neither pending nor registered; `sort` reads them in file order.
    void LoadObjectsByInstanceID(const int32_t* instanceIDs, int32_t count, StoredObjectLoadProgress& progress, bool sort);
    /// Loads every object of a path and integrates everything pending; true when the file could not
    /// be opened.
    bool LoadAllObjectsOfPath(const core::string& path);
    /// Reads every pending object produced only by reference, until none is left or loading aborts.
    void LoadReferencedObjects();
    /// Sets to 0 every listed ID that is pending or already in the instance-ID map.
    void FilterPendingInstanceIDs(int32_t* instanceIDs, int32_t count);

    // Integration.

    /// Registers every pending object and applies its loaded state; the table is reset.
    void IntegrateAllPending();
    /// Caller holds the main mutex. Reads what is referenced and integrates, until nothing is
    /// pending; the loaded states are applied with the pending mutex released.
    void FinishLoading();
    /// Under the pending mutex: moves the listed pending objects into the caller's queue.
    void TakePendingObjects(const int32_t* instanceIDs, int32_t count, ApplyLoadedStateQueue& queue);
    /// Under the pending mutex: appends the ID of every pending object, in the queue's bucket order,
    /// to `writer`; nothing is erased.
    void QueuePendingInstanceIDs(InstanceIDQueueWriter& writer);
    /// The caller holds the pending mutex and this releases it: integrates the ID's pending object
    /// when its data was read and answers it; else null. Main thread.
    Object* IntegratePendingObject(int32_t instanceID);
    /// The pending mutex, for the main thread's try-lock before IntegratePendingObject.
    Mutex& GetPendingMutex() { return m_PendingMutex; }

    // Few-line helpers of loading (each takes the pending mutex).

    /// True when anything is pending.
    bool HasPendingObjects();
    /// True when a pending object was produced only by reference (not requested).
    bool HasUnrequestedPendingObjects();
    /// Records a finished read in the ID's entry: ApplyLoadedStateThreaded, the stored tree, the
    /// transfer used, and that the data is read.
    void RecordReadResults(int32_t instanceID, const TypeTree* storedTypeTree, bool readTypeChecked);
    /// Moves every pending object into the caller's queue and resets the table.
    void TakeAllPendingObjects(ApplyLoadedStateQueue& queue);
    /// Runs CheckConsistency on the ID's pending object when its data has been read.
    void CheckConsistencyOfPendingObject(int32_t instanceID);

    /// Stops every bulk loop at its next check; nothing clears it. Any thread.
    void SetAbortLoading() { m_AbortLoading.store(true, std::memory_order_release); }
    /// True once SetAbortLoading ran. Any thread.
    bool IsLoadingAborted() const { return m_AbortLoading.load(std::memory_order_acquire); }

    // Inspection (caller holds the main mutex).

    /// Number of file indices.
    size_t GetStreamCount() const { return m_Streams.size(); }
    /// The entry of a file index.
    const StreamEntry& GetStreamEntry(int32_t fileIndex) const { return m_Streams[fileIndex]; }
    /// Of a file index: global file index -> the "m_FileID" the file uses for it.
    const FileIDMap& GetGlobalToLocalFileIDs(int32_t fileIndex) const { return m_GlobalToLocalFileID[fileIndex]; }
    /// Of a file index: its "m_FileID" -> global file index.
    const FileIDMap& GetLocalFileIDToGlobal(int32_t fileIndex) const { return m_LocalFileIDToGlobal[fileIndex]; }
    /// The map between locations and instance IDs.
    InstanceIDRemapper& GetRemapper() { return *m_Remapper; }
    const InstanceIDRemapper& GetRemapper() const { return *m_Remapper; }

protected:
    /// Appends a zeroed stream entry and two empty file-ID maps for a new file index.
    void AddFileIndexEntries();

private:
    using PathRedirects = std::vector<std::pair<core::string, core::string>,
        stl_allocator<std::pair<core::string, core::string>, kMemString>>;
    using StreamNameSet = std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemString>>;

    // Internal steps of loading (StoredObjectLoading.cpp).
    Object* ProduceObjectFromStream(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID,
        int32_t mode);
    PendingObject* ProduceAndRegisterObject(SerializedFile& file, int32_t fileIndex, int64_t localID,
        int32_t instanceID, bool request);
    Object* LoadObjectFromStream(int32_t instanceID, const StoredObjectLocation& location, SerializedFile* file,
        bool persistent);

    // Opening helpers (StoredObjectFiles.cpp).
    bool OpenStreamFile(int32_t fileIndex, const core::string& filePath, const ResourceImageGroup& images,
        uint32_t options, uint32_t start, int64_t endLimit, bool keepLoaded);
    void CloseStreamEntry(int32_t fileIndex);
    static void FreeDestroyedLocalIDs(StreamEntry& entry);
    static bool IsDestroyedLocalID(const StreamEntry& entry, int64_t localID);

    dynamic_array<StreamEntry> m_Streams;
    dynamic_array<FileIDMap> m_GlobalToLocalFileID;
    dynamic_array<FileIDMap> m_LocalFileIDToGlobal;
    InstanceIDRemapper* m_Remapper;
    PathRedirects m_PathRedirects;
    int32_t m_ReadFileIndex = -1;
    int32_t m_WriteFileIndex = -1;
    StreamNameSet m_LoadedStreamNames;
    // What the last open that failed said of the check it failed on (SerializedFile::GetOpenFailure).
    core::string m_LastOpenFailure;
    Mutex m_MainMutex;
    Mutex m_PendingMutex;
    Mutex m_StreamNamesMutex;
    PendingObjectTable m_Pending;
    std::atomic<bool> m_AbortLoading{false};
};

/// Makes the player's manager (label Manager) the global instance, then registers the built-in
/// value converters of the type-checked read. Main thread, once, at engine initialisation.
void CreateStoredObjectManager();
/// The global instance; null before CreateStoredObjectManager and after DestroyStoredObjectManager.
StoredObjectManager* GetStoredObjectManager();
/// Destroys the global instance and clears it. Main thread, at quit.
void DestroyStoredObjectManager();

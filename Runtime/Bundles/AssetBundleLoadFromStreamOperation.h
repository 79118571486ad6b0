#pragma once
// A bundle read from a managed stream object ("QueltEngine.AssetBundle::LoadFromStreamInternal" and
// "QueltEngine.AssetBundle::LoadFromStreamAsyncInternal"): read through managed stream files that
// call into the managed runtime, also from background workers, and opened in place or converted
// like a file (AssetBundleReadingLoadOperation.h).
//
// The operation keeps the stream alive with a strong handle of its own from the start of the load
// until it is destroyed; every stream file it makes gets a handle of its own too, which that file
// releases when it closes, so no file ever releases a handle another one still reads through.
//
// Main thread; the reads run where the reading source says.
#include "Runtime/Bundles/AssetBundleReadingLoadOperation.h"
#include "Runtime/Core/Application/ScriptingDelegateServices.h"

class FileEntry;
struct ScriptingDomain;

class AssetBundleLoadFromStreamOperation : public AssetBundleReadingLoadOperation
{
public:
    /// Display name "IO.Stream", no stream, no handle.
    explicit AssetBundleLoadFromStreamOperation(MemLabelIdentifier label);
    /// Releases the operation's handle on the stream.
    ~AssetBundleLoadFromStreamOperation() override;

    /// The managed stream object; the script call sets it with the domain it runs in.
    ScriptingObjectPtr m_Stream = nullptr;
    ScriptingDomain* m_Domain = nullptr;
    /// The managed read buffer of each stream file; 0: the stream file's default.
    uint32_t m_ReadBufferSize = 0;

protected:
    /// Takes the operation's strong handle when it has none.
    void PrepareSource() override;
    AssetBundleOpenResult OpenSourceInPlace() override;
    bool ReadAndConvertSource() override;

private:
    /// Binds the entry to a new stream file with a handle of its own; false without a stream or
    /// the scripting layer.
    bool MakeStreamEntry(FileEntry& entry);

    ScriptingGCHandle m_StreamHandle = kEmptyScriptingGCHandle;
};

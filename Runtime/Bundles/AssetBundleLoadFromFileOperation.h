#pragma once
// A bundle read from a file, optionally at a byte offset: opened where it lies when it can be read
// in place, else converted (AssetBundleReadingLoadOperation.h).
//
//     AssetBundleLoadFromFileOperation* load = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemDefault);
//     load->SetPath(path);
//     load->StartAsync();               // finished by the preload manager's main-thread step
#include "Runtime/Bundles/AssetBundleReadingLoadOperation.h"

/// A bundle read from a file at a byte offset ("QueltEngine.AssetBundle::LoadFromFile" and
/// "QueltEngine.AssetBundle::LoadFromFileAsync").
class AssetBundleLoadFromFileOperation : public AssetBundleReadingLoadOperation
{
public:
    /// Empty path, offset 0.
    explicit AssetBundleLoadFromFileOperation(MemLabelIdentifier label) : AssetBundleReadingLoadOperation(label) {}

    /// Stores the path; the display name becomes its last component.
    void SetPath(const core::string& path);
    const core::string& GetPath() const { return m_Path; }
    /// Byte position of the archive inside the file.
    uint64_t m_Offset = 0;

protected:
    AssetBundleOpenResult OpenSourceInPlace() override;
    bool ReadAndConvertSource() override;

private:
    core::string m_Path;
};

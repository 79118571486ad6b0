#pragma once
// What the cached download sees of an asset-bundle load: a preload operation whose priority the
// bundle subsystem keeps (and passes to a running archive conversion's worker thread), and the
// bundle's size, known once the archive header is read. The bundle subsystem's load operation
// derives from it.
//
// Threads: the priority on the main thread; the size is set by the thread that reads the archive
// header and may be read from any thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Player/Loading/PreloadManagerOperation.h"

class BundleLoadOperationBase : public PreloadManagerOperation
{
public:
    /// Size 0 until the archive header has been read.
    explicit BundleLoadOperationBase(MemLabelIdentifier label) : PreloadManagerOperation(label) {}

    /// The total of the compressed sizes of the archive's storage blocks; 0 before its header is
    /// read. Any thread.
    uint64_t GetBundleSize() const { return m_BundleSize.load(std::memory_order_acquire); }

protected:
    /// Stores the size once the archive header has been read. Any thread.
    void SetBundleSize(uint64_t size) { m_BundleSize.store(size, std::memory_order_release); }

private:
    std::atomic<uint64_t> m_BundleSize{0};
};

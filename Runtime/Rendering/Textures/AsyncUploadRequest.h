#pragma once
// One texture's upload from its streamed data, as the texture kinds fill it, and the handle a
// texture keeps to it. The records come from the asynchronous upload manager's pool
// (AsyncUploadManager::AcquireRequest), which reads the bytes into its ring buffer, runs the
// decrunch or conversion job and uploads them (Streaming/AsyncUploadManager.h).
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Memory/Containers/String.h"

class Texture;

/// An image as an upload carries it.
struct AsyncUploadImage
{
    uint8_t* data = nullptr;
    uint64_t byteSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    int32_t format = 0;
    int32_t mipCount = 0;
};

/// What the request's job state says was scheduled for it.
enum AsyncUploadJobState : uint8_t
{
    kAsyncUploadNoJob = 0,
    kAsyncUploadConversionJob = 1,
    kAsyncUploadDecrunchJob = 2,
};

/// Requests larger than this are refused when queued: ring positions and read sizes stay exact.
constexpr uint64_t kAsyncUploadMaxRequestSize = 0x7FFFFFFF;

struct AsyncUploadRequest
{
    /// Used while the record sits on the manager's pool; must stay the first member.
    AtomicNode link {};
    uint32_t textureID = 0;
    uint32_t secondTextureID = 0;
    uint64_t byteSize = 0;
    uint64_t faceSize = 0;
    uint64_t elementSize = 0;
    int32_t imageCount = 1;
    int32_t cubemapCount = 0;
    int32_t uploadWidth = 0;
    int32_t uploadHeight = 0;
    int32_t depth = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t uploadFlags = 0;
    float mipBias = 0.0f;
    int32_t format = 0;
    // The packed sampler description: mip count lowest.
    uint32_t mipCount : 8 = 0;
    uint32_t anisoLevel : 6 = 0;
    uint32_t dimension : 4 = 0;
    uint32_t usage : 4 = 0;
    uint32_t filterMode : 3 = 0;
    uint32_t wrapU : 2 = 0;
    uint32_t wrapV : 2 = 0;
    uint32_t wrapW : 2 = 0;
    uint8_t colorSpace : 2 = 0;
    uint8_t needsScaledCopy : 1 = 0;
    uint8_t hasSecondTexture : 1 = 0;
    uint8_t hasMips : 1 = 0;
    /// Where the file bytes lie (inside the ring buffer).
    uint8_t* data = nullptr;
    /// Owned result of decrunching (label TempJobAlloc), or null.
    uint8_t* decrunchedData = nullptr;
    AsyncUploadImage paddedImage;
    AsyncUploadImage scaledImage;
    Texture* texture = nullptr;
    uint64_t fileOffset = 0;
    /// Ring-buffer bytes reserved for this request (64-bit: a reservation with scaled copies may
    /// pass 4 GiB).
    uint64_t reservedBytes = 0;
    int32_t mipSkip = 0;
    /// The decrunch or conversion job of this request.
    JobFence jobFence;
    /// Native path of the resource file.
    core::string filePath;
    /// The device texture's debug name.
    core::string name;
    uint8_t jobState = kAsyncUploadNoJob;
    /// The read failed: the request finishes in its turn without an upload.
    bool readFailed = false;
    /// (sequence number << 8) | read state, in one word so that withdrawing compares both: a
    /// handle can only withdraw the request it was given, never a later one on the same record.
    /// The sequence number is 1 for a new record and goes up when the request finishes (never 0);
    /// the read state is 0 waiting for its read, 1 read started, 2 withdrawn before its read (the
    /// manager then finishes it without touching the texture). Read by any thread that holds a
    /// handle; changed by compare-exchange.
    std::atomic<uint64_t> progress {uint64_t(1) << 8};

    uint32_t GetSequenceNumber() const { return uint32_t(progress.load() >> 8); }
};

enum AsyncUploadReadState : uint8_t
{
    kAsyncUploadReadWaiting = 0,
    kAsyncUploadReadStarted = 1,
    kAsyncUploadReadWithdrawn = 2,
};

constexpr uint64_t MakeAsyncUploadProgress(uint32_t sequenceNumber, uint8_t readState)
{
    return (uint64_t(sequenceNumber) << 8) | readState;
}

/// The request and the sequence number it had when queued: done once they differ. Records are
/// never given back to the heap while the process runs (a destroyed manager hands its records on
/// to the next one, finished), so a handle kept past its upload or past the manager stays safe to
/// ask.
struct AsyncUploadHandle
{
    AsyncUploadRequest* request = nullptr;
    uint32_t sequenceNumber = 0;

    /// True for the empty handle too.
    bool IsDone() const { return request == nullptr || request->GetSequenceNumber() != sequenceNumber; }
};

#pragma once
// The bytes of a media file while it is being received: a download handler appends on its own
// thread, and readers (the audio kit's file callbacks of a downloaded clip) lock the stream for each
// look at it. Declared here, below both, so that the download side can hand a stream to the audio
// module through its service interface without either seeing the other.
#include <cstdint>

class MovieDataStream
{
public:
    /// Every holder keeps a reference; the last Release frees the stream. Any thread.
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    /// True once every byte has been received. Any thread.
    virtual bool IsDone() const = 0;
    /// Held around every read of the fields below. Any thread.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    /// Bytes the whole file will have (0 while unknown).
    virtual uint32_t GetTotalSize() const = 0;
    /// The bytes received so far; GetSize() of them are valid.
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetSize() const = 0;
    /// The share received (0 .. 1; 0 while unknown).
    virtual float GetProgress() const = 0;
    /// Estimated seconds until every byte has arrived.
    virtual double GetETA() const = 0;

protected:
    ~MovieDataStream() = default;
};

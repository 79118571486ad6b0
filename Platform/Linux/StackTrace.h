#pragma once
// Native stack traces of the calling thread, as the log's stack-trace mode Full prints them: one
// line per frame from the C library's symbol lookup, where a frame of code that the managed
// runtime compiled (no symbol, "???") is named by the runtime instead. Installed as the log's
// stack-trace hook at static initialisation. Also the bare capture of frames with their hash and
// bounded text dumps. Any thread; the text-making operations are serialised by one lock, the pure
// captures take none.
//
//     void* frames[16];
//     const uint32_t hash = CaptureStackFrames(frames, 16, 0);   // frames end at a null address
//     core::string text = FormatStackFrameArray(...);
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedCodeLocation.h"

/// The label a frame of compiled managed code carries before the runtime's name of it.
inline constexpr char kManagedCodeFrameLabel[] = "[Mono JITed code]                  ";

/// Captured frames and their hash.
struct StackFrameCapture
{
    dynamic_array<void*> frames;
    uint32_t hash = 0;
};

/// The calling thread's trace (up to 128 frames), without the innermost `skipFrames`.
core::string GetNativeStackTrace(int skipFrames);

/// Appends one line and "\n" per frame of `frames` that has a symbol line, after leaving out the
/// first `skipFrames` frames (with a line or not). A line of code without a symbol ("???") in it
/// becomes its first four characters, the managed-code label and the runtime's name of the frame
/// when the runtime is running and names it. Nothing is appended when the lookup fails.
void FormatStackFrames(void* const* frames, int count, int skipFrames, core::string& out);

/// Every frame of the array formatted as above, none skipped.
core::string FormatStackFrameArray(const dynamic_array<void*>& frames);

/// The symbol lines of the frames joined, each with "\n", without skipping or runtime names, cut
/// to `capacity` - 1 characters and terminated. Nothing is written for capacity 0.
void FormatStackFramesToBuffer(char* buffer, size_t capacity, void* const* frames, int count);

/// Captures the caller's frames without the innermost `skipFrames`: at most `maxFrames` - 1 of
/// them, followed by a null address (`out` holds `maxFrames` addresses). Returns the hash of the
/// captured addresses, 0 when none was captured.
uint32_t CaptureStackFrames(void** out, int maxFrames, int skipFrames);

/// CaptureStackFrames into `result`: its hash, and the captured frames appended to its array.
void CaptureStackFrameArray(StackFrameCapture& result, int maxFrames, int skipFrames);

/// The script locations of the frames that lie in compiled script code, in order; the others are
/// left out. Thread attached to the runtime (none is found otherwise).
dynamic_array<ManagedCodeLocation> GetManagedStackFrames(const dynamic_array<void*>& frames);

/// The symbol lines of the first `maxLines` frames of the caller's stack, each with "\n", into
/// `buffer` of `size` bytes, always terminated (the last line written may be cut short).
void PrintStackTraceToBuffer(char* buffer, int size, int maxLines);

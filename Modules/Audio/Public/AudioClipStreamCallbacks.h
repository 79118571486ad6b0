#pragma once
// The kit's four file callbacks for a clip whose data is still being received: the "name" the kit
// opens is the clip's MovieDataStream, and reads come from the bytes received so far. A read or an
// open ahead of the received bytes answers FMOD_ERR_NOTREADY, so the kit tries again later;
// every other answer is the kit's usual file result. The kit's threads; the stream is locked for
// the length of each call against the thread that appends to it.
#include "Modules/Audio/Kit/AudioKitTypes.h"

/// `name` is a MovieDataStream* (null: FMOD_ERR_INVALID_PARAM).
FMOD_RESULT AudioClipStreamOpen(const char* name, int unicode, uint64_t* fileSize, void** handle, void** userData);
FMOD_RESULT AudioClipStreamClose(void* handle, void* userData);
FMOD_RESULT AudioClipStreamRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead,
    void* userData);
FMOD_RESULT AudioClipStreamSeek(void* handle, uint64_t position, void* userData);

#pragma once
// The kit's four file callbacks over the engine's virtual file system. A sound may name only files
// of the data folder or of the mounted archives: any other path (a stored "../../" source among
// them) is refused as not found, with one error. Any thread, as the kit calls them.
#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Runtime/Memory/Containers/StringFwd.h"

/// True for a path inside the data folder or below the archive root, with no ".." component.
bool IsAudioFilePathAllowed(const core::string& absolutePath);

FMOD_RESULT AudioKitFileOpen(const char* name, int unicode, uint64_t* fileSize, void** handle, void** userData);
FMOD_RESULT AudioKitFileClose(void* handle, void* userData);
FMOD_RESULT AudioKitFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void* userData);
FMOD_RESULT AudioKitFileSeek(void* handle, uint64_t position, void* userData);

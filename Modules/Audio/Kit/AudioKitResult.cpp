/*
 * Turns a result number into an English sentence by searching a fixed table from the top. The
 * texts are string literals, so callers may keep the pointer and must not free it.
 */
#include "Modules/Audio/Kit/AudioKitResult.h"

namespace
{
struct AudioKitErrorTextRow
{
    // A plain int, so that a number outside the result enum can be compared as well.
    int result;
    const char* text;
};

// The sentences the engine appends to its own messages ("FMOD failed to initialize ... " + text),
// so each but the first ends with a space.
constexpr AudioKitErrorTextRow kAudioKitErrorTexts[] = {
    {FMOD_OK, "No errors."},
    {FMOD_ERR_CHANNEL_ALLOC, "Every channel of the system is in use; no channel could be allocated. "},
    {FMOD_ERR_FILE_BAD, "The file could not be read or closed. "},
    {FMOD_ERR_FILE_COULDNOTSEEK, "The file could not be moved to the requested position. "},
    {FMOD_ERR_FILE_EOF, "The end of the file was reached before the requested data. "},
    {FMOD_ERR_FILE_NOTFOUND, "The file was not found. "},
    {FMOD_ERR_FORMAT, "The data is in a format the audio kit does not support. "},
    {FMOD_ERR_INITIALIZED, "The system is already initialized; this call must come before System::init. "},
    {FMOD_ERR_INTERNAL, "An internal error of the audio kit occurred. "},
    {FMOD_ERR_INVALID_FLOAT, "A value that is not a finite number was passed to this function. "},
    {FMOD_ERR_INVALID_HANDLE, "An invalid object handle was used. "},
    {FMOD_ERR_INVALID_PARAM, "An invalid parameter was passed to this function. "},
    {FMOD_ERR_MEMORY, "Not enough memory or resources. "},
    {FMOD_ERR_NOTREADY, "The object is not ready yet; try again later. "},
    {FMOD_ERR_OUTPUT_INIT, "The audio output could not be started. "},
    {FMOD_ERR_UNINITIALIZED, "The system is not initialized; call System::init first. "},
    {FMOD_ERR_UNSUPPORTED, "The operation is not supported by this object. "},
};
}

// A result without a row gets the fallback: 19 finds the text about reading or closing the file,
// while 21 matches nothing and gives "Unknown error.". A result added to the enum therefore needs
// a row here too.
const char* AudioKitErrorText(int result)
{
    for (const AudioKitErrorTextRow& row : kAudioKitErrorTexts)
    {
        if (row.result == result)
            return row.text;
    }
    return "Unknown error.";
}

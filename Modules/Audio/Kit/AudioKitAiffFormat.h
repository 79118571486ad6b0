#pragma once
// Reads the layout of an AIFF file ("FORM" ... "AIFF") or of an uncompressed AIFF-C one ("AIFC"
// with compression "NONE" or "fl32"): big-endian PCM of 8, 16, 24 or 32 bits or 32-bit float,
// 1 to 8 channels. Every chunk size is checked against the file; anything else is FMOD_ERR_FORMAT.
#include "Modules/Audio/Kit/AudioKitWavFormat.h"

namespace FMOD
{
/// True when the first bytes of `file`'s range are an AIFF or AIFF-C form.
bool IsAudioKitAiff(AudioKitFile& file);
/// Reads the header from the start of `file`'s range into `layout` (its samples are big-endian);
/// the file's position afterwards is unspecified.
FMOD_RESULT ReadAudioKitAiffLayout(AudioKitFile& file, AudioKitWavLayout& layout);
}

#pragma once
// Test helper: makes a named kit call fail with a given result, once by default, for the lifetime
// of the object; every armed fault is disarmed at its end.
//
//     AudioKitTestFaults faults("init", FMOD_ERR_OUTPUT_INIT);
#include "Modules/Audio/Kit/AudioKitFaults.h"

class AudioKitTestFaults
{
public:
    AudioKitTestFaults(const char* call, FMOD_RESULT result, int count = 1) { ArmAudioKitFault(call, result, count); }
    ~AudioKitTestFaults() { ArmAudioKitFault("", FMOD_OK); }
    AudioKitTestFaults(const AudioKitTestFaults&) = delete;
    AudioKitTestFaults& operator=(const AudioKitTestFaults&) = delete;
};

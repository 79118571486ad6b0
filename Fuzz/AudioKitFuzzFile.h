#pragma once
// The file the audio kit's fuzz targets serve through the kit's four file callbacks: the input's
// bytes, with the opens and closes counted so a target can check that every file was closed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzCheck.h"
#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/System.h"

struct AudioKitFuzzFile
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t position = 0;
    int opens = 0;
    int closes = 0;

    /// The one file of a fuzz process.
    static AudioKitFuzzFile& Current()
    {
        static AudioKitFuzzFile file;
        return file;
    }

    static FMOD_RESULT Open(const char*, int, uint64_t* size, void** handle, void**)
    {
        AudioKitFuzzFile& file = Current();
        ++file.opens;
        file.position = 0;
        *size = static_cast<unsigned int>(file.size);
        *handle = &file;
        return FMOD_OK;
    }

    static FMOD_RESULT Close(void*, void*)
    {
        ++Current().closes;
        return FMOD_OK;
    }

    static FMOD_RESULT Read(void*, void* buffer, unsigned int size, unsigned int* read, void*)
    {
        AudioKitFuzzFile& file = Current();
        const size_t left = file.size - file.position;
        const size_t count = size < left ? size : left;
        memcpy(buffer, file.bytes + file.position, count);
        file.position += count;
        *read = static_cast<unsigned int>(count);
        return count < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }

    static FMOD_RESULT Seek(void*, uint64_t position, void*)
    {
        AudioKitFuzzFile& file = Current();
        if (position > file.size)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        file.position = position;
        return FMOD_OK;
    }

    /// Serves `bytes` from now on, with the counts cleared.
    static void Serve(const uint8_t* bytes, size_t size) { Current() = AudioKitFuzzFile{bytes, size}; }
    /// A system on the offline no-sound output, mixing blocks of `blockFrames`, that reads its
    /// files through this file.
    static FMOD::System* StartSystem(unsigned int blockFrames)
    {
        FMOD::System* system = nullptr;
        QUELT_FUZZ_CHECK(FMOD::System_Create(&system) == FMOD_OK, "no system");
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        system->setDSPBufferSize(blockFrames, 4);
        QUELT_FUZZ_CHECK(system->init(8, FMOD_INIT_NORMAL, nullptr) == FMOD_OK, "the offline output did not start");
        system->setFileSystem(&Open, &Close, &Read, &Seek, nullptr, nullptr, -1);
        return system;
    }
};

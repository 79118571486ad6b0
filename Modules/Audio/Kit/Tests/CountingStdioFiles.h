#pragma once
// Test helper: file callbacks over stdio that count their calls, as an engine's would. The
// counters are atomic: a stream's callbacks run on the kit's stream thread.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "Modules/Audio/Kit/System.h"

struct CountingStdioFiles
{
    static inline std::atomic<int> opens{0};
    static inline std::atomic<int> reads{0};
    static inline std::atomic<int> closes{0};

    static void ResetCounts() { opens = reads = closes = 0; }

    static FMOD_RESULT Open(const char* name, int, uint64_t* size, void** handle, void**)
    {
        ++opens;
        FILE* file = fopen(name, "rb");
        if (file == nullptr)
            return FMOD_ERR_FILE_NOTFOUND;
        fseek(file, 0, SEEK_END);
        *size = static_cast<unsigned int>(ftell(file));
        fseek(file, 0, SEEK_SET);
        *handle = file;
        return FMOD_OK;
    }
    static FMOD_RESULT Close(void* handle, void*)
    {
        ++closes;
        fclose(static_cast<FILE*>(handle));
        return FMOD_OK;
    }
    static FMOD_RESULT Read(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
    {
        ++reads;
        *read = static_cast<unsigned int>(fread(buffer, 1, size, static_cast<FILE*>(handle)));
        return *read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
    static FMOD_RESULT Seek(void* handle, uint64_t position, void*)
    {
        return fseek(static_cast<FILE*>(handle), position, SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
    }
};

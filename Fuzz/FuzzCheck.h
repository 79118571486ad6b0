#pragma once
// Shared by the fuzz targets: a broken promise aborts with its message, so that libFuzzer keeps
// the input as a crash artifact. Checks run in every build of a target, whatever the asserts.
#include <cstdio>
#include <cstdlib>

#define QUELT_FUZZ_CHECK(condition, message)                                                     \
    do                                                                                           \
    {                                                                                            \
        if (!(condition))                                                                        \
        {                                                                                        \
            std::fprintf(stderr, "Broken promise: %s (%s:%d)\n", message, __FILE__, __LINE__);  \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

/*
 * Maps a context level to its version, feature bits and display name, and a version back to a
 * level. The records and both name lists are indexed directly by the level number, so a new level
 * needs an entry at the same position in all three. The tables do not change once built, and the
 * references and strings handed out stay valid for the life of the process.
 */
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"

#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
struct GLContextLevelTable
{
    GLContextLevelInfo levels[kGLContextLevelCount];
};

// Built on first use: a function-local static is initialised once, whichever thread asks first.
const GLContextLevelTable& GLContextLevelGetTable()
{
    static const GLContextLevelTable table = [] {
        GLContextLevelTable built = {{
            {0, 0, 0},
            {2, 0, 0xE3},
            {3, 0, 0xFF7},
            {3, 1, 0xCFF7},
            {3, 1, 0xCFF7},
            {3, 2, 0x201FFF},
            {3, 3, 0x201FFF},
            {4, 0, 0x201FFF},
            {4, 1, 0},
            {4, 2, 0},
            {4, 3, 0x23FFFF},
            {4, 4, 0x23FFFF},
            {4, 5, 0x23FFFF},
        }};
        // 4.1 and 4.2 add the eight-target, tessellation and cube-array bits to the 4.0 set.
        built.levels[kGLContextLevelCore41].featureBits = 0x233FFF;
        // 0x233FFF is the 4.0 value 0x201FFF with 0x32000 added.
        built.levels[kGLContextLevelCore42].featureBits = 0x233FFF;
        return built;
    }();
    return table;
}

// The array is sized by the level count, so a name left out would still compile and leave a null
// pointer at the end.
constexpr const char* kGLContextLevelNames[kGLContextLevelCount] = {
    " <OpenGL>",
    " <OpenGL ES 2.0>",
    " <OpenGL ES 3.0>",
    " <OpenGL ES 3.1>",
    " <OpenGL ES 3.1 AEP>",
    " <OpenGL 3.2>",
    " <OpenGL 3.3>",
    " <OpenGL 4.0>",
    " <OpenGL 4.1>",
    " <OpenGL 4.2>",
    " <OpenGL 4.3>",
    " <OpenGL 4.4>",
    " <OpenGL 4.5>",
};
constexpr const char* kGLContextLevelClampedNames[kGLContextLevelCount] = {
    " <OpenGL>",
    " <OpenGL ES 2.0 (no extensions)>",
    " <OpenGL ES 3.0 (no extensions)>",
    " <OpenGL ES 3.1 (no extensions)>",
    " <OpenGL ES 3.1 AEP (no extensions)>",
    " <OpenGL 3.2 (no extensions)>",
    " <OpenGL 3.3 (no extensions)>",
    " <OpenGL 4.0 (no extensions)>",
    " <OpenGL 4.1 (no extensions)>",
    " <OpenGL 4.2 (no extensions)>",
    " <OpenGL 4.3 (no extensions)>",
    " <OpenGL 4.4 (no extensions)>",
    " <OpenGL 4.5 (no extensions)>",
};
} // namespace

const GLContextLevelInfo& GetGLContextLevelInfo(int32_t level)
{
    const GLContextLevelTable& table = GLContextLevelGetTable();
    if (level < 0 || level >= kGLContextLevelCount)
        return table.levels[kGLContextLevelNone];
    return table.levels[level];
}

int32_t FindGLContextLevel(int32_t major, int32_t minor, bool openGLES)
{
    const int32_t first = openGLES ? kGLContextLevelES20 : kGLContextLevelCore32;
    const int32_t last = openGLES ? kGLContextLevelES31AEP : kGLContextLevelCore45;
    const GLContextLevelTable& table = GLContextLevelGetTable();
    // Levels 3 and 4 are both version 3.1, so the upward search answers 3 for ES 3.1 and does not
    // reach 4. A version without a row, such as core 4.6, gives 0.
    for (int32_t level = first; level <= last; ++level)
    {
        if (table.levels[level].major == major && table.levels[level].minor == minor)
            return level;
    }
    return kGLContextLevelNone;
}

const char* GetGLContextLevelName(int32_t level)
{
    if (level < 0 || level >= kGLContextLevelCount)
        level = kGLContextLevelNone;
    // The command line is consulted on each call; the index was brought into range above.
    return HasARGV("force-clamped") ? kGLContextLevelClampedNames[level] : kGLContextLevelNames[level];
}

#pragma once
// The kinds of GL context the device runs on, their GL versions and the device features each
// grants before any extension is looked at. The window layer asks for a context by a level's
// version and learns which level it got from the version it obtained. Any thread.
#include <cstdint>

/// 0 none; 1..4 OpenGL ES 2.0, 3.0, 3.1, 3.1 with the Android extension pack; 5..12 OpenGL core
/// 3.2, 3.3, 4.0, 4.1, 4.2, 4.3, 4.4, 4.5.
enum GLContextLevel : int32_t
{
    kGLContextLevelNone = 0,
    kGLContextLevelES20 = 1,
    kGLContextLevelES30 = 2,
    kGLContextLevelES31 = 3,
    kGLContextLevelES31AEP = 4,
    kGLContextLevelCore32 = 5,
    kGLContextLevelCore33 = 6,
    kGLContextLevelCore40 = 7,
    kGLContextLevelCore41 = 8,
    kGLContextLevelCore42 = 9,
    kGLContextLevelCore43 = 10,
    kGLContextLevelCore44 = 11,
    kGLContextLevelCore45 = 12,
};
constexpr int32_t kGLContextLevelCount = 13;

constexpr bool IsGLESContextLevel(int32_t level)
{
    return level >= kGLContextLevelES20 && level <= kGLContextLevelES31AEP;
}
constexpr bool IsGLCoreContextLevel(int32_t level)
{
    return level >= kGLContextLevelCore32 && level <= kGLContextLevelCore45;
}

/// A level's GL version and the feature bits (the capabilities' feature word) it grants alone.
struct GLContextLevelInfo
{
    int32_t major = 0;
    int32_t minor = 0;
    uint32_t featureBits = 0;
};

/// The record of level 1..12; level 0 and levels outside the table answer the empty record.
const GLContextLevelInfo& GetGLContextLevelInfo(int32_t level);
/// The first level with that version among the ES levels (1..4) or the core ones (5..12); 0 when
/// none has it.
int32_t FindGLContextLevel(int32_t major, int32_t minor, bool openGLES);
/// The level's display name (" <OpenGL 4.5>"); with "force-clamped" on the command line the
/// clamped form (" <OpenGL 4.5 (no extensions)>"). A level outside the table answers " <OpenGL>".
const char* GetGLContextLevelName(int32_t level);

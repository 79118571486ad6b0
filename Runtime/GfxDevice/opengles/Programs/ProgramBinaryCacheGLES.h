#pragma once
// The program-binary cache: linked GLSL programs kept on disk so that a later run loads a
// program's driver binary instead of compiling and linking its stages. One folder,
// "QueltShaderCache" under the game's per-user cache folder, guarded by a 20-byte "version" file
// (a version word and 16 version bytes, all zero here); each program is one file named by its
// key, holding the binary format GLenum followed by the binary.
//
// It stays off in a player: the capability query clears the capability and the key of every
// program is empty, so program creation always compiles. With the capability on (a test's
// GLDormantFeatureOverrides) the device starts the cache, which installs its hooks into program
// creation (GpuProgramGLES.h) and keys programs by a hash of their five stage texts.
//
// Every file or driver failure is a miss: the program is compiled as usual, or not cached.
// Device thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class GLApiWrapper;
class GpuProgramGLES;

constexpr size_t kProgramBinaryCacheKeySize = 33;
constexpr size_t kProgramBinaryVersionSize = 20;

/// Sets up the folder (recreated with a fresh version file when the version file is missing or
/// differs) and installs the hooks; later calls do nothing.
void InitProgramBinaryCache();
/// Deletes the folder with everything in it and creates it again, empty; nothing before Init.
void ClearProgramBinaryCache();
/// Tests only: forgets the folder and uninstalls the hooks, so that the next Init sets the cache
/// up again (a player sets it up once per process).
void ForgetProgramBinaryCacheForTests();
/// The folder ("/QueltShaderCache/" at its end); null before Init.
const core::string* GetProgramBinaryCacheFolder();
/// Writes the NUL-terminated key of the five stage texts (vertex, fragment, geometry,
/// tessellation control, tessellation evaluation) into `key`: empty unless keys are switched on.
void ComputeProgramBinaryCacheKey(const char* const stages[5], char (&key)[kProgramBinaryCacheKeySize]);
/// Makes the program's GL program from the file; true when the driver took the binary and linked.
bool LoadProgramBinary(GLApiWrapper& gl, GpuProgramGLES& program, const core::string& vertex, uint32_t& channelMask,
    const core::string& path);
/// Writes the file of the program's linked GL program; true when it was written whole.
bool SaveProgramBinary(GLApiWrapper& gl, const GpuProgramGLES& program, const core::string& path);

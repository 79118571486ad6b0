/*
 * Turns what a GL context reports into decisions through plain tests on numbers, strings and the
 * level, keeping no state between calls. The level has to be settled first: the storage and
 * program-type rules take it as given and do not clamp it themselves. Levels appear as bare
 * numbers, 1 to 4 for OpenGL ES and 5 to 12 for core, so a change to that numbering must be
 * carried through each range test here.
 */
#include "Runtime/GfxDevice/opengles/Context/GLCapsDetection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/Caps/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLExtensionQuery.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/StringUtilities.h"

namespace
{
// A null text matches nothing, so a string the driver did not give clears a flag instead of
// reaching strstr.
bool Contains(const char* text, const char* part)
{
    return text != nullptr && std::strstr(text, part) != nullptr;
}

int32_t ReadHexFile(const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return 0;
    // One line of at most 8192 characters into a zero-filled buffer.
    char line[8193] = {};
    if (std::fgets(line, sizeof(line) - 1, file) == nullptr)
        line[0] = '\0';
    std::fclose(file);
    // Base 16 accepts an optional 0x prefix and stops at the newline: "0x8086" gives 32902, and a
    // line without hexadecimal digits gives 0.
    return int32_t(std::strtol(line, nullptr, 16));
}
} // namespace

int32_t ClampGLContextLevel(int32_t level, int32_t major, int32_t minor)
{
    if (level >= 5 && level <= 12)
    {
        if (major == 3)
            return minor <= 2 ? 5 : (level < 6 ? level : 6);
        // Core 4.x is level x + 7: a request for 12 on a 4.1 context gives 8, while a request for
        // 5 stays 5.
        if (major == 4)
            return level < minor + 7 ? level : minor + 7;
        return level;
    }
    if (level >= 1 && level <= 4)
    {
        if (major == 2)
            return level < 1 ? level : 1;
        // ES 3.1 and later fall through unchanged, so a request for level 4 is kept without a look
        // at the extension pack.
        if (major == 3 && minor == 0)
            return level < 2 ? level : 2;
    }
    return level;
}

GLVersionInfo ParseGLVersionString(const char* version)
{
    GLVersionInfo info;
    info.driverVersion = "n/a";
    const core::string text = version != nullptr ? version : "";
    dynamic_array<core::string> words;
    // At most four parts, the last keeping its blanks: "OpenGL ES 3.2 Mesa x.y" leaves "Mesa x.y"
    // whole as the driver text.
    SplitString(text, ' ', words, 4);
    if (words.size() >= 3 && words[0] == "OpenGL" && words[1] == "ES")
    {
        info.esMajorVersion = int32_t(std::strtol(words[2].c_str(), nullptr, 10));
        if (words.size() == 4)
            info.driverVersion = words[3];
    }
    if (!words.empty() && words[0] == "OpenGL")
        info.deviceVersion = text;
    else
        info.deviceVersion = core::string("OpenGL ") + text;
    return info;
}

void DetectGLGpuFamily(const char* renderer, const char* vendor, GpuCapabilitiesGLES& gles)
{
    // Assigned, not accumulated: a record queried again for another context keeps nothing of the
    // previous GPU.
    gles.isVideoCore = Contains(renderer, "VideoCore");
    gles.isPowerVR = Contains(renderer, "PowerVR");
    gles.isMali = Contains(renderer, "Mali");
    gles.isAdreno = Contains(renderer, "Adreno");
    gles.isTegra = Contains(renderer, "Tegra");
    gles.isIntel = Contains(renderer, "Intel");
    gles.isNVIDIA = Contains(renderer, "NVIDIA");
    gles.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    // Looked up in the vendor string, since a renderer such as "GC7000L" does not carry the name.
    gles.isVivante = Contains(vendor, "Vivante");
    // Derived from the family flags, so these two assignments must stay below them.
    gles.invalidateOnTargetSwitch = gles.isAdreno;
    gles.clearOnTargetSwitch = gles.isPowerVR || gles.isMali;
}

bool IsLowTierRenderer(const core::string& renderer)
{
    // Substrings cover whole series: "Adreno (TM) 2" matches "Adreno (TM) 225" but not "Adreno
    // (TM) 540".
    static const char* const kLowTier[] = {"Mali-200",      "Mali-300", "Mali-400", "Mali-450",       "Mali-470",     "PowerVR SGX",
                                           "Adreno (TM) 2", "Tegra 3",  "Tegra 4",  "Vivante GC1000", "VideoCore IV", "Bluestacks"};
    for (const char* name : kLowTier)
        if (renderer.find(name) != core::string::npos)
            return true;
    return false;
}

bool HasTextureStorage(int32_t esMajorVersion, int32_t level, bool forceClamped, const GLExtensionQuery& ext)
{
    if ((level >= 9 && level <= 12) || (level >= 2 && level <= 4))
        return true;
    if (forceClamped)
        return false;
    if (ext("GL_ARB_texture_storage"))
        return true;
    if (!ext("GL_EXT_texture_storage"))
        return false;
    if (level >= 5 && level <= 8)
        return true;
    // With the EXT extension alone, an ES 2.0 level also needs the maximum-mip extension or a
    // driver whose version string says ES 3 or later.
    return level == 1 && (ext("GL_APPLE_texture_max_level") || esMajorVersion > 2);
}

int32_t GetGLGpuProgramTypes(int32_t level, int32_t (&types)[3])
{
    int32_t count = 0;
    if (level >= 5 && level <= 12)
    {
        types[count++] = 6;
        if (level >= 8)
            types[count++] = 7;
        if (level >= 10)
            types[count++] = 8;
    }
    else if (level == 1)
    {
        types[count++] = 5;
    }
    else if (level >= 2 && level <= 4)
    {
        types[count++] = 4;
        if (level >= 3)
            types[count++] = 3;
        if (level == 4)
            types[count++] = 2;
    }
    return count;
}

float ClampGLVideoMemoryMB(int64_t reportedMB)
{
    // Unknown is tested before the floor: 0 gives 512, 64 gives 128 and 4096 stays 4096.
    if (reportedMB <= 0)
        return 512.0f;
    if (reportedMB < 128)
        return 128.0f;
    return float(reportedMB);
}

GpuPciIds ReadGPUPciIds()
{
    // Device file first, the reverse of the field order in GpuPciIds; both are plain strings, so a
    // swap would still compile.
    return ReadGPUPciIdsFrom("/sys/class/drm/card0/device/device", "/sys/class/drm/card0/device/vendor");
}

GpuPciIds ReadGPUPciIdsFrom(const char* deviceFile, const char* vendorFile)
{
    GpuPciIds ids;
    ids.deviceID = ReadHexFile(deviceFile);
    ids.vendorID = ReadHexFile(vendorFile);
    return ids;
}

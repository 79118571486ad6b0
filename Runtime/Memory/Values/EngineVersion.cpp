#include "Runtime/Memory/Values/EngineVersion.h"

#include <cstddef>

#include "Runtime/Memory/Values/EngineVersionRecord.h"

// The revision and build time come from the checkout the build is made from (see
// cmake/QueltBuildIdentity.cmake); a build without that header keeps the fixed values below, as
// does anything a release build does not pass as compile definitions. The branch must name the
// version's year.major, which the check below holds to.
#if __has_include("QueltBuildIdentity.h")
#include "QueltBuildIdentity.h"
#endif
#ifndef QUELT_ENGINE_VERSION_TEXT
#define QUELT_ENGINE_VERSION_TEXT "2026.1.0a1"
#endif
#ifndef QUELT_ENGINE_REVISION
#define QUELT_ENGINE_REVISION "000000000000"
#endif
#ifndef QUELT_ENGINE_BRANCH
#define QUELT_ENGINE_BRANCH "2026.1/release"
#endif
#ifndef QUELT_ENGINE_BUILD_TIME
#define QUELT_ENGINE_BUILD_TIME 0
#endif

namespace
{
constexpr char kEngineRevision[] = QUELT_ENGINE_REVISION;
constexpr char kEngineBranch[] = QUELT_ENGINE_BRANCH;
constexpr char kEngineVersionText[] = QUELT_ENGINE_VERSION_TEXT;

constexpr int32_t EngineHexDigitValue(char digit)
{
    return digit >= '0' && digit <= '9' ? digit - '0' : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10 : -1;
}

constexpr bool IsEngineRevisionWellFormed()
{
    if (sizeof(kEngineRevision) != 13)
        return false;
    for (int i = 0; i < 12; ++i)
    {
        if (EngineHexDigitValue(kEngineRevision[i]) < 0)
            return false;
    }
    return true;
}

// The branch is the version's text up to its second '.', then "/release".
constexpr bool IsEngineBranchOfVersion()
{
    int length = 0;
    int dots = 0;
    while (kEngineVersionText[length] != '\0' && !(kEngineVersionText[length] == '.' && ++dots == 2))
        ++length;
    constexpr char kSuffix[] = "/release";
    if (dots != 2 || sizeof(kEngineBranch) != static_cast<size_t>(length) + sizeof(kSuffix))
        return false;
    for (int i = 0; i < length; ++i)
    {
        if (kEngineBranch[i] != kEngineVersionText[i])
            return false;
    }
    for (size_t i = 0; i < sizeof(kSuffix); ++i)
    {
        if (kEngineBranch[length + i] != kSuffix[i])
            return false;
    }
    return true;
}

constexpr int32_t ComputeEngineRevisionNumber()
{
    int32_t value = 0;
    for (int i = 0; i < 6; ++i)
        value = value * 16 + EngineHexDigitValue(kEngineRevision[i]);
    return value;
}

static_assert(IsEngineRevisionWellFormed(), "the source revision is 12 lower-case hexadecimal characters");
static_assert(IsEngineBranchOfVersion(), "the branch is the version's year.major followed by /release");

constexpr int32_t kEngineRevisionNumber = ComputeEngineRevisionNumber();

// Built on first use, so a static initialiser elsewhere that asks early still gets the parsed
// record; the reference below makes sure that happens before main at the latest.
const EngineVersionRecord& ParsedEngineVersionRecord()
{
    static const EngineVersionRecord s_Record = [] {
        EngineVersionRecord record;
        ParseEngineVersion(record, kEngineVersionText);
        return record;
    }();
    return s_Record;
}

[[maybe_unused]] const EngineVersionRecord& g_EngineVersionRecordAtStartup = ParsedEngineVersionRecord();
} // namespace

const char* GetEngineVersion()
{
    return QUELT_ENGINE_VERSION_TEXT " (" QUELT_ENGINE_REVISION ")";
}

const char* GetEngineVersionWithRevision()
{
    return QUELT_ENGINE_VERSION_TEXT "_" QUELT_ENGINE_REVISION;
}

const char* GetEngineVersionText()
{
    return kEngineVersionText;
}

const char* GetEngineRevision()
{
    return kEngineRevision;
}

const char* GetEngineBranch()
{
    return kEngineBranch;
}

int32_t GetEngineBuildTime()
{
    return QUELT_ENGINE_BUILD_TIME;
}

int32_t GetEngineRevisionNumber()
{
    return kEngineRevisionNumber;
}

const EngineVersionRecord& GetEngineVersionRecord()
{
    return ParsedEngineVersionRecord();
}

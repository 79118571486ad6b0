// Engine version parsing: arbitrary text leaves a record of fields within their ranges, and the
// text of a record parses back to an equal record that orders neither below nor above it.
#include <cstdint>
#include <cstdio>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Values/EngineVersionRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    EngineVersionRecord made;
    made.m_Major = input.ConsumeIntegralInRange<int32_t>(0, 100000);
    made.m_Minor = input.ConsumeIntegralInRange<int32_t>(0, 100000);
    made.m_Revision = input.ConsumeIntegralInRange<int32_t>(0, 100000);
    made.m_ReleaseType = input.ConsumeIntegralInRange<int32_t>(0, 4);
    made.m_BuildNumber = input.ConsumeIntegralInRange<int32_t>(0, 100000);
    const std::string text = input.ConsumeRemainingBytesAsString();

    EngineVersionRecord parsed;
    ParseEngineVersion(parsed, text.c_str());
    QUELT_FUZZ_CHECK(parsed.m_ReleaseType >= 0 && parsed.m_ReleaseType <= 4, "a release type outside its range");
    QUELT_FUZZ_CHECK(parsed == parsed && !(parsed < parsed) && !(parsed > parsed), "a record is not equal to itself");

    static const char kLetters[] = "abfpx";
    char madeText[96];
    std::snprintf(madeText, sizeof(madeText), "%d.%d.%d%c%d", made.m_Major, made.m_Minor, made.m_Revision,
        kLetters[made.m_ReleaseType], made.m_BuildNumber);
    // Experimental builds carry no build number.
    if (made.m_ReleaseType == kEngineReleaseExperimental)
        made.m_BuildNumber = 0;
    EngineVersionRecord back;
    ParseEngineVersion(back, madeText);
    QUELT_FUZZ_CHECK(back == made, "a version's text does not parse back to it");
    QUELT_FUZZ_CHECK((parsed < made) + (parsed > made) + (parsed == made) == 1, "two versions do not order one way");
    return 0;
}

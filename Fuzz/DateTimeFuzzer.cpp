// Date parsing and the calendar: fields of any tick count lie within their ranges and give the
// tick count back, and a parsed text formats to a text that parses to the same time.
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/DateTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // FuzzedDataProvider takes integers from the end of the data, so the text parsed below is the
    // front of the input and a readable seed date can simply start the file.
    const int64_t ticks = input.ConsumeIntegral<int64_t>();
    const int64_t unixSeconds = input.ConsumeIntegral<int64_t>();
    const int32_t fractionDigits = input.ConsumeIntegralInRange<int32_t>(-25, 10);
    const std::string text = input.ConsumeRemainingBytesAsString();

    // The same number is read once as seconds and once as microseconds. Nothing limits it, so the
    // extremes of 64 bits must also give fields in range.
    for (const DateTime value : {DateTime::FromTicks(ticks), DateTime::FromUnixSeconds(unixSeconds),
             DateTime::FromUnixMicroseconds(unixSeconds)})
    {
        const DateTimeFields f = value.GetFields();
        QUELT_FUZZ_CHECK(f.m_Month >= 1 && f.m_Month <= 12 && f.m_Day >= 1 && f.m_Day <= 31 && f.m_Hour >= 0 &&
            f.m_Hour <= 23 && f.m_Minute >= 0 && f.m_Minute <= 59 && f.m_Second >= 0 && f.m_Second <= 59 &&
            f.m_SubSecondTicks >= 0 && f.m_SubSecondTicks < 10000000, "fields outside their ranges");
        const DateTime rebuilt(f.m_Year, f.m_Month, f.m_Day, f.m_Hour, f.m_Minute, f.m_Second, f.m_SubSecondTicks);
        QUELT_FUZZ_CHECK(rebuilt.GetTicks() == value.GetTicks(), "fields do not give their tick count back");
        core::string formatted;
        value.FormatISO8601(formatted, fractionDigits);
        QUELT_FUZZ_CHECK(!formatted.empty() && formatted[formatted.size() - 1] == 'Z', "a formatted time lacks its Z");
    }

    DateTime parsed;
    // A refused text ends the test quietly; only an accepted one owes a round trip.
    if (DateTime::TryParseISO8601(core::string(text.data(), text.size()), parsed))
    {
        core::string formatted;
        // A second holds 10,000,000 ticks, so seven digits write each tick exactly: 1 tick is
        // .0000001. With fewer digits the comparison below could fail on a time that was parsed
        // correctly.
        parsed.FormatISO8601(formatted, 7);
        DateTime again;
        QUELT_FUZZ_CHECK(DateTime::TryParseISO8601(formatted, again), "a formatted time does not parse");
        QUELT_FUZZ_CHECK(again == parsed, "a parsed time does not survive formatting");
    }
    return 0;
}

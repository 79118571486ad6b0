#pragma once
// A build context for tests: keeps the last message, counts errors and warnings and the timers
// each label began and ended.
#include <cstdint>
#include <string>

#include "Runtime/Navigation/Building/BuildContext.h"

namespace NavBuildTests
{
/// A context keeping the last message and counting errors and warnings.
class RecordingBuildContext : public NavBuild::BuildContext
{
public:
    void reportMessage(int32_t category, const char* text, int32_t length) override
    {
        lastCategory = category;
        lastText.assign(text, size_t(length));
        lastLength = length;
        (category == NavBuild::kBuildLogError ? errors : warnings) += 1;
    }
    void beginTimer(int32_t label) override { ++timersBegun[label & 31]; }
    void endTimer(int32_t label) override { ++timersEnded[label & 31]; }

    int32_t lastCategory = 0;
    int32_t lastLength = -1;
    std::string lastText;
    int32_t errors = 0;
    int32_t warnings = 0;
    int32_t timersBegun[32] = {};
    int32_t timersEnded[32] = {};
};
} // namespace NavBuildTests

// Program source split: for any bytes and any stage name, the sections found are in order and
// apart, each opens with "#ifdef " and the stage's own name followed by white space, and the
// rest, the "#ifdef NAME" openings, the section bodies and the closing "#endif"s together hold
// every input byte once, in order; the split's two outputs are exactly the bodies and the rest.
#include <cctype>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/Programs/GpuProgramSourceSplit.h"
#include "Runtime/Memory/Containers/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    static const char* const kStages[] = {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL", "V"};
    const char* stage = kStages[input.ConsumeIntegralInRange<size_t>(0, 5)];
    const std::string text = input.ConsumeRemainingBytesAsString();
    const std::string_view source(text);
    const std::string_view stageName(stage);

    std::string rebuilt;
    std::string bodies;
    std::string rests;
    size_t position = 0;
    FindGpuProgramSourceSections(source, stage, [&](const GpuProgramSourceSection& section) {
        QUELT_FUZZ_CHECK(section.directiveBegin >= position, "sections overlap or run backwards");
        QUELT_FUZZ_CHECK(section.directiveBegin < section.bodyBegin && section.bodyBegin <= section.bodyEnd &&
                section.bodyEnd + 6 == section.end && section.end <= source.size(),
            "a section's offsets are out of order");
        QUELT_FUZZ_CHECK(source.substr(section.directiveBegin, 7) == "#ifdef ", "a section does not start with #ifdef");
        // The opening is "#ifdef " and this very stage's name, then white space: no longer name
        // and no other stage.
        QUELT_FUZZ_CHECK(section.bodyBegin - section.directiveBegin == 7 + stageName.size() &&
                source.substr(section.directiveBegin + 7, stageName.size()) == stageName,
            "a section's opening names another stage");
        QUELT_FUZZ_CHECK(section.bodyBegin < source.size() && std::isspace(static_cast<unsigned char>(source[section.bodyBegin])) != 0,
            "a section's stage name is not followed by white space");
        QUELT_FUZZ_CHECK(source.substr(section.bodyEnd, 6) == "#endif", "a section does not end with #endif");
        rests.append(source.substr(position, section.directiveBegin - position));
        rebuilt.append(source.substr(position, section.directiveBegin - position));
        rebuilt.append(source.substr(section.directiveBegin, section.bodyBegin - section.directiveBegin));
        bodies.append(source.substr(section.bodyBegin, section.bodyEnd - section.bodyBegin));
        rebuilt.append(source.substr(section.bodyBegin, section.bodyEnd - section.bodyBegin));
        rebuilt.append(source.substr(section.bodyEnd, 6));
        position = section.end;
    });
    rests.append(source.substr(position));
    rebuilt.append(source.substr(position));
    QUELT_FUZZ_CHECK(rebuilt == text, "the pieces do not hold every input byte once, in order");

    const core::string whole(text.data(), text.size());
    core::string out;
    core::string rest;
    SplitGpuProgramSource(out, stage, whole, rest);
    QUELT_FUZZ_CHECK(std::string_view(out.c_str(), out.size()) == bodies, "the section is not the bodies joined");
    QUELT_FUZZ_CHECK(std::string_view(rest.c_str(), rest.size()) == rests, "the rest is not the text around the sections");
    return 0;
}

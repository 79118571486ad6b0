// The image compare program of the graphics tests: compares two PNG frames and exits 0 when they
// match, 1 when they differ and 2 when a file cannot be compared (see ImageCompare.h).
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const ImageCompareResult result = RunImageCompare(arguments);
    std::FILE* stream = result.status == kImageCompareError ? stderr : stdout;
    std::fprintf(stream, "QueltImageCompare: %s\n", result.message.c_str());
    return result.status;
}

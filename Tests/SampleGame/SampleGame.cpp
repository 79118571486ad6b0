#include "Tests/SampleGame/SampleGame.h"

// Skeleton so that the program tests link until the sample game is built.
bool WriteSampleGame(const std::string&, const SampleGameOptions&, std::string* error)
{
    if (error != nullptr)
        *error = "the sample game writer is not built yet";
    return false;
}

// The build's tool that writes the particle lifetime game, or with --without-systems the same game
// without its three particle systems:
//
//     QueltParticleLifetimeGameWriter [--without-systems] DATA_FOLDER
#include <cstring>
#include <string>
#include <vector>

#include "Tests/GameWriting/GameWriterTool.h"
#include "Tests/ParticleLifetimeGame/ParticleLifetimeGame.h"

namespace
{
bool WriteWithSystems(const std::string& folder, std::string* error)
{
    return WriteParticleLifetimeGame(folder, true, error);
}

bool WriteWithoutSystems(const std::string& folder, std::string* error)
{
    return WriteParticleLifetimeGame(folder, false, error);
}

bool NoTable(const std::string&, std::string* error)
{
    if (error != nullptr)
        *error = "the particle lifetime game has no table";
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    bool withSystems = true;
    if (arguments.size() > 1 && std::strcmp(arguments[1], "--without-systems") == 0)
    {
        withSystems = false;
        arguments.erase(arguments.begin() + 1);
    }
    return RunGameWriterTool(int(arguments.size()), arguments.data(), "QueltParticleLifetimeGameWriter",
        withSystems ? &WriteWithSystems : &WriteWithoutSystems, &NoTable);
}

// The build's tool that writes the particles game and exports its systems' table:
//
//     QueltParticlesGameWriter [DATA_FOLDER] [--export-table FILE]
#include "Tests/GameWriting/GameWriterTool.h"
#include "Tests/ParticlesGame/LegacyParticlesGameTable.h"
#include "Tests/ParticlesGame/ParticlesGame.h"
#include "Tests/ParticlesGame/ParticlesGameTable.h"

int main(int argc, char** argv)
{
    return RunGameWriterTool(argc, argv, "QueltParticlesGameWriter", &WriteParticlesGame, &WriteParticlesGameTables);
}

// The build's tool that writes the physics game and exports its scene's table:
//
//     QueltPhysicsGameWriter [DATA_FOLDER] [--export-table FILE]
#include "Tests/GameWriting/GameWriterTool.h"
#include "Tests/PhysicsGame/PhysicsGame.h"
#include "Tests/PhysicsGame/PhysicsGameTable.h"

int main(int argc, char** argv)
{
    return RunGameWriterTool(argc, argv, "QueltPhysicsGameWriter", &WritePhysicsGame, &WritePhysicsGameTable);
}

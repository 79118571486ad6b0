// The build's tool that writes the network game and its table of runs:
//
//     QueltNetworkGameWriter [DATA_FOLDER] [--export-table FILE]
#include "Tests/GameWriting/GameWriterTool.h"
#include "Tests/NetworkGame/NetworkGame.h"

int main(int argc, char** argv)
{
    return RunGameWriterTool(argc, argv, "QueltNetworkGameWriter", &WriteNetworkGame, &WriteNetworkGameTable);
}

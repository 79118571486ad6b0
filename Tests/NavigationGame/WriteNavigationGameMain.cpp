// The build's tool that writes the navigation game and exports its level's table:
//
//     QueltNavigationGameWriter [DATA_FOLDER] [--export-table FILE]
#include "Tests/GameWriting/GameWriterTool.h"
#include "Tests/NavigationGame/NavigationGame.h"

int main(int argc, char** argv)
{
    return RunGameWriterTool(argc, argv, "QueltNavigationGameWriter", &WriteNavigationGame, &WriteNavigationGameTable);
}

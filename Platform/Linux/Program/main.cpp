// The player program: the Linux platform services, the managed runtime and the graphics device
// layer, then the player's own main (Platform/Linux/Program/LinuxPlayerProgram.h).
#include "Platform/Linux/Program/LinuxPlayerProgram.h"

int main(int argc, char** argv)
{
    return RunLinuxPlayerProgram(argc, argv);
}

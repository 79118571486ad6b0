// The build's tool that writes the audio and video game:
//
//     QueltAudioVideoGameWriter DATA_FOLDER
#include "Tests/AudioVideoGame/AudioVideoGame.h"
#include "Tests/GameWriting/GameWriterTool.h"

int main(int argc, char** argv)
{
    return RunGameWriterTool(argc, argv, "QueltAudioVideoGameWriter", &WriteAudioVideoGame, nullptr);
}

// The build's tool that writes the audio and video game, or with --video its video scene, or with
// --mixer its mixer scene, or with --milestone its milestone scene:
//
//     QueltAudioVideoGameWriter [--video | --mixer | --milestone] DATA_FOLDER
#include <cstring>

#include "Tests/AudioVideoGame/AudioVideoGame.h"
#include "Tests/GameWriting/GameWriterTool.h"

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--video") == 0)
    {
        argv[1] = argv[0];
        return RunGameWriterTool(argc - 1, argv + 1, "QueltAudioVideoGameWriter", &WriteAudioVideoGameVideo, nullptr);
    }
    if (argc > 1 && std::strcmp(argv[1], "--mixer") == 0)
    {
        argv[1] = argv[0];
        return RunGameWriterTool(argc - 1, argv + 1, "QueltAudioVideoGameWriter", &WriteAudioVideoGameMixer, nullptr);
    }
    if (argc > 1 && std::strcmp(argv[1], "--milestone") == 0)
    {
        argv[1] = argv[0];
        return RunGameWriterTool(argc - 1, argv + 1, "QueltAudioVideoGameWriter", &WriteAudioVideoGameMilestone, nullptr);
    }
    return RunGameWriterTool(argc, argv, "QueltAudioVideoGameWriter", &WriteAudioVideoGame, nullptr);
}

// The build's tool that writes the audio game beside the test programs: the sample game whose
// Player runs the audio game's script (Managed/AudioGameRun.cs) and whose global managers also hold
// the project's audio settings (48000 Hz, blocks of 1024 frames, the other settings at their
// defaults):
//
//     QueltAudioGameWriter DATA_FOLDER
//
// Exit status 0 when the game was written, 1 otherwise (a usage line on stderr without a folder).
#include <cstdio>
#include <string>

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Player/Startup/EngineTool.h"
#include "Tests/AudioGame/AudioGame.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: QueltAudioGameWriter DATA_FOLDER\n", stderr);
        return 1;
    }
    const std::string folder = argv[1];
    return RunEngineTool(argc, argv, "QueltAudioGameWriter", [&](std::string& error) {
        SampleGameOptions options;
        options.withScripts = true;
        options.scriptAssembly = QUELT_AUDIO_GAME_SCRIPT_ASSEMBLY;
        options.scriptClasses = {"AudioGameRun"};
        options.productName = "Audio Game";
        bool stored = false;
        options.addModuleManagers = [&stored](SerializedFileFixture& fixture, std::vector<Object*>& made) {
            auto* audio = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
            if (audio == nullptr)
                return;
            made.push_back(audio);
            audio->Reset();
            audio->SetStoredSettings(1.0f, audio->GetDefaultSpeakerMode(), kAudioGameSampleRate, kAudioGameDSPBufferSize,
                audio->GetVirtualVoiceCount(), audio->GetRealVoiceCount());
            AddGlobalManagerToFile(fixture, *audio, kGlobalManagerAudioManager);
            stored = true;
        };
        if (!WriteSampleGame(folder, options, &error))
            return false;
        if (!stored)
            error = "the audio manager could not be made (is the audio module registered?)";
        return stored;
    });
}

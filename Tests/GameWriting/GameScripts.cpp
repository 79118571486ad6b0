/*
 * Ties each script class to its asset by index: the mapping and the asset writer both derive path
 * IDs from GameScriptPathID, so a class list in the same order must be given to both.
 */
#include "Tests/GameWriting/GameScripts.h"

#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"

void MapGameScripts(SerializedFileFixture& fixture, int32_t fileID, const GameScriptSet& scripts)
{
    for (size_t i = 0; i < scripts.classes.size(); ++i)
        fixture.MapReference(GameScriptWriteID(i), fileID, GameScriptPathID(i));
}

SerializedFileFixture GameFileFixture()
{
    SerializedFileFixture fixture;
    fixture.engineVersion = GetEngineVersionText();
    return fixture;
}

std::vector<uint8_t> WriteGameScriptAssets(const GameScriptSet& scripts)
{
    SerializedFileFixture fixture = GameFileFixture();
    std::vector<int64_t> listed;
    // Three classes give path IDs 2, 3 and 4, the same ones the assets are added under below.
    for (size_t i = 0; i < scripts.classes.size(); ++i)
        listed.push_back(GameScriptPathID(i));
    AddPreloadDataToFile(fixture, 1, "", listed);
    std::vector<MonoScript*> made;
    for (size_t i = 0; i < scripts.classes.size(); ++i)
    {
        auto* script = static_cast<MonoScript*>(CreateObjectOfType(MonoScript::GetClassTypeRecord()));
        script->SetNames(scripts.classes[i].c_str(), "", scripts.assembly.c_str());
        fixture.AddObject(*script, GameScriptPathID(i));
        made.push_back(script);
    }
    // No GameFileObjects owns these scripts, so they are destroyed here by hand, after the last
    // one has been added.
    for (MonoScript* script : made)
        DestroyObjectInstance(script);
    return WriteSerializedFile(fixture);
}

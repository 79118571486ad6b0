/*
 * Expands the one macro list twice, first into declarations and then into calls that fill the run
 * table, and looks up runs by name and scripts by class.
 */
#include "Tests/NetworkGame/NetworkGameRun.h"

#include "Tests/NetworkGame/NetworkGameRuns.h"

#define QUELT_DECLARE_NETWORK_GAME_RUN(function) NetworkGameRun function();
QUELT_NETWORK_GAME_RUNS(QUELT_DECLARE_NETWORK_GAME_RUN)
#undef QUELT_DECLARE_NETWORK_GAME_RUN

const std::vector<NetworkGameRun>& NetworkGameRuns()
{
#define QUELT_LIST_NETWORK_GAME_RUN(function) function(),
    // Built on the first call and kept until exit, so the references and pointers handed out stay
    // valid.
    static const std::vector<NetworkGameRun> s_Runs = {QUELT_NETWORK_GAME_RUNS(QUELT_LIST_NETWORK_GAME_RUN)};
#undef QUELT_LIST_NETWORK_GAME_RUN
    return s_Runs;
}

const NetworkGameRun* FindNetworkGameRun(const std::string& name)
{
    for (const NetworkGameRun& run : NetworkGameRuns())
        if (run.name == name)
            return &run;
    return nullptr;
}

MonoBehaviour* NetworkGameSceneWriting::AddScript(GameObject& gameObject, const std::string& scriptClass)
{
    // The position found is the script's index: "TransportRun" gives 3.
    for (size_t i = 0; i < scripts.classes.size(); ++i)
        if (scripts.classes[i] == scriptClass)
            return &objects.AddScript(gameObject, i);
    return nullptr;
}

// The legacy networking run: a server, a client that finds it through the master server and a
// client that joins late, all on the object "Legacy" (Managed/LegacyNetworkRun.cs). Its network
// view is a scene view, so that every player knows it by the same identifier without a message.
#include "Tests/NetworkGame/NetworkGameLegacyRun.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/NetworkGame/NetworkGameRun.h"

void AddLegacyNetworkManagers(GameFileObjects& objects, SerializedFileFixture& fixture)
{
    AddGlobalManagerToFile(fixture, objects.Make<NetworkManager>(false), kGlobalManagerNetworkManager);
    AddGlobalManagerToFile(fixture, objects.Make<MasterServerInterface>(false), kGlobalManagerMasterServerInterface);
}

NetworkGameRun NetworkGameLegacyRun()
{
    NetworkGameRun run;
    run.name = "legacy";
    run.scripts = {"LegacyNetworkRun"};
    run.addObjects = [](NetworkGameSceneWriting& scene) {
        GameObject& legacy = scene.objects.Node("Legacy", Vector3f(0.0f, 0.0f, 0.0f));
        NetworkView& view = scene.objects.Add<NetworkView>(legacy);
        view.SetViewID(NetworkViewID::MakeSceneID(1));
        view.SetObserved(legacy.GetTransform());
        view.SetStateSynchronization(kNetworkStateSyncReliableDeltaCompressed);
        scene.AddScript(legacy, "LegacyNetworkRun");
    };
    return run;
}

// The transport run: pairs of players that drive the transport from their scripts
// (Managed/TransportRun.cs), one pair over UDP through the test's lossy relay and one over
// websockets, each player given its role, way and ports on its command line.
#include "Runtime/Math/Vector3.h"
#include "Tests/NetworkGame/NetworkGameRun.h"

NetworkGameRun NetworkGameTransportRun()
{
    NetworkGameRun run;
    run.name = "transport";
    run.scripts = {"TransportRun"};
    run.addObjects = [](NetworkGameSceneWriting& scene) {
        scene.AddScript(scene.objects.Node("Transport", Vector3f(0.0f, 0.0f, 0.0f)), "TransportRun");
    };
    return run;
}

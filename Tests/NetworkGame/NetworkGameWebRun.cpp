// The web run: one player downloads from the local HTTP server through QueltWebRequest and through
// WWW (Managed/NetworkGameWebRun.cs), given the server's port by "-port".
#include "Runtime/Math/Vector3.h"
#include "Tests/NetworkGame/NetworkGameRun.h"

NetworkGameRun NetworkGameWebRun()
{
    NetworkGameRun run;
    run.name = "web";
    run.scripts = {"NetworkGameWebRun"};
    run.addObjects = [](NetworkGameSceneWriting& scene) {
        scene.AddScript(scene.objects.Node("Web", Vector3f(0.0f, 0.0f, 0.0f)), "NetworkGameWebRun");
    };
    return run;
}

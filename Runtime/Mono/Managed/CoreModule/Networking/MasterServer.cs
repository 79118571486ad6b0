// The master server as scripts use it: a running server registers itself under a game type, and
// clients request the host list of a game type and poll for it once "OnMasterServerEvent" says it
// arrived.
namespace QueltEngine
{
    public enum MasterServerEvent
    {
        RegistrationFailedGameType = 0,
        RegistrationFailedGameName = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4,
    }

    public sealed partial class MasterServer
    {
        public static void RegisterHost(string gameTypeName, string gameName)
        {
            RegisterHost(gameTypeName, gameName, "");
        }
    }
}

// One game server of a master server's host list, as MasterServer.PollHostList fills it (the
// engine writes the fields in this order).
namespace QueltEngine
{
    public sealed class HostData
    {
        public int useNat;
        public string gameType;
        public string gameName;
        public int connectedPlayers;
        public int playerLimit;
        public string[] ip;
        public int port;
        public bool passwordProtected;
        public string comment;
        public string guid;
    }
}

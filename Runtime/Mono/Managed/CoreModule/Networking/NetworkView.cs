// The component that takes part in the legacy networking: its identity, the component whose state
// it synchronises, its group, and the RPCs scripts call through it.
namespace QueltEngine
{
    public sealed partial class NetworkView : Behaviour
    {
        public void RPC(string name, RPCMode mode, params object[] args) { Internal_RPC(this, name, mode, args); }

        public void RPC(string name, NetworkPlayer target, params object[] args)
        {
            INTERNAL_CALL_Internal_RPC_Target(this, name, ref target, args);
        }

        public NetworkViewID viewID
        {
            get
            {
                NetworkViewID value;
                Internal_GetViewID(out value);
                return value;
            }
            set { INTERNAL_CALL_Internal_SetViewID(this, ref value); }
        }

        public bool isMine { get { return viewID.isMine; } }

        public NetworkPlayer owner { get { return viewID.owner; } }

        public bool SetScope(NetworkPlayer player, bool relevancy) { return INTERNAL_CALL_SetScope(this, ref player, relevancy); }

        public static NetworkView Find(NetworkViewID viewID) { return INTERNAL_CALL_Find(ref viewID); }
    }
}

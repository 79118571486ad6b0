// An object's identity on the network. The transport's player-loop slot calls ZNetStaticUpdate
// once per playing frame while the transport runs; the networking library that gives it work
// ships apart from the player, so here it has none.
namespace QueltEngine.Networking
{
    public class NetworkIdentity : MonoBehaviour
    {
        static void ZNetStaticUpdate()
        {
        }
    }
}

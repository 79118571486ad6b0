// A round-trip measurement to a host: made with the address, it runs on the network manager's
// ping thread while the script polls isDone; time stays -1 until a measurement succeeded.
namespace QueltEngine
{
    public sealed partial class Ping
    {
        // The native ping this wrapper holds a reference to; zero once destroyed.
        internal System.IntPtr m_Ptr;

        ~Ping()
        {
            DestroyPing();
        }
    }
}

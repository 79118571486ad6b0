// The project's remote settings: the typed pairs of the last configuration the cloud service sent,
// and the announcement after each one. The engine calls CallOnUpdate on the main thread once per
// configuration that carried settings, also when it left none.
namespace QueltEngine
{
    public static partial class RemoteSettings
    {
        public delegate void UpdatedEventHandler();

        public static event UpdatedEventHandler Updated;

        internal static void CallOnUpdate()
        {
            UpdatedEventHandler handler = Updated;
            if (handler != null)
                handler();
        }
    }
}

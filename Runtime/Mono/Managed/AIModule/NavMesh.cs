// The navigation mesh as scripts see it. The engine calls the pre-update hook at the start of
// every frame's navigation work, before agents move.
namespace QueltEngine.AI
{
    public static partial class NavMesh
    {
        public delegate void OnNavMeshPreUpdate();

        public static OnNavMeshPreUpdate onPreUpdate;

        private static void Internal_CallOnNavMeshPreUpdate()
        {
            if (onPreUpdate != null)
                onPreUpdate();
        }
    }
}

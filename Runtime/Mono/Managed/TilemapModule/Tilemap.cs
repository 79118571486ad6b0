// The tilemap component as scripts see it. The cell refresh is what tile scripts reach through
// ITilemap; the rest of its members come with the tilemap's script bindings.
using System.Runtime.CompilerServices;

namespace QueltEngine.Tilemaps
{
    public sealed partial class Tilemap : GridLayout
    {
        public void RefreshTile(Vector3Int position)
        {
            INTERNAL_CALL_RefreshTile(this, ref position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_RefreshTile(Tilemap self, ref Vector3Int position);
    }
}

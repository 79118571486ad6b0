// The renderer of a tilemap as scripts see it: how its cells are cut into chunks, how many built
// chunks it keeps and for how long, the corner the chunks are drawn from, and how it meets sprite
// masks.
using System.Runtime.CompilerServices;

namespace QueltEngine.Tilemaps
{
    public sealed partial class TilemapRenderer : Renderer
    {
        public enum SortOrder
        {
            BottomLeft = 0,
            BottomRight = 1,
            TopLeft = 2,
            TopRight = 3,
        }

        public Vector3Int chunkSize
        {
            get { Vector3Int value; INTERNAL_get_chunkSize(this, out value); return value; }
            set { INTERNAL_set_chunkSize(this, ref value); }
        }

        public extern int maxChunkCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int maxFrameAge
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern SortOrder sortOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern SpriteMaskInteraction maskInteraction
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_chunkSize(TilemapRenderer self, out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_chunkSize(TilemapRenderer self, ref Vector3Int value);
    }
}

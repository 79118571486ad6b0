// The grid components as scripts see them: the abstract cell layout that a Grid and a Tilemap
// answer (a tilemap with its grid's values), and the Grid itself, whose cell settings scripts may
// change. Vectors cross to the engine by address, results come back through out parameters.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public abstract partial class GridLayout : Behaviour
    {
        public enum CellLayout
        {
            Rectangle = 0,
            Hexagon = 1,
            Isometric = 2,
            IsometricZAsY = 3,
        }

        public enum CellSwizzle
        {
            XYZ = 0,
            XZY = 1,
            YXZ = 2,
            YZX = 3,
            ZXY = 4,
            ZYX = 5,
        }

        public Vector3 cellSize
        {
            get { Vector3 value; INTERNAL_get_cellSize(this, out value); return value; }
        }

        public Vector3 cellGap
        {
            get { Vector3 value; INTERNAL_get_cellGap(this, out value); return value; }
        }

        public extern CellLayout cellLayout
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern CellSwizzle cellSwizzle
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public Vector3 CellToLocal(Vector3Int cellPosition)
        {
            Vector3 value;
            INTERNAL_CALL_CellToLocal(this, ref cellPosition, out value);
            return value;
        }

        public Vector3Int LocalToCell(Vector3 localPosition)
        {
            Vector3Int value;
            INTERNAL_CALL_LocalToCell(this, ref localPosition, out value);
            return value;
        }

        public Vector3 CellToLocalInterpolated(Vector3 cellPosition)
        {
            Vector3 value;
            INTERNAL_CALL_CellToLocalInterpolated(this, ref cellPosition, out value);
            return value;
        }

        public Vector3 LocalToCellInterpolated(Vector3 localPosition)
        {
            Vector3 value;
            INTERNAL_CALL_LocalToCellInterpolated(this, ref localPosition, out value);
            return value;
        }

        public Vector3 CellToWorld(Vector3Int cellPosition)
        {
            Vector3 value;
            INTERNAL_CALL_CellToWorld(this, ref cellPosition, out value);
            return value;
        }

        public Vector3Int WorldToCell(Vector3 worldPosition)
        {
            Vector3Int value;
            INTERNAL_CALL_WorldToCell(this, ref worldPosition, out value);
            return value;
        }

        public Vector3 LocalToWorld(Vector3 localPosition)
        {
            Vector3 value;
            INTERNAL_CALL_LocalToWorld(this, ref localPosition, out value);
            return value;
        }

        public Vector3 WorldToLocal(Vector3 worldPosition)
        {
            Vector3 value;
            INTERNAL_CALL_WorldToLocal(this, ref worldPosition, out value);
            return value;
        }

        public Bounds GetBoundsLocal(Vector3Int cellPosition)
        {
            Bounds value;
            INTERNAL_CALL_GetBoundsLocal(this, ref cellPosition, out value);
            return value;
        }

        public Vector3 GetLayoutCellCenter()
        {
            Vector3 value;
            INTERNAL_CALL_GetLayoutCellCenter(this, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_cellSize(GridLayout self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_cellGap(GridLayout self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_CellToLocal(GridLayout self, ref Vector3Int cellPosition, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_LocalToCell(GridLayout self, ref Vector3 localPosition, out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_CellToLocalInterpolated(GridLayout self, ref Vector3 cellPosition, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_LocalToCellInterpolated(GridLayout self, ref Vector3 localPosition, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_CellToWorld(GridLayout self, ref Vector3Int cellPosition, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_WorldToCell(GridLayout self, ref Vector3 worldPosition, out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_LocalToWorld(GridLayout self, ref Vector3 localPosition, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_WorldToLocal(GridLayout self, ref Vector3 worldPosition, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetBoundsLocal(GridLayout self, ref Vector3Int cellPosition, out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetLayoutCellCenter(GridLayout self, out Vector3 value);
    }

    public sealed partial class Grid : GridLayout
    {
        public new Vector3 cellSize
        {
            get { Vector3 value; INTERNAL_get_cellSize(this, out value); return value; }
            set { INTERNAL_set_cellSize(this, ref value); }
        }

        public new Vector3 cellGap
        {
            get { Vector3 value; INTERNAL_get_cellGap(this, out value); return value; }
            set { INTERNAL_set_cellGap(this, ref value); }
        }

        public new extern CellLayout cellLayout
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public new extern CellSwizzle cellSwizzle
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static Vector3 Swizzle(CellSwizzle swizzle, Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_Swizzle(swizzle, ref position, out value);
            return value;
        }

        public static Vector3 InverseSwizzle(CellSwizzle swizzle, Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_InverseSwizzle(swizzle, ref position, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_cellSize(Grid self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_cellSize(Grid self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_cellGap(Grid self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_cellGap(Grid self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Swizzle(CellSwizzle swizzle, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_InverseSwizzle(CellSwizzle swizzle, ref Vector3 position, out Vector3 value);
    }
}

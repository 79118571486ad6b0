// The line renderer as scripts see it: the width and colour settings of its shared line record,
// the corner, cap, alignment, texture and lighting settings, and its list of points. The internal
// calls come from its binding table; the colours and single points cross by reference.
namespace QueltEngine
{
    public sealed partial class LineRenderer
    {
        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }

        public Color endColor
        {
            get { Color value; INTERNAL_get_endColor(out value); return value; }
            set { INTERNAL_set_endColor(ref value); }
        }

        public Vector3 GetPosition(int index)
        {
            Vector3 value;
            INTERNAL_CALL_GetPosition(this, index, out value);
            return value;
        }

        public void SetPosition(int index, Vector3 position)
        {
            INTERNAL_CALL_SetPosition(this, index, ref position);
        }
    }
}

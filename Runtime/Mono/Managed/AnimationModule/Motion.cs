namespace QueltEngine
{
    // The base of what an animation plays: its externs come from the Motion family's table.
    public partial class Motion : Object
    {
        protected Motion() {}

        public Vector3 averageSpeed
        {
            get { Vector3 value; INTERNAL_get_averageSpeed(out value); return value; }
        }
    }
}

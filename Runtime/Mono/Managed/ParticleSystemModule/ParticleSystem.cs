// The particle system as scripts see it: its colour and three-angle rotation, the short forms of
// the hierarchy actions and emission over the internal calls, whose declarations the build
// generates from the particle system's table.
namespace QueltEngine
{
    public enum ParticleSystemStopBehavior
    {
        StopEmittingAndClear = 0,
        StopEmitting = 1
    }

    public enum ParticleSystemSimulationSpace
    {
        Local = 0,
        World = 1,
        Custom = 2
    }

    public enum ParticleSystemScalingMode
    {
        Hierarchy = 0,
        Local = 1,
        Shape = 2
    }

    public sealed partial class ParticleSystem : Component
    {
        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }

        public Vector3 startRotation3D
        {
            get { Vector3 value; INTERNAL_get_startRotation3D(out value); return value; }
            set { INTERNAL_set_startRotation3D(ref value); }
        }

        public void Play() { Play(true); }
        public void Pause() { Pause(true); }
        public void Clear() { Clear(true); }
        public bool IsAlive() { return IsAlive(true); }
        public void Stop() { Stop(true, ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(bool withChildren) { Stop(withChildren, ParticleSystemStopBehavior.StopEmitting); }
        public void Simulate(float t) { Simulate(t, true, true, true); }
        public void Simulate(float t, bool withChildren) { Simulate(t, withChildren, true, true); }
        public void Simulate(float t, bool withChildren, bool restart) { Simulate(t, withChildren, restart, true); }

        /// <summary>Emits a number of particles as the system's own emission makes them.</summary>
        public void Emit(int count)
        {
            INTERNAL_CALL_Emit(this, count);
        }
    }
}

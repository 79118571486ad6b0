// The cloth as scripts see it: the coefficient and collider-pair records in the engine's own
// layouts (the internal calls copy the coefficients as bytes and read the pairs' references in
// place, so the fields keep this order), and the vector properties over the internal calls, whose
// declarations the build generates from the cloth family's binding table.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSkinningCoefficient
    {
        public float maxDistance;
        public float collisionSphereDistance;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSphereColliderPair
    {
        SphereCollider m_First;
        SphereCollider m_Second;

        public ClothSphereColliderPair(SphereCollider a)
        {
            m_First = a;
            m_Second = null;
        }

        public ClothSphereColliderPair(SphereCollider a, SphereCollider b)
        {
            m_First = a;
            m_Second = b;
        }

        public SphereCollider first { get { return m_First; } set { m_First = value; } }
        public SphereCollider second { get { return m_Second; } set { m_Second = value; } }
    }

    public sealed partial class Cloth : Component
    {
        public Vector3 externalAcceleration
        {
            get { Vector3 value; INTERNAL_get_externalAcceleration(out value); return value; }
            set { INTERNAL_set_externalAcceleration(ref value); }
        }

        public Vector3 randomAcceleration
        {
            get { Vector3 value; INTERNAL_get_randomAcceleration(out value); return value; }
            set { INTERNAL_set_randomAcceleration(ref value); }
        }

        public void ClearTransformMotion() { INTERNAL_CALL_ClearTransformMotion(this); }
    }
}

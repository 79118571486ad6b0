// What scripts ask of any engine object: its identity and name, its destruction, and the search
// for every loaded object of a type. The engine answers through internal calls.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public partial class Object
    {
        public int GetInstanceID()
        {
            return GetInstanceIDOf(this);
        }

        public string name
        {
            get { return GetName(this); }
            set { SetName(this, value); }
        }

        public override string ToString()
        {
            return name;
        }

        public static void Destroy(Object obj)
        {
            Destroy(obj, 0.0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetInstanceIDOf(Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetName(Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetName(Object obj, string name);
    }
}

// Script assets: engine objects without a GameObject, backed by an instance of a class derived
// from ScriptableObject. Made with CreateInstance; `new` works but is warned about.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public partial class ScriptableObject : Object
    {
        public ScriptableObject()
        {
            Internal_CreateScriptableObject(this);
        }

        public void SetDirty()
        {
            INTERNAL_CALL_SetDirty(this);
        }

        public static ScriptableObject CreateInstance(Type type)
        {
            return CreateInstanceFromType(type);
        }

        public static T CreateInstance<T>() where T : ScriptableObject
        {
            return (T)CreateInstance(typeof(T));
        }
    }
}

// Class queries the engine asks of script classes through their Type objects.
using System;

namespace QueltEngine
{
    [AttributeUsage(AttributeTargets.Class)]
    public class DefaultExecutionOrder : Attribute
    {
        public int order;
        public DefaultExecutionOrder(int order) { this.order = order; }
    }

    internal static class AttributeHelperEngine
    {
        static int GetDefaultExecutionOrderFor(Type klass)
        {
            object[] found = klass.GetCustomAttributes(typeof(DefaultExecutionOrder), true);
            return found.Length != 0 ? ((DefaultExecutionOrder)found[0]).order : 0;
        }

        // No attribute of this assembly forbids a second component or asks for others: every
        // class answers none.
        static Type GetParentTypeDisallowingMultipleInclusion(Type klass)
        {
            return null;
        }

        static Type[] GetRequiredComponents(Type klass)
        {
            return null;
        }

        static bool CheckIsEditorScript(Type klass)
        {
            return false;
        }
    }
}

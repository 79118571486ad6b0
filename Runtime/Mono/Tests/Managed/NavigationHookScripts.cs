// A script's listener on the navigation pre-update hook, for the navigation binding tests: it
// counts the calls, or throws from them.
using System;
using QueltEngine.AI;

namespace QueltTests
{
    public static class NavigationHookScripts
    {
        static int s_Calls;

        public static void Listen()
        {
            s_Calls = 0;
            NavMesh.onPreUpdate = () => ++s_Calls;
        }

        public static void ListenAndThrow()
        {
            NavMesh.onPreUpdate = () => { throw new InvalidOperationException("the listener fails"); };
        }

        public static int Calls()
        {
            return s_Calls;
        }

        public static void Stop()
        {
            NavMesh.onPreUpdate = null;
        }
    }
}

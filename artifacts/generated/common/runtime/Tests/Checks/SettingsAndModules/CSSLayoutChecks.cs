// The layout engine's family has no native side in this player: its names are registered by
// nothing, so a managed call of one fails with the runtime's missing-method exception.
using System;
using QueltEngine.CSSLayout;

public class CSSLayoutChecks : GraphicsCheckGroup
{
    public override string Name { get { return "CSSLayout"; } }

    public override void Run()
    {
        Check.Throws<MissingMethodException>(() => Native.CSSNodeGetInstanceCount(), null,
            "CSSNodeGetInstanceCount has no native implementation");
    }
}

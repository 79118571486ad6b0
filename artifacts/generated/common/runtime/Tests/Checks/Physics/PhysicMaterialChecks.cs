// The material family: a script's material with its name and the reset values, the properties
// through their corrections, the combine modes in the scripts' numbering, the obsolete members,
// and a destroyed material raising for its members.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class PhysicMaterialChecks : CheckGroup
{
    public override string Name { get { return "PhysicMaterial"; } }

    public override void Run()
    {
        PhysicMaterial ice = new PhysicMaterial("Ice");
        Check.Equal("Ice", ice.name, "the script's name");
        Check.True(ice.dynamicFriction == 0.6f && ice.staticFriction == 0.6f && ice.bounciness == 0f, "the reset values");
        PhysicMaterial unnamed = new PhysicMaterial();
        Check.Equal("", unnamed.name, "no name");
        Object.DestroyImmediate(unnamed);

        ice.dynamicFriction = 0.05f;
        ice.staticFriction = 0.1f;
        Check.True(ice.dynamicFriction == 0.05f && ice.staticFriction == 0.1f, "the frictions");
        ice.dynamicFriction = -1f;
        Check.Equal(0f, ice.dynamicFriction, "a negative dynamic friction (logged)");
        ice.bounciness = 1.5f;
        Check.Equal(1f, ice.bounciness, "a bounciness of 1.5 (logged)");
        ice.bounciness = 0.5f;
        Check.Equal(0.5f, ice.bounciness, "a bounciness of 0.5");

        foreach (PhysicMaterialCombine mode in new[] { PhysicMaterialCombine.Average, PhysicMaterialCombine.Multiply,
                     PhysicMaterialCombine.Minimum, PhysicMaterialCombine.Maximum })
        {
            ice.frictionCombine = mode;
            ice.bounceCombine = mode;
            Check.Equal(mode, ice.frictionCombine, "the friction combine mode");
            Check.Equal(mode, ice.bounceCombine, "the bounce combine mode");
        }
        ice.frictionCombine = (PhysicMaterialCombine)9;
        Check.Equal(PhysicMaterialCombine.Average, ice.frictionCombine, "an unknown combine mode is the average");

        ice.dynamicFriction2 = 3f;
        ice.staticFriction2 = 3f;
        Check.True(ice.dynamicFriction2 == 0f && ice.staticFriction2 == 0f, "the obsolete members");

        Object.DestroyImmediate(ice);
        Check.Throws<NullReferenceException>(() => ice.bounciness = 0.1f, "", "bounciness of a destroyed material");
        Check.Throws<NullReferenceException>(() => { PhysicMaterialCombine mode = ice.frictionCombine; }, "",
            "frictionCombine of a destroyed material");
    }
}

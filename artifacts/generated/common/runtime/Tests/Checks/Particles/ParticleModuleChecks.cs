// The particle modules in the player: the main and emission modules' settings through module
// values, curves and colours crossing as copies in every mode, the burst slots' clamps and
// refusals, and module values made by script.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class ParticleModuleChecks : CheckGroup
{
    public override string Name { get { return "ParticleModules"; } }

    const string OwnModuleMessage = "Do not create your own module instances, get them from a ParticleSystem instance";

    public override void Run()
    {
        GameObject made = new GameObject("particle module checks");
        GameObject space = new GameObject("particle module checks space");
        try
        {
            ParticleSystem system = made.AddComponent<ParticleSystem>();
            system.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
            CheckCurves(system);
            CheckColors(system);
            CheckMainSettings(system, space.transform);
            CheckBursts(system);
            CheckLifetimeModules(system);
            CheckShape(system);
            CheckNoiseLightsTrails(system);
            CheckCustomDataCurves(system);
            CheckTextureSheet(system);
            CheckCollisionCurves(system);
            CheckSubEmitters(system);
            CheckMadeByScript();
            CheckColorCopies(system);
            CheckDestroyedSystem();
        }
        finally
        {
            Object.DestroyImmediate(made);
            Object.DestroyImmediate(space);
        }
    }

    static void CheckCurves(ParticleSystem system)
    {
        ParticleSystem.MainModule main = system.main;
        main.startLifetime = 3f;
        ParticleSystem.MinMaxCurve constant = main.startLifetime;
        Check.Equal(ParticleSystemCurveMode.Constant, constant.mode, "a constant's mode");
        Check.Equal(0f, constant.constantMin, "a constant has no lower constant");
        Check.Equal(3f, constant.constantMax, "the constant");
        Check.Equal(3f, system.startLifetime, "the component reads the same record");

        main.startSpeed = new ParticleSystem.MinMaxCurve(2f, 5f);
        ParticleSystem.MinMaxCurve two = main.startSpeed;
        Check.Equal(ParticleSystemCurveMode.TwoConstants, two.mode, "two constants");
        Check.Equal(2f, two.constantMin, "the lower constant");
        Check.Equal(5f, two.constantMax, "the upper constant");

        AnimationCurve ramp = new AnimationCurve(new Keyframe(0f, 0f, 1f, 1f), new Keyframe(1f, 1f, 1f, 1f));
        main.startSize = new ParticleSystem.MinMaxCurve(4f, ramp);
        Check.Equal(4f, main.startSizeMultiplier, "the curve multiplier");
        ParticleSystem.MinMaxCurve curve = main.startSize;
        Check.Equal(ParticleSystemCurveMode.Curve, curve.mode, "the curve mode");
        Check.True(curve.curveMax != null && curve.curveMax != ramp, "the curve reads back as a new curve");
        Check.Equal(1f, curve.curveMax.Evaluate(1f), "the copied keys");
        curve.curveMax.MoveKey(1, new Keyframe(1f, 9f));
        Check.Equal(1f, main.startSize.curveMax.Evaluate(1f), "a curve changed by script changes nothing until set");
        main.startSizeMultiplier = 2f;
        Check.Equal(2f, main.startSize.curveMultiplier, "the multiplier is the curve's scalar");

        main.gravityModifier = new ParticleSystem.MinMaxCurve(1f, (AnimationCurve)null);
        Check.Equal(1, main.gravityModifier.curveMax.length, "a null curve is stored as one key");

        ParticleSystem.MinMaxCurve odd = new ParticleSystem.MinMaxCurve(-1f, 6f);
        odd.mode = (ParticleSystemCurveMode)5;
        main.startRotation = odd;
        Check.Equal(ParticleSystemCurveMode.TwoConstants, main.startRotation.mode, "an unknown mode is stored as two constants");
        Check.Equal(-1f, main.startRotation.constantMin, "its lower constant");
    }

    static void CheckColors(ParticleSystem system)
    {
        ParticleSystem.MainModule main = system.main;
        main.startColor = new Color(0f, 1f, 0f, 1f);
        Check.Equal(new Color(0f, 1f, 0f, 1f), main.startColor.color, "a single colour");
        Check.Equal(new Color(0f, 1f, 0f, 1f), system.startColor, "the component reads the same record");

        main.startColor = new ParticleSystem.MinMaxGradient(new Color(1f, 0f, 0f, 1f), new Color(0f, 0f, 1f, 0.5f));
        ParticleSystem.MinMaxGradient two = main.startColor;
        Check.Equal(ParticleSystemGradientMode.TwoColors, two.mode, "two colours");
        Check.Equal(new Color(1f, 0f, 0f, 1f), two.colorMin, "the lower colour");
        Check.Equal(new Color(0f, 0f, 1f, 0.5f), two.colorMax, "the upper colour");

        Gradient red = new Gradient();
        red.SetKeys(new GradientColorKey[] { new GradientColorKey(new Color(1f, 0f, 0f), 0f), new GradientColorKey(new Color(1f, 0f, 0f), 1f) },
            new GradientAlphaKey[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(1f, 1f) });
        main.startColor = new ParticleSystem.MinMaxGradient(red, null);
        ParticleSystem.MinMaxGradient gradients = main.startColor;
        Check.Equal(ParticleSystemGradientMode.TwoGradients, gradients.mode, "two gradients");
        Check.True(gradients.gradientMin != null && gradients.gradientMin != red, "the gradient reads back as a new gradient");
        Check.Equal(new Color(1f, 0f, 0f, 1f), gradients.gradientMin.Evaluate(0.5f), "the copied keys");
        Check.Equal(new Color(1f, 1f, 1f, 1f), gradients.gradientMax.Evaluate(0.5f), "a null gradient is stored white");
    }

    static void CheckMainSettings(ParticleSystem system, Transform space)
    {
        ParticleSystem.MainModule main = system.main;
        main.duration = 2.5f;
        Check.Equal(2.5f, system.duration, "the duration is the system's");
        main.loop = false;
        Check.True(!system.loop, "loop");
        main.maxParticles = -2;
        Check.Equal(0, main.maxParticles, "a negative limit keeps none");
        main.maxParticles = 100;
        main.simulationSpace = ParticleSystemSimulationSpace.Custom;
        main.customSimulationSpace = space;
        Check.True(main.customSimulationSpace == space, "the custom simulation space");
        main.customSimulationSpace = null;
        Check.True(main.customSimulationSpace == null, "no custom simulation space");
        main.simulationSpace = ParticleSystemSimulationSpace.Local;
        main.stopAction = ParticleSystemStopAction.Disable;
        Check.Equal(ParticleSystemStopAction.Disable, main.stopAction, "the stop action");
        main.stopAction = ParticleSystemStopAction.None;
        main.startSize3D = true;
        Check.True(main.startSize3D, "sizes per axis");
        main.startSize3D = false;
    }

    static void CheckBursts(ParticleSystem system)
    {
        ParticleSystem.EmissionModule emission = system.emission;
        emission.burstCount = 0;
        Check.Throws<IndexOutOfRangeException>(() => emission.GetBurst(0), "index (0) is out of bounds (0--1)", "no burst to read");
        emission.burstCount = 20;
        Check.Equal(8, emission.burstCount, "at most eight bursts");
        emission.SetBursts(new ParticleSystem.Burst[] {
            new ParticleSystem.Burst(0f, new ParticleSystem.MinMaxCurve(5f), 0, 0.1f),
            new ParticleSystem.Burst(1f, new ParticleSystem.MinMaxCurve(6f), 2, 0.2f),
            new ParticleSystem.Burst(2f, new ParticleSystem.MinMaxCurve(3f, 7f), 3, 0.3f) });
        Check.Equal(3, emission.burstCount, "three bursts");
        Check.Equal(0, emission.GetBurst(0).cycleCount, "a cycle count of 0 reads back 0");
        ParticleSystem.Burst last = emission.GetBurst(9);
        Check.Equal(2f, last.time, "an index past the bursts reads the last");
        Check.Equal(7f, last.count.constantMax, "its count");
        Check.Equal(3, last.cycleCount, "its cycle count");
        Check.Throws<IndexOutOfRangeException>(() => emission.SetBurst(8, last), "index (8) is out of bounds (0-7)", "a slot past eight");
        Check.Throws<IndexOutOfRangeException>(() => emission.GetBurst(-1), "index (-1) is out of bounds (0-2)", "a negative index");
        emission.rateOverTime = 0f;
        Check.Equal(0f, emission.rateOverTimeMultiplier, "the rate");
        emission.enabled = false;
        Check.True(!system.emission.enabled, "the emission switch");
    }

    static void CheckLifetimeModules(ParticleSystem system)
    {
        ParticleSystem.VelocityOverLifetimeModule velocity = system.velocityOverLifetime;
        velocity.enabled = true;
        velocity.y = new ParticleSystem.MinMaxCurve(1f, 3f);
        Check.Equal(3f, system.velocityOverLifetime.yMultiplier, "the velocity's y");
        Check.Equal(1f, system.velocityOverLifetime.y.constantMin, "the velocity's lower y");
        velocity.enabled = false;
        ParticleSystem.LimitVelocityOverLifetimeModule limit = system.limitVelocityOverLifetime;
        limit.dampen = 0.5f;
        limit.separateAxes = true;
        Check.Equal(0.5f, system.limitVelocityOverLifetime.dampen, "the limit's dampen");
        Check.True(system.limitVelocityOverLifetime.separateAxes, "the limit's axes");
        ParticleSystem.InheritVelocityModule inherit = system.inheritVelocity;
        inherit.mode = ParticleSystemInheritVelocityMode.Current;
        Check.Equal(ParticleSystemInheritVelocityMode.Current, system.inheritVelocity.mode, "the inherit mode");
        ParticleSystem.SizeOverLifetimeModule size = system.sizeOverLifetime;
        AnimationCurve shrink = new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 0f));
        size.x = new ParticleSystem.MinMaxCurve(2f, shrink);
        Check.Equal(0f, system.sizeOverLifetime.x.curve.Evaluate(1f), "the size curve");
        Check.Equal(2f, system.sizeOverLifetime.xMultiplier, "the size multiplier");
        ParticleSystem.SizeBySpeedModule bySpeed = system.sizeBySpeed;
        bySpeed.range = new Vector2(1f, 4f);
        Check.Equal(new Vector2(1f, 4f), system.sizeBySpeed.range, "the size speed range");
        ParticleSystem.ColorOverLifetimeModule color = system.colorOverLifetime;
        color.color = new ParticleSystem.MinMaxGradient(new Color(0f, 0f, 1f, 1f));
        Check.Equal(new Color(0f, 0f, 1f, 1f), system.colorOverLifetime.color.color, "the colour over lifetime");
        ParticleSystem.RotationBySpeedModule rotation = new ParticleSystem.RotationBySpeedModule();
        Check.Equal(Vector2.zero, rotation.range, "a range of a module made by script reads zero");
        Check.Throws<NullReferenceException>(() => rotation.range = Vector2.one, OwnModuleMessage, "a range of a module made by script");
    }

    static void CheckShape(ParticleSystem system)
    {
        ParticleSystem.ShapeModule shape = system.shape;
        shape.shapeType = ParticleSystemShapeType.Box;
        Check.Equal(ParticleSystemShapeType.Box, system.shape.shapeType, "the shape type");
        shape.radius = -1f;
        Check.Equal(-1f, system.shape.radius, "a radius is stored without a range test");
        shape.arcMode = ParticleSystemShapeMultiModeValue.PingPong;
        Check.Equal(ParticleSystemShapeMultiModeValue.PingPong, system.shape.arcMode, "the arc mode");
        shape.scale = new Vector3(1f, 2f, 3f);
        Check.Equal(new Vector3(1f, 2f, 3f), system.shape.scale, "the shape's scale");
        shape.arcSpeed = new ParticleSystem.MinMaxCurve(2f);
        Check.Equal(2f, system.shape.arcSpeedMultiplier, "the arc speed");
        Mesh mesh = new Mesh();
        shape.mesh = mesh;
        Check.True(system.shape.mesh == mesh, "the shape's mesh");
        shape.mesh = null;
        Check.True(system.shape.mesh == null, "no mesh");
        Object.DestroyImmediate(mesh);
        shape.shapeType = ParticleSystemShapeType.Cone;
        shape.radius = 1f;
        Check.Equal(0f, new ParticleSystem.ShapeModule().radius, "the radius of a module made by script reads 0");
    }

    static void CheckNoiseLightsTrails(ParticleSystem system)
    {
        ParticleSystem.NoiseModule noise = system.noise;
        noise.octaveCount = 3;
        noise.quality = ParticleSystemNoiseQuality.Low;
        noise.sizeAmount = new ParticleSystem.MinMaxCurve(0.5f);
        Check.Equal(3, system.noise.octaveCount, "the noise octaves");
        Check.Equal(ParticleSystemNoiseQuality.Low, system.noise.quality, "the noise quality");
        Check.Equal(0.5f, system.noise.sizeAmount.constant, "the noise size amount");
        ParticleSystem.LightsModule lights = system.lights;
        lights.maxLights = 4;
        lights.intensityMultiplier = 2f;
        Check.Equal(4, system.lights.maxLights, "the most lights");
        Check.Equal(2f, system.lights.intensity.constant, "the light intensity");
        Check.True(system.lights.light == null, "no light prefab");
        ParticleSystem.TrailModule trails = system.trails;
        trails.textureMode = ParticleSystemTrailTextureMode.RepeatPerSegment;
        Check.Equal(ParticleSystemTrailTextureMode.RepeatPerSegment, system.trails.textureMode, "the trail texture mode");
        trails.worldSpace = true;
        Check.True(system.trails.worldSpace, "trails in world space");
        trails.worldSpace = false;
        trails.colorOverTrail = new Color(1f, 0f, 0f, 1f);
        Check.Equal(new Color(1f, 0f, 0f, 1f), system.trails.colorOverTrail.color, "the colour over the trail");
        Check.Throws<NullReferenceException>(() => { ParticleSystem.TrailModule made = new ParticleSystem.TrailModule(); made.ratio = 1f; },
            OwnModuleMessage, "a trail setting of a module made by script");
    }

    static void CheckCustomDataCurves(ParticleSystem system)
    {
        ParticleSystem.CustomDataModule custom = system.customData;
        custom.SetVector(ParticleSystemCustomData.Custom2, 3, new ParticleSystem.MinMaxCurve(1f, 2f));
        Check.Equal(2f, system.customData.GetVector(ParticleSystemCustomData.Custom2, 3).constantMax, "a custom vector component");
        Check.Throws<IndexOutOfRangeException>(() => custom.SetVector(ParticleSystemCustomData.Custom1, 4, 1f),
            "index (4) is out of bounds (0-3)", "a fifth component");
        custom.SetColor(ParticleSystemCustomData.Custom1, new Color(0f, 1f, 0f, 1f));
        Check.Equal(new Color(0f, 1f, 0f, 1f), system.customData.GetColor(ParticleSystemCustomData.Custom1).color, "a custom colour");
    }

    static void CheckTextureSheet(ParticleSystem system)
    {
        ParticleSystem.TextureSheetAnimationModule sheet = system.textureSheetAnimation;
        sheet.numTilesX = 4;
        sheet.cycleCount = 3;
        Check.Equal(4, system.textureSheetAnimation.numTilesX, "the tiles across");
        Check.Equal(3, system.textureSheetAnimation.cycleCount, "the cycle count");
        sheet.uvChannelMask = UVChannelFlags.UV0 | UVChannelFlags.UV2;
        Check.Equal(UVChannelFlags.UV0 | UVChannelFlags.UV2, system.textureSheetAnimation.uvChannelMask, "the sets the sheet animates");
        Check.Equal(1, sheet.spriteCount, "a new system's list holds one empty slot");
        Check.True(sheet.GetSprite(0) == null, "the empty slot");
        Check.Throws<NullReferenceException>(() => sheet.AddSprite(null), "sprite is null", "a null sprite");
        // The one past the end and one well past it: the text names the index asked, not the count.
        foreach (int index in new[] { 1, 5 })
            Check.Throws<IndexOutOfRangeException>(() => sheet.GetSprite(index), "index (" + index + ") is out of bounds (0-0)",
                "sprite " + index + " past the list");
        Texture2D texture = new Texture2D(4, 4);
        Sprite sprite = Sprite.Create(texture, new Rect(0f, 0f, 4f, 4f), new Vector2(0.5f, 0.5f));
        try
        {
            sheet.AddSprite(sprite);
            Check.Equal(1, sheet.spriteCount, "the first sprite takes the empty slot's place");
            Check.True(sheet.GetSprite(0) == sprite, "the added sprite");
            sheet.RemoveSprite(0);
        }
        finally
        {
            Object.DestroyImmediate(sprite);
            Object.DestroyImmediate(texture);
        }
    }

    static void CheckCollisionCurves(ParticleSystem system)
    {
        ParticleSystem.CollisionModule collision = system.collision;
        AnimationCurve ramp = new AnimationCurve(new Keyframe(0f, 0f, 1f, 1f), new Keyframe(1f, 1f, 1f, 1f));
        collision.dampen = new ParticleSystem.MinMaxCurve(0.5f, ramp);
        ParticleSystem.MinMaxCurve dampen = system.collision.dampen;
        Check.Equal(ParticleSystemCurveMode.Curve, dampen.mode, "the dampen curve's mode");
        Check.Equal(0.5f, system.collision.dampenMultiplier, "its multiplier is the curve's scalar");
        Check.True(dampen.curveMax != null && dampen.curveMax != ramp, "the dampen curve reads back as a copy");
        collision.bounce = new ParticleSystem.MinMaxCurve(0.25f, 0.75f);
        Check.Equal(0.25f, system.collision.bounce.constantMin, "the bounce's lower constant");
        Check.Equal(0.75f, system.collision.bounceMultiplier, "the bounce's upper constant is its multiplier");
        collision.lifetimeLoss = 0.125f;
        Check.Equal(0.125f, system.collision.lifetimeLoss.constantMax, "the lifetime loss");
        Check.Throws<NullReferenceException>(() => { ParticleSystem.MinMaxCurve c = new ParticleSystem.CollisionModule().bounce; },
            OwnModuleMessage, "a collision curve of a module made by script");
    }

    static void CheckSubEmitters(ParticleSystem system)
    {
        GameObject birthObject = new GameObject("particle module checks birth");
        GameObject deathObject = new GameObject("particle module checks death");
        try
        {
            ParticleSystem birth = birthObject.AddComponent<ParticleSystem>();
            ParticleSystem death = deathObject.AddComponent<ParticleSystem>();
            ParticleSystem.SubEmittersModule sub = system.subEmitters;
            Check.Equal(0, sub.subEmittersCount, "a new system has no sub-emitters");
            Check.Throws<NullReferenceException>(() => sub.AddSubEmitter(null, ParticleSystemSubEmitterType.Birth,
                ParticleSystemSubEmitterProperties.InheritNothing), "subEmitter is null", "a null sub-emitter");
            sub.AddSubEmitter(birth, ParticleSystemSubEmitterType.Birth, ParticleSystemSubEmitterProperties.InheritColor);
            sub.AddSubEmitter(death, ParticleSystemSubEmitterType.Death, ParticleSystemSubEmitterProperties.InheritEverything);
            Check.Equal(2, sub.subEmittersCount, "two sub-emitters");
            Check.True(sub.GetSubEmitterSystem(1) == death, "the second sub-emitter's system");
            Check.Equal(ParticleSystemSubEmitterType.Death, sub.GetSubEmitterType(1), "its type");
            Check.Equal(ParticleSystemSubEmitterProperties.InheritEverything, sub.GetSubEmitterProperties(1), "its properties");
            Check.True(sub.birth0 == birth, "the older birth slot reads the first birth entry");
            Check.True(sub.death0 == death, "the first death entry, wherever it stands");
            Check.True(sub.death1 == null, "there is no second one");
            Check.True(sub.collision0 == null, "nor a collision entry");
            Check.Throws<IndexOutOfRangeException>(() => sub.GetSubEmitterType(2), "index (2) is out of bounds (0-1)",
                "an index past the list");
            Check.Throws<IndexOutOfRangeException>(() => sub.RemoveSubEmitter(-1), "index (-1) is out of bounds (0-1)",
                "a negative index");
            sub.death0 = birth;
            Check.Equal(2, sub.subEmittersCount, "a slot of its own kind is replaced");
            Check.True(sub.GetSubEmitterSystem(1) == birth, "in place");
            sub.death0 = death;
            sub.RemoveSubEmitter(0);
            Check.Equal(1, sub.subEmittersCount, "one left");
            Check.True(sub.GetSubEmitterSystem(0) == death, "the later entry moved down");
            sub.collision0 = birth;
            Check.Equal(2, sub.subEmittersCount, "a slot of another kind appends");
            Check.Equal(ParticleSystemSubEmitterType.Collision, sub.GetSubEmitterType(1), "as a collision entry");
            sub.RemoveSubEmitter(1);
            sub.RemoveSubEmitter(0);
            Check.Equal(0, sub.subEmittersCount, "emptied");
            Check.Throws<NullReferenceException>(() => new ParticleSystem.SubEmittersModule().GetSubEmitterProperties(0), null,
                "a sub-emitter list of a module made by script");
            Check.Equal(0, new ParticleSystem.SubEmittersModule().subEmittersCount, "whose count reads 0");
        }
        finally
        {
            Object.DestroyImmediate(birthObject);
            Object.DestroyImmediate(deathObject);
        }
    }

    static void CheckMadeByScript()
    {
        ParticleSystem.MainModule main = new ParticleSystem.MainModule();
        Check.Equal(0f, main.duration, "a plain setting of a module made by script reads 0");
        Check.Equal(0f, main.startSpeedMultiplier, "a multiplier of a module made by script reads 0");
        Check.Throws<NullReferenceException>(() => main.duration = 1f, OwnModuleMessage, "a main setting of a module made by script");
        Check.Throws<NullReferenceException>(() => { ParticleSystem.MinMaxCurve c = main.startSpeed; }, OwnModuleMessage,
            "a curve of a module made by script");
        Check.Throws<NullReferenceException>(() => { ParticleSystem.MinMaxGradient g = main.startColor; }, OwnModuleMessage,
            "a colour of a module made by script");
        ParticleSystem.EmissionModule emission = new ParticleSystem.EmissionModule();
        Check.Equal(0f, emission.GetBurst(0).time, "a burst of a module made by script is a zero burst");
        emission.SetBurst(0, new ParticleSystem.Burst(1f, 2));
        Check.Throws<NullReferenceException>(() => emission.burstCount = 1, OwnModuleMessage, "the burst count of a module made by script");
    }
    // Every read of a colour hands out gradients of its own: two reads of two gradients give four,
    // and a changed copy leaves the system's gradient as it was.
    static void CheckColorCopies(ParticleSystem system)
    {
        ParticleSystem.MainModule main = system.main;
        Gradient red = new Gradient();
        red.SetKeys(new GradientColorKey[] { new GradientColorKey(new Color(1f, 0f, 0f), 0f), new GradientColorKey(new Color(1f, 0f, 0f), 1f) },
            new GradientAlphaKey[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(1f, 1f) });
        Gradient blue = new Gradient();
        blue.SetKeys(new GradientColorKey[] { new GradientColorKey(new Color(0f, 0f, 1f), 0f), new GradientColorKey(new Color(0f, 0f, 1f), 1f) },
            new GradientAlphaKey[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(1f, 1f) });
        main.startColor = new ParticleSystem.MinMaxGradient(red, blue);
        ParticleSystem.MinMaxGradient first = main.startColor;
        ParticleSystem.MinMaxGradient second = main.startColor;
        Gradient[] read = { first.gradientMin, first.gradientMax, second.gradientMin, second.gradientMax, red, blue };
        for (int i = 0; i < 4; ++i)
        {
            Check.True(read[i] != null, "gradient " + i + " of two reads is there");
            for (int j = i + 1; j < read.Length; ++j)
                Check.True(!ReferenceEquals(read[i], read[j]), "gradients " + i + " and " + j + " of two reads are distinct");
        }
        Check.Equal(new Color(0f, 0f, 1f, 1f), second.gradientMax.Evaluate(0.5f), "the second read's upper gradient");

        main.startColor = new ParticleSystem.MinMaxGradient(red);
        Gradient copy = main.startColor.gradient;
        copy.SetKeys(blue.colorKeys, blue.alphaKeys);
        Check.Equal(new Color(1f, 0f, 0f, 1f), main.startColor.gradient.Evaluate(0.5f), "a changed copy leaves the system's gradient");
        main.startColor = new Color(1f, 1f, 1f, 1f);
    }

    // Module values of a system destroyed since: the main module reads off, the plane and collider
    // limits stay, a setter refuses with its text and the other calls with a plain NullReferenceException.
    static void CheckDestroyedSystem()
    {
        GameObject gone = new GameObject("particle module checks destroyed");
        ParticleSystem system = gone.AddComponent<ParticleSystem>();
        ParticleSystem.MainModule main = system.main;
        ParticleSystem.TextureSheetAnimationModule sheet = system.textureSheetAnimation;
        ParticleSystem.CollisionModule collision = system.collision;
        ParticleSystem.TriggerModule trigger = system.trigger;
        Check.True(main.enabled, "a live system's main module is on");
        Object.DestroyImmediate(gone);
        Check.True(!main.enabled, "a destroyed system's main module reads off");
        Check.Equal(6, collision.maxPlaneCount, "the planes a collision module holds");
        Check.Equal(6, trigger.maxColliderCount, "the colliders a trigger module holds");
        Check.Throws<NullReferenceException>(() => main.duration = 2f, OwnModuleMessage, "a setting of a destroyed system");
        Check.Throws<NullReferenceException>(() => sheet.enabled = true, OwnModuleMessage, "the sheet switch of a destroyed system");
        Check.Throws<NullReferenceException>(() => { int n = sheet.spriteCount; }, null, "the sprite list of a destroyed system");
        Check.Throws<NullReferenceException>(() => sheet.AddSprite(null), "sprite is null", "a null sprite comes first");
    }
}

using MivraEngine;

namespace MivraBench
{
    // Script loops that sample a curve through AnimationCurve.Evaluate.
    public static class AnimationCurveBenchmark
    {
        // The same keys as the native baseline's curve.
        public static AnimationCurve MakeCurve()
        {
            return new AnimationCurve(new Keyframe(0, 0, 1, 1), new Keyframe(1, 2, 0, 0), new Keyframe(2, 1, -1, -1),
                                      new Keyframe(3, 3, 2, 2));
        }

        public static float Evaluate(AnimationCurve curve, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; i++)
                sum += curve.Evaluate(i * 0.001f);
            return sum;
        }
    }
}

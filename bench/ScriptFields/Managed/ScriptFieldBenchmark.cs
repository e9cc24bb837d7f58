using System.Collections.Generic;
using MivraEngine;

namespace MivraBench
{
    // A script with a large float array and a large list of vectors.
    public class ScriptFieldBenchmark
    {
        public float[] floats;
        public List<Vector3> vectors;

        public static ScriptFieldBenchmark Create(int count)
        {
            ScriptFieldBenchmark script = new ScriptFieldBenchmark();
            script.floats = new float[count];
            script.vectors = new List<Vector3>(count);
            for (int i = 0; i < count; i++)
            {
                script.floats[i] = i * 0.5f;
                Vector3 v;
                v.x = i;
                v.y = -i;
                v.z = 1;
                script.vectors.Add(v);
            }
            return script;
        }
    }
}

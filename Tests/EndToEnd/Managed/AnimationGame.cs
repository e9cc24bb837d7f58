using System;
using MivraEngine;

namespace MivraTests
{
    // Loads its clip from the resources and samples it onto itself at a time
    // inside the clip and at one past its end (the clip loops), logging the
    // child's position and the field the clip animates; then a null clip,
    // and quits.
    public class ClipSampler : MonoBehaviour
    {
        public float speed;

        void Start()
        {
            try
            {
                Sample();
            }
            finally
            {
                Application.Quit();
            }
        }

        void Sample()
        {
            AnimationClip clip = (AnimationClip)Resources.Load("clips/swing", typeof(AnimationClip));
            Transform arm = transform.Find("Arm");
            foreach (float time in new float[] {0.5f, 2.25f})
            {
                gameObject.SampleAnimation(clip, time);
                Vector3 position = arm.localPosition;
                Console.WriteLine("sample " + time.ToString("F2") + ": arm " + position.x.ToString("F3") + " " +
                                  position.y.ToString("F3") + " speed " + speed.ToString("F3"));
            }
            try
            {
                gameObject.SampleAnimation(null, 0.0f);
                Console.WriteLine("sample null clip: no exception");
            }
            catch (NullReferenceException)
            {
                Console.WriteLine("sample null clip: NullReferenceException");
            }
        }
    }
}

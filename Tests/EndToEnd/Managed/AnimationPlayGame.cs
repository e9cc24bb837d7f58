using System;
using MivraEngine;

namespace MivraTests
{
    // Plays the stored clip "walk" (a loop with an event at its middle),
    // builds the clip "wave" with a curve and an event, cross-fades to it and
    // logs the arm's sampled position each frame, at ten frames per second.
    public class AnimationPlayer : MonoBehaviour
    {
        int frame;
        Transform arm;
        AnimationEvent keptEvent;
        public AnimationCurve ease;
        public AnimationCurve unset;

        void Start()
        {
            Time.captureFramerate = 10;
            Console.WriteLine("play stored curve " + ease.length + " keys, " + ease.Evaluate(0.5f).ToString("F2") +
                              " at 0.5, " + ease.Evaluate(2.5f).ToString("F2") + " at 2.5 (" + ease.postWrapMode +
                              "), unset " + unset.length + " keys");
            arm = transform.Find("Arm");
            AnimationClip wave = new AnimationClip();
            AnimationCurve rise = new AnimationCurve(new Keyframe(0, 0, 4, 4), new Keyframe(1, 4, 4, 4));
            wave.SetCurve("Arm", typeof(Transform), "localPosition.y", rise);
            wave.SetCurve("Arm", typeof(Transform), "localPosition.x", null);
            AnimationEvent waved = new AnimationEvent();
            waved.time = 0.25f;
            waved.functionName = "OnWave";
            waved.stringParameter = "hi";
            wave.AddEvent(waved);
            wave.wrapMode = WrapMode.ClampForever;
            animation.AddClip(wave, "wave");
            Console.WriteLine("play clips " + animation.GetClipCount() + " states " + animation.GetStateCount() +
                              " wave length " + wave.length.ToString("F2") + " walk playing " + animation.IsPlaying("walk"));
            animation.Play("missing");
            try
            {
                animation.GetStateAtIndex(animation.GetStateCount());
            }
            catch (MivraException e)
            {
                Console.WriteLine("play state index: " + e.Message);
            }
        }

        void Update()
        {
            if (frame == 3)
                animation.CrossFade("wave", 0.3f);
        }

        void LateUpdate()
        {
            ++frame;
            Console.WriteLine("play frame " + frame + ": arm " + arm.localPosition.x.ToString("F2") + " " +
                              arm.localPosition.y.ToString("F2") + " walk " + Weight("walk") + " wave " + Weight("wave"));
            if (frame == 9)
            {
                try
                {
                    Console.WriteLine("play kept event " + keptEvent.time);
                }
                catch (NullReferenceException e)
                {
                    Console.WriteLine("play kept event: " + e.Message);
                }
                AnimationState queued = animation.PlayQueued("walk", QueueMode.PlayNow);
                Console.WriteLine("play queued " + queued.clip.name + " playing " + queued.enabled);
                AnimationCurve unsorted = new AnimationCurve();
                unsorted.keys = new Keyframe[] { new Keyframe(1, 5), new Keyframe(0, 3) };
                unsorted.preWrapMode = WrapMode.PingPong;
                unsorted.postWrapMode = WrapMode.Clamp;
                Console.WriteLine("play set keys " + unsorted[0].time + " " + unsorted[1].time + " modes " +
                                  unsorted.preWrapMode + " " + unsorted.postWrapMode);
                Application.Quit();
            }
        }

        string Weight(string name)
        {
            AnimationState state = animation[name];
            return state.enabled ? state.weight.ToString("F2") : "off";
        }

        void OnStep(float value)
        {
            Console.WriteLine("play event OnStep " + value.ToString("F1") + " at walk " + animation["walk"].time.ToString("F2"));
        }

        void OnWave(AnimationEvent e)
        {
            Console.WriteLine("play event OnWave " + e.stringParameter + " from " + e.animationState.name);
            try
            {
                e.intParameter = 3;
            }
            catch (MivraException x)
            {
                Console.WriteLine("play event write: " + x.Message);
            }
            keptEvent = e;
        }
    }
}

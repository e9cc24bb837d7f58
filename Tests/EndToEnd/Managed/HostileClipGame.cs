using System;
using MivraEngine;

namespace MivraTests
{
    // Logs the pose its stored clip leaves at ten frames per second: the
    // root's rotation, the arm's position and its scale, which the one
    // playable curve of the clip drives; then quits.
    public class PoseLogger : MonoBehaviour
    {
        int frame;

        void Start()
        {
            Time.captureFramerate = 10;
        }

        void LateUpdate()
        {
            if (++frame < 6)
                return;
            Transform arm = transform.Find("Arm");
            Quaternion rotation = transform.localRotation;
            Console.WriteLine("pose root " + rotation.x.ToString("F2") + " " + rotation.y.ToString("F2") + " " +
                              rotation.z.ToString("F2") + " " + rotation.w.ToString("F2") + " arm " +
                              arm.localPosition.x.ToString("F2") + " " + arm.localPosition.y.ToString("F2") +
                              " scale " + arm.localScale.y.ToString("F2"));
            Application.Quit();
        }
    }
}

using System;
using System.Globalization;
using System.Runtime.InteropServices;
using MivraEngine;

namespace MivraTests
{
    // Presses the demo's switch key through the input plug-in, holds the up
    // arrow, and presses the switch key again; logs how far the walker and
    // the ball went meanwhile.
    public class WalkKeys : MonoBehaviour
    {
        public GameObject ball;
        public GameObject walker;
        const int kScancodeC = 6;
        const int kScancodeUp = 82;
        int m_Frame;
        Vector3 m_BallStart;
        Vector3 m_WalkerStart;

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushKey(int scancode, int down);

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 5)
            {
                m_BallStart = ball.transform.position;
                m_WalkerStart = walker.transform.position;
            }
            if (m_Frame == 6 || m_Frame == 40)
                MivraPushKey(kScancodeC, 1);
            else if (m_Frame == 7 || m_Frame == 41)
                MivraPushKey(kScancodeC, 0);
            else if (m_Frame == 10)
                MivraPushKey(kScancodeUp, 1);
            else if (m_Frame == 30)
                MivraPushKey(kScancodeUp, 0);
            else if (m_Frame == 35)
            {
                Vector3 walked = walker.transform.position - m_WalkerStart;
                Vector3 rolled = ball.transform.position - m_BallStart;
                Console.WriteLine("walk keys: the walker went " + walked.z.ToString("0.0", CultureInfo.InvariantCulture) +
                                  " forward and " + Math.Abs(walked.x).ToString("0.0", CultureInfo.InvariantCulture) +
                                  " aside, the ball " + rolled.magnitude.ToString("0.0", CultureInfo.InvariantCulture));
            }
        }
    }
}

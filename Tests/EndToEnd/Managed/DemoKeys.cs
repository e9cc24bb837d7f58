using System;
using System.Runtime.InteropServices;
using MivraEngine;

namespace MivraTests
{
    // Holds the right arrow down through the input plug-in for a few frames,
    // then presses Escape, and logs where its object, the demo's ball, rolled.
    public class DemoKeys : MonoBehaviour
    {
        const int kScancodeRight = 79;
        const int kScancodeEscape = 41;
        int m_Frame;

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushKey(int scancode, int down);

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 1)
                MivraPushKey(kScancodeRight, 1);
            else if (m_Frame == 5)
                MivraPushKey(kScancodeRight, 0);
            else if (m_Frame == 8)
                MivraPushKey(kScancodeEscape, 1);
            if (m_Frame >= 6)
                Console.WriteLine("demo keys: frame " + m_Frame + " ball rolled right " + (transform.position.x > 0.01f) +
                                  ", straight " + (Math.Abs(transform.position.z) < 1e-4f));
        }

        void OnApplicationQuit()
        {
            Console.WriteLine("demo keys: quit at frame " + m_Frame);
        }
    }
}

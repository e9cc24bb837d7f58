using System;
using MivraEngine;

namespace MivraTests
{
    // Logs six thousand texts from one line, each unlike the others, as a
    // game logging what a peer sends would, then one more from another line,
    // and quits. Its log callback counts what it sees of the flood.
    public class LogFlood : MonoBehaviour
    {
        const int kFrames = 4;
        const int kPerFrame = 1500;
        readonly string m_Padding = new string('.', 1000);
        int m_Frame;
        int m_Seen;

        void Awake()
        {
            Application.RegisterLogCallback(Count);
        }

        void Count(string condition, string stackTrace, LogType type)
        {
            if (condition.StartsWith("flood "))
                ++m_Seen;
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame <= kFrames)
            {
                for (int i = 0; i < kPerFrame; ++i)
                    Debug.Log("flood " + m_Frame + "." + i + m_Padding);
                return;
            }
            Debug.Log("after the flood");
            Console.WriteLine("the log callback saw " + m_Seen + " of the flood");
            Application.Quit();
        }
    }
}

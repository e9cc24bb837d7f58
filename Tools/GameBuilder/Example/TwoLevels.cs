using System;
using MivraEngine;

namespace Example
{
    // Says where it is, then walks on to the level named by "next", or
    // quits when there is none.
    public class Walker : MonoBehaviour
    {
        public string next = "";

        void Start()
        {
            Console.WriteLine("in level " + Application.loadedLevel + " '" + Application.loadedLevelName + "'");
            if (next != "")
                Application.LoadLevel(next);
            else
                Application.Quit();
        }
    }
}

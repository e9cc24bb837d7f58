using System;
using MivraEngine;

namespace MivraTests
{
    // A script asset that names the next asset of its file.
    public class LinkedNote : ScriptableObject
    {
        public string text;
        public LinkedNote next;
    }

    // Logs what its references hold once its level is loaded. The one
    // labelled "A" loads the level again the first time, and quits the
    // second.
    public class Linker : MonoBehaviour
    {
        public string label;
        public Linker self;
        public Linker partner;
        public Linker sibling;
        public LinkedNote note;
        static int s_Loads;

        void Start()
        {
            Console.WriteLine("links " + label + ": self=" + Label(self) + " partner=" + Label(partner) + " sibling=" +
                              Label(sibling) + " note=" + Text(note) + (note != null ? "->" + Text(note.next) : ""));
            if (label != "A")
                return;
            if (s_Loads++ == 0)
                Application.LoadLevel(0);
            else
                Application.Quit();
        }

        static string Label(Linker linker)
        {
            return linker != null ? linker.label : "null";
        }

        static string Text(LinkedNote linked)
        {
            return linked != null ? linked.text : "null";
        }
    }
}

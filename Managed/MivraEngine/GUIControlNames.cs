namespace MivraEngine
{
    // Controls named by the script, so that it can give one the keyboard.
    public partial class GUI
    {
        // The name belongs to the next control that asks for an ID.
        public static void SetNextControlName(string name)
        {
            GUIUtility.SetNextControlName(name);
        }

        // A name no control has taken the keyboard from every control.
        public static void FocusControl(string name)
        {
            GUIUtility.keyboardControl = GUIUtility.NamedControl(name);
        }

        public static string GetNameOfFocusedControl()
        {
            return GUIUtility.NameOfControl(GUIUtility.keyboardControl);
        }
    }
}

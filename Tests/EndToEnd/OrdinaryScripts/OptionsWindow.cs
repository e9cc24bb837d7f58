using MivraEngine;

// An options window laid out automatically: a name of at most twelve
// characters that has the keyboard when the window opens, a quality toolbar,
// a team grid and a close button; the window is dragged by its title.
public class OptionsWindow : MonoBehaviour
{
    Rect windowRect = new Rect(240, 10, 220, 200);
    string playerName = "Player";
    int quality = 1;
    int team;
    bool open = true;
    bool focusName = true;

    void OnGUI()
    {
        if (open)
            windowRect = GUI.Window(0, windowRect, DoOptions, "Options");
        else if (GUILayout.Button("Options", GUILayout.Width(100)))
            open = true;
    }

    void DoOptions(int id)
    {
        GUILayout.Label("Name");
        GUI.SetNextControlName("name");
        playerName = GUILayout.TextField(playerName, 12);
        if (focusName)
        {
            GUI.FocusControl("name");
            focusName = false;
        }
        quality = GUILayout.Toolbar(quality, new string[] {"Low", "Mid", "High"});
        team = GUILayout.SelectionGrid(team, new string[] {"Red", "Blue", "Green", "Gold"}, 2);
        GUILayout.BeginHorizontal();
        GUILayout.FlexibleSpace();
        if (GUILayout.Button("Close", GUILayout.Width(60)))
            open = false;
        GUILayout.EndHorizontal();
        GUI.DragWindow(new Rect(0, 0, 10000, 20));
    }
}

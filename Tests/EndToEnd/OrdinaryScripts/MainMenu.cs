using MivraEngine;

// A start menu: a title, a sound toggle, a volume slider and two buttons.
public class MainMenu : MonoBehaviour
{
    public Texture logo;
    public GUIStyle titleStyle;
    bool soundOn = true;
    float volume = 0.5f;

    void OnGUI()
    {
        GUI.Box(new Rect(10, 10, 220, 200), "Menu");
        GUI.Label(new Rect(20, 30, 200, 20), "Ordinary Game", titleStyle);
        if (logo != null)
            GUI.DrawTexture(new Rect(20, 50, 32, 32), logo);
        soundOn = GUI.Toggle(new Rect(20, 90, 200, 20), soundOn, "Sound");
        volume = GUI.HorizontalSlider(new Rect(20, 115, 200, 20), volume, 0, 1);
        if (GUI.Button(new Rect(20, 140, 200, 25), new GUIContent("Play")))
            Application.LoadLevel(0);
        if (GUI.Button(new Rect(20, 170, 200, 25), "Quit"))
            Application.Quit();
        AudioListener.volume = soundOn ? volume : 0;
    }
}

using System;
using MivraEngine;

namespace MivraTests
{
    // Starts the room's burst looping and changes the speaker mode, which
    // restarts the audio system and so ends the loop. Then plays, one after
    // another: the left speaker's tone at once and the right speaker's 44100
    // output samples later, in the same frame; the left tone again at pitch 2;
    // the room's burst under the bathroom reverb, and again with the reverb
    // preset off; a long tone as a one-shot at half volume on the left, whose
    // output data and spectrum it reads, while the level with a minute-long
    // clip loads beside it; later the left source's output data and spectrum.
    // Logs "capture check <name> ok" or what went wrong. Then the setters
    // that hold values in range: their read backs, and one after another on
    // the left a tone at volume 2 (heard at 1), at volume -1 (silent), the
    // right speaker's tone at pan -2 (heard on the left only) and the left
    // tone at pitch 5; quits when that has ended.
    public class AudioCaptureChecks : MonoBehaviour
    {
        public AudioSource left;
        public AudioSource right;
        public AudioSource room;
        public AudioReverbFilter reverb;
        public AudioClip longTone;
        int m_Step;
        int m_OneShotFrame;
        int m_EndFrame;
        int m_PlayFrame;
        AsyncOperation m_LongLoad;

        static void Check(string name, bool ok, object found)
        {
            Console.WriteLine("capture check " + name + (ok ? " ok" : " FAILED: " + found));
        }

        void Start()
        {
            // A fixed step of game time per frame, which the captured mix follows.
            Time.captureFramerate = 50;
            Check("the reverb preset", reverb.reverbPreset == 4, reverb.reverbPreset);
            room.loop = true;
            room.Play();
            int mode = AudioSettings.speakerMode;
            AudioSettings.speakerMode = mode;
            Check("a restart stops the sources", !room.isPlaying, true);
            Check("the speaker mode", AudioSettings.speakerMode == mode, AudioSettings.speakerMode);
            room.loop = false;
            left.Play();
            right.Play(44100);
            Check("a delayed source plays", right.isPlaying, false);
        }

        void Update()
        {
            // A minute of game time, far more than the checks take.
            if (Time.frameCount > 3000)
            {
                Console.WriteLine("capture timed out");
                Application.Quit();
                return;
            }
            if (m_Step == 0 && !left.isPlaying && !right.isPlaying)
            {
                left.pitch = 2;
                Check("the pitch", left.pitch == 2, left.pitch);
                left.Play();
                m_Step = 1;
            }
            else if (m_Step == 1 && !left.isPlaying)
            {
                room.Play();
                Check("the room plays", room.isPlaying, false);
                m_Step = 2;
            }
            else if (m_Step == 2 && !room.isPlaying)
            {
                reverb.reverbPreset = 0;
                Check("the reverb preset off", reverb.reverbPreset == 0, reverb.reverbPreset);
                room.Play();
                Check("the room plays again", room.isPlaying, false);
                m_Step = 3;
            }
            else if (m_Step == 3 && !room.isPlaying)
            {
                left.pitch = 1;
                left.PlayOneShot(longTone, 0.5f);
                m_OneShotFrame = Time.frameCount;
                // Its clip decodes whole on the loading thread while the tone plays.
                m_LongLoad = Application.LoadLevelAdditiveAsync(1);
                m_Step = 4;
            }
            // Counted in frames of 20 ms, so that the mix follows the game alone.
            else if (m_Step == 4 && Time.frameCount > m_OneShotFrame + 7)
            {
                CheckOutput();
                m_Step = 5;
            }
            // The level's load takes what time it takes; the capture waits in silence.
            else if (m_Step == 5 && Time.frameCount > m_OneShotFrame + 110 && m_LongLoad.isDone)
            {
                CheckLongClip();
                CheckReadBacks();
                left.volume = 2;
                Check("a volume above 1", left.volume == 1, left.volume);
                left.Play();
                m_PlayFrame = Time.frameCount;
                m_Step = 6;
            }
            else if (m_Step == 6 && Time.frameCount == m_PlayFrame + 1)
            {
                // A channel keeps what it plays from the first ask on.
                left.GetOutputData(1024, 0);
            }
            else if (m_Step == 6 && Time.frameCount == m_PlayFrame + 4)
            {
                CheckSourceOutput();
            }
            else if (m_Step == 6 && !left.isPlaying)
            {
                left.volume = -1;
                Check("a volume below 0", left.volume == 0, left.volume);
                left.Play();
                m_Step = 7;
            }
            else if (m_Step == 7 && !left.isPlaying)
            {
                right.pan = -2;
                Check("a pan below -1", right.pan == -1, right.pan);
                right.Play();
                m_Step = 8;
            }
            else if (m_Step == 8 && !right.isPlaying)
            {
                left.volume = 1;
                left.pitch = 5;
                Check("a pitch of 5", left.pitch == 5, left.pitch);
                left.Play();
                m_Step = 9;
            }
            else if (m_Step == 9 && !left.isPlaying)
            {
                // A little silence after it, to show where it ended.
                m_EndFrame = Time.frameCount + 10;
                m_Step = 10;
            }
            else if (m_Step == 10 && Time.frameCount >= m_EndFrame)
            {
                Console.WriteLine("capture done");
                Application.Quit();
            }
        }

        // The tracker module of eight orders of 7.68 s, stored whole: a minute.
        void CheckLongClip()
        {
            AudioClip clip = null;
            foreach (AudioSource source in FindObjectsOfType(typeof(AudioSource)))
                if (source.clip != null && source.clip.name == "long music")
                    clip = source.clip;
            Check("the long clip's level", m_LongLoad.isDone && clip != null && clip.length > 61 && clip.length < 62,
                  m_LongLoad.isDone + " " + (clip != null ? clip.length.ToString() : "no clip"));
        }

        // The setters that hold their value in range, on a source without a
        // live channel; the audible ones are played after.
        void CheckReadBacks()
        {
            ReadsBack("a priority above 255", () => right.priority = 300, () => right.priority, 255);
            ReadsBack("a doppler level above 5", () => right.dopplerLevel = 9, () => right.dopplerLevel, 5);
            ReadsBack("a negative minimum distance", () => right.minDistance = -3, () => right.minDistance, 0);
            ReadsBack("a maximum below the minimum", () => { right.minDistance = 1; right.maxDistance = 0.5f; },
                      () => right.maxDistance, 1);
            ReadsBack("a spread above 360", () => right.spread = 720, () => right.spread, 360);
            ReadsBack("a negative spread", () => right.spread = -5, () => right.spread, 0);
            ReadsBack("a spread of 90", () => right.spread = 90, () => right.spread, 90);
            ReadsBack("a pan level above 1", () => right.panLevel = 2, () => right.panLevel, 1);
        }

        static void ReadsBack(string name, Action set, Func<float> get, float expected)
        {
            set();
            Check(name, get() == expected, get());
        }

        // The one-shot's 440 Hz at 0.25 fills the left output: its peak
        // value, and the spectrum's peak in the bin of 440 Hz (bins of
        // 48000 / 2048 Hz). A Hanning window halves a sine's amplitude, and
        // the two sides of the spectrum share it.
        void CheckOutput()
        {
            CheckTone("the output data", "the spectrum", AudioListener.GetOutputData(1024, 0),
                      AudioListener.GetSpectrumData(1024, 0, 3), 0.25f);
        }

        // The left tone at volume 1, three frames after the first ask, is its
        // source's own output whatever the pan; a source's one-shots are not.
        void CheckSourceOutput()
        {
            CheckTone("the source's output data", "the source's spectrum", left.GetOutputData(1024, 0),
                      left.GetSpectrumData(1024, 0, 3), 0.5f);
        }

        static void CheckTone(string samplesName, string spectrumName, float[] samples, float[] spectrum,
                              float amplitude)
        {
            float peak = 0;
            foreach (float sample in samples)
                peak = Math.Max(peak, Math.Abs(sample));
            Check(samplesName, samples.Length == 1024 && Math.Abs(peak - amplitude) < 0.12f * amplitude, peak);
            int top = 0;
            for (int i = 1; i < spectrum.Length; ++i)
                if (spectrum[i] > spectrum[top])
                    top = i;
            Check(spectrumName, spectrum.Length == 1024 && (top == 18 || top == 19) &&
                  Math.Abs(spectrum[top] - amplitude / 4) < 0.16f * amplitude / 4, top + ": " + spectrum[top]);
        }
    }
}

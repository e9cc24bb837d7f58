#pragma once
// The asset that shows an Ogg movie as a texture: the movie file's bytes,
// serialized or arriving through a download, the playback that decodes them
// into the frame buffer, and the audio clip that plays the movie's sound.

#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/MoviePlayback.h"

#include <vector>

class MovieAudioClip;
class WWW;

// The movie's clip in files: a reference to an AudioClip, which lives in the
// audio subsystem; here it is only its instance ID.
struct MovieAudioClipReference
{
    static constexpr bool kIsObjectReference = true;
    static const char* GetTypeString() { return "PPtr<AudioClip>"; }
    int GetInstanceIDForTransfer() const { return instanceID; }
    void SetInstanceIDFromTransfer(int id) { instanceID = id; }

    int instanceID = 0;
};

class MovieTexture : public BaseVideoTexture
{
    MIVRA_DECLARE_OBJECT_CLASS(MovieTexture, BaseVideoTexture, 152)
    MIVRA_DECLARE_SERIALIZE()

    MovieTexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MovieTexture() override;

    void OnAfterLoad(int mode) override;
    // The unused-asset pass follows the clip reference.
    bool HasNoTrackedReferences() const override { return false; }

    void UpdateFrame() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;

    void LoadMovie();
    // Whether the rest of a download is expected within the movie's duration
    // plus ten per cent; a serialized movie once it is loaded.
    bool ReadyToPlay();
    // Plays the download once enough of it has arrived, with a new clip for its sound.
    void InitStream(WWW* download);
    void Rewind();
    void SetMovieData(const std::uint8_t* bytes, int size);
    // The clip's instance ID, 0 for none.
    void SetAudioClip(int instanceID);
    int GetAudioClip() const { return m_AudioClip.instanceID; }
    bool GetLoop() const { return m_MoviePlayback.GetLoop(); }
    void SetLoop(bool loop) { m_MoviePlayback.SetLoop(loop); }

    MoviePlayback& GetMoviePlayback() { return m_MoviePlayback; }

private:
    // Makes the playback the sound source of the clip of m_AudioClip, when there is one.
    void ConnectClip();

    std::vector<std::uint8_t> m_MovieData;
    MoviePlayback m_MoviePlayback;
    MovieAudioClipReference m_AudioClip;
    WWW* m_Download = nullptr;
};

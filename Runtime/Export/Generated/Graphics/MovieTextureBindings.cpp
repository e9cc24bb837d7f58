// MovieTexture: play, pause, stop, loop and the movie's sound clip.

#include "Runtime/Export/Generated/Graphics/GraphicsBindingSupport.h"
#include "Runtime/Graphics/MovieTexture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

namespace
{
MovieTexture& MovieSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<MovieTexture>(self);
}

// Through the video texture's own operations, whatever kind it is.
template <auto Operation> void Control(MonoObject* self)
{
    // Play, Pause and Stop are registered as members of BaseVideoTexture, so one template covers
    // them through a base reference.
    BaseVideoTexture& video = MovieSelf(self);
    (video.*Operation)();
}

MonoBoolean IsPlaying(MonoObject* self)
{
    // Asked through the base class too, like the three controls.
    const BaseVideoTexture& video = MovieSelf(self);
    return video.IsPlaying();
}

MonoBoolean GetLoop(MonoObject* self)
{
    return MovieSelf(self).GetLoop();
}

void SetLoop(MonoObject* self, MonoBoolean loop)
{
    // The script's boolean is a byte-like value; the comparison turns anything but zero into true.
    MovieSelf(self).SetLoop(loop != 0);
}

MonoObject* GetAudioClip(MonoObject* self)
{
    // The movie holds its sound clip as an instance ID, with 0 for none. That case returns null
    // directly, without an object lookup.
    const int clip = MovieSelf(self).GetAudioClip();
    return clip != 0 ? InstanceIDToScriptingObject(clip) : nullptr;
}

// Asked anew on each call and never waits, so a script can poll it before it calls Play.
MonoBoolean IsReadyToPlay(MonoObject* self)
{
    return MovieSelf(self).ReadyToPlay();
}
} // namespace

// The three controls are registered under INTERNAL_CALL names, the properties under their plain
// accessor names.
void RegisterMovieTextureBindings()
{
    RegisterInternalCall<&Control<&BaseVideoTexture::Play>>("MivraEngine.MovieTexture::INTERNAL_CALL_Play");
    RegisterInternalCall<&Control<&BaseVideoTexture::Pause>>("MivraEngine.MovieTexture::INTERNAL_CALL_Pause");
    RegisterInternalCall<&Control<&BaseVideoTexture::Stop>>("MivraEngine.MovieTexture::INTERNAL_CALL_Stop");
    RegisterInternalCall<&IsPlaying>("MivraEngine.MovieTexture::get_isPlaying");
    RegisterInternalCall<&GetLoop>("MivraEngine.MovieTexture::get_loop");
    RegisterInternalCall<&SetLoop>("MivraEngine.MovieTexture::set_loop");
    RegisterInternalCall<&GetAudioClip>("MivraEngine.MovieTexture::get_audioClip");
    RegisterInternalCall<&IsReadyToPlay>("MivraEngine.MovieTexture::get_isReadyToPlay");
}

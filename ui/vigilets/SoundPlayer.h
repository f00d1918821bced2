// The program's sound player: plays a WAV or Ogg Vorbis file through the desktop's sound system
// (libcanberra: PulseAudio, PipeWire or ALSA) without waiting for it. One context for the
// program; a new sound replaces the one still playing. GUI thread only.
#pragma once

#include "CString.h"

struct ca_context;

namespace mq::vigilets {

class CSoundPlayer {
public:
    CSoundPlayer() = default;
    ~CSoundPlayer();
    CSoundPlayer(const CSoundPlayer&) = delete;
    CSoundPlayer& operator=(const CSoundPlayer&) = delete;

    // Starts playing; false with the sound system's reason when it cannot (no sound output, a
    // file it cannot read). Never blocks on the sound.
    bool Play(const CString& path, CString& reason);
    // Forces a driver ("alsa", "pulse") before the first sound; for machines and tests that must
    // not reach a sound server.
    void SetDriver(const char* driver) { m_strDriver = driver ? driver : ""; }

private:
    bool Open(CString& reason);
    ca_context* m_pContext = nullptr;
    std::string m_strDriver;
};

}  // namespace mq::vigilets

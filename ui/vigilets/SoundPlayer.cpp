/*
 * Plays sounds through a libcanberra context that is made on the first Play and kept until
 * destruction. Each Play cancels the sound with the one fixed id before starting the new one.
 */
#include "SoundPlayer.h"

#include <canberra.h>

namespace mq::vigilets {
namespace {

constexpr uint32_t kSoundId = 1;  // one sound at a time

CString Reason(int code) { return CString(std::string(ca_strerror(code))); }

}  // namespace

CSoundPlayer::~CSoundPlayer() {
    if (m_pContext) ca_context_destroy(m_pContext);
}

// A failure at any step destroys the half-made context and leaves it null, so the next Play starts
// over from scratch.
bool CSoundPlayer::Open(CString& reason) {
    if (m_pContext) return true;
    int code = ca_context_create(&m_pContext);
    if (code == CA_SUCCESS && !m_strDriver.empty()) code = ca_context_set_driver(m_pContext, m_strDriver.c_str());
    if (code == CA_SUCCESS) code = ca_context_change_props(m_pContext, CA_PROP_APPLICATION_NAME, "My Quorrel", nullptr);
    if (code == CA_SUCCESS) code = ca_context_open(m_pContext);
    if (code != CA_SUCCESS) {
        reason = Reason(code);
        if (m_pContext) ca_context_destroy(m_pContext);
        m_pContext = nullptr;
        return false;
    }
    return true;
}

bool CSoundPlayer::Play(const CString& path, CString& reason) {
    if (!Open(reason)) return false;
    ca_context_cancel(m_pContext, kSoundId);
    const std::string file = path.ToUtf8();
    const int code = ca_context_play(m_pContext, kSoundId, CA_PROP_MEDIA_FILENAME, file.c_str(), nullptr);
    if (code != CA_SUCCESS) {
        reason = Reason(code);
        return false;
    }
    return true;
}

}  // namespace mq::vigilets

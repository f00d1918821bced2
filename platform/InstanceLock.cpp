/*
 * Takes a non-blocking exclusive flock on the lock file, keeping its descriptor until destruction
 * closes it.
 */
#include "InstanceLock.h"

#include "FileSystem.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mq {

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string CInstanceLock::LockPath(const std::string& folder) { return fs::Join(folder, "QLMain.lock"); }

CInstanceLock::Outcome CInstanceLock::TryAcquire(const std::string& folder) {
    if (m_fd >= 0) return Taken;
    m_strPath = LockPath(folder);
    m_nError = 0;
    // O_NOFOLLOW makes open fail on a symbolic link at the lock path.
    const int fd = ::open(m_strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_nError = errno;
        return Unusable;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        m_nError = errno;
        ::close(fd);
        // EWOULDBLOCK means another process holds the lock; any other errno counts as unusable.
        return m_nError == EWOULDBLOCK ? HeldElsewhere : Unusable;
    }
    m_fd = fd;
    return Taken;
}

}  // namespace mq

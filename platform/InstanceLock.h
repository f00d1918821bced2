// The program's single-instance lock: an exclusive flock on "QLMain.lock" in the data folder that
// holds the vigilet list and the settings, held while the object lives. Two programs on one set of
// data never run at once, whatever their configuration folders. QLMain holds it for its whole run;
// tools that change what QLMain writes at its end hold it while they work.
#pragma once

#include <string>

namespace mq {

class CInstanceLock {
public:
    enum Outcome { Taken, HeldElsewhere, Unusable };

    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock of the data folder `folder` without waiting. `Unusable` when the file cannot
    // be made (the folder is not made) or locked; errno's value is kept in Error() then.
    Outcome TryAcquire(const std::string& folder);
    const std::string& Path() const { return m_strPath; }
    int Error() const { return m_nError; }

    static std::string LockPath(const std::string& folder);

private:
    int m_fd = -1;
    int m_nError = 0;
    std::string m_strPath;
};

}  // namespace mq

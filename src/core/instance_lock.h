#pragma once

#include <QString>

// One program per data folder: an exclusive lock on a file in the folder, held for as long as
// the object lives. The system lets go of it when its holder ends in any way (killed included),
// so a copy that died never blocks the next start.
class InstanceLock {
public:
    enum class State { Held, HeldElsewhere, Failed };

    // Makes the folder (owner-only) when it is missing, then tries the lock once, without waiting.
    // The lock file is never reached through a link and must be a plain file.
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return m_state; }
    // What to tell the user when the lock is not held (Spanish); empty when it is.
    QString refusal() const;

    static QString fileName();

private:
    bool openLockFile();

    State m_state = State::Failed;
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

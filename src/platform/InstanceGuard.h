#pragma once
// The single-instance guard: an exclusive flock on a lock file named after the
// program. The kernel drops the lock with the last descriptor of the file, so
// it goes when the process ends in any way, also after a crash or kill -9;
// nothing is ever cleaned up by hand.
//
// One user has one lock file, whatever the environment of the start says:
// /run/user/UID/NAME.lock when that folder (made by the system at login) is
// this user's alone and writable, otherwise /tmp/NAME-UID.lock. /tmp is open
// to every user: there the file is opened without following a symbolic link
// and used only when it is a regular file of ours that nobody else can write.
#include <QString>

namespace nimbrel {

class InstanceGuard {
public:
    enum class State {
        First,          // this process holds the guard
        AlreadyRunning, // another process holds it
        Unavailable,    // no lock file could be had; `Problem()` says why
    };

    // Takes the guard on `name` in the runtime directory (or the fallback).
    static InstanceGuard Acquire(const QString& name);
    // Takes the guard on exactly this file, creating it when absent.
    static InstanceGuard AcquireFile(const QString& path);

    InstanceGuard() = default;
    InstanceGuard(InstanceGuard&& other) noexcept;
    InstanceGuard& operator=(InstanceGuard&& other) noexcept;
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;
    ~InstanceGuard(); // releases the guard when held

    State GetState() const { return m_state; }
    QString Path() const { return m_path; }
    QString Problem() const { return m_problem; }

    // Where the guard on `name` lives for this user.
    static QString LockPath(const QString& name);
    // The same choice with another runtime folder in place of the user's.
    static QString LockPathFor(const QString& name, const QString& runtimeFolder);
    static QString UserRuntimeFolder(); // /run/user/UID
    static QString FallbackFolder();    // /tmp

private:
    void Release();

    State m_state = State::Unavailable;
    int m_fd = -1;
    QString m_path;
    QString m_problem;
};

} // namespace nimbrel

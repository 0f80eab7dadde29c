#pragma once
// The single-instance guard: an exclusive flock on a lock file named after the
// program. The kernel drops the lock with the last descriptor of the file, so
// it goes when the process ends in any way, also after a crash or kill -9;
// nothing is ever cleaned up by hand.
//
// The file lives in $XDG_RUNTIME_DIR (per user, mode 0700, cleared at logout).
// Without a usable runtime directory it is a per-user file in the temporary
// directory, which other users can write to: there the file is opened without
// following a symbolic link and used only when it is a regular file of ours
// that nobody else can write.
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

private:
    void Release();

    State m_state = State::Unavailable;
    int m_fd = -1;
    QString m_path;
    QString m_problem;
};

} // namespace nimbrel

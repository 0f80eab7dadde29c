#pragma once
// The scripted board of the tests and the scenario runner: an InterfaceKit
// back end whose events are reported on command, on a thread of its own as
// the vendor's library does, and which records what the program asked of it.
#include "backends/board/BoardLibrary.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace nimbrel {

class ScriptedBoard {
public:
    static ScriptedBoard& Instance();
    const phidget::BoardBackend& Backend() const;

    // Back to a board never opened, attached at open, counters at 0.
    void Reset();
    void SetAttachedAtOpen(bool attached);

    // Each report runs the registered handler on the board's thread and returns
    // once the handler has returned. Ignored while the board is not open.
    void ReportSensor(int index, int value);
    void ReportAttach();
    void ReportDetach();
    void ReportError(int code, const char* text);

    // Told of every request the program makes: "board open", "board close", "led on", "led off".
    void SetObserver(std::function<void(const std::string&)> observer);

    int Opens() const;
    std::string State() const; // "never", "open" or "closed"
    int LedRequests() const;
    std::string Led() const; // "on", "off" or "none"
    void ResetCounts();

private:
    ScriptedBoard() = default;
    friend struct ScriptedBoardEntry;

    void RunOnBoardThread(std::function<void()> task);
    phidget::RegisteredHandlers Handlers() const; // a copy, taken under the lock
    void Worker();
    void Notify(const std::string& what);

    int Create(phidget::CPhidgetInterfaceKitHandle* phid);
    int Open();
    int Wait();
    int Output(int index, int state);
    int Close();

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_tasks;
    std::thread m_thread;
    bool m_running = false;

    bool m_attachedAtOpen = true;
    int m_opens = 0;
    std::string m_state = "never";
    int m_ledRequests = 0;
    std::string m_led = "none";
    std::function<void(const std::string&)> m_observer;

    phidget::RegisteredHandlers m_handlers;
};

} // namespace nimbrel

#pragma once

// A benchmark measures the fixture it names or nothing: it waits for the pages' reads on workers
// to land, checks what they hold, and when that is not what it says, reports no target as met.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

constexpr int kFixtureWaitMs = 180000;

// Turns the event loop until `ready` holds, at most `timeoutMs`; whether it holds.
inline bool waitForFixture(const std::function<bool()>& ready, int timeoutMs = kFixtureWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// One line per target, none measured, each MISSED with the reason; the exit status to return.
inline int refuseTargets(const std::vector<std::string>& targets, const std::string& reason)
{
    for (const std::string& name : targets)
        std::printf("target %s: not measured (fixture: %s) MISSED\n", name.c_str(), reason.c_str());
    std::fflush(stdout);
    return 1;
}

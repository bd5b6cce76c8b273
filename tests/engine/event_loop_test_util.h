#pragma once
// The application object and a bounded wait for the engine's tests whose answers come through
// Qt's event loop.
#include <QCoreApplication>
#include <QElapsedTimer>

inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "tests_engine";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// Lets the event loop run until done, for at most ms.
template <class F>
bool WaitFor(F done, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

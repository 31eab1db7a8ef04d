// The application's idle event: a handler that runs once each time the UI
// event loop has emptied its queue and is about to wait, and not again until
// some other event has been handled. It never turns into a busy loop, and it
// is not re-entered from nested event loops that the handler itself runs.
#pragma once

#include <QObject>

#include <functional>

namespace platform {

class IdleHook : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application's event dispatcher. Create it on the
    // UI thread after the QCoreApplication exists.
    explicit IdleHook(std::function<void()> handler, QObject* parent = nullptr);
    ~IdleHook() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AboutToBlock();
    void RunHandler();

    std::function<void()> handler_;
    bool dirty_ = true;     // an event was handled since the handler last ran
    bool queued_ = false;   // a run of the handler is queued
    bool running_ = false;  // the handler is running (guards re-entry)
};

} // namespace platform

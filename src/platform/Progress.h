#pragma once
// One progress-and-cancel interface for every long job (transfers, print, PDF export, index
// builds, installs): it is told the position, the total and a text, and answers whether the
// work is to stop. Every member may be ignored. Windows show it as a progress bar
// (platform/ui/ProgressBarSink.h); the Gateway and the command-line tools write log lines.
#include <QString>

#include <functional>

namespace vx {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setTotal(qint64 total) { (void)total; }
    virtual void setPosition(qint64 position) { (void)position; }
    virtual void setText(const QString& text) { (void)text; }
    // A bar with nothing more to show may go out of sight.
    virtual void setBarVisible(bool visible) { (void)visible; }
    virtual bool cancelled() const { return false; }
};

// Progress as log lines: each new text, and the position at every tenth of the total.
class LogProgressSink : public ProgressSink {
public:
    explicit LogProgressSink(std::function<void(const QString& line)> write) : m_write(std::move(write)) {}
    void setTotal(qint64 total) override;
    void setPosition(qint64 position) override;
    void setText(const QString& text) override;
    // Set from outside (a signal handler, a stop request) to end the work.
    void cancel() { m_cancelled = true; }
    bool cancelled() const override { return m_cancelled; }

private:
    std::function<void(const QString&)> m_write;
    qint64 m_total = 0;
    int m_lastTenth = -1;
    QString m_text;
    bool m_cancelled = false;
};

} // namespace vx

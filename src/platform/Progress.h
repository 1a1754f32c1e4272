#pragma once
// The one progress-and-cancel interface of long work: windows show it as a progress bar, logs as
// lines. Calls may come from a worker thread; a sink that touches widgets queues them itself.
#include <QString>

namespace vx {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setTotal(qint64 total) = 0;
    virtual void setPosition(qint64 position) = 0;
    virtual void setText(const QString& text) = 0;
    virtual bool cancelled() const { return false; }
};

} // namespace vx

#pragma once
// Progress shown in a window: a bar and, when given, a label for the text. A Cancel button of
// the window calls cancel().
#include "platform/Progress.h"

#include <QPointer>

class QLabel;
class QProgressBar;

namespace vx {

class ProgressBarSink : public ProgressSink {
public:
    explicit ProgressBarSink(QProgressBar* bar, QLabel* label = nullptr);
    void setTotal(qint64 total) override;
    void setPosition(qint64 position) override;
    void setText(const QString& text) override;
    void setBarVisible(bool visible) override;
    void cancel() { m_cancelled = true; }
    bool cancelled() const override { return m_cancelled; }

private:
    // A bar counts in int; large totals are scaled down to fit.
    int scaled(qint64 value) const;
    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_label;
    qint64 m_total = 0;
    bool m_cancelled = false;
};

} // namespace vx

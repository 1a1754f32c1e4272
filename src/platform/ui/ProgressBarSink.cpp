/*
 * Passes progress to a Qt bar and an optional label, guarded by QPointer so widgets deleted while
 * work runs are skipped. Totals above int range are divided down so the bar's int range can hold
 * them.
 */
#include "platform/ui/ProgressBarSink.h"

#include <QLabel>
#include <QProgressBar>

#include <limits>

namespace vx {

ProgressBarSink::ProgressBarSink(QProgressBar* bar, QLabel* label) : m_bar(bar), m_label(label) {}

int ProgressBarSink::scaled(qint64 value) const {
    constexpr qint64 limit = std::numeric_limits<int>::max();
    if (m_total <= limit)
        return int(value);
    // Example: a total of 5,000,000,000 divides by 5e9 / 2147483647 + 1 = 3, giving a maximum of
    // 1,666,666,666.
    return int(value / (m_total / limit + 1));
}

void ProgressBarSink::setTotal(qint64 total) {
    m_total = qMax<qint64>(0, total);
    if (m_bar)
        m_bar->setRange(0, scaled(m_total));
}

void ProgressBarSink::setPosition(qint64 position) {
    if (m_bar)
        m_bar->setValue(scaled(qBound<qint64>(0, position, m_total)));
}

void ProgressBarSink::setText(const QString& text) {
    if (m_label)
        m_label->setText(text);
}

void ProgressBarSink::setBarVisible(bool visible) {
    if (m_bar)
        m_bar->setVisible(visible);
}

} // namespace vx

/*
 * Turns progress into log lines: one line per changed text and one each time the position reaches
 * a new tenth of the total.
 */
#include "platform/Progress.h"

namespace vx {

void LogProgressSink::setTotal(qint64 total) {
    m_total = total;
    m_lastTenth = -1;
}

void LogProgressSink::setPosition(qint64 position) {
    if (m_total <= 0 || !m_write)
        return;
    // The position is clamped to 0..total. For example, 250 of 1000 gives tenth 2, which is logged
    // as 20%.
    const int tenth = int(qBound<qint64>(0, position, m_total) * 10 / m_total);
    if (tenth == m_lastTenth)
        return;
    m_lastTenth = tenth;
    m_write(QStringLiteral("%1 of %2 (%3%)").arg(position).arg(m_total).arg(tenth * 10));
}

void LogProgressSink::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    if (m_write && !text.isEmpty())
        m_write(text);
}

} // namespace vx

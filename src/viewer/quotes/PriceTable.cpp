/*
 * Keeps rows in a vector in load order, beside a hash from each part to the index of its first
 * row. append keeps the hash current, and find is a hash lookup. matches and hasPrefix scan every
 * row, ignoring case. update rewrites a row in place; because the part never changes, the hash
 * stays valid.
 */
#include "viewer/quotes/PriceTable.h"

namespace vx::viewer::quotes {

QStringList PriceTable::partNumbers() const {
    QStringList parts;
    parts.reserve(rowCount());
    for (const PriceRow& row : m_rows)
        parts << row.part;
    return parts;
}

int PriceTable::find(const QString& part) const {
    return m_first.value(part, -1);
}

QList<int> PriceTable::matches(const QString& prefix) const {
    QList<int> out;
    if (prefix.isEmpty())
        return out;
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[i].part.startsWith(prefix, Qt::CaseInsensitive))
            out.append(i);
    return out;
}

bool PriceTable::hasPrefix(const QString& prefix) const {
    if (prefix.isEmpty())
        return false;
    for (const PriceRow& r : m_rows)
        if (r.part.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

void PriceTable::append(PriceRow&& row) {
    // operator[] inserts a new key, which grows the hash; only then is the index set. Appending
    // "A", "B", then "A" again leaves find("A") at 0.
    const qsizetype before = m_first.size();
    int& first = m_first[row.part];
    if (m_first.size() != before) // a later equal part never hides the first
        first = int(m_rows.size());
    m_rows.push_back(std::move(row));
}

// index must name an existing row.
void PriceTable::update(int index, const QString& description, const QString& price, const QString& source) {
    PriceRow& r = m_rows[size_t(index)];
    r.description = description;
    r.price = price;
    r.source = source;
}

void PriceTable::clear() {
    m_rows.clear();
    m_first.clear();
}

QString oneLineDescription(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

} // namespace vx::viewer::quotes

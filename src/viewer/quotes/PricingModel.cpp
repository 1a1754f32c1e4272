/*
 * Backs the price window. It holds the shared table, the entries ("part", separator, description)
 * from the last prefix match, and a recent-parts list capped at kMaxRecent. ShowPartPrice answers
 * only for a part among those entries, so FillPartNumberMatches must run first, and setTable
 * clears the entries. Static helpers compute prices, trim a selection, and build the version label
 * and menu items.
 */
#include "viewer/quotes/PricingModel.h"

#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/Result.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QFileInfo>

namespace vx::viewer::quotes {

PricingModel::PricingModel(PriceTablePtr table) : m_table(std::move(table)) {}

void PricingModel::setTable(PriceTablePtr table) {
    m_table = std::move(table);
    m_entries.clear();
}

// The entries are rebuilt on each call; empty text gives none, because matches returns nothing for
// "".
const QStringList& PricingModel::FillPartNumberMatches(const QString& text) {
    m_entries.clear();
    if (!m_table)
        return m_entries;
    for (int i : m_table->matches(text)) {
        const PriceRow& r = m_table->row(i);
        m_entries << r.part + kEntrySeparator + r.description;
    }
    return m_entries;
}

// An entry without the separator is taken whole as the part.
QString PricingModel::entryPart(const QString& entry) {
    const qsizetype at = entry.indexOf(kEntrySeparator);
    return at < 0 ? entry : entry.left(at);
}

bool PricingModel::IsListedPartNumber(const QString& text) const {
    for (const QString& e : m_entries)
        if (entryPart(e) == text)
            return true;
    return false;
}

std::optional<PartPriceView> PricingModel::ShowPartPrice(const QString& part, const LocaleValues& locale) const {
    if (part.isEmpty() || !m_table || !IsListedPartNumber(part))
        return std::nullopt;
    const int row = m_table->find(part);
    if (row < 0)
        return std::nullopt;
    const PriceRow& r = m_table->row(row);
    PartPriceView v;
    v.row = row;
    v.description = oneLineDescription(r.description).trimmed();
    QString price = r.price;
    // "$1,234.50" becomes "1234.50"; with a comma as the locale's decimal separator it becomes
    // "1234,50" before parsing.
    price.remove(QLatin1Char('$')).remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    if (locale.decimalSeparator != QLatin1Char('.'))
        price.replace(QLatin1Char('.'), locale.decimalSeparator);
    const auto value = parseLocaleNumber(price, locale);
    if (!value)
        return v; // the description shows; price and hints stay as they were
    v.pricing = value->toDouble();
    bool ok = false;
    v.source = r.source.toInt(&ok);
    if (!ok)
        v.source = 0;
    // A source that is not a number, or not positive, shows the Internet-list hints.
    if (v.source <= 0) {
        v.partHint = QStringLiteral("Quelt Part Number| Part Number from the Quelt Internet Price List");
        v.descriptionHint = QStringLiteral("Part Description as listed in the Quelt US Internet Price List| Part "
                                           "Description as listed in the Quelt US Internet Price List");
        v.pricingHint = QStringLiteral("U.S. Dollars| Current Internet Price in U.S. Dollars");
    } else {
        QString d;
        // A failed read leaves d empty, so the hints then read "From " and the like with no list
        // name.
        bestEffort(lcQuotes(), "reading an alternate price list", [&] {
            d = ReadRegString(kPricingSection, kAlternateDescriptionValue + QString::number(v.source), QString());
        });
        v.alternate = true;
        v.partHint = QStringLiteral("From ") + d;
        v.descriptionHint = QStringLiteral("Part Description as listed in ") + d;
        v.pricingHint = QStringLiteral("U.S. Dollars| Current Price in U.S. Dollars as listed in ") + d;
    }
    return v;
}

// Pricing 100, rate 1.5 and discount 10 give 150 and 135 when the exchange is shown, and 100 and
// 90 when it is not.
RecalculatedPrices PricingModel::RecalculatePrices(double pricing, double exchangeRate, double discount,
                                                   bool exchangeShown) {
    RecalculatedPrices out;
    out.exchangePrice = exchangeShown ? pricing * exchangeRate : pricing;
    out.discountedPrice = (100 - discount) * out.exchangePrice / 100;
    return out;
}

void PricingModel::setRecent(const QStringList& recent) {
    m_recent = recent;
    m_recent.removeAll(QString());
    while (m_recent.size() > kMaxRecent)
        m_recent.removeLast();
}

// An entry for the part moves to the top. Otherwise selectedEntry is prepended unless it is empty.
// An empty part skips the search, and the list is cut back to kMaxRecent.
void PricingModel::AddToRecentPartNumbers(const QString& part, const QString& selectedEntry) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_recent.size() && !part.isEmpty(); ++i)
        if (m_recent[i].startsWith(part + kEntrySeparator)) {
            at = i;
            break;
        }
    if (at >= 0)
        m_recent.move(at, 0);
    else if (!selectedEntry.isEmpty())
        m_recent.prepend(selectedEntry);
    while (m_recent.size() > kMaxRecent)
        m_recent.removeLast();
}

// The chosen entry moves to the top, and its part is returned.
QString PricingModel::chooseRecent(int index) {
    if (index < 0 || index >= m_recent.size())
        return QString();
    m_recent.move(index, 0);
    return entryPart(m_recent[0]);
}

// Takes at most 150 characters, trims trailing blanks and CR LF, skips leading whitespace and
// removes every space. It then cuts before the character ahead of the first "#" ("AB12 #5" gives
// "AB1"), or else at "xxx", or else at "xx", ignoring case. "xxx" is tested first because "xx" may
// occur earlier in the text.
QString PricingModel::cutSelection(const QString& selection) {
    QString t = selection.left(150);
    while (t.endsWith(QLatin1Char(' ')) || t.endsWith(QStringLiteral("\r\n")))
        t.chop(t.endsWith(QLatin1Char(' ')) ? 1 : 2);
    qsizetype start = 0;
    while (start < t.size() && QStringLiteral(" \t\r\n").contains(t[start]))
        ++start;
    t = t.mid(start).remove(QLatin1Char(' '));
    const QString lower = t.toLower();
    if (const qsizetype hash = lower.indexOf(QLatin1Char('#')); hash >= 0)
        return t.left(std::max<qsizetype>(0, hash - 1));
    if (const qsizetype x3 = lower.indexOf(QStringLiteral("xxx")); x3 >= 0)
        return t.left(x3);
    if (const qsizetype x2 = lower.indexOf(QStringLiteral("xx")); x2 >= 0)
        return t.left(x2);
    return t;
}

VersionLabelText PricingModel::versionLabel(int downloadedOn, int fileVersion) {
    // A day number of zero or less gives just the version text and an empty second text.
    if (downloadedOn <= 0)
        return {QStringLiteral("Version ") + QString::number(fileVersion), QString()};
    const QString date = FormatDateText(QStringLiteral("mmmm d, yyyy"), true, TDateTime(downloadedOn));
    return {QStringLiteral("IPL downloaded on \r\n") + date,
            QStringLiteral("Quelt Internet Price List downloaded on ") + date + QStringLiteral(", Version ") +
                QString::number(fileVersion)};
}

bool PricingModel::isDollarBased(const LocaleValues& locale) {
    return locale.currencySymbol == QStringLiteral("$") && locale.currencyPosition == CurrencyPosition::Before;
}

// Adds one item per filled slot, named by the file's base name ("shop.prices.csv" gives
// "shop.prices"). An extra item with number 0 is added only when the last slot is empty.
QList<PricingModel::MenuItem> PricingModel::addToMenu(const QStringList& descriptions) {
    QList<MenuItem> out;
    for (int n = 1; n <= kAlternateSlots; ++n) {
        const QString d = descriptions.value(n - 1);
        if (!d.isEmpty())
            out.append({n, QFileInfo(d).completeBaseName()});
    }
    if (descriptions.value(kAlternateSlots - 1).isEmpty())
        out.append({0, QStringLiteral("My Alternate Price List")});
    return out;
}

} // namespace vx::viewer::quotes

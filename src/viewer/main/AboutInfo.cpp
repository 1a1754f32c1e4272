#include "viewer/main/AboutInfo.h"

#include "common/VersionInfo.h"
#include "common/scUtils.h"
#include "platform/DateTime.h"

#include <QRegularExpression>

namespace vx::viewer {

QDate ParseEnglishDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z]+)\\.?\\s+(\\d{1,2})(?:st|nd|rd|th)?\\s*,?\\s*(\\d{4})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    static const QStringList months{"january", "february", "march",     "april",   "may",      "june",
                                    "july",    "august",   "september", "october", "november", "december"};
    const QString name = m.captured(1).toLower();
    int month = 0;
    for (int i = 0; i < months.size(); ++i)
        if (months[i] == name || (name.size() == 3 && months[i].startsWith(name)))
            month = i + 1;
    if (!month)
        return {};
    return QDate(m.captured(3).toInt(), month, m.captured(2).toInt());
}

VersionLabels MakeVersionLabels(const TProjInfo& info) {
    VersionLabels labels;
    labels.version = QStringLiteral("Version ") + info.ProductVersion();
    const QStringList parts = info.FileVersion().split(QLatin1Char('.'));
    auto part = [&parts](int i) {
        const QString p = i < parts.size() ? parts[i].trimmed() : QString();
        return p.isEmpty() ? QStringLiteral("0") : p;
    };
    labels.release = QStringLiteral("Release ") + part(2) + QStringLiteral(", Build ") + part(3);
    QDate date = ParseEnglishDate(info.Comments());
    if (!date.isValid())
        date = QDate(2010, 3, 8);
    labels.buildDate = FormatDateText(QStringLiteral("mmmm d, yyyy"), true, fromQDate(date));
    labels.copyright = info.LegalCopyright();
    return labels;
}

QPoint SplashPosition(const QRect& primary, int screenCount, int savedLeft) {
    QPoint at(primary.left() + (primary.width() - kSplashWidth) / 2,
              primary.top() + (primary.height() - kSplashHeight) / 2);
    if (screenCount > 1 && savedLeft > primary.width())
        at.rx() += primary.width();
    return at;
}

} // namespace vx::viewer

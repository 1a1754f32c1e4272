/*
 * Turns the text of the query box into lists of terms that must and must not occur, and tests a
 * lower-cased document text against them. parseSearchQuery works in two passes: a character scan
 * cuts the text into terms at blanks outside double quotes, then a sign pass sorts each term by
 * its leading "-". searchHint renders the two lists as the HTML summary under the box.
 * queryFromGrids builds a box text from the advanced panel's rows, and closeFirstGap compacts
 * those rows.
 */
#include "SearchQuery.h"

namespace vx::viewer {

SearchQuery parseSearchQuery(const QString& input) {
    QString text = input;
    // Example: `a -"b c"` becomes `a "-b c"`, which the scan splits into "a" and "-b c", so the
    // phrase "b c" is excluded.
    text.replace(QLatin1String(" -\""), QLatin1String(" \"-"));
    QStringList terms;
    auto add = [&terms](const QString& term) {
        const QString t = term.trimmed();
        if (!t.isEmpty())
            terms << t;
    };
    QString current;
    bool phrase = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            // Opening a phrase keeps what was collected before the quote ("-" stays in front).
            if (phrase) {
                add(current);
                current.clear();
            }
            phrase = !phrase;
        } else if (c == QLatin1Char(' ') && !phrase) {
            add(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Flushes the last term; an unclosed quote makes the rest of the text one term, blanks
    // included, e.g. `x "ab cd` gives "x" and "ab cd".
    add(current);

    SearchQuery q;
    for (const QString& t : std::as_const(terms)) {
        // Only one "-" is stripped, so "--x" excludes "-x".
        if (t.startsWith(QLatin1Char('-'))) {
            // An empty exclusion term occurs in every text and would exclude everything.
            const QString term = t.mid(1);
            if (!term.isEmpty())
                q.exclude << term;
        } else {
            q.include << t;
        }
    }
    return q;
}

// Plain case-sensitive substring tests; an empty query matches every text.
bool matchesQuery(const QString& text, const SearchQuery& query) {
    for (const QString& term : query.include) {
        if (!text.contains(term))
            return false;
    }
    for (const QString& term : query.exclude) {
        if (text.contains(term))
            return false;
    }
    return true;
}

namespace {
// Quotes are stripped and each term is HTML-escaped, so "<" shows literally; an empty list yields
// an empty string.
QString hintTerms(const QStringList& terms, const QString& joint) {
    QStringList parts;
    for (QString t : terms) {
        t.remove(QLatin1Char('"'));
        parts << QStringLiteral("<B><FONT color=\"") + kSearchHintColor + QStringLiteral("\">") + t.toHtmlEscaped() +
                     QStringLiteral("</FONT></B>");
    }
    return parts.join(joint);
}
} // namespace

SearchHintText searchHint(const SearchQuery& query) {
    SearchHintText hint;
    const QString include = hintTerms(query.include, QStringLiteral(" and "));
    const QString exclude = hintTerms(query.exclude, QStringLiteral(" or "));
    hint.html = include;
    // Exclusions alone replace the hint without the label; both kinds are shown on two lines with
    // the label.
    if (!exclude.isEmpty()) {
        if (include.isEmpty()) {
            hint.html = exclude;
        } else {
            hint.html = include + QStringLiteral("<BR>") + exclude;
            hint.showExclusionLabel = true;
        }
    }
    return hint;
}

// Example: rows {"red", " big box "} and {"x"} give `red "big box" -x`; the trailing blank is
// trimmed off.
QString queryFromGrids(const QStringList& doContain, const QStringList& doNotContain) {
    QString text;
    auto add = [&text](const QStringList& rows, const QString& prefix) {
        for (const QString& row : rows) {
            const QString t = row.trimmed();
            if (t.isEmpty())
                continue;
            text += prefix + (t.contains(QLatin1Char(' ')) ? QLatin1Char('"') + t + QLatin1Char('"') : t) +
                    QLatin1Char(' ');
        }
    };
    add(doContain, QString());
    add(doNotContain, QStringLiteral("-"));
    return text.trimmed();
}

// The scan starts at the second row, so an empty first row is never closed. Example:
// ["a","","b","c"] becomes ["a","b","c",""]; only one gap closes per call and the row count stays
// the same.
bool closeFirstGap(QStringList& rows) {
    for (int i = 1; i + 1 < rows.size(); ++i) {
        if (rows[i].trimmed().isEmpty() && !rows[i + 1].trimmed().isEmpty()) {
            rows.removeAt(i);
            rows << QString();
            return true;
        }
    }
    return false;
}

} // namespace vx::viewer

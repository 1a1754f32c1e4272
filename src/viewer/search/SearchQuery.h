#pragma once
// The query of the text search: terms, quoted phrases and exclusion terms; the hint that
// summarises it, the grids of the advanced panel, and the test of one document text.
#include <QString>
#include <QStringList>

namespace vx::viewer {

struct SearchQuery {
    QStringList include; // every term must occur
    QStringList exclude; // none may occur ("-" removed)
    bool isEmpty() const { return include.isEmpty() && exclude.isEmpty(); }
};

// Splits a query: a "-" written before a quoted phrase moves inside it; a double quote opens or
// closes a phrase; blanks outside phrases end terms; a term beginning with "-" is an exclusion.
// Letter case is kept (the search lower-cases the text before parsing). A lone "-" excludes
// nothing: exclusion terms left empty are dropped.
SearchQuery parseSearchQuery(const QString& text);
// The query as the search uses it: lower-cased, then parsed.
inline SearchQuery parseSearchQueryForSearch(const QString& text) {
    return parseSearchQuery(text.toLower());
}

// True when every inclusion term and no exclusion term occurs in the text (terms and text
// lower-cased already).
bool matchesQuery(const QString& text, const SearchQuery& query);

// The hint under the query box: the inclusion terms joined by " and ", "<BR>", the exclusion
// terms joined by " or ", each bold in dark red. showExclusionLabel: "and do not contain:" shows.
struct SearchHintText {
    QString html;
    bool showExclusionLabel = false;
};
SearchHintText searchHint(const SearchQuery& query);
inline const QString kSearchHintColor = QStringLiteral("#800000");

// The query box text the two grids make: each trimmed non-empty term, in double quotes when it
// holds a blank, the excluded ones preceded by "-", separated by blanks.
QString queryFromGrids(const QStringList& doContain, const QStringList& doNotContain);
// Closes the first gap of a grid's rows (from the second row on): the rows after the first empty
// row that is followed by a non-empty one move up, the last becomes empty. True when changed.
bool closeFirstGap(QStringList& rows);

} // namespace vx::viewer

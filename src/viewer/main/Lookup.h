#pragma once
// Lookup by name: the catalogue nodes whose captions hold the typed words in order, or, when none
// does, the nodes whose id is the first word.
#include "catalog/QueltTree.h"

#include <QList>
#include <QString>

#include <utility>

namespace vx::viewer {

struct LookupLine {
    QString caption;
    int nodeIndex = -1;               // absolute index in the catalogue tree
    QList<std::pair<int, int>> marks; // matched words: start and length in the caption
    // The shown form: every matched word between "|" characters, "=" and the index.
    QString text() const;
};

QList<LookupLine> runLookup(const TQueltTree& tree, const QString& lookupText);

} // namespace vx::viewer

#pragma once
// The write times of a source's packages as one run's check found them, by name: the names the
// installed manifest gave were read on a worker while the run fetched, the others are read in one
// go. The decisions and the highlights look each name up here instead of on disk again.
#include "platform/DateTime.h"
#include "update/UpdateRunFiles.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vx {
class TDCTreeNode;
class TQueltTree;
} // namespace vx

namespace vx::viewer {

// A node the check decides on: a leaf package with its subscription on.
bool isDecidedPackage(const TDCTreeNode* node);

class PackageTimes {
public:
    // Times already read (none: no such file), in the order of names.
    void add(const QStringList& names, const std::vector<std::optional<TDateTime>>& times);
    // The time of each decided package of manifest, from the last node to the first as the
    // decisions take them, each looked up once; the names not known yet are read from folder
    // (native, trailing "/") all at once, and kept.
    std::vector<std::optional<TDateTime>> inDecisionOrder(const TQueltTree& manifest, const QString& folder);
    // The time found for name; nullptr when the check did not look name up.
    const std::optional<TDateTime>* find(const QString& name) const;

private:
    QHash<TextKey, std::optional<TDateTime>> m_times;
};

} // namespace vx::viewer

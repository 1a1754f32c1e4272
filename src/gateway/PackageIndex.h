#pragma once
// The search text a Gateway adds to each package it mirrors: the plain text of the package's HTML
// member as its ".idx" member, so that Viewers need not extract it.
#include "platform/PlainZip.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx::gateway {

// Adds the ".idx" member to package unless it has one; comment receives the package's archive
// comment. False when the package is no archive or the member cannot be added.
bool addIndexMember(QByteArray& package, const QString& packageName, const ZipStamp& stamp, QString* comment);
// The same for bytes that have not passed the archive test yet: the test runs in the same read of
// the package (the HTML member it inflates is the one indexed). Nothing when the bytes fail it.
std::optional<bool> testAndAddIndexMember(QByteArray& package, const QString& packageName, const ZipStamp& stamp,
                                          QString* comment);

} // namespace vx::gateway

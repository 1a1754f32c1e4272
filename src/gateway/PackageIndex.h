#pragma once
// The search text a Gateway adds to each package it mirrors: the plain text of the package's HTML
// member as its ".idx" member, so that Viewers need not extract it.
#include "platform/PlainZip.h"

#include <QByteArray>
#include <QString>

namespace vx::gateway {

// Adds the ".idx" member to package unless it has one; comment receives the package's archive
// comment. False when the package is no archive or the member cannot be added.
bool addIndexMember(QByteArray& package, const QString& packageName, const ZipStamp& stamp, QString* comment);

} // namespace vx::gateway

#pragma once
// A small catalogue package (an HTML member, its picture, the version comment) that seeds the
// archive readers' targets.
#include "platform/ZipArchive.h"

#include <QDateTime>

namespace vxfuzz {

inline QDateTime seedTime() {
    return QDateTime(QDate(2009, 6, 3), QTime(10, 0));
}

inline QByteArray seedPageHtml() {
    return "<html><body><p>Halvor 7410 X Server</p><img src=\"10000_div_main.jpg\"></body></html>";
}

inline QByteArray seedPackage() {
    return vx::writeZipData({{"10000_div.html", seedPageHtml(), false, seedTime()},
                             {"10000_div_main.jpg", QByteArray(300, '\xff'), true, seedTime()}},
                            "06032009.1");
}

} // namespace vxfuzz

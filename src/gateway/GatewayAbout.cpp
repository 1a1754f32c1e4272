#include "GatewayAbout.h"

#include "BuildSettings.h"
#include "common/VersionInfo.h"
#include "common/scUtils.h"

#include <QStringList>

namespace vx::gateway {

namespace {

constexpr TDateTime kDefaultBuildDay = 40245; // 8 March 2010

} // namespace

AboutTexts ReadAboutTexts(const TProjInfo& info) {
    AboutTexts t;
    t.product = QStringLiteral("Quelt Varnex Gateway");
    t.version = QStringLiteral("Version ") + info.ProductVersion();
    QStringList parts;
    SplitText(info.FileVersion(), QStringLiteral("."), parts);
    // parts.value returns an empty string past the end of the list, so a file version such as
    // "7.1" with only two parts gives "Release , Build " rather than failing.
    t.release = QStringLiteral("Release ") + parts.value(2) + QStringLiteral(", Build ") + parts.value(3);
    t.buildDate =
        FormatDateText(QStringLiteral("mmmm d, yyyy"), true, ParseLongDate(info.Comments(), kDefaultBuildDay));
    t.copyright = info.LegalCopyright();
    t.supportName = QString::fromUtf8(SupportName);
    t.supportAddress = QString::fromUtf8(SupportAddress);
    t.supportWeb = QString::fromUtf8(SupportWeb);
    t.supportMail = QString::fromUtf8(SupportMail);
    return t;
}

} // namespace vx::gateway

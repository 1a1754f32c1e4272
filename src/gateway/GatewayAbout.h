#pragma once
// The texts of the Gateway's splash and About window, read from a program's version block.
#include <QString>

namespace vx {
class TProjInfo;
}

namespace vx::gateway {

struct AboutTexts {
    QString product;   // "Quelt Varnex Gateway"
    QString version;   // "Version " + product version
    QString release;   // "Release " + third part of the file version + ", Build " + fourth part
    QString buildDate; // the comments text as a long date, "mmmm d, yyyy" (March 8, 2010 when none)
    QString copyright; // the legal copyright text
    QString supportName, supportAddress, supportWeb, supportMail; // the build's support settings
};

AboutTexts ReadAboutTexts(const TProjInfo& info);

} // namespace vx::gateway

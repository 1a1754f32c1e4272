#include "catalog/HelpContents.h"

#include "catalog/KVSections.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>

namespace vx {

int SectionAnchorNumber(const QString& anchor) {
    bool ok = false;
    const int n = anchor.mid(11).toInt(&ok);
    return ok ? n : 1000000;
}

QString SectionJumpAnchor(int anchorNumber) {
    return anchorNumber > 0 ? QStringLiteral("KVBookmark_") + QString::number(anchorNumber) : QString();
}

std::vector<HelpContentsNode> BuildHelpContents(const TKVInfo& info) {
    std::vector<HelpContentsNode> out;
    const TKVSection* root = info.Root();
    for (int i = 0; root && i < root->GetCount(); ++i) {
        const TKVSection* s = root->GetChild(i);
        HelpContentsNode node{s->Title, SectionAnchorNumber(s->Anchor), {}};
        if (node.caption.startsWith(QChar(0x2014))) {
            node.caption.remove(0, 1);
            if (!out.empty()) {
                out.back().children.push_back(std::move(node));
                continue;
            }
        }
        out.push_back(std::move(node));
    }
    return out;
}

int FindHelpTopic(const std::vector<HelpContentsNode>& contents, const QString& topic) {
    int index = 0;
    for (const HelpContentsNode& top : contents) {
        if (top.caption.compare(topic, Qt::CaseInsensitive) == 0)
            return index;
        ++index;
        for (const HelpContentsNode& child : top.children) {
            if (child.caption.compare(topic, Qt::CaseInsensitive) == 0)
                return index;
            ++index;
        }
    }
    return -1;
}

bool ExtractHelpHeaderFooter(const QString& dir, const QByteArray& headerFooterZip) {
    if (dir.isEmpty())
        return false;
    if (QFile::exists(dir + kHelpHeaderName) && QFile::exists(dir + kHelpFooterName) &&
        QFile::exists(dir + kHelpLogoName))
        return false;
    QDir().mkpath(dir);
    ZipReader zip;
    return zip.openData(headerFooterZip) && zip.extractAll(dir);
}

} // namespace vx

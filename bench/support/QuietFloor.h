#pragma once
// The floor of an update run with nothing to fetch, beyond the fetches: what such a run must do
// in the plainest way. The installed list and every installed manifest loaded by the tree reader,
// each fetched list and manifest loaded the same way (from its file, or from its bytes in memory
// where the run keeps it), and the file time of each subscribed package asked of the file system.
// One thread.
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "common/scUtils.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace vxbench {

struct QuietWork {
    double ms = -1; // negative when a file did not load
    int manifests = 0;
    int packages = 0;
};

// dataDir: the installed data-sources folder (ending in '/'); paths: what was fetched, each
// fetched list and manifest loaded by load(i) for paths[i].
template <typename Load> QuietWork quietWorkWith(const QString& dataDir, const QStringList& paths, Load load) {
    QuietWork work;
    bool ok = true;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < paths.size(); ++i) {
        const QString p = paths[i].toLower();
        if (!p.endsWith(QLatin1String(".man")) && !p.endsWith(QLatin1String(".dat")))
            continue;
        vx::TQueltTree fetchedTree;
        ok = load(i, fetchedTree) && ok;
        ++work.manifests;
    }
    vx::TQueltTree list;
    ok = list.LoadFromFile(dataDir + "Catalogs.dat").ok() && ok;
    ++work.manifests;
    for (vx::TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
        const auto* source = vx::AsQuelt(n);
        if (!source || n->GetCount() > 0 || source->Filename.isEmpty())
            continue;
        const QString folder = dataDir + vx::StripTrailingBackslash(source->Filename) + '/';
        vx::TQueltTree manifest;
        if (!manifest.LoadFromFile(folder + "Catalog.man").ok())
            continue; // a source not installed
        ++work.manifests;
        for (vx::TDCTreeNode* m = manifest.Items().GetFirstNode(); m; m = m->GetNext()) {
            const auto* q = vx::AsQuelt(m);
            if (!q || m->GetCount() > 0 || !q->Subscribe_To || q->Filename.isEmpty())
                continue;
            struct stat st {};
            ::stat(QFile::encodeName(folder + q->Filename).constData(), &st);
            ++work.packages;
        }
    }
    work.ms = ok ? double(clock.nsecsElapsed()) / 1e6 : -1;
    return work;
}

// The fetched files read from fetched[i], as a run that stages them reads them.
inline QuietWork quietWork(const QString& dataDir, const QStringList& paths, const QStringList& fetched) {
    if (fetched.size() != paths.size())
        return {};
    return quietWorkWith(dataDir, paths,
                         [&](int i, vx::TQueltTree& tree) { return tree.LoadFromFile(fetched[i]).ok(); });
}

// The fetched files loaded from their bytes in memory, as a run that keeps them there loads them.
inline QuietWork quietWork(const QString& dataDir, const QStringList& paths, const QList<QByteArray>& fetched) {
    if (fetched.size() != paths.size())
        return {};
    return quietWorkWith(dataDir, paths, [&](int i, vx::TQueltTree& tree) {
        QByteArray stream;
        return vx::readTreeDataBytes(fetched[i], stream).ok() && tree.LoadFromStream(stream).ok;
    });
}

} // namespace vxbench

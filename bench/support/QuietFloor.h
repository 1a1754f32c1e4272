#pragma once
// The floor of an update run with nothing to fetch, beyond the fetches: what such a run must do
// in the plainest way. The installed list and every installed manifest loaded by the tree reader,
// each fetched list and manifest loaded the same way, and the file time of each subscribed
// package asked of the file system. One thread.
#include "catalog/QueltTree.h"
#include "common/scUtils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace vxbench {

struct QuietWork {
    double ms = -1; // negative when a file did not load
    int manifests = 0;
    int packages = 0;
};

// dataDir: the installed data-sources folder (ending in '/'); paths: what was fetched, paths[i]
// into fetched[i].
inline QuietWork quietWork(const QString& dataDir, const QStringList& paths, const QStringList& fetched) {
    QuietWork work;
    if (fetched.size() != paths.size())
        return work;
    bool ok = true;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < paths.size(); ++i) {
        const QString p = paths[i].toLower();
        if (!p.endsWith(QLatin1String(".man")) && !p.endsWith(QLatin1String(".dat")))
            continue;
        vx::TQueltTree fetchedTree;
        ok = fetchedTree.LoadFromFile(fetched[i]).ok() && ok;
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

} // namespace vxbench

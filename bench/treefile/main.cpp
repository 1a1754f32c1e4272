// Loads and saves a generated 100,000-node "Catalog.man" and, in the same run, times what the zip
// layer alone costs: deflating the same stream (and Info-ZIP's `zip -9` of it) for the save; for the
// load the floor, one inflate of the entry (the file read whole, the entry inflated by libdeflate
// and its CRC checked), and `unzip -p` of it. The ratios show what the tree stream costs beyond the
// zip layer; the phases show where a save or a load spends its time. Goal: the load at most 2 x the
// floor. The load is that of a tree with the handlers of the Viewer's catalogue tree (change and
// expansion), empty as the Viewer's is when it loads a manifest; a tree without handlers (tools, the
// index run) is shown beside it. Both are built as their stream is checked; the checked-first route
// of a tree whose handlers would see its nodes (the stream checked whole, then the tree built) is
// shown in its phases. One thread throughout.
// Beside the floor it shows the inflate followed by the one part of a load's work that no loader
// can leave out and the inflate does not do: every text the nodes hold (captions, identifiers, file
// names, actions, signatures; some 44 % of the stream's bytes) turned from Windows-1252 into the
// UTF-16 the tree keeps, the plain way (the stream walked as stored, each byte through the code
// page's table, into one buffer kept from round to round). What the load costs beyond that is the
// tree itself: its nodes, its numbers and dates, its checks. It is not the floor: on a machine
// shared with other work it is too close to the load to stay below it in every round.
//   treefile_bench [NODES] [ROUNDS] [load [plain] | floor [texts]]
//   treefile_bench --write NODES FILE | --dump FILE
// With "load" it only saves once and then loads ROUNDS times, for a profiler ("plain": into a tree
// without handlers); with "floor" it runs the floor ROUNDS times the same way ("texts": with the
// texts decoded), so that a profiler can weigh the two. --write saves the generated tree; --dump loads a tree file into
// a catalogue tree and prints every node's fields, so that two builds of the loader can be compared on the same files.
#include "BenchStats.h"
#include "InflateFloor.h"
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "platform/Cp1252.h"
#include "platform/Prefault.h"
#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace vx;
using vxbench::median;

namespace {

// Folders of families holding documents, shaped like a real catalogue.
void build(TQueltTree& tree, int nodes) {
    tree.Items().BeginUpdate();
    int made = 0, family = 0;
    while (made < nodes) {
        TQueltTreeNode* folder = tree.AddChild(nullptr, QString("Product family %1").arg(++family));
        folder->Record_ID = QString("F%1").arg(family);
        ++made;
        for (int d = 0; d < 99 && made < nodes; ++d, ++made) {
            TQueltTreeNode* doc =
                tree.AddChild(folder, QString("Model %1-%2 technical specifications").arg(family).arg(d));
            doc->Record_ID = QString("DOC%1_%2").arg(family).arg(d);
            doc->Version = 1 + d % 7;
            doc->Last_Modified = 39000 + (family * 37 + d) % 2500 + 0.25;
            doc->Filename = doc->Record_ID + ".KV";
            doc->Primary_Filename = doc->Record_ID + ".htm";
            doc->Download = true;
            doc->Search = true;
            doc->Subscribe_To = d % 3 == 0;
            doc->Signature = QString::number(20000 + d * 311);
            doc->Viewer_Version = 7;
        }
    }
    tree.Items().EndUpdate();
}

// A tree as the Viewer's catalogue tree is when it loads a manifest: empty, with the change and
// expansion handlers of the main window.
void watch(TQueltTree& tree) {
    tree.OnChange = [](TDCCustomTreeView*, TDCTreeNode*) {};
    tree.OnExpanded = [](TDCCustomTreeView*, TDCTreeNode*) {};
}

// Milliseconds of one call.
double timed(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// Milliseconds of a reference tool's run, or a negative value when it is missing or fails.
double toolMs(const QString& program, const QStringList& args, const QString& outputFile = QString()) {
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    QProcess p;
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(outputFile);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

void line(const char* what, double ms, const char* note = "") {
    if (ms < 0)
        std::printf("%-32s %8s     %s\n", what, "n/a", note);
    else
        std::printf("%-32s %8.1f ms  %s\n", what, ms, note);
}

// Every field of every node of a loaded tree, one line a node; texts as UTF-16 code units where
// they are not printable ASCII, dates by their bits.
int dump(const QString& path) {
    TQueltTree tree;
    const TreeFileResult r = tree.LoadFromFile(path);
    std::printf("status %d %s\n", int(r.status), qPrintable(r.error));
    auto text = [](const QString& s) {
        QByteArray out = "\"";
        for (QChar c : s) {
            if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\' && c != u'"')
                out += char(c.unicode());
            else
                out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        }
        return out + "\"";
    };
    auto date = [](double d) {
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return QByteArray::number(bits, 16);
    };
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        QByteArray line = QByteArray::number(n->GetLevel()) + " " + n->ClassType()->name + " " + text(n->Text());
        line += " ag" + QByteArray::number(n->AllowGrayed()) + " ex" + QByteArray::number(n->Expanded()) + " hc" +
                QByteArray::number(n->HasChildren()) + " ii" + QByteArray::number(n->ImageIndex()) + " nt" +
                QByteArray::number(n->NodeType()) + " oi" + QByteArray::number(n->OverlayIndex()) + " pf" +
                QByteArray::number(n->ParentFont()) + " ro" + QByteArray::number(n->ReadOnly()) + " si" +
                QByteArray::number(n->SelectedIndex()) + " st" + QByteArray::number(n->State()) + " sx" +
                QByteArray::number(n->StateIndex()) + " co" + QByteArray::number(n->Color()) + " pc" +
                QByteArray::number(n->ParentColor());
        if (n->HasOwnFont()) {
            const TDCFont& f = n->GetFont();
            line += " font " + QByteArray::number(f.Charset) + "," + QByteArray::number(f.Color) + "," +
                    QByteArray::number(f.Height) + "," + text(f.Name) + "," + QByteArray::number(f.Orientation) + "," +
                    QByteArray::number(f.Pitch) + "," + QByteArray::number(f.Styles);
        }
        if (const TQueltTreeNode* q = AsQuelt(n)) {
            line += " | " + text(q->Record_ID) + " " + QByteArray::number(q->Version) + " " + date(q->Last_Modified) +
                    " " + text(q->Filename) + " " + text(q->Primary_Filename) + " " +
                    QByteArray::number(q->Discontinued) + " " + date(q->Discontinued_Date) + " " +
                    QByteArray::number(q->Download) + QByteArray::number(q->Search) +
                    QByteArray::number(q->Search_Match) + QByteArray::number(q->Subscribe_To) + " " + text(q->Action) +
                    " " + text(q->Signature) + " " + QByteArray::number(q->Viewer_Version);
        }
        std::printf("%s\n", line.constData());
    }
    std::printf("class %s\n", tree.NodeClass()->name);
    return 0;
}

// The texts of every node of a tree stream decoded one after another into one buffer,
// each byte through the Windows-1252 table. The stream is walked as stored: class name, children,
// property records up to the end byte, the 14 record strings of a catalogue node. False when the
// stream does not walk.
class FloorTexts {
public:
    FloorTexts() {
        for (int b = 0; b < 256; ++b)
            m_table[b] = cp1252ToChar(uchar(b)).unicode();
    }
    bool decode(const QByteArray& stream) {
        // Room for every byte, backed at once (as the loader backs its node slabs): no page fault
        // per 4 KB of texts on the first round, where the loader's text blocks pay them.
        if (m_room < stream.size()) {
            m_chars.reset(new char16_t[size_t(stream.size())]);
            m_room = stream.size();
            vx::prefault(m_chars.get(), size_t(m_room) * sizeof(char16_t));
        }
        m_p = reinterpret_cast<const uchar*>(stream.constData()) + 2;
        m_end = reinterpret_cast<const uchar*>(stream.constData()) + stream.size();
        m_out = m_chars.get();
        return level();
    }
    qsizetype decoded() const { return m_out - m_chars.get(); }

private:
    bool has(qsizetype n) const { return n >= 0 && m_end - m_p >= n; }
    bool int32(qint32& v) {
        if (!has(4))
            return false;
        v = qint32(vxbench::le32(m_p));
        m_p += 4;
        return true;
    }
    bool shortString(const uchar*& at, qint32& n) {
        if (!has(1))
            return false;
        n = *m_p++;
        if (n == 255 && !int32(n))
            return false;
        at = m_p;
        m_p += has(n) ? n : 0;
        return has(0) && at + n == m_p;
    }
    void text(const uchar* at, qint32 n) {
        for (qint32 i = 0; i < n; ++i)
            m_out[i] = m_table[at[i]];
        m_out += n;
    }
    bool value(quint8 type) {
        const uchar* at = nullptr;
        qint32 n = 0;
        switch (type) {
        case tvBoolean:
            return has(1) && (++m_p, true);
        case tvInteger:
            return int32(n);
        case tvEnum:
        case tvString:
        case tvStringOld:
            return shortString(at, n);
        case tvSet:
            do {
                if (!shortString(at, n))
                    return false;
            } while (n > 0);
            return true;
        case tvObject:
            for (;;) {
                if (!shortString(at, n))
                    return false;
                if (n == 0)
                    return true;
                if (!has(1) || !value(*m_p++))
                    return false;
            }
        default:
            return false;
        }
    }
    bool level() {
        qint32 count = 0;
        if (!int32(count))
            return false;
        for (qint32 i = 0; i < count; ++i) {
            const uchar* name = nullptr;
            qint32 nameSize = 0;
            if (!shortString(name, nameSize) || !level())
                return false;
            for (;;) {
                if (!has(1))
                    return false;
                const quint8 index = *m_p++;
                if (index == 254)
                    break;
                if (!has(1))
                    return false;
                const quint8 type = *m_p++;
                if (type == tvString || type == tvStringOld) {
                    const uchar* at = nullptr;
                    qint32 n = 0;
                    if (!shortString(at, n))
                        return false;
                    if (index == tpText)
                        text(at, n);
                } else if (!value(type)) {
                    return false;
                }
            }
            if (QByteArrayView(name, nameSize) != "TQueltTreeNode")
                continue;
            for (int f = 0; f < kRecordFieldCount; ++f) {
                qint32 n = 0;
                if (!int32(n) || !has(n))
                    return false;
                if (f == 0 || f == 3 || f == 4 || f == 11 || f == 13)
                    text(m_p, n);
                m_p += n;
            }
        }
        return true;
    }
    char16_t m_table[256];
    std::unique_ptr<char16_t[]> m_chars;
    qsizetype m_room = 0;
    const uchar* m_p = nullptr;
    const uchar* m_end = nullptr;
    char16_t* m_out = nullptr;
};

// The floor of a load: the file read and its entry inflated, into buffers kept from round to
// round; and, beside it, the nodes' texts decoded too.
struct Floor {
    QByteArray file, entry;
    FloorTexts texts;
    bool run(const QString& path) {
        bool first = true;
        return vxbench::readWhole(path, file) && vxbench::inflateMembers(
                                                     file, [&](QByteArrayView) { return std::exchange(first, false); },
                                                     [](QByteArrayView, const QByteArray&) {}, entry);
    }
    bool runWithTexts(const QString& path) { return run(path) && texts.decode(entry); }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArrayView(argv[1]) == "--dump")
        return dump(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && QByteArrayView(argv[1]) == "--write") {
        TQueltTree tree;
        build(tree, std::max(1, atoi(argv[2])));
        return tree.SaveToFile(QString::fromLocal8Bit(argv[3]), "1.0") ? 0 : 1;
    }
    const int nodes = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath("Catalog.man");
    const QString streamPath = dir.filePath("Catalog.stream");
    const QString zipPath = dir.filePath("reference.zip");

    TQueltTree tree;
    build(tree, nodes);
    if (argc > 3 && QByteArrayView(argv[3]) == "floor") {
        if (!tree.SaveToFile(path, "1.0"))
            return 1;
        Floor floor;
        const bool texts = argc > 4 && QByteArrayView(argv[4]) == "texts";
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            bool ok = false;
            times.push_back(timed([&] { ok = texts ? floor.runWithTexts(path) : floor.run(path); }));
            if (!ok)
                return 1;
        }
        std::printf("floor:           %8.1f ms  (first %.1f ms, fastest %.1f ms)\n", median(times), times.front(),
                    *std::min_element(times.begin(), times.end()));
        return 0;
    }
    if (argc > 3 && QByteArrayView(argv[3]) == "load") {
        if (!tree.SaveToFile(path, "1.0"))
            return 1;
        // The thread's CPU time too: on a shared machine it moves less than the wall clock.
        auto cpuMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
        };
        std::vector<double> load, cpu;
        const bool watched = !(argc > 4 && QByteArrayView(argv[4]) == "plain");
        for (int r = 0; r < rounds; ++r) {
            TQueltTree loaded;
            if (watched)
                watch(loaded);
            bool ok = false;
            const double start = cpuMs();
            load.push_back(timed([&] { ok = loaded.LoadFromFile(path).ok() && loaded.GetCount() == nodes; }));
            cpu.push_back(cpuMs() - start);
            if (!ok)
                return 1;
        }
        std::printf("load:            %8.1f ms  (first %.1f ms, fastest %.1f ms; cpu %.1f ms)\n", median(load),
                    load.front(), *std::min_element(load.begin(), load.end()), median(cpu));
        return 0;
    }
    std::vector<double> save, stream, deflate, zipTool, load, loadOnePass, read, onePass, scan, assign, inflate,
        withTexts, freshInflate, unzipTool, ratios, ratiosOnePass;
    QByteArray bytes;
    Floor floor;
    qsizetype floorChars = 0;
    for (int r = 0; r < rounds; ++r) {
        bool ok = true;
        save.push_back(timed([&] { ok = tree.SaveToFile(path, "1.0"); }));
        if (!ok) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        stream.push_back(timed([&] { bytes = tree.SaveToStream(); }));
        // The reference of a save: packing the same bytes into a zip held in memory.
        deflate.push_back(timed([&] {
            ok = !writeZipData({ZipMember{"Catalog.man", bytes, false, {}}}, "1.0").isEmpty();
        }));
        if (!ok) {
            std::fprintf(stderr, "deflate failed\n");
            return 1;
        }
        if (r == 0) {
            QFile f(streamPath);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return 1;
        }
        QFile::remove(zipPath);
        zipTool.push_back(toolMs("zip", {"-9", "-q", "-j", zipPath, streamPath}));

        {
            TQueltTree loaded;
            watch(loaded);
            load.push_back(timed([&] { ok = loaded.LoadFromFile(path).ok() && loaded.GetCount() == nodes; }));
        }
        if (ok) {
            TQueltTree loaded;
            loadOnePass.push_back(timed([&] { ok = loaded.LoadFromFile(path).ok() && loaded.GetCount() == nodes; }));
        }
        if (!ok) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        // The load's phases through the same steps (each with a fresh buffer, where LoadFromFile and
        // SaveToFile reuse this thread's). An empty tree, as here, is built as its stream is checked;
        // a tree whose handlers would see its nodes has the stream checked whole first, then built.
        QByteArray fileStream;
        read.push_back(timed([&] { ok = readTreeFileBytes(path, fileStream).ok(); }));
        {
            TQueltTree built; // gone before the next phases, as a load's tree would be replaced
            onePass.push_back(timed([&] { ok = ok && built.LoadFromStream(fileStream).ok; }));
            ok = ok && built.GetCount() == nodes;
        }
        TreeStreamIndex index;
        scan.push_back(timed([&] { ok = ok && scanTreeStream(fileStream, index, nullptr, {}, true).ok; }));
        TQueltTree assigned;
        assign.push_back(timed([&] { assigned.AssignTreeIndex(index); }));
        if (!ok || assigned.GetCount() != nodes) {
            std::fprintf(stderr, "phased load failed\n");
            return 1;
        }

        // The floor of a load: one inflate of the entry, into buffers kept from round to round as
        // the loader keeps its stream buffer (a fresh 17 MB buffer costs more in page faults than
        // the inflate); then the same with the texts decoded.
        inflate.push_back(timed([&] { ok = floor.run(path) && floor.entry.size() == bytes.size(); }));
        withTexts.push_back(timed([&] { ok = ok && floor.runWithTexts(path); }));
        floorChars = floor.texts.decoded();
        if (!ok) {
            std::fprintf(stderr, "inflate failed\n");
            return 1;
        }
        // The same with fresh buffers, for comparison.
        freshInflate.push_back(timed([&] {
            QByteArray file, entry;
            bool first = true;
            ok = vxbench::readWhole(path, file) &&
                 vxbench::inflateMembers(
                     file, [&](QByteArrayView) { return std::exchange(first, false); },
                     [](QByteArrayView, const QByteArray&) {}, entry) &&
                 entry.size() == bytes.size();
        }));
        unzipTool.push_back(toolMs("unzip", {"-p", path}, QStringLiteral("/dev/null")));
        ratios.push_back(load.back() / inflate.back());
        ratiosOnePass.push_back(loadOnePass.back() / inflate.back());
        std::printf("round %d: load with handlers %.1f ms, without %.1f ms, floor %.1f ms: ratios %.2f, %.2f (with "
                    "the texts decoded %.1f ms: %.2f)\n",
                    r, load.back(), loadOnePass.back(), inflate.back(), ratios.back(), ratiosOnePass.back(),
                    withTexts.back(), load.back() / withTexts.back());
    }
    const double s = median(save), d = median(deflate), z = median(zipTool);
    const double l = median(load), i = median(inflate), t = median(withTexts), u = median(unzipTool);
    std::printf("nodes: %d, stream: %lld bytes, file: %lld bytes, rounds: %d (medians)\n", nodes,
                static_cast<long long>(bytes.size()), static_cast<long long>(QFileInfo(path).size()), rounds);
    std::printf("save:            %8.1f ms  (%.0f nodes/s)\n", s, nodes / (s / 1000));
    line("  stream", median(stream));
    line("  deflate + zip in memory", d, "(reference: the same bytes)");
    line("zip -9 (Info-ZIP)", z, "(reference tool: the same bytes)");
    std::printf("save / deflate:  %8.2f\n", s / d);
    if (z > 0)
        std::printf("save / zip -9:   %8.2f\n", s / z);
    std::printf("load:            %8.1f ms  (%.0f nodes/s; a tree with the Viewer's handlers)\n", l,
                nodes / (l / 1000));
    line("  a tree without handlers", median(loadOnePass));
    line("  read + test + inflate", median(read));
    line("  check and build, one pass", median(onePass));
    line("  checked first: check", median(scan), "(a tree whose handlers see its nodes)");
    line("  checked first: build", median(assign));
    std::printf("floor: one inflate of the entry: %8.1f ms (1 thread)\n", i);
    line("  the same, fresh buffers", median(freshInflate), "(for comparison)");
    std::printf("%-32s %8.1f ms  (the nodes' texts, %lld characters, decoded plainly after it)\n",
                "  the same and the texts", t, static_cast<long long>(floorChars));
    line("unzip -p (Info-ZIP)", u, "(reference tool)");
    const double worst = *std::max_element(ratios.begin(), ratios.end());
    std::printf(
        "load / floor:    %8.2f   goal <= 2.0%s (rounds' ratios: median %.2f, worst %.2f; without handlers %.2f)\n",
        l / i, median(ratios) <= 2.0 ? "" : "  (missed)", median(ratios), worst, median(ratiosOnePass));
    std::printf("load / (floor and the texts): %5.2f\n", l / t);
    std::printf("threads: the load and the floor 1\n");
    if (u > 0)
        std::printf("load / unzip -p: %8.2f\n", l / u);
    return 0;
}

// treedump: shows a tree file ("Catalogs.dat", "Catalog.man", ".idx", ".pbl") as JSON, and writes
// such JSON back as a tree file.
//   treedump FILE
//   treedump --write JSON OUT [--comment TEXT] [--bare]
#include "catalog/TreeStream.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

using namespace vx;

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "treedump: %s\n", qPrintable(message));
    return 1;
}

// Exit status 2 marks a malformed command line; fail returns 1 for a failed step.
int usage() {
    std::fprintf(stderr, "usage: treedump FILE\n"
                         "       treedump --write JSON OUT [--comment TEXT] [--bare]\n");
    return 2;
}

// readTreeFileBytes unwraps the file first, then each top-level node is written to stdout as one
// element of a JSON array.
int dump(const QString& path) {
    QByteArray bytes;
    const TreeFileResult file = readTreeFileBytes(path, bytes);
    if (!file.ok()) {
        // Only an open failure and a damaged zip get their own wording; every other status reports
        // the reader's error text.
        switch (file.status) {
        case TreeFileStatus::OpenFailed:
            return fail(QStringLiteral("cannot open %1: %2").arg(path, file.error));
        case TreeFileStatus::ZipTestFailed:
            return fail(QStringLiteral("%1 is a damaged zip archive").arg(path));
        default:
            return fail(QStringLiteral("%1: %2").arg(path, file.error));
        }
    }
    // One top-level node at a time, each as it stands in the whole array: the JSON of a large
    // stream is many times its size. The stream is checked whole before anything is written.
    QByteArray out = "[\n";
    bool first = true;
    const TreeStreamResult r = readTreeStreamTops(
        bytes,
        [&](const TreeStream& one) {
            // Each node is serialized alone as a one-element array, "[\n" + node + "\n]\n". mid(2,
            // size - 5) drops the 2 leading and 3 trailing bytes, so the node keeps the
            // indentation it would have inside the full array.
            QByteArray json = QJsonDocument(treeStreamToJson(one)).toJson(QJsonDocument::Indented);
            // "[\n" + the node + "\n]\n"
            json = json.mid(2, json.size() - 5);
            if (!first)
                out += ",\n";
            first = false;
            out += json;
            // Output is flushed in pieces of just over 1 MiB, so memory holds at most about one
            // piece plus one node.
            if (out.size() > 1024 * 1024) {
                std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
                out.clear();
            }
        },
        defaultTreeClassCheck, kTreeLimits);
    if (!r.ok)
        return fail(QStringLiteral("%1: %2").arg(path, r.error));
    // With no nodes the output is "[\n]\n"; otherwise the last node gets its line break before the
    // closing bracket.
    out += first ? "]\n" : "\n]\n";
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return 0;
}

// With bare, the serialized stream is written atomically as is, with -1 as the mode argument.
// Otherwise writeTreeFileBytes writes the stream together with the comment text.
int write(const QString& jsonPath, const QString& out, const QString& comment, bool bare) {
    QFile f(jsonPath);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(jsonPath, f.errorString()));
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &perr);
    // perr explains a syntax error; JSON that parses but is not an array is refused here as well.
    if (!doc.isArray())
        return fail(QStringLiteral("%1: not a JSON array of nodes (%2)").arg(jsonPath, perr.errorString()));
    TreeStream stream;
    QString error;
    if (!treeStreamFromJson(doc.array(), stream, &error))
        return fail(QStringLiteral("%1: %2").arg(jsonPath, error));
    const QByteArray bytes = writeTreeStream(stream);
    const bool ok = bare ? atomicWriteFile(out, bytes, -1, &error) : writeTreeFileBytes(out, bytes, comment, &error);
    if (!ok)
        return fail(QStringLiteral("cannot write %1: %2").arg(out, error));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // A single argument not starting with "--" is always the file to dump.
    if (args.size() == 1 && !args[0].startsWith(QLatin1String("--")))
        return dump(args[0]);
    if (args.size() >= 3 && args[0] == QLatin1String("--write")) {
        // The comment passed to writeTreeFileBytes when no --comment is given.
        QString comment = QStringLiteral("1.0");
        bool bare = false;
        // Options begin after JSON and OUT; a trailing --comment without a value, or any unknown
        // word, ends in usage.
        for (int i = 3; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--bare"))
                bare = true;
            else if (args[i] == QLatin1String("--comment") && i + 1 < args.size())
                comment = args[++i];
            else
                return usage();
        }
        return write(args[1], args[2], comment, bare);
    }
    return usage();
}

// The zip layer over packages, tree files and archives from outside: open, list, read every
// member, the archive test, lookup, one added member, and extraction, which must never write
// outside its folder.
// fuzz target links: vx_platform
#include "FuzzSupport.h"
#include "PackageSeed.h"

#include "platform/ZipArchive.h"

#include <QDir>
#include <QDirIterator>

#include <algorithm>

using namespace vx;

namespace {

constexpr qint64 kMaxMember = 4 * 1024 * 1024;

QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const QDateTime when = vxfuzz::seedTime();
        return vxfuzz::Seeds{
            {"package.KV", vxfuzz::seedPackage()},
            {"stored.zip", writeZipData({{QStringLiteral("Caf\u00e9.txt"), "stored text", true, when}}, QString())},
            {"two.zip", writeZipData({{"a.txt", QByteArray(2000, 'a'), false, when}, {"A.TXT", "b", false, when}},
                                     QStringLiteral("comment \u00e9"))},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    ZipReader zip;
    if (zip.openData(bytes)) {
        zip.comment();
        const QStringList names = zip.names();
        VX_FUZZ_CHECK(names.size() == zip.count());
        for (const ZipEntryInfo& e : zip.entries()) {
            const bool ascii = std::all_of(e.name.begin(), e.name.end(), [](QChar c) { return c.unicode() < 0x80; });
            VX_FUZZ_CHECK(zip.indexOf(ascii ? e.name.toUpper() : e.name) >= 0);
        }
        for (int i = 0; i < zip.count(); ++i) {
            if (const auto member = zip.readAt(i, kMaxMember))
                VX_FUZZ_CHECK(member->size() <= kMaxMember);
            // The start of a member: never more than asked for.
            QByteArray start;
            bool cut = false;
            if (zip.readStart(i, 1024, start, &cut))
                VX_FUZZ_CHECK(start.size() <= 1024 && (!cut || start.size() == 1024));
        }
        // A tested archive takes one more member and still reads (the Gateway's index member).
        if (zip.test(16 * kMaxMember)) {
            const QByteArray indexed = zipDataWithMember(bytes, {"fuzz.idx", "index text"});
            if (!indexed.isEmpty()) {
                ZipReader again;
                VX_FUZZ_CHECK(again.openData(indexed));
                VX_FUZZ_CHECK(again.read("fuzz.idx").value_or(QByteArray()) == "index text");
            }
        }

        const QString root = vxfuzz::sandbox().path("zip");
        QDir(root).removeRecursively();
        const QString out = root + "/out";
        QDir().mkpath(out);
        zip.extractAll(out, kMaxMember);
        for (const QString& f : filesBelow(root))
            VX_FUZZ_CHECK(f == out || f.startsWith(out + '/'));
    }

    // The same bytes as a file: the forms that open by path.
    const QString path = vxfuzz::writeScratch("file/package.KV", bytes);
    if (testZipFile(path))
        readZipComment(path);
    return 0;
}

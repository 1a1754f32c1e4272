#pragma once
// What the PDF tools of the system say about a file the tests wrote.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vxtest {

// Standard output of a program, after it ended (at most 60 s).
inline QString runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One field of pdfinfo's report ("Title", "Pages", "Page size", ...); empty when missing.
inline QString pdfInfoField(const QString& pdf, const QString& field) {
    for (const QString& line : runProgram(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n')))
        if (line.startsWith(field + QLatin1Char(':')))
            return line.mid(field.size() + 1).trimmed();
    return QString();
}

} // namespace vxtest

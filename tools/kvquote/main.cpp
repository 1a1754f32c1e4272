// kvquote: a ".QTE" quote file as JSON and back, and rendered as the quote window puts it out.
//   kvquote dump FILE.QTE                      prints the file as JSON (texts as stored)
//   kvquote write FILE.QTE [--save-as] [--lossy] < JSON
//                                              writes the file as "Save Quote" does ("Save Quote As...");
//                                              characters without a Windows-1252 byte refuse the
//                                              write unless --lossy writes them as "?"
//   kvquote render FILE.QTE (--html OUT | --pdf OUT | --jpg OUT) [--template FILE] [--company TEXT]
//                  [--date YYYY-MM-DD]
//   kvquote xls FILE.QTE OUT [--template FILE] [--company TEXT] [--date YYYY-MM-DD]
//   kvquote rtf FILE.QTE OUT [--template FILE] [--company TEXT] [--date YYYY-MM-DD]
//                                             the Excel and Word exports (default templates unless given)
//   kvquote templates DIR                      writes the two default office templates into DIR
// The JSON is checked whole before anything is written; a render that fails leaves nothing under
// OUT. Exit 0; 1 bad input or failure; 2 bad use.
#include "common/RegUtils.h"
#include "platform/AtomicFile.h"
#include "platform/SpecialFolders.h"
#include "viewer/quotes/CompanyInfo.h"
#include "viewer/quotes/QuoteExcelExport.h"
#include "viewer/quotes/QuoteExportData.h"
#include "viewer/quotes/QuoteFile.h"
#include "viewer/quotes/QuoteOfficeTemplates.h"
#include "viewer/quotes/QuoteOutput.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/QuoteWordExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <stdexcept>

using namespace vx::viewer::quotes;

namespace {

// Cap on every input this tool reads (quote files, templates and standard input): 64 × 1024 × 1024
// = 67,108,864 bytes. Each reader checks it before its bytes are taken in whole.
constexpr qint64 kMaxInput = 64LL * 1024 * 1024;

// Prints the text to stderr after the tool's name and returns the code, so callers can write
// `return fail(...)`. Code 2 is used for bad use, 1 for bad input or a failed step.
int fail(int code, const QString& text) {
    std::fprintf(stderr, "kvquote: %s\n", qPrintable(text));
    return code;
}

// Standard input to its end (a pipe hands it over in pieces); false when it passes the cap.
bool readStandardInput(QByteArray& bytes) {
    // Reads in 64 KiB pieces until fread gives 0, which covers both end of input and a read error.
    char buffer[65536];
    while (true) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
        if (n == 0)
            return true;
        // The cap is checked before appending, so the buffer never grows past it. Input of exactly
        // 67,108,864 bytes is accepted; one more byte returns false.
        if (bytes.size() + qint64(n) > kMaxInput)
            return false;
        bytes.append(buffer, qsizetype(n));
    }
}

// A JSON value that is not what the place needs.
struct BadInput : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// JSON key names under "header". Index i pairs with the i-th pointer in headerField, so both lists
// must keep the same order and eight entries, because both loops use the literal 8.
const char* const kHeaderKeys[] = {"template",           "preparedBy", "validFor",  "description",
                                   "salesTaxPercentage", "freight",    "miscLabel", "misc"};

// Gives the address of the i-th header text of q, so one loop serves both reading (toJson) and
// filling (fromJson). i must lie in 0..7; nothing checks it.
QString* headerField(SalesQuote& q, int i) {
    QString* fields[] = {&q.templateName,       &q.preparedBy, &q.validFor,  &q.description,
                         &q.salesTaxPercentage, &q.freight,    &q.miscLabel, &q.misc};
    return fields[i];
}

// Header rows become {"type":"header","label"} and all others become {"type":"item","cells"}.
// These are exactly the shapes fromJson accepts, so dump output can be fed to write.
QJsonObject toJson(const QuoteFile::Content& c) {
    // A local copy, because headerField needs a non-const SalesQuote.
    SalesQuote q = c.quote;
    QJsonObject o;
    o["layout"] = c.oldLayout ? "old" : "new";
    QJsonArray widths;
    for (int w : q.columnWidths)
        widths.append(w);
    o["columnWidths"] = widths;
    o["pdf"] = QJsonObject{{"title", q.pdfTitle}, {"author", q.pdfAuthor}, {"subject", q.pdfSubject}};
    QJsonObject header;
    for (int i = 0; i < 8; ++i)
        header[QLatin1String(kHeaderKeys[i])] = *headerField(q, i);
    o["header"] = header;
    QJsonArray rows;
    for (const QuoteRow& r : q.rows) {
        if (r.header) {
            rows.append(QJsonObject{{"type", "header"}, {"label", r.label}});
            continue;
        }
        QJsonArray cells;
        for (const QString& t : r.cells)
            cells.append(t);
        rows.append(QJsonObject{{"type", "item"}, {"cells", cells}});
    }
    o["rows"] = rows;
    return o;
}

// Throws BadInput naming the path when the key is absent; for example, place "$.pdf" and key
// "title" give "$.pdf.title: missing". A present null is returned and then rejected by text,
// object or array.
QJsonValue member(const QJsonObject& o, const QString& key, const QString& place) {
    if (!o.contains(key))
        throw BadInput((place + "." + key + ": missing").toStdString());
    return o.value(key);
}

QString text(const QJsonValue& v, const QString& place) {
    if (!v.isString())
        throw BadInput((place + ": expected a string").toStdString());
    return v.toString();
}

QJsonObject object(const QJsonValue& v, const QString& place) {
    if (!v.isObject())
        throw BadInput((place + ": expected an object").toStdString());
    return v.toObject();
}

// A size of -1 allows any length; any other size must match exactly. For example, a cells array of
// 5 fails with "expected an array of 6".
QJsonArray array(const QJsonValue& v, const QString& place, qsizetype size = -1) {
    if (!v.isArray() || (size >= 0 && v.toArray().size() != size))
        throw BadInput((place + (size >= 0 ? QString(": expected an array of %1").arg(size) : ": expected an array"))
                           .toStdString());
    return v.toArray();
}

// Builds the quote from the JSON or throws BadInput at the first value that does not fit. Keys it
// does not ask for are ignored. The caller writes nothing until this returns.
SalesQuote fromJson(const QJsonObject& o) {
    SalesQuote q;
    const QString layout = text(member(o, "layout", "$"), "$.layout");
    if (layout != "new" && layout != "old")
        throw BadInput("$.layout: expected \"new\" or \"old\"");
    const QJsonArray widths = array(member(o, "columnWidths", "$"), "$.columnWidths", kQuoteColumns);
    for (int i = 0; i < kQuoteColumns; ++i) {
        const QJsonValue w = widths[i];
        // A width must be a JSON number with a whole, non-negative value: 120 passes, while 120.5
        // fails because it differs from its toInt of 120, and -3 fails the sign test.
        if (!w.isDouble() || w.toDouble() != double(w.toInt()) || w.toInt() < 0)
            throw BadInput(QString("$.columnWidths[%1]: expected a whole number of pixels").arg(i).toStdString());
        q.columnWidths[size_t(i)] = w.toInt();
    }
    const QJsonObject pdf = object(member(o, "pdf", "$"), "$.pdf");
    q.pdfTitle = text(member(pdf, "title", "$.pdf"), "$.pdf.title");
    q.pdfAuthor = text(member(pdf, "author", "$.pdf"), "$.pdf.author");
    q.pdfSubject = text(member(pdf, "subject", "$.pdf"), "$.pdf.subject");
    const QJsonObject header = object(member(o, "header", "$"), "$.header");
    for (int i = 0; i < 8; ++i)
        *headerField(q, i) = text(member(header, QLatin1String(kHeaderKeys[i]), "$.header"),
                                  QStringLiteral("$.header.") + QLatin1String(kHeaderKeys[i]));
    const QJsonArray rows = array(member(o, "rows", "$"), "$.rows");
    // The cap counts header rows as well as item rows.
    if (rows.size() > QuoteFile::kMaxItemRows)
        throw BadInput(QString("$.rows: more than %1 rows").arg(QuoteFile::kMaxItemRows).toStdString());
    // Cleared so the quote holds only the rows from the JSON, whatever a default SalesQuote starts
    // with.
    q.rows.clear();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString place = QString("$.rows[%1]").arg(i);
        const QJsonObject r = object(rows[i], place);
        const QString type = text(member(r, "type", place), place + ".type");
        if (type == "header") {
            q.rows << QuoteRow::headerRow(text(member(r, "label", place), place + ".label"));
        } else if (type == "item") {
            // Each item row needs exactly six string cells, filling row.cells[0] to row.cells[5].
            const QJsonArray cells = array(member(r, "cells", place), place + ".cells", 6);
            QuoteRow row;
            for (int c = 0; c < 6; ++c)
                row.cells[size_t(c)] = text(cells[c], place + QString(".cells[%1]").arg(c));
            q.rows << row;
        } else {
            throw BadInput((place + ".type: expected \"item\" or \"header\"").toStdString());
        }
    }
    // An empty "rows" array still yields a quote with one blank item row.
    if (q.rows.isEmpty())
        q.rows << QuoteRow();
    return q;
}

constexpr const char* kUsage =
    "usage: kvquote dump FILE.QTE | kvquote write FILE.QTE [--save-as] [--lossy] < JSON | "
    "kvquote render FILE.QTE (--html OUT | --pdf OUT | --jpg OUT) [--template FILE] "
    "[--company TEXT] [--date YYYY-MM-DD] | "
    "kvquote (xls | rtf) FILE.QTE OUT [--template FILE] [--company TEXT] [--date YYYY-MM-DD] | "
    "kvquote templates DIR";

// The Viewer's folders: the logo in its application data folder, the templates in its documents
// folder.
QString viewerAppDataDir() {
    // Used when the setting is absent, empty, or when reading it throws.
    const QString fallback = specialFolderPath(vx::SpecialFolder::CommonAppData) + QStringLiteral("/Quelt Varnex/");
    try {
        // The empty section reads the value at the Viewer's key itself, with the fallback as its
        // default.
        const QString dir = vx::ReadRegString(QString(), QStringLiteral("Application Data Directory"), fallback);
        return dir.isEmpty() ? fallback : dir;
    } catch (const std::exception&) {
        return fallback;
    }
}

// args[0] is "render", so the scan starts at 1. Options and FILE may come in any order. A second
// output option, a second positional argument, or an option with no value after it is bad use
// (exit 2).
int render(const QStringList& args) {
    QString quoteFile, kind, out, templateFile, company;
    QDate date = QDate::currentDate();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--html" || a == "--pdf" || a == "--jpg") {
            if (!kind.isEmpty() || i + 1 >= args.size())
                return fail(2, QString::fromUtf8(kUsage));
            // "--pdf" becomes "pdf", which picks the export below.
            kind = a.mid(2);
            out = args[++i];
        } else if (a == "--template" || a == "--company" || a == "--date") {
            if (i + 1 >= args.size())
                return fail(2, QString::fromUtf8(kUsage));
            const QString value = args[++i];
            if (a == "--template") {
                templateFile = value;
            } else if (a == "--company") {
                company = value;
            } else {
                // Only the ISO form is accepted; a malformed or impossible day is bad use.
                date = QDate::fromString(value, Qt::ISODate);
                if (!date.isValid())
                    return fail(2, "--date: expected YYYY-MM-DD, not " + value);
            }
        } else if (a.startsWith("--") || !quoteFile.isEmpty()) {
            return fail(2, QString::fromUtf8(kUsage));
        } else {
            quoteFile = a;
        }
    }
    if (quoteFile.isEmpty() || kind.isEmpty() || out.isEmpty())
        return fail(2, QString::fromUtf8(kUsage));

    QFile f(quoteFile);
    if (!f.open(QIODevice::ReadOnly))
        return fail(1, quoteFile + ": " + f.errorString());
    // The size is checked after opening but before readAll takes the bytes.
    if (f.size() > kMaxInput)
        return fail(1, quoteFile + ": too large for a quote");
    // The system locale is loaded before QuoteMoney is made, and that money's locale is what the
    // reader gets for parsing the file's numbers.
    vx::loadSystemLocale();
    const QuoteMoney money;
    // The result holds either the quote or an error message, which is printed with exit 1.
    auto read = QuoteFile::read(f.readAll(), quoteFile, money.locale(), QString());
    if (auto* message = std::get_if<QString>(&read))
        return fail(1, *message);
    const SalesQuote quote = std::get<SalesQuote>(read);

    QuoteOutput output(viewerAppDataDir(),
                       specialFolderPath(vx::SpecialFolder::Documents) + QStringLiteral("/Quelt Varnex"));
    output.templateFile = templateFile;
    output.companyInfo = company;
    const vx::TDateTime day = vx::fromQDate(date);
    // The output's clock is replaced by one that always returns the chosen day, so the rendered
    // date is --date, or today when it is not given.
    output.Now = [day] { return day; };
    vx::Result result;
    if (kind == "pdf") {
        // Only the PDF export reports progress, and its lines go to stderr.
        vx::LogProgressSink progress([](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
        result = output.exportPdf(quote, money, out, &progress);
    } else if (kind == "html") {
        result = output.exportHtml(quote, money, out);
    } else {
        result = output.exportJpeg(quote, money, out);
    }
    if (!result.ok())
        return fail(1, result.error);
    return 0;
}

// Positions are fixed: args[0] is "xls" or "rtf", args[1] is the quote file, args[2] is OUT, and
// then come option/value pairs. An unknown option, or one with no value after it, is bad use.
int office(const QStringList& args) {
    const bool excel = args[0] == "xls";
    if (args.size() < 3)
        return fail(2, QString::fromUtf8(kUsage));
    const QString quoteFile = args[1], out = args[2];
    QString templateFile, company;
    QDate date = QDate::currentDate();
    for (qsizetype i = 3; i < args.size(); ++i) {
        // Checked before taking the value, so a trailing "--company" with nothing after it returns
        // 2 instead of reading past the end.
        if (i + 1 >= args.size())
            return fail(2, QString::fromUtf8(kUsage));
        const QString& a = args[i];
        const QString value = args[++i];
        if (a == "--template") {
            templateFile = value;
        } else if (a == "--company") {
            company = value;
        } else if (a == "--date") {
            date = QDate::fromString(value, Qt::ISODate);
            if (!date.isValid())
                return fail(2, "--date: expected YYYY-MM-DD, not " + value);
        } else {
            return fail(2, QString::fromUtf8(kUsage));
        }
    }
    // Returns false both when the file cannot be opened and when it passes the cap, so both cases
    // are reported as "cannot be read".
    auto readAll = [](const QString& path, QByteArray& bytes) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxInput)
            return false;
        bytes = f.readAll();
        return true;
    };
    QByteArray quoteBytes, templateBytes;
    if (!readAll(quoteFile, quoteBytes))
        return fail(1, quoteFile + ": cannot be read");
    vx::loadSystemLocale();
    const QuoteMoney money;
    auto read = QuoteFile::read(quoteBytes, quoteFile, money.locale(), QString());
    if (auto* message = std::get_if<QString>(&read))
        return fail(1, *message);
    // With no --template, the template is built in memory from the default logo's JPEG bytes; the
    // workbook also takes the money settings, while the document does not.
    if (templateFile.isEmpty())
        templateBytes =
            excel ? QuoteOfficeTemplates::defaultWorkbook(money, CompanyInfo::jpegBytes(CompanyInfo::defaultLogo(), 90))
                  : QuoteOfficeTemplates::defaultDocument(CompanyInfo::jpegBytes(CompanyInfo::defaultLogo(), 90));
    else if (!readAll(templateFile, templateBytes))
        return fail(1, templateFile + ": cannot be read");
    // Quote, money, company text and day are combined into the data both fills use.
    const QuoteExportData data = QuoteExportData::from(std::get<SalesQuote>(read), money, company, vx::fromQDate(date));
    QByteArray bytes;
    if (excel) {
        auto book = QuoteExcelExport::fill(templateBytes, data);
        if (auto* error = std::get_if<QString>(&book))
            return fail(1, templateFile + ": " + *error);
        bytes = std::get<vx::XlsWorkbook>(book).write();
    } else {
        auto doc = QuoteWordExport::fill(templateBytes, data);
        if (auto* error = std::get_if<QString>(&doc))
            return fail(1, templateFile + ": " + *error);
        bytes = std::get<QByteArray>(doc);
    }
    QString writeError;
    // All output bytes are produced before any file is touched; a fill error returns above, before
    // this write.
    if (!vx::atomicWriteFile(out, bytes, -1, &writeError))
        return fail(1, out + ": " + writeError);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The subcommand is checked in argv before any application object exists, because
    // QT_QPA_PLATFORM must be set before QGuiApplication is constructed.
    const bool office = argc > 1 && (qstrcmp(argv[1], "xls") == 0 || qstrcmp(argv[1], "rtf") == 0);
    const bool templates = argc > 1 && qstrcmp(argv[1], "templates") == 0;
    if (office || templates) {
        // The default logo is drawn with text.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        // The program name is dropped, so args[0] is the subcommand.
        const QStringList args = app.arguments().mid(1);
        if (office)
            return ::office(args);
        // "templates" takes exactly one folder.
        if (args.size() != 2)
            return fail(2, QString::fromUtf8(kUsage));
        // Missing ones only: the logo first, as the quote window puts it in place.
        const QString dir = args[1];
        // Creates DIR and any missing parents.
        QDir().mkpath(dir);
        const QString logo = QDir(dir).filePath(kLogoName);
        if (!QFile::exists(logo))
            vx::atomicWriteFile(logo, CompanyInfo::jpegBytes(CompanyInfo::defaultLogo()));
        if (!QuoteOfficeTemplates::ensure(dir))
            return fail(1, dir + ": the templates could not be written");
        return 0;
    }
    if (argc > 1 && qstrcmp(argv[1], "render") == 0) {
        // Rendering lays out text and images; a tool run from a shell has no display of its own.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return render(app.arguments().mid(1));
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // dump takes exactly one file. parse keeps the layout flag and the texts as stored, which read
    // does not pass on.
    if (args.size() == 2 && args[0] == "dump") {
        QFile f(args[1]);
        if (!f.open(QIODevice::ReadOnly))
            return fail(1, args[1] + ": " + f.errorString());
        if (f.size() > kMaxInput)
            return fail(1, args[1] + ": too large for a quote");
        auto parsed = QuoteFile::parse(f.readAll(), args[1]);
        if (auto* message = std::get_if<QString>(&parsed))
            return fail(1, *message);
        // Indented UTF-8 JSON, written to stdout as raw bytes.
        const QByteArray json =
            QJsonDocument(toJson(std::get<QuoteFile::Content>(parsed))).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "write") {
        bool saveAs = false, lossy = false;
        // Each of --save-as and --lossy may appear once; a repeat or any other argument is bad
        // use.
        for (qsizetype i = 2; i < args.size(); ++i) {
            if (args[i] == "--save-as" && !saveAs)
                saveAs = true;
            else if (args[i] == "--lossy" && !lossy)
                lossy = true;
            else
                return fail(2, QString::fromUtf8(kUsage));
        }
        QByteArray bytes;
        if (!readStandardInput(bytes))
            return fail(1, "stdin: too large");
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        // A JSON syntax error is reported with its byte offset in the input.
        if (error.error != QJsonParseError::NoError)
            return fail(1, QString("stdin: offset %1: %2").arg(error.offset).arg(error.errorString()));
        if (!doc.isObject())
            return fail(1, "$: expected an object");
        // The whole JSON is checked here, before the Windows-1252 check and before any file is
        // written.
        SalesQuote q;
        try {
            q = fromJson(doc.object());
        } catch (const BadInput& e) {
            return fail(1, QString::fromStdString(e.what()));
        }
        // The file is Windows-1252; what it cannot hold is not dropped silently.
        if (const QString lost = QuoteFile::unstorableCharacters(q); !lost.isEmpty() && !lossy)
            return fail(1, args[1] + ": the quote holds characters that a quote file cannot keep: " + lost +
                               " (--lossy writes each as \"?\")");
        // Save and "Save As" are passed to QuoteFile::write as its mode.
        const auto mode = saveAs ? QuoteFile::Mode::SaveAs : QuoteFile::Mode::Save;
        QString writeError;
        // The target is written only after every check above has passed.
        if (!vx::atomicWriteFile(args[1], QuoteFile::write(q, mode), -1, &writeError))
            return fail(1, args[1] + ": " + writeError);
        return 0;
    }
    return fail(2, QString::fromUtf8(kUsage));
}

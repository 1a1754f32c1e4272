#pragma once
// The ".QTE" quote file: the items grid in the grid component's plain-text cell format with twelve
// header rows in front (signature, PDF texts, header fields), Windows-1252, CR LF line ends.
// Line 1 "7," + row count; "cw C,W" per column; then "C,R,text" per non-empty cell. Files of the
// older layout (eight header rows, no signature) still read.
#include "platform/LocaleSource.h"
#include "viewer/quotes/SalesQuote.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace vx::viewer::quotes {

class QuoteFile {
public:
    inline static const QString kSignature = QStringLiteral("Quick Quote Version 6 Format");
    inline static const QString kEmptyCell = QStringLiteral("<Empty Cell>");
    static constexpr int kHeaderRows = 12;
    static constexpr int kOldHeaderRows = 8;
    static constexpr int kMaxItemRows = 10000;
    static constexpr int kMaxColumns = 255;
    // No real quote holds a cell this long; a longer one is cut to it when read.
    static constexpr qsizetype kMaxCellLength = 1024 * 1024;

    enum class Mode {
        Save,  // "Save Quote": empty header-row labels written as "<Empty Cell>"
        SaveAs // "Save Quote As...": nothing written for them
    };
    static QByteArray write(const SalesQuote& quote, Mode mode);

    // The characters of a quote that Windows-1252 has no byte for, each once in the order met; the
    // file keeps its code page for its readers, so a save writes each of them as "?".
    static QString unstorableCharacters(const SalesQuote& quote);
    // The question before such a save, naming them.
    static QString unstorableQuestion(const QString& characters);

    // The message of a file that does not read.
    static QString corruptMessage(const QString& path);
    // The notice of a file whose cells were cut to kMaxCellLength.
    static QString cutCellsMessage(const QString& path, int cells);

    // A file's content with every text as stored: the header fields as written (description with
    // "|", amounts in the writer's locale), header rows detected and their labels as written
    // ("<Empty Cell>" too), the older layout's PDF texts empty.
    struct Content {
        bool oldLayout = false;
        SalesQuote quote;
        int cutCells = 0; // cells longer than kMaxCellLength, cut
    };
    static std::variant<Content, QString> parse(const QByteArray& bytes, const QString& path);
    // The stored texts made ready for the window: amounts re-localised for locale, "|" as line
    // breaks, empty labels, the older layout's author from defaultAuthor.
    static SalesQuote localize(const Content& content, const LocaleValues& locale, const QString& defaultAuthor);

    // Reads a file's bytes into a new quote (file name path, not modified); a file that is not
    // whole and sound gives the message instead. Amounts are re-localised for locale; the older
    // layout takes its PDF author from defaultAuthor.
    // cutCells (when given) receives the number of cells cut to kMaxCellLength.
    static std::variant<SalesQuote, QString> read(const QByteArray& bytes, const QString& path,
                                                  const LocaleValues& locale, const QString& defaultAuthor,
                                                  int* cutCells = nullptr);

    // Cell escapes: CR to TAB, LF to character 8, NUL to character 1 (when the text holds a CR or
    // an LF); reading undoes them when the text holds character 8.
    static QString escapeCell(const QString& text);
    static QString unescapeCell(const QString& text);
};

} // namespace vx::viewer::quotes

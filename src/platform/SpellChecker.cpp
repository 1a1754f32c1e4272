/*
 * Spell checks English text with Hunspell's en_US dictionary, adding the words from the system and
 * user word lists, and keeps auto-correction and replacement pairs read from Windows-1252 text
 * files in one folder. Without the dictionary files the constructor returns early: nothing else is
 * loaded and every word counts as correct. Words and replacements added later go both into memory
 * and, through atomic rewrites, into their files.
 */
#include "platform/SpellChecker.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

#include <hunspell/hunspell.hxx>

Q_LOGGING_CATEGORY(lcSpell, "vx.spell")

namespace vx {

namespace {

// A file that cannot be opened or is larger than 64 MiB gives no words; trimming removes the CR of
// CRLF lines, and empty lines and lines starting with ";" are skipped.
QStringList readWords(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024 * 1024)
        return {};
    QStringList out;
    for (const QString& line : fromCp1252(f.readAll()).split(QLatin1Char('\n'))) {
        const QString w = line.trimmed();
        if (!w.isEmpty() && !w.startsWith(QLatin1Char(';')))
            out << w;
    }
    return out;
}

// Rewrites the whole file atomically with the old content plus the new line, first adding CRLF
// when the old content lacks a final newline; a missing file is created holding the line alone.
bool appendLine(const QString& path, const QString& line) {
    QFile f(path);
    QByteArray old;
    if (f.open(QIODevice::ReadOnly)) {
        old = f.readAll();
        f.close();
        if (!old.isEmpty() && !old.endsWith('\n'))
            old += "\r\n";
    } else if (QFileInfo::exists(path)) {
        return false; // unreadable: never write it over with the new line alone
    }
    return atomicWriteFile(path, old + toCp1252(line) + "\r\n");
}

// The apostrophe counts as part of a word, so "don't" is checked as one word.
bool isWordChar(QChar c) {
    return c.isLetter() || c == QLatin1Char('\'');
}

} // namespace

SpellChecker::SpellChecker(const QString& folder, const QString& user, const QString& systemDictionaries)
    : m_folder(folder), m_user(user) {
    const QString aff = QDir(systemDictionaries).filePath(QStringLiteral("en_US.aff"));
    const QString dic = QDir(systemDictionaries).filePath(QStringLiteral("en_US.dic"));
    if (!QFile::exists(aff) || !QFile::exists(dic)) {
        qCWarning(lcSpell) << "Spell checking is off: no en_US dictionary in" << systemDictionaries;
        return;
    }
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    // The shared word list and the user's own list are added to the dictionary in memory only.
    for (const QString& name : {QStringLiteral("American.adm"), m_user + QStringLiteral(".adu")})
        for (const QString& w : readWords(filePath(name)))
            m_hunspell->add(w.toStdString());

    // Auto-correction: our own file, seeded once from the installer's when only that exists.
    const QString acu = filePath(QStringLiteral("autocurrect.acu"));
    const QString seed = filePath(QStringLiteral("Autocorrect.adu"));
    // The seed is copied only when the auto-correction file does not exist yet, so later edits to
    // it survive.
    if (!QFile::exists(acu) && QFile::exists(seed))
        atomicCopyFile(seed, acu);
    m_autoCorrect = readPairs(acu);
    m_replacements = readPairs(filePath(m_user + QStringLiteral("_sp.adl")));

    const QString cfg = filePath(QStringLiteral("Spell.cfg"));
    // Keys missing from Spell.cfg read as true; without the file both flags keep their initial
    // values.
    if (QFile::exists(cfg)) {
        QSettings s(cfg, QSettings::IniFormat);
        m_liveSpelling = s.value(QStringLiteral("Options/LiveSpelling"), true).toBool();
        m_liveCorrection = s.value(QStringLiteral("Options/LiveCorrection"), true).toBool();
    }
}

SpellChecker::~SpellChecker() = default;

QString SpellChecker::filePath(const QString& name) const {
    if (const auto found = findInFolder(m_folder, name))
        return *found;
    return QDir(m_folder).filePath(name);
}

// "teh = the" gives "teh" mapped to "the". Lines without "=" or starting with "=" are skipped, and
// a later duplicate key replaces the earlier one.
QHash<QString, QString> SpellChecker::readPairs(const QString& path) {
    QHash<QString, QString> out;
    for (const QString& line : readWords(path)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            out.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return out;
}

bool SpellChecker::isCorrect(const QString& word) const {
    // With no dictionary loaded, or for an empty word, nothing is reported as misspelt.
    if (!m_hunspell || word.isEmpty())
        return true;
    return m_hunspell->spell(word.toStdString());
}

// The user's own replacement comes first, then Hunspell's suggestions, with duplicates dropped.
QStringList SpellChecker::suggestions(const QString& word) const {
    QStringList out;
    if (const auto it = m_replacements.find(word); it != m_replacements.end())
        out << *it;
    if (m_hunspell)
        for (const std::string& s : m_hunspell->suggest(word.toStdString()))
            if (!out.contains(QString::fromStdString(s)))
                out << QString::fromStdString(s);
    return out;
}

bool SpellChecker::addToDictionary(const QString& word) {
    // The word is accepted in memory even when writing the file fails; the return value reports
    // only the file.
    if (m_hunspell)
        m_hunspell->add(word.toStdString());
    return appendLine(filePath(m_user + QStringLiteral(".adu")), word);
}

bool SpellChecker::addReplacement(const QString& wrong, const QString& right) {
    m_replacements.insert(wrong, right);
    return appendLine(filePath(m_user + QStringLiteral("_sp.adl")), wrong + QLatin1Char('=') + right);
}

std::optional<QString> SpellChecker::autoCorrection(const QString& word) const {
    // An exact, case-sensitive lookup.
    if (const auto it = m_autoCorrect.find(word); it != m_autoCorrect.end())
        return *it;
    return std::nullopt;
}

std::optional<QString> SpellChecker::correctTyping(const QString& text) const {
    if (!m_liveCorrection || text.isEmpty() || isWordChar(text.back()))
        return std::nullopt;
    qsizetype end = text.size() - 1;
    qsizetype start = end;
    while (start > 0 && isWordChar(text[start - 1]))
        --start;
    const auto fix = autoCorrection(text.mid(start, end - start));
    if (!fix)
        return std::nullopt;
    return text.left(start) + *fix + text.mid(end);
}

QList<std::pair<int, int>> SpellChecker::misspelt(const QString& text) const {
    QList<std::pair<int, int>> out;
    if (!m_hunspell)
        return out;
    // Words start at a letter, never at an apostrophe, and run over letters and apostrophes; each
    // misspelt word gives its start and length in UTF-16 units, so "Hello wrld" gives (6, 4).
    for (qsizetype i = 0; i < text.size();) {
        if (!text[i].isLetter()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && isWordChar(text[j]))
            ++j;
        if (!isCorrect(text.mid(i, j - i)))
            out.append({int(i), int(j - i)});
        i = j;
    }
    return out;
}

} // namespace vx

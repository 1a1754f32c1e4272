#pragma once
// Spell checking on hunspell: the system's en_US dictionary plus the words of "American.adm"; the
// user's own words in "<user>.adu"; the replacements the user chose in "<user>_sp.adl" (offered
// first); auto-correction pairs wrong=right in "autocurrect.acu", seeded from "Autocorrect.adu" when
// only that exists; options in "Spell.cfg". Without the en_US files checking is off.
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Hunspell;

namespace vx {

class SpellChecker {
public:
    // folder: where the dictionaries live (the application data folder); user: the user name.
    SpellChecker(const QString& folder, const QString& user,
                 const QString& systemDictionaries = QStringLiteral("/usr/share/hunspell"));
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    bool enabled() const { return m_hunspell != nullptr; }
    bool liveSpelling() const { return m_liveSpelling; }
    bool liveCorrection() const { return m_liveCorrection; }

    bool isCorrect(const QString& word) const;
    // The user's chosen replacements first, then hunspell's.
    QStringList suggestions(const QString& word) const;
    // "Add to Dictionary": the word is correct from now on and kept in "<user>.adu".
    bool addToDictionary(const QString& word);
    // A replacement the user chose; offered first next time.
    bool addReplacement(const QString& wrong, const QString& right);
    std::optional<QString> autoCorrection(const QString& word) const;
    // Live correction: when text ends with a word followed by a blank or punctuation and that word
    // has an auto-correction, the text with it replaced.
    std::optional<QString> correctTyping(const QString& text) const;

    // Words of a text to mark: start and length of each misspelt word.
    QList<std::pair<int, int>> misspelt(const QString& text) const;

private:
    QString filePath(const QString& name) const;
    static QHash<QString, QString> readPairs(const QString& path);

    QString m_folder, m_user;
    std::unique_ptr<Hunspell> m_hunspell;
    QHash<QString, QString> m_autoCorrect;
    QHash<QString, QString> m_replacements;
    bool m_liveSpelling = true;
    bool m_liveCorrection = true;
};

} // namespace vx

#pragma once
// INI files held wholly in memory whose text may be stored enciphered ("Info.Tavro", the legacy
// settings and statistics files). TCustomIniFile gives the typed readers and writers on top of
// ReadString/WriteString; floats always travel with "." as decimal point, whatever the locale.
#include "BuildSettings.h"

#include "platform/DateTime.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vx {

// Raised by TKVIniFile::UpdateFile when the file cannot be written (or enciphered).
class EIniFileError : public std::runtime_error {
public:
    explicit EIniFileError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString& fileName);
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    QString FileName() const { return m_fileName; }

    // The virtual operations in their fixed slot order.
    virtual QString ReadString(const QString& section, const QString& key, const QString& fallback) const = 0;
    virtual void WriteString(const QString& section, const QString& key, const QString& value) = 0;
    virtual qint32 ReadInteger(const QString& section, const QString& key, qint32 fallback) const;
    virtual void WriteInteger(const QString& section, const QString& key, qint32 value);
    virtual bool ReadBool(const QString& section, const QString& key, bool fallback) const;
    virtual void WriteBool(const QString& section, const QString& key, bool value);
    // Hexadecimal text, two characters a byte, written into the stream at its position.
    virtual int ReadBinaryStream(const QString& section, const QString& key, QIODevice& stream) const;
    virtual TDateTime ReadDate(const QString& section, const QString& key, TDateTime fallback) const;
    virtual TDateTime ReadDateTime(const QString& section, const QString& key, TDateTime fallback) const;
    virtual double ReadFloat(const QString& section, const QString& key, double fallback) const;
    virtual TDateTime ReadTime(const QString& section, const QString& key, TDateTime fallback) const;
    virtual void WriteBinaryStream(const QString& section, const QString& key, QIODevice& stream);
    virtual void WriteDate(const QString& section, const QString& key, TDateTime value);
    virtual void WriteDateTime(const QString& section, const QString& key, TDateTime value);
    virtual void WriteFloat(const QString& section, const QString& key, double value);
    virtual void WriteTime(const QString& section, const QString& key, TDateTime value);
    virtual void ReadSection(const QString& section, QStringList& list) const = 0;
    virtual void ReadSections(QStringList& list) const = 0;
    virtual void ReadSectionValues(const QString& section, QStringList& list) const = 0;
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& key) = 0;

    // True when ReadSection lists at least one key.
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

private:
    QString m_fileName;
};

class TKVIniFile : public TCustomIniFile {
public:
    // Loads the file when it exists. passPhrase: the phrase of enciphered files.
    explicit TKVIniFile(const QString& fileName, const QByteArray& passPhrase = QByteArray(IniPassPhrase));
    // Takes the values from the bytes of a file (the file is not read; UpdateFile writes it).
    enum FromBytes { fromBytes };
    TKVIniFile(const QString& fileName, FromBytes, const QByteArray& bytes,
               const QByteArray& passPhrase = QByteArray(IniPassPhrase));
    ~TKVIniFile() override;

    QString ReadString(const QString& section, const QString& key, const QString& fallback) const override;
    // Line breaks in the value are stored as "/|/" (CR LF pairs, and lone CRs and LFs too, so that no
    // value can start a new line or section); CR and LF are dropped from section and key names.
    void WriteString(const QString& section, const QString& key, const QString& value) override;
    void ReadSection(const QString& section, QStringList& list) const override;
    void ReadSections(QStringList& list) const override;
    void ReadSectionValues(const QString& section, QStringList& list) const override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& key) override;

    void LoadValues();
    // The values of a file's bytes, plain or enciphered (which sets Encrypted).
    void LoadBytes(const QByteArray& bytes);
    // The parser: builds the sections from lines of text.
    void SetStrings(const QStringList& lines);
    // The parser over a whole text, split at CR LF, CR or LF.
    void SetText(const QString& text);
    // The plain text form: "[name]", the lines of the section, an empty line; for every section.
    void GetStrings(QStringList& lines) const;
    // Adds a section at the end; returns its index.
    int AddSection(const QString& name);
    void Clear();
    bool Encrypted() const { return m_encrypted; }
    void SetEncrypted(bool value) { m_encrypted = value; }
    // Writes the file atomically (enciphered when Encrypted); throws EIniFileError on failure and
    // leaves the old file as it was.
    void UpdateFile();

    // The bytes UpdateFile writes.
    QByteArray fileBytes() const;
    // The plain text hidden in the bytes of an enciphered file; nothing when it does not decipher.
    static std::optional<QByteArray> decipherFile(const QByteArray& fileBytes, const QByteArray& passPhrase);
    // An enciphered file's bytes for a plain text.
    static QByteArray encipherFile(const QByteArray& plainText, const QByteArray& passPhrase);

private:
    struct Section {
        QString name;
        QStringList lines;
        mutable QHash<QString, qsizetype> index; // folded key name -> first line
        mutable bool indexed = false;
        qsizetype find(const QString& key) const;
    };
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);

    QByteArray m_passPhrase;
    // The file the values came from when it was found under another letter case: saved back there,
    // so no second file whose name differs only in case appears beside it.
    QString m_loadedPath;
    std::vector<Section> m_sections;
    mutable QHash<QString, size_t> m_sectionIndex;
    mutable bool m_sectionsIndexed = false;
    bool m_encrypted = false;
};

} // namespace vx

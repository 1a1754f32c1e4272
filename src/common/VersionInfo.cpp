#include "common/VersionInfo.h"

#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <deque>

namespace vx {

namespace {

// Built at run time so that the reader's own code holds no copy of a marker.
QByteArray beginMarker() {
    QByteArray m("VARNEX_VERSION_BLOCK");
    m.append("_BEGIN");
    m.append('\0');
    return m;
}

QByteArray endMarker() {
    QByteArray m("VARNEX_VERSION_BLOCK");
    m.append("_END");
    return m;
}

constexpr qsizetype kMaxBlockSize = 16 * 1024;

bool isKey(QByteArrayView key) {
    if (key.isEmpty() || key.size() > 64)
        return false;
    for (char c : key) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Parses one block whose pairs start at `pos`; nothing when it is not well formed.
std::optional<VersionBlockEntries> parseBlock(QByteArrayView data, qsizetype pos) {
    const QByteArray end = endMarker();
    const qsizetype limit = std::min(data.size(), pos + kMaxBlockSize);
    VersionBlockEntries entries;
    auto readText = [&](QByteArrayView& out) {
        const qsizetype nul = data.first(limit).indexOf('\0', pos);
        if (nul < 0)
            return false;
        out = data.sliced(pos, nul - pos);
        pos = nul + 1;
        return true;
    };
    for (;;) {
        QByteArrayView key;
        if (!readText(key))
            return std::nullopt;
        if (key == QByteArrayView(end))
            break;
        QByteArrayView value;
        if (!isKey(key) || !readText(value))
            return std::nullopt;
        entries.append({QString::fromLatin1(key), QString::fromUtf8(value)});
    }
    for (const auto& e : entries) {
        if (e.first == QLatin1String("Translation")) {
            bool ok = false;
            e.second.toUInt(&ok, 16);
            if (ok && e.second.size() == 8)
                return entries;
        }
    }
    return std::nullopt;
}

// Reads an unsigned field of an ELF file; false when it lies outside the data.
bool elfField(QByteArrayView data, qsizetype at, int size, bool bigEndian, quint64& out) {
    if (at < 0 || size > 8 || at > data.size() - size)
        return false;
    out = 0;
    for (int i = 0; i < size; ++i) {
        const quint64 byte = quint8(data[at + (bigEndian ? i : size - 1 - i)]);
        out = (out << 8) | byte;
    }
    return true;
}

enum class ElfLookup { NotElf, NoSection, Found };

// Finds the named section of an ELF file. Every offset is checked against the data, since the
// file may be a download.
ElfLookup elfSection(QByteArrayView data, QByteArrayView name, QByteArrayView& section) {
    if (data.size() < 64 || !data.startsWith("\x7f"
                                             "ELF"))
        return ElfLookup::NotElf;
    const bool is64 = data[4] == 2;
    const bool bigEndian = data[5] == 2;
    if ((data[4] != 1 && data[4] != 2) || (data[5] != 1 && data[5] != 2))
        return ElfLookup::NotElf;
    quint64 shoff, shentsize, shnum, shstrndx;
    if (!elfField(data, is64 ? 0x28 : 0x20, is64 ? 8 : 4, bigEndian, shoff) ||
        !elfField(data, is64 ? 0x3A : 0x2E, 2, bigEndian, shentsize) ||
        !elfField(data, is64 ? 0x3C : 0x30, 2, bigEndian, shnum) ||
        !elfField(data, is64 ? 0x3E : 0x32, 2, bigEndian, shstrndx))
        return ElfLookup::NotElf;
    if (shoff == 0 || shnum == 0 || shstrndx >= shnum || shentsize < (is64 ? 64u : 40u) ||
        shoff > quint64(data.size()) || shnum * shentsize > quint64(data.size()) - shoff)
        return ElfLookup::NotElf;

    auto header = [&](quint64 index, quint64& nameOffset, quint64& offset, quint64& size) {
        const qsizetype at = qsizetype(shoff + index * shentsize);
        return elfField(data, at, 4, bigEndian, nameOffset) &&
               elfField(data, at + (is64 ? 24 : 16), is64 ? 8 : 4, bigEndian, offset) &&
               elfField(data, at + (is64 ? 32 : 20), is64 ? 8 : 4, bigEndian, size) && offset <= quint64(data.size()) &&
               size <= quint64(data.size()) - offset;
    };
    quint64 strName, strOffset, strSize;
    if (!header(shstrndx, strName, strOffset, strSize))
        return ElfLookup::NotElf;
    const QByteArrayView names = data.sliced(qsizetype(strOffset), qsizetype(strSize));
    for (quint64 i = 0; i < shnum; ++i) {
        quint64 nameOffset, offset, size;
        if (!header(i, nameOffset, offset, size) || nameOffset >= quint64(names.size()))
            continue;
        const QByteArrayView rest = names.sliced(qsizetype(nameOffset));
        const qsizetype nul = rest.indexOf('\0');
        if (nul >= 0 && rest.first(nul) == name) {
            section = data.sliced(qsizetype(offset), qsizetype(size));
            return ElfLookup::Found;
        }
    }
    return ElfLookup::NoSection;
}

bool isTranslationValue(QByteArrayView value) {
    const QString text = QString::fromUtf8(value);
    bool ok = false;
    text.toUInt(&ok, 16);
    return ok && text.size() == 8;
}

// The first well-formed block after a begin marker. A block is read as texts ended by NUL bytes,
// and every marker ends with one, so the texts after all markers are the same texts: each is
// judged once (a key or not, the end marker, a translation pair), and a marker's block is parsed
// only when those marks say it is whole. Otherwise a file dense with markers would be read up to
// the block size once per marker.
std::optional<VersionBlockEntries> scanForBlock(QByteArrayView data) {
    const QByteArray begin = beginMarker();
    const QByteArray end = endMarker();
    struct Text {
        qsizetype start;
        qsizetype nul; // data.size() when no NUL ends it
        bool translationKey;
    };
    std::deque<Text> texts;   // the texts read that begin at or after the current block
    qsizetype firstIndex = 0; // the number of texts read before texts.front()
    qsizetype scanned = 0;    // where the next text begins
    // Per parity of the text's number: texts that end a run of pairs read as a key (the end
    // marker or no key), and keys "Translation" followed by a translation value.
    std::deque<qsizetype> stops[2];
    std::deque<qsizetype> translations[2];
    auto readText = [&] {
        if (scanned > data.size())
            return false;
        qsizetype nul = data.indexOf('\0', scanned);
        if (nul < 0)
            nul = data.size();
        const QByteArrayView text = data.sliced(scanned, nul - scanned);
        const qsizetype index = firstIndex + qsizetype(texts.size());
        if (!texts.empty() && texts.back().translationKey && isTranslationValue(text))
            translations[(index - 1) % 2].push_back(index - 1);
        texts.push_back({scanned, nul, text == QByteArrayView("Translation")});
        if (text == QByteArrayView(end) || !isKey(text))
            stops[index % 2].push_back(index);
        scanned = nul + 1;
        return true;
    };
    for (qsizetype at = data.indexOf(begin); at >= 0; at = data.indexOf(begin, at + 1)) {
        const qsizetype pos = at + begin.size();
        const qsizetype limit = std::min(data.size(), pos + kMaxBlockSize);
        if (scanned <= pos) {
            // The texts read so far all lie before this block.
            firstIndex += qsizetype(texts.size());
            texts.clear();
            scanned = pos;
        }
        while (!texts.empty() && texts.front().start < pos) {
            texts.pop_front();
            ++firstIndex;
        }
        for (auto* list : {&stops[0], &stops[1], &translations[0], &translations[1]})
            while (!list->empty() && list->front() < firstIndex)
                list->pop_front();
        const size_t parity = size_t(firstIndex % 2);
        while (stops[parity].empty() && (texts.empty() || texts.back().nul < limit) && readText()) {
        }
        if (stops[parity].empty())
            continue;
        const qsizetype stop = stops[parity].front();
        const Text& last = texts[size_t(stop - firstIndex)];
        const bool whole = last.nul < limit && data.sliced(last.start, last.nul - last.start) == QByteArrayView(end);
        if (!whole || translations[parity].empty() || translations[parity].front() > stop)
            continue;
        if (auto block = parseBlock(data, pos))
            return block;
    }
    return std::nullopt;
}

} // namespace

QByteArray EncodeVersionBlock(const VersionBlockEntries& entries) {
    QByteArray out = beginMarker();
    for (const auto& e : entries) {
        out.append(e.first.toLatin1()).append('\0');
        out.append(e.second.toUtf8()).append('\0');
    }
    out.append(endMarker()).append('\0');
    return out;
}

std::optional<VersionBlockEntries> FindVersionBlock(const QByteArray& bytes) {
    const QByteArrayView data(bytes);
    // A program of ours keeps its block in its own section; only that one counts, so that a
    // program carrying others (the installer) is never read as one of them.
    QByteArrayView section;
    switch (elfSection(data, ".vxversion", section)) {
    case ElfLookup::Found:
        return scanForBlock(section);
    case ElfLookup::NoSection:
        return std::nullopt;
    case ElfLookup::NotElf:
        break;
    }
    return scanForBlock(data);
}

QString VersionLanguageName(unsigned languageId) {
    static const QHash<unsigned, QString> names = {
        {0x0000, QStringLiteral("Language Neutral")},        {0x0407, QStringLiteral("German (Germany)")},
        {0x0409, QStringLiteral("English (United States)")}, {0x040C, QStringLiteral("French (France)")},
        {0x0410, QStringLiteral("Italian (Italy)")},         {0x0411, QStringLiteral("Japanese (Japan)")},
        {0x0413, QStringLiteral("Dutch (Netherlands)")},     {0x0809, QStringLiteral("English (United Kingdom)")},
        {0x0C09, QStringLiteral("English (Australia)")},     {0x0C0A, QStringLiteral("Spanish (Spain)")},
        {0x1009, QStringLiteral("English (Canada)")},
    };
    return names.value(languageId, QStringLiteral("Language Neutral"));
}

TProjInfo::TProjInfo(QObject* owner) : QObject(owner) {}

void TProjInfo::setEXEName(const QString& fileName) {
    const QString native = toNativePath(fileName);
    m_exeName = (!native.isEmpty() && QFileInfo(native).isFile()) ? fileName : QString();
}

const QStringList& TProjInfo::Keys() {
    static const QStringList keys = {
        QStringLiteral("FileVersion"),     QStringLiteral("FileDescription"),  QStringLiteral("LegalCopyright"),
        QStringLiteral("Comments"),        QStringLiteral("CompanyName"),      QStringLiteral("InternalName"),
        QStringLiteral("LegalTrademarks"), QStringLiteral("OriginalFilename"), QStringLiteral("ProductName"),
        QStringLiteral("ProductVersion"),
    };
    return keys;
}

void TProjInfo::Refresh() {
    if (m_exeName.isEmpty())
        return;
    QFile file(toNativePath(m_exeName));
    if (!file.open(QIODevice::ReadOnly))
        return;
    std::optional<VersionBlockEntries> block;
    if (uchar* mapped = file.map(0, file.size())) {
        block = FindVersionBlock(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size()));
        file.unmap(mapped);
    } else {
        block = FindVersionBlock(file.readAll());
    }
    if (!block)
        return;

    QString translation;
    QHash<QString, QString> values;
    for (const auto& [key, value] : *block) {
        if (key == QLatin1String("Translation")) {
            if (translation.isEmpty())
                translation = value.toUpper();
        } else if (!values.contains(key)) {
            values.insert(key, value);
        }
    }
    QStringList list;
    for (const QString& key : Keys()) {
        auto it = values.constFind(key);
        if (it != values.constEnd())
            list.append(key + QLatin1Char('=') + *it);
    }
    if (list.isEmpty())
        return;
    list.append(VersionLanguageName(translation.left(4).toUInt(nullptr, 16)));
    for (int i = 0; i < Keys().size(); ++i)
        m_values[i] = values.value(Keys().at(i));
    m_allItems = list;
}

} // namespace vx

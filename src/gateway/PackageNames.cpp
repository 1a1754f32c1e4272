/*
 * Decides the names of installed packages from a source's record id and screens raw folder
 * listings before any name is decoded. normalisedPackageName picks upper or lower case from the
 * numeric id. PackageNameRules runs it once on a probe name to learn whether and how that source
 * renames. maybeWanted then applies the same rule to raw C strings, so most entries are judged
 * without building a QString.
 */
#include "PackageNames.h"

#include "update/UpdateRunFiles.h"

#include <cstring>

namespace vx::gateway {

// Examples: "Foo.bar.kv" with id "7" gives "FOO.BAR.KV"; with id " 3 " (trimmed to 3) it gives
// "foo.bar.KV"; with id "x" it gives nothing. Only the last dot splits off the extension, and
// ".KV" is always appended in upper case.
std::optional<QString> normalisedPackageName(const QString& fileName, const QString& recordId) {
    bool ok = false;
    const int id = recordId.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    return (id > 6 ? base.toUpper() : base.toLower()) + QStringLiteral(".KV");
}

bool isNormalPackageName(const QString& fileName, bool upper) {
    // Only plain ASCII names are judged here; any other goes through normalisedPackageName.
    const qsizetype size = fileName.size();
    if (size < 3 || !fileName.endsWith(QStringLiteral(".KV")))
        return false;
    // Only the characters before ".KV" are checked; a non-ASCII character, or a letter of the case
    // the id does not ask for, makes the name not normal.
    for (qsizetype i = 0; i < size - 3; ++i) {
        const char16_t c = fileName[i].unicode();
        if (c >= 0x80 || (upper ? (c >= u'a' && c <= u'z') : (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

PackageNameRules::PackageNameRules(const QString& recordId) {
    // The probe "a.kv" becomes "A.KV" exactly when the id asks for upper case, so its first letter
    // gives the case without repeating the id rule.
    const std::optional<QString> probe = normalisedPackageName(QStringLiteral("a.kv"), recordId);
    m_renames = probe.has_value();
    m_upper = probe && probe->startsWith(QLatin1Char('A'));
}

bool PackageNameRules::maybeWanted(const char* name) const {
    if (name[0] == '.')
        return false;
    const size_t size = std::strlen(name);
    // Names with non-ASCII bytes, and names ending ".~kv", are wanted under any rules because the
    // raw test cannot judge them.
    if (rawNameHasNonAscii(name, size) || rawNameEndsWith(name, size, ".~kv"))
        return true;
    if (!rawNameEndsWith(name, size, ".kv"))
        return false;
    if (!m_renames)
        return false;
    // isNormalPackageName on the raw name.
    if (std::strcmp(name + size - 3, ".KV") != 0)
        return true;
    // With upper-case rules, "abc.KV" is wanted because of its lower-case letters, while "ABC.KV"
    // is not.
    for (size_t i = 0; i + 3 < size; ++i)
        if (m_upper ? (name[i] >= 'a' && name[i] <= 'z') : (name[i] >= 'A' && name[i] <= 'Z'))
            return true;
    return false;
}

} // namespace vx::gateway

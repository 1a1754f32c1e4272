/*
 * Loads the ten description and path pairs from the pricing settings into a fixed array, lets the
 * alternate-list dialog edit them in place, and writes all ten back on save. Rows are 1-based and
 * map to array index row - 1. Any edit that takes a file checks it first against the price-list
 * loader's own rules. Moves swap neighbouring entries and removal shifts the rows below up. After
 * saving, the cached price file is deleted from both folders before the caller reloads.
 */
#include "viewer/quotes/AlternateSlots.h"

#include "common/RegUtils.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/PriceListLoader.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx::viewer::quotes {

AlternateSlots AlternateSlots::load() {
    AlternateSlots s;
    for (int n = 1; n <= kSlots; ++n) {
        bestEffort(lcQuotes(), "reading an alternate price list", [&] {
            s.m_slots[size_t(n - 1)] = {
                ReadRegString(kPricingSection, kAlternateDescriptionValue + QString::number(n), QString()),
                ReadRegString(kPricingSection, kAlternateFileValue + QString::number(n), QString())};
        });
    }
    return s;
}

void AlternateSlots::save(const QString& appDataDir, const QString& dataSourcesDir) const {
    for (int n = 1; n <= kSlots; ++n) {
        WriteRegString(kPricingSection, kAlternateDescriptionValue + QString::number(n),
                       m_slots[size_t(n - 1)].description);
        WriteRegString(kPricingSection, kAlternateFileValue + QString::number(n), m_slots[size_t(n - 1)].path);
    }
    // Removing a cache file that does not exist just returns false, which is ignored here.
    QFile::remove(QDir(toNativePath(dataSourcesDir)).filePath(kPriceCacheName));
    QFile::remove(QDir(toNativePath(appDataDir)).filePath(kPriceCacheName));
}

bool AlternateSlots::isValidFile(const QString& path, QString* problem) {
    QString why;
    QFile f(toNativePath(path));
    // The size checks come before readAll, so an empty or oversized file is never read. An empty
    // reason means the file is valid.
    if (!f.open(QIODevice::ReadOnly))
        why = f.errorString();
    else if (f.size() == 0)
        why = QStringLiteral("The file is empty.");
    else if (f.size() > PriceListLoader::kMaxListSize)
        why = QStringLiteral("The file is too large for a price list.");
    else
        why = PriceListLoader::alternateListProblem(f.readAll());
    if (problem)
        *problem = why;
    return why.isEmpty();
}

QString AlternateSlots::invalidFileMessage(const QString& problem) {
    if (problem.isEmpty())
        return kInvalidFile;
    // The reason goes after the text's first paragraph: "...text file." + blank line + problem +
    // blank line + "See the help file...". section(..., 1) keeps everything after the first blank
    // line.
    const QString first = kInvalidFile.section(QStringLiteral("\r\n\r\n"), 0, 0);
    const QString rest = kInvalidFile.section(QStringLiteral("\r\n\r\n"), 1);
    return first + QStringLiteral("\r\n\r\n") + problem + QStringLiteral("\r\n\r\n") + rest;
}

int AlternateSlots::add(const QString& path, QString* problem) {
    int row = 0;
    for (int r = 1; r <= kSlots && row == 0; ++r)
        if (!hasPath(r))
            row = r;
    // When no row is free, the file is not checked and problem is left as it was.
    if (row == 0 || !isValidFile(path, problem))
        return 0;
    // The description is the file name with its extension but without its folder.
    m_slots[size_t(row - 1)] = {QFileInfo(path).fileName(), path};
    return row;
}

bool AlternateSlots::modify(int row, const QString& path, QString* problem) {
    if (!hasPath(row) || !isValidFile(path, problem))
        return false;
    // The row keeps its description; only the path changes.
    m_slots[size_t(row - 1)].path = path;
    return true;
}

void AlternateSlots::remove(int row) {
    if (row < 1 || row > kSlots)
        return;
    // For example, remove(3) copies rows 4..10 into 3..9, then clears row 10.
    for (int r = row; r < kSlots; ++r)
        m_slots[size_t(r - 1)] = m_slots[size_t(r)];
    m_slots[kSlots - 1] = AlternateSlot();
}

bool AlternateSlots::moveUp(int row) {
    if (!canUp(row))
        return false;
    std::swap(m_slots[size_t(row - 1)], m_slots[size_t(row - 2)]);
    return true;
}

bool AlternateSlots::moveDown(int row) {
    // canDown(0) tests row 1, which can have a path. Without row < 1, index -1 would be swapped.
    if (!canDown(row) || row < 1)
        return false;
    std::swap(m_slots[size_t(row - 1)], m_slots[size_t(row)]);
    return true;
}

bool AlternateSlots::setDescription(int row, const QString& text) {
    // Only a row without a path may take an empty description.
    if (row < 1 || row > kSlots || (text.isEmpty() && hasPath(row)))
        return false;
    m_slots[size_t(row - 1)].description = text;
    return true;
}

} // namespace vx::viewer::quotes

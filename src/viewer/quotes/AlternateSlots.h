#pragma once
// The ten alternate price-list slots as the alternate-list dialog edits them: a description and a
// path each, filled from the top, with the dialog's button rules and its OK.
#include <QString>

#include <array>

namespace vx::viewer::quotes {

struct AlternateSlot {
    QString description;
    QString path;
    bool operator==(const AlternateSlot& other) const = default;
};

class AlternateSlots {
public:
    static constexpr int kSlots = 10;
    inline static const QString kInvalidFile =
        QStringLiteral("The file selected is not a valid comma seperated text file.\r\n\r\nSee the help file for "
                       "information on the file structure.");

    // The ten slots as stored.
    static AlternateSlots load();
    // OK: writes all ten pairs (empty ones too) and deletes "IPL.PLF" from both folders; the caller
    // then reloads the price lists.
    void save(const QString& appDataDir, const QString& dataSourcesDir) const;

    // Rows are 1 to 10 (slot N in row N).
    const AlternateSlot& slot(int row) const { return m_slots[size_t(row - 1)]; }
    bool hasPath(int row) const { return row >= 1 && row <= kSlots && !slot(row).path.isEmpty(); }

    bool canAdd() const { return !hasPath(kSlots); }
    bool canUp(int row) const { return row > 1 && hasPath(row); }
    bool canDown(int row) const { return hasPath(row + 1); }
    bool canModify(int row) const { return hasPath(row); }
    bool canDelete(int row) const { return hasPath(row); }

    // A file the price-list loader loads whole, with no error; otherwise why not.
    static bool isValidFile(const QString& path, QString* problem = nullptr);
    // The error box for a file that is not valid, with the reason.
    static QString invalidFileMessage(const QString& problem);
    // Adds a valid file in the first row without a path; that row, or 0 (none free, or invalid:
    // problem says why).
    int add(const QString& path, QString* problem = nullptr);
    bool modify(int row, const QString& path, QString* problem = nullptr);
    // Removes a row; the rows below move up and an empty row is appended.
    void remove(int row);
    bool moveUp(int row);
    bool moveDown(int row);
    // A row that has a path keeps its description when the edit would empty it.
    bool setDescription(int row, const QString& text);

private:
    std::array<AlternateSlot, kSlots> m_slots;
};

} // namespace vx::viewer::quotes

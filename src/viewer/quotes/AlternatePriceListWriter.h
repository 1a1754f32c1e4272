#pragma once
// "Add to..." of the price window: adds a part to an alternate price list or replaces the line of
// that part, keeping the file's separator, line ends, code page and every other line as it was
// (a list gains a UTF-8 byte-order mark only when the new line needs it).
#include "platform/LocaleSource.h"
#include "viewer/quotes/NumberText.h"

#include <QString>

namespace vx::viewer::quotes {

class AlternatePriceListWriter {
public:
    inline static const QString kErrorText = QStringLiteral("Unabled to add part number to price list!");

    // The line's part is compared trimmed and without regard to case; a replaced line keeps its own
    // part text. The price is written "$" + the amount with "." and no grouping in `decimals`
    // decimals. The file is replaced atomically; false leaves it untouched.
    static bool addPart(const QString& path, const QString& part, const QString& description, const Decimal& price,
                        int decimals, QString* error = nullptr);

    // Registers a new list in the first slot whose description is empty (description: the file
    // name without folder and extension); the slot number, or 0 when none is free.
    static int registerNewList(const QString& path);
};

} // namespace vx::viewer::quotes

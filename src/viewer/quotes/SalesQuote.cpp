/*
 * Builds and tests quote rows. item() fills the six cells in column order and headerRow() sets
 * only the flag and the label. isEmpty() judges a header row by its label alone and an item row by
 * all six cells.
 */
#include "viewer/quotes/SalesQuote.h"

namespace vx::viewer::quotes {

bool QuoteRow::isEmpty() const {
    if (header)
        return label.isEmpty();
    for (const QString& c : cells)
        if (!c.isEmpty())
            return false;
    return true;
}

QuoteRow QuoteRow::item(const QString& quantity, const QString& sku, const QString& description, const QString& price,
                        const QString& discount, const QString& total) {
    QuoteRow r;
    r.cells = {quantity, sku, description, price, discount, total};
    return r;
}

QuoteRow QuoteRow::headerRow(const QString& label) {
    QuoteRow r;
    r.header = true;
    r.label = label;
    return r;
}

} // namespace vx::viewer::quotes

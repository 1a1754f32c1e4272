#pragma once
// "Additional Pricing Data": the ten alternate price-list slots, a name and a file each.
#include "viewer/quotes/AlternateSlots.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTableWidget;

namespace vx::viewer::quotes {

class TAdditionalPricingForm : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        QString appDataDir, dataSourcesDir;
        std::function<void()> reload; // loads the price lists again after OK
        // The file dialog; tests answer it. Empty: cancelled.
        std::function<QString(const QString& startPath)> chooseFile;
    };
    explicit TAdditionalPricingForm(Setup setup, QWidget* parent = nullptr);

    QTableWidget* PricingGrid() const { return m_grid; }
    QPushButton* button(const QString& name) const;
    const AlternateSlots& alternateSlots() const { return m_slots; }
    int currentSlot() const;
    void selectSlot(int row);

    void addClick();
    void modifyClick();
    void deleteClick();
    void upClick();
    void downClick();
    void accept() override;

private:
    void showSlots();
    void updateButtons();
    QString chooseFile(const QString& start);

    Setup m_setup;
    AlternateSlots m_slots;
    QTableWidget* m_grid;
    QPushButton *m_add, *m_delete, *m_modify, *m_up, *m_down;
    bool m_showing = false;
};

} // namespace vx::viewer::quotes

#pragma once
// The file subscriptions of one data source (its manifest as a tree of ticks) and the small
// dialog that ticks the retired products by their retirement date.
#include "catalog/QueltTree.h"
#include "platform/DateTime.h"

#include <QDialog>

#include <functional>
#include <optional>

class QDateEdit;
class QLabel;
class QPushButton;

namespace vx {
class TDCTreeWidget;
}

namespace vx::viewer {

class UpdateSettingsModel;

class TAutoSubsribeForm : public QDialog {
    Q_OBJECT
public:
    explicit TAutoSubsribeForm(TDateTime today, QWidget* parent = nullptr);
    QDateEdit* edtKeepRetiredAfter;
    QLabel* InstructionMsg;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    void setDate(TDateTime date);
    TDateTime date() const;
    void edtKeepRetiredAfterChange();

private:
    TDateTime m_today;
};

class TSubscriptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TSubscriptionsForm(QWidget* parent = nullptr);

    TQueltTree Manifest;
    TDCTreeWidget* Tree;
    QPushButton* btnSelectAll;
    QPushButton* btnDeselectAll;
    QPushButton* btnByDate;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // The clock and the date dialog (replaceable in tests): the chosen date, nothing on Cancel.
    std::function<TDateTime()> today;
    std::function<std::optional<TDateTime>(TDateTime start)> askDate;

    void btnSelectAllClick();
    void btnDeselectAllClick();
    void btnByDateClick();
    void TreeExpanded(TDCTreeNode* node);
    // The tree's hint for the node under the mouse.
    void TreeMouseOver(TDCTreeNode* node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDCTreeNode* m_hintNode = nullptr;
};

// "File Subscriptions..." for a source of the update settings: true when OK changed them.
// prepare: called with the dialog before it shows (tests drive it there); empty: nothing.
bool EditSubscriptions(QWidget* parent, UpdateSettingsModel& model, TDCTreeNode* source, bool largerFonts,
                       const std::function<void(TSubscriptionsForm&)>& prepare = {});

} // namespace vx::viewer

#pragma once
// The file-subscription dialog of all three programs: one data source's manifest as a tree of
// ticks. The Viewer's variant ticks the retired products by date through a small date dialog;
// the Gateway's and Setup's variant carries the keep-retired choice and its date. The dialog
// neither loads nor saves files: its callers hand it the manifest and take the ticks back.
#include "catalog/QueltTree.h"
#include "platform/DateTime.h"
#include "update/SubscriptionRules.h"

#include <QDialog>

#include <functional>
#include <optional>

class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSizeGrip;

namespace vx {

class TDCTreeWidget;

// The Viewer's "Select Retired Products by Date".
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
    enum class Variant {
        RetiredByDate, // the Viewer's: "Select Retired Products by &Date..."
        KeepRetired,   // the Gateway's and Setup's: keep retired products since a date, or not at all
    };
    explicit TSubscriptionsForm(Variant variant, QWidget* parent = nullptr);
    ~TSubscriptionsForm() override;

    TQueltTree Manifest;
    TDCTreeWidget* Tree;
    QPushButton* CheckAllBtn;
    QPushButton* UncheckAllBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // RetiredByDate only (null otherwise).
    QPushButton* btnByDate = nullptr;
    // KeepRetired only (null otherwise).
    QRadioButton* chkDoKeepRetiredProducts = nullptr;
    QDateEdit* edtKeepRetiredAfter = nullptr;
    QLabel* Label3 = nullptr;
    QRadioButton* chkDoNotKeepRetiredProducts = nullptr;
    QSizeGrip* SizingCorner = nullptr;

    // RetiredByDate: the clock and the date dialog (replaceable in tests): the chosen date,
    // nothing on Cancel.
    std::function<TDateTime()> today;
    std::function<std::optional<TDateTime>(TDateTime start)> askDate;

    // KeepRetired: the radio buttons and the picker from a choice (the caller's step 3).
    void setChoice(const SubscriptionChoice& choice);
    SubscriptionChoice choice() const;

    void CheckAllBtnClick();
    void UncheckAllBtnClick();
    void btnByDateClick();
    void chkDoNotKeepRetiredProductsClick();
    void chkDoKeepRetiredProductsClick();
    void edtKeepRetiredAfterChange();
    void TreeCheckClick(TDCTreeNode* node);
    void TreeExpanded(TDCTreeNode* node);
    // The tree's hint for the node under the mouse (RetiredByDate).
    void TreeMouseOver(TDCTreeNode* node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildRetiredByDate();
    void buildKeepRetired();
    void selectKeep(bool keep);

    Variant m_variant;
    bool m_filling = false;
    TDCTreeNode* m_hintNode = nullptr;
};

struct SubscriptionFormOptions {
    // Gives the dialog's tree its starting ticks and turns propagation on; empty: the Gateway's way
    // (SubscriptionRules::takeTicks).
    std::function<void(TQueltTree& tree)> tick;
    // Centred over the parent (Setup) instead of the screen (Gateway).
    bool centreOnParent = false;
    // Called with the dialog before it shows (a skin, tests); may be empty.
    std::function<void(TSubscriptionsForm&)> prepare;
};

// The KeepRetired dialog, shown modally over a copy of manifest. On OK every node's Subscribe_To
// in manifest becomes whether its tick is ticked or partly ticked, the tree is collapsed, and the
// choice comes back; Cancel, Esc or closing leaves manifest as it was and gives nothing.
std::optional<SubscriptionChoice> EditFileSubscriptions(QWidget* parent, const QString& caption, TQueltTree& manifest,
                                                        const SubscriptionChoice& start,
                                                        const SubscriptionFormOptions& options = {});

} // namespace vx

#pragma once
// The file-subscription dialog of the Gateway and Setup: one data source's manifest as a tree of
// ticks, and whether (and since when) the retired products are kept. It neither loads nor saves
// files: EditFileSubscriptions takes the caller's manifest and gives the answer back.
#include "catalog/QueltTree.h"
#include "gateway/GatewaySubscriptions.h"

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
}

namespace vx::gateway {

class TSubscriptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TSubscriptionsForm(QWidget* parent = nullptr);

    TQueltTree Manifest;
    TDCTreeWidget* Tree;
    QPushButton* CheckAllBtn;
    QPushButton* UncheckAllBtn;
    QRadioButton* chkDoKeepRetiredProducts;
    QDateEdit* edtKeepRetiredAfter;
    QLabel* Label3;
    QRadioButton* chkDoNotKeepRetiredProducts;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QSizeGrip* SizingCorner;

    // The radio buttons and the picker from a choice (the caller's step 3).
    void setChoice(const SubscriptionChoice& choice);
    SubscriptionChoice choice() const;

    void CheckAllBtnClick();
    void UncheckAllBtnClick();
    void chkDoNotKeepRetiredProductsClick();
    void chkDoKeepRetiredProductsClick();
    void edtKeepRetiredAfterChange();
    void TreeCheckClick(TDCTreeNode* node);
    void TreeExpanded(TDCTreeNode* node);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void selectKeep(bool keep);
    bool m_filling = false;
};

struct SubscriptionFormOptions {
    // Gives the dialog's tree its starting ticks and turns propagation on; empty: the Gateway's way.
    std::function<void(TQueltTree& tree)> tick;
    // Centred over the parent (Setup) instead of the screen (Gateway).
    bool centreOnParent = false;
    // Called with the dialog before it shows (a skin, tests); may be empty.
    std::function<void(TSubscriptionsForm&)> prepare;
};

// Shows the dialog modally over a copy of manifest. On OK every node's Subscribe_To in manifest
// becomes whether its tick is ticked or partly ticked, the tree is collapsed, and the choice comes
// back; Cancel, Esc or closing leaves manifest as it was and gives nothing.
std::optional<SubscriptionChoice> EditFileSubscriptions(QWidget* parent, const QString& caption, TQueltTree& manifest,
                                                        const SubscriptionChoice& start,
                                                        const SubscriptionFormOptions& options = {});

} // namespace vx::gateway

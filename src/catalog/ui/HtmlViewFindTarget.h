#pragma once
// The find target over a document view: its selection, and for a view scrolled without a
// selection the first character in sight.
#include "catalog/FindBar.h"

namespace vx {

class HtmlView;

class HtmlViewFindTarget : public FindTarget {
public:
    explicit HtmlViewFindTarget(HtmlView* view) : m_view(view) {}
    int SelStart() const override;
    void SetSelStart(int start) override;
    int SelLength() const override;
    QString SelText() const override;
    bool FindNext(const QString& text, bool backward) override;

private:
    HtmlView* m_view;
    int m_setAtScroll = -1; // scroll position when the start was last set
};

} // namespace vx

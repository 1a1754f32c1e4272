#pragma once
// The print preview window: the recorded pages of a document, one or two side by side, with zoom
// and hand tools, page navigation, a go-to-page dialog and a print button.
#include "catalog/DocumentPaginator.h"
#include "viewer/pages/PreviewGeometry.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QWidget;

namespace vx::viewer {

class TPPForm : public QDialog {
    Q_OBJECT
public:
    explicit TPPForm(QWidget* owner = nullptr);
    ~TPPForm() override;

    // Renders the pages of the view under the progress window ("Generating Print Preview...");
    // false when Cancel stopped it.
    bool Prepare(TDocumentPaginator& view);
    // Pages given directly (tests, callers that recorded them).
    void SetPages(TPreviewPages pages);
    // Shows the window modally (tests replace it through OnShowModal).
    void ShowModalPreview();
    // The print button: the owner prints the view (the window is closed first).
    std::function<void()> OnPrint;

    QToolButton *ZoomCursorBut, *HandCursorBut, *OnePageBut, *TwoPageBut, *FitPageBut, *FitWidthBut, *FirstPageBut,
        *PrevPageBut, *NextPageBut, *LastPageBut, *PageNumBut, *PrintBut, *btnClose;
    QComboBox* ZoomBox = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* PagePanel = nullptr;
    QWidget* PagePanel2 = nullptr;
    QLabel* StatusPanels[3] = {};

    int PageIndex() const { return m_index; }
    int PageCount() const { return int(m_pages.Pages.size()); }
    double Zoom() const { return m_zoom; }
    bool TwoPage() const { return m_twoPage; }

    void GoToPage(int index);
    void FirstPageButClick() { GoToPage(0); }
    void PrevPageButClick() { GoToPage(m_index - 1); }
    void NextPageButClick() { GoToPage(m_index + 1); }
    void LastPageButClick() { GoToPage(PreviewLastIndex(PageCount(), m_twoPage)); }
    void OnePageButClick();
    void TwoPageButClick();
    void SetZoomEntry(int entry);
    // The zoom tool on a page point (panel coordinates): left zooms in, right out.
    void ZoomAt(const QPoint& point, bool zoomIn);
    void ScrollBoxResize();
    void PageNumButClick();
    void PrintButClick();

    static inline std::function<void(TPPForm&)> OnShowModal;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateButtons();
    void paintPage(QWidget* box, int index);
    class PageBox;
    QWidget* m_canvas = nullptr;
    QWidget* m_shadow1 = nullptr;
    QWidget* m_shadow2 = nullptr;
    TPreviewPages m_pages;
    int m_index = 0;
    double m_zoom = 1.0;
    bool m_twoPage = false;
    bool m_dragging = false;
    QPoint m_dragOrigin;
};

// "Go to " page dialog.
class TGoPageForm : public QDialog {
    Q_OBJECT
public:
    TGoPageForm(int pageCount, int currentPage, QWidget* owner = nullptr);
    QSpinBox* PageEdit = nullptr;
};

} // namespace vx::viewer

#pragma once
// The loading page shown in the document panel while a large document package opens: a white
// borderless page with a centred panel holding a status line, a bar and a fixed text.
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace vx {

class TKVPanel;

class TProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);
    ~TProgressForm() override;

    // The main window's reference to the current loading page; the page clears it when it goes.
    void SetOwnerReference(TProgressForm** reference) { m_reference = reference; }

    TKVPanel* StatusPanel;
    QLabel* lblStatus;
    QProgressBar* ProgressBar; // the bar (0 to 100); "QProgressBar" would hide the class
    QLabel* Label1;
    QTimer* Timer1;

public slots:
    // Shows the panel and advances the bar by 5, up to its maximum; later ticks come every 50 ms.
    void Timer1Timer();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormDestroy();

    TProgressForm** m_reference = nullptr;
};

} // namespace vx

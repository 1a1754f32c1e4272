#pragma once
// The self-test window "Diagnostics": one status button per check, green or red (yellow for a
// program folder that cannot be written), its result in the hint; a failed check's button opens
// its explanation. Runs once, one second after it opened.
#include "viewer/update/DiagnosticsRun.h"

#include <QDialog>
#include <QList>
#include <QTimer>

#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace vx {
class MessageBoxes;
}

namespace vx::viewer {

class TDiagnosticsForm : public QDialog, private DiagnosticsHost {
    Q_OBJECT
public:
    TDiagnosticsForm(const DiagnosticsContext& context, MessageBoxes* boxes, QWidget* parent = nullptr);
    ~TDiagnosticsForm() override;

    DiagnosticsRun& run() { return *m_run; }
    QToolButton* statusButton(int index) const { return m_buttons.value(index); }
    QLabel* explanationLine() const { return m_explanationLine; }
    bool finished() const { return m_finished; }
    // "Copy Results": the results as text on the clipboard.
    void copyResults();
    // The run at once (the timer's work).
    void StartTimer();

private:
    void checkDone(int index, const DiagnosticCheck& check) override;
    void wait(int ms) override;
    void explain(int index);

    MessageBoxes* m_boxes;
    // Shared with a run under way, which outlives the window when it is destroyed while it waits.
    std::shared_ptr<DiagnosticsRun> m_run;
    QList<QToolButton*> m_buttons;
    QWidget* m_waitPanel = nullptr;
    QLabel* m_explanationLine = nullptr;
    QTimer Start;
    bool m_finished = false;
};

// The menu command and the start-up access check open it the same way (not modal).
TDiagnosticsForm* ShowDiagnostics(QWidget* mainWindow, const DiagnosticsContext& context, MessageBoxes* boxes);

} // namespace vx::viewer

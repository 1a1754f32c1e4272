#pragma once
// The dialogs and other windows the main window's commands open, in one place. The defaults are
// the real windows (each part defines those of its own commands, next to them); a test derives,
// answers or counts the ones it cares about and installs its dialogs on the window.
class QString;
class QWidget;

namespace vx::viewer {

class MainCommands;
class MainQuotes;
class MainSide;

class WindowDialogs {
public:
    virtual ~WindowDialogs() = default;
    // The real windows, shared by every part that has no others installed.
    static WindowDialogs& real();

    // Help - Utilities: the updater download and the CD packager (modal).
    virtual void showUpdaterDownload(MainCommands& commands);
    virtual void showCdPackager(MainCommands& commands);
    // The notice's Cancel: no notice window of its own here.
    virtual void hideNotice() {}

    // The help window (made once), the topic it shows, What's New and the About box.
    virtual void showHelpWindow(MainSide& side);
    virtual void selectHelpTopic(MainSide& side, const QString& topic);
    virtual void showWhatsNew(MainSide& side);
    virtual void showAboutBox(MainSide& side);
    // A dragged item: the file offered to the desktop's drag and drop, and the shown document
    // saved as a PDF without asking (cancelled: the export was cancelled rather than failed).
    virtual void dragSource(QWidget* window, const QString& file);
    virtual bool exportDocumentToPdf(MainSide& side, const QString& path, bool& cancelled);

    // The price window for a part number, and the quote window's file dialogs (the file chosen,
    // or empty).
    virtual void showPriceWindow(MainQuotes& quotes, const QString& partNumber);
    virtual QString quoteFileDialog(QWidget* parent, bool save, const QString& folder);

    // The two "Check For Updates" questions.
    virtual bool confirmManualUpdate(QWidget* window);
    virtual bool askScheduledUpdate(QWidget* window, const QString& text);
};

} // namespace vx::viewer

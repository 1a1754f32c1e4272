#pragma once
// What the Viewer takes from its surroundings: server addresses, the signing key, the waits, the
// message boxes and the windows of pieces built elsewhere. The program fills it from its build
// settings; tests replace any part.
#include "common/MessageBoxes.h"
#include "update/UpdateEngine.h"
#include "viewer/main/PrinterEnvironment.h"

#include <QString>
#include <Qt>

#include <functional>

class QDialog;

namespace vx::viewer {

struct ViewerEnvironment {
    QString updateServerHost;     // empty: the build setting
    QString statisticsServerHost; // empty: the build setting
    QString signingPublicKey;     // hex; empty: the build setting
    QString programFile;          // whose version block counts; empty: the running program
    QString crashReportRecipient; // empty: the build setting
    Waiter waiter;                // empty: waits that keep the event loop running
    MessageBoxes* messages = nullptr;

    // Windows and runs of other pieces; each may stay empty (nothing happens).
    std::function<void()> openDiagnostics;
    std::function<void()> runUninstall;
    std::function<void(const QString& sourceId, const QString& itemId)> goToItem;
    std::function<void()> schedulerTick;
    std::function<void(const QString& url)> openMailClient;
    // Opens an address in the default browser; false when the shell failed. Empty: the desktop's.
    std::function<bool(const QString& url)> openUrl;

    // Seams of the catalogue's neighbours (search highlights, favourites, pop-outs,
    // announcements); each may stay empty.
    std::function<void()> clearSearchHighlights;
    std::function<void(const QString& sourceName)> loadFavorites;
    std::function<void()> showAnnouncement;
    std::function<void(const QString& recordId)> openPopout;
    std::function<void()> openUpdateSettings;

    // Runs a modal dialog and gives its result (tests answer it). Empty: the dialog runs itself.
    std::function<int(QDialog& dialog)> runDialog;
    // The keys held (tests replace the keyboard's). Empty: the keyboard's.
    std::function<Qt::KeyboardModifiers()> keyboardModifiers;

    // Printers, the print and save dialogs, the help window's view.
    PrinterEnvironment printers;

    void wait(int ms) const;
};

} // namespace vx::viewer

/*
 * Supplies the shared helpers for the page tests. RecordingHost plays the main window: it stores
 * every request the pages make in public lists and answers their queries from public fields, which
 * each test sets before acting. waitMs and waitFor spin a local event loop, so timers, queued
 * clicks and thumbnail loads can make progress between checks. jpeg makes in-memory pictures, and
 * writePhotoPackage packs them into the zip layout the pages read. screenshot saves a widget's
 * rendering under VX_SCREENSHOTS.
 */
#pragma once
// Fixtures of the folder and photo page tests: a host that records what the pages ask of the main
// window, a generated catalogue, hand-made photo packages, waits and screenshots.
#include "CatalogGenerator.h"
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "common/MessageBoxes.h"
#include "platform/ImageList.h"
#include "platform/ZipArchive.h"
#include "viewer/pages/PageHost.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vxtest {

struct RecordingHost : vx::viewer::PageHost {
    QString sourceDir, docs;
    vx::TImageList icons{48, 48};
    QStringList statusTexts;
    QList<int> selected;
    QList<bool> repositionStates;
    int folderActivations = 0;
    QList<bool> photoActivations;
    QString saveAnswer;
    int saveFilter = 1;
    QList<SaveFileQuestion> asked;
    QStringList exports;
    QRect mainFrame{100, 100, 1000, 700};
    vx::RecordingMessageBoxes boxes;
    // formTransitions and mayTakeHoverFocus return these two flags, so tests flip them to steer
    // the page.
    bool transitions = false;
    bool hoverFocus = true;

    vx::MessageBoxes* messages() override { return &boxes; }
    void setStatusText(const QString& text) override { statusTexts << text; }
    QString sourceFolder() override { return sourceDir; }
    QString documentsDir() override { return docs; }
    const vx::TImageList* buttonIcons() override { return &icons; }
    bool formTransitions() override { return transitions; }
    bool mayTakeHoverFocus() override { return hoverFocus; }
    void selectNodeFromPage(int index) override { selected << index; }
    void folderPageActivated() override { ++folderActivations; }
    void photoPageActivated(bool print) override { photoActivations << print; }
    void setRepositionEnabled(bool on) override { repositionStates << on; }
    // Records the question, writes saveFilter through filter and returns saveAnswer, so a test
    // sets both before it triggers a save.
    QString askSaveFileName(const SaveFileQuestion& q, int* filter) override {
        asked << q;
        *filter = saveFilter;
        return saveAnswer;
    }
    void logExport(const QString& name) override { exports << name; }
    QRect mainWindowFrame() override { return mainFrame; }
    QString legalCopyright() override { return QStringLiteral("Copyright (c) Quelt Computers"); }
    QString productVersion() override { return QStringLiteral("7.40"); }

    RecordingHost() {
        // Distinct flat icons: 0 folder, 1 document, 2 retired, 3 photo.
        const QColor colours[] = {QColor(230, 190, 60), QColor(60, 120, 220), QColor(150, 150, 150),
                                  QColor(40, 170, 90)};
        // Added in this order, the images take indexes 0 to 3 of the list, matching the comment
        // above.
        for (const QColor& c : colours) {
            QImage img(48, 48, QImage::Format_ARGB32);
            img.fill(c);
            icons.Add(img);
        }
    }
};

inline void waitMs(int ms) {
    // The loop quits from a single-shot timer, so queued events and other timers keep running for
    // ms milliseconds.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    // Polls done every 5 ms and returns false once more than ms milliseconds (10 s by default)
    // pass without it holding.
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        waitMs(5);
    }
    return true;
}

inline QByteArray jpeg(int w, int h, const QColor& colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    // The pen width is a fortieth of the picture width, with a minimum of 1: 640 gives 16 and 42
    // gives 1.
    p.setPen(QPen(Qt::white, std::max(1, w / 40)));
    p.drawEllipse(QRect(w / 6, h / 6, w * 2 / 3, h * 2 / 3));
    p.end();
    QByteArray data;
    QBuffer b(&data);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return data;
}

// A photo package as the catalogue holds them; without42/without266 leave a thumbnail out.
inline void writePhotoPackage(const QString& folder, const QString& stem, const QColor& colour, bool with42 = true,
                              bool with266 = true) {
    // The main picture is always 640 x 480; the optional members are 42 x 42 and 266 x 200, named
    // by a suffix on the stem. The package is written to folder + stem + ".KV", so folder must end
    // in a separator.
    QList<vx::ZipMember> members{{stem + ".jpg", jpeg(640, 480, colour), true, {}}};
    if (with42)
        members << vx::ZipMember{stem + "_42.jpg", jpeg(42, 42, colour), true, {}};
    if (with266)
        members << vx::ZipMember{stem + "_266.jpg", jpeg(266, 200, colour), true, {}};
    QString error;
    ASSERT_TRUE(vx::writeZipFile(folder + stem + ".KV", members, "06292012.1", &error)) << error.toStdString();
}

inline void screenshot(QWidget* w, const QString& name) {
    QDir().mkpath(VX_SCREENSHOTS);
    // A short wait lets pending paint events run before the widget is grabbed.
    waitMs(30);
    EXPECT_TRUE(w->grab().save(QString(VX_SCREENSHOTS) + "/" + name));
}

} // namespace vxtest

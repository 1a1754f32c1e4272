#pragma once
// The floating notice panel of the main window (`MessageWindow`): a heading bar, the text, a
// picture and the buttons "Close", "Run Updater" and "More Information". It shows the
// discontinuation notice, the announcement and the notices after a run; texts from the server
// are shown as plain text and the link opens only web addresses.
#include "viewer/update/InfoFile.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace vx::viewer {

class TNoticePanel : public QWidget {
    Q_OBJECT
public:
    explicit TNoticePanel(QWidget* parent = nullptr);

    // Fills the panel (the caller places and shows it).
    void ShowDiscontinued(const TInfoFile& info);
    void ShowAnnouncement(const TInfoFile& info);
    void ShowRunNotice(RunNotice notice);
    // Places the panel 15 px from the right and 35 px from the bottom of an area of that size.
    void PlaceIn(const QSize& clientArea);

    QLabel* msgHeading;
    QLabel* MsgContent;
    QLabel* MessageGirl;
    QPushButton* btnCancel;
    QPushButton* btnRunUpdater;
    QPushButton* MoreInformationBtn;
    QString MoreInformation; // the link's address

    // Opens an address with the desktop; tests replace it.
    std::function<void(const QString&)> openLink;
    // "Run Updater": the main window closes and starts the updater.
    std::function<void()> onRunUpdater;

    void MoreInformationBtnClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setText(const QString& text);
    void layoutAnnouncement();
    bool m_announcement = false;
};

} // namespace vx::viewer

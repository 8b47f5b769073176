#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

// The record that fills one popup. Texts are cut to their field lengths by
// Clipped(); a popup copies the record whole, so the caller's copy may go.

// The only request kind; the caller hears back only for this one.
inline constexpr quint32 MsgFormRequest = 1025;

struct tagHyMsgFormInfo {
    // Field lengths in characters.
    static constexpr int CaptionLength = 30;
    static constexpr int TitleLength = 50;
    static constexpr int ContentLength = 255;
    static constexpr int UrlLength = 100;
    static constexpr int ButtonLength = 10;

    quint32 Msg = 0;
    QString sCaption;
    QString sTitle;
    QString sContent;
    QString sUrl;
    QString sConfirm;
    QString sCancel;
    quint8 ContentAlign = 0;     // carried, never applied: the content centres when it fits
    quint8 ContentLayout = 1;    // 0 top, 1 centre, 2 bottom
    quint8 ContentFontSize = 0;  // points; 0 keeps the form's
    qint32 ContentFontColor = 0; // BGR colour number; 0 or less keeps the form's
    quint16 TimerInterval = 1000;
    quint16 CountDown = 0;          // steps; 0 for none
    quint8 RespondMode = 0;         // 0 no buttons, 1 Cancel, 2 Confirm and Cancel
    QPointer<QObject> CallerHandle; // cleared when the caller goes
    qint32 SendToCaller = 0;
    bool Canceled = false;

    tagHyMsgFormInfo Clipped() const;
};

// The record ShowMsgForm sends: caption from the application name, centred
// content at 9 points, no countdown unless asked, buttons and caller only for
// mode 2 (the caller then hears 99, the update check).
tagHyMsgFormInfo MakeMsgFormInfo(int respondMode, const QString& title, int countDown, const QString& url,
                                 const QString& content, const QString& appName, int langId, QObject* caller);

// A Windows colour number (0x00BBGGRR) as "#rrggbb"; empty for 0 or less.
QString ColorName(qint64 number);

// Where popup `slot` (0 to 4) stands: from the bottom right of the screen, each
// one 50 pixels left of and 30 up from the one before.
QRect MsgFormPlace(int slot, const QRect& screen, const QSize& form);

// How a filled popup is laid out in its 282 x 168 client area.
struct MsgFormLayout {
    static constexpr int FormWidth = 282;
    static constexpr int FormHeight = 168;

    bool titleVisible = false;
    bool confirmVisible = false;
    bool cancelVisible = false;
    QRect confirm;
    QRect cancel;
    QRect content;
    bool contentCentred = false;
    bool handCursor = false;
};

// `contentFits`: the content's width in the form's font is below the label's.
MsgFormLayout LayOutMsgForm(const tagHyMsgFormInfo& info, bool contentFits);

// Whether the user may close the popup from its frame: with Cancel alone, Cancel
// (or the countdown) is the only way out.
inline bool MsgFormClosable(const tagHyMsgFormInfo& info) {
    return info.RespondMode == 0 || info.RespondMode == 2;
}

// "( n )" for a count of 60 or less; empty above, where the label keeps what it had.
QString CountDownText(int count);

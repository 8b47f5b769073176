/*
 * Fills and places the message popups without touching a window. MakeMsgFormInfo builds a record
 * with fixed defaults and returns it clipped, and the other functions each compute one value from
 * plain inputs: a position, a layout, a colour name or a countdown text. No function keeps state,
 * so they may be called in any order.
 */
#include "messages/core/MsgFormInfo.h"

tagHyMsgFormInfo tagHyMsgFormInfo::Clipped() const {
    tagHyMsgFormInfo r = *this;
    r.sCaption.truncate(CaptionLength);
    r.sTitle.truncate(TitleLength);
    r.sContent.truncate(ContentLength);
    r.sUrl.truncate(UrlLength);
    r.sConfirm.truncate(ButtonLength);
    r.sCancel.truncate(ButtonLength);
    return r;
}

tagHyMsgFormInfo MakeMsgFormInfo(int respondMode, const QString& title, int countDown, const QString& url,
                                 const QString& content, const QString& appName, int langId,
                                 QObject* caller) {
    tagHyMsgFormInfo info;
    info.Msg = MsgFormRequest;
    info.sCaption = appName;
    info.sTitle = title;
    info.sContent = content;
    info.sUrl = url;
    info.ContentAlign = 0;
    info.ContentLayout = 1;
    info.ContentFontSize = 9;
    info.ContentFontColor = 0;
    info.TimerInterval = 1000;
    info.CountDown = quint16(qBound(0, countDown, 0xFFFF));
    info.RespondMode = quint8(qBound(0, respondMode, 0xFF));
    info.Canceled = false;
    // Only mode 2 gets button labels and a caller to answer. A langId of 0 takes the first pair of
    // labels; any other value takes OK and Cancel.
    if (respondMode == 2) {
        const bool chinese = langId == 0;
        info.sConfirm = chinese ? QStringLiteral("确 定") : QStringLiteral("OK");
        info.sCancel = chinese ? QStringLiteral("取 消") : QStringLiteral("Cancel");
        info.CallerHandle = caller;
        info.SendToCaller = 99;
    }
    return info.Clipped();
}

QString ColorName(qint64 number) {
    if (number <= 0 || number > 0xFFFFFF)
        return QString();
    // Swaps the outer bytes of the BGR number: 0x123456 gives 0x563412, written "#563412", and
    // 0x0000FF gives "#ff0000". Numbers above 0xFFFFFF also give the empty string.
    const qint64 rgb = ((number & 0xFF) << 16) | (number & 0xFF00) | ((number >> 16) & 0xFF);
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

QRect MsgFormPlace(int slot, const QRect& screen, const QSize& form) {
    // Take a 1920 x 1080 screen at the origin and a 282 x 168 form. Slot 0 then stands at (1628,
    // 877) and slot 1 at (1578, 847).
    const int left = screen.x() + screen.width() - form.width() - 50 * slot - 10;
    const int top = screen.y() + screen.height() - form.height() - 30 * slot - 35;
    return QRect(QPoint(left, top), form);
}

MsgFormLayout LayOutMsgForm(const tagHyMsgFormInfo& info, bool contentFits) {
    MsgFormLayout l;
    l.confirmVisible = info.RespondMode == 2;
    l.cancelVisible = info.RespondMode == 1 || info.RespondMode == 2;
    l.confirm = QRect(64, 120, 70, 23);
    l.cancel =
        l.confirmVisible ? QRect(154, 120, 70, 23) : QRect((MsgFormLayout::FormWidth - 95) / 2, 120, 95, 23);
    l.titleVisible = !info.sTitle.isEmpty();
    if (l.titleVisible)
        l.content = QRect(9, 30, 266, l.cancelVisible ? 77 : 110);
    else
        l.content = QRect(9, 7, 266, l.cancelVisible ? 102 : 135);
    l.contentCentred = contentFits;
    l.handCursor = !info.sUrl.isEmpty();
    return l;
}

QString CountDownText(int count) {
    // A count of 61 or more gives the empty string; 5 gives "( 5 )".
    if (count > 60)
        return QString();
    return QStringLiteral("( %1 )").arg(count);
}

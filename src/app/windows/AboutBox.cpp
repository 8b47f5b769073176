/*
 * Builds the modal About dialog from a Content record. Every link it shows goes through
 * OpenWebLink, which passes only http or https addresses with a host on to
 * Platform::openOnDesktop. ProgramPicture supplies the 64-pixel picture: the application window
 * icon when one with sizes is set, and a painted note sheet otherwise. The home-page link and
 * Donate appear only when IsPublicWebAddress accepts the server address. The data folder appears
 * only when one is given, and the help link only when an openHelp callback is set.
 */
#include "app/windows/AboutBox.h"

#include "app/HelpPage.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

bool IsWebLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool OpenWebLink(Platform& platform, const QString& link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!IsWebLink(url))
        return false;
    return platform.openOnDesktop(url);
}

QPixmap ProgramPicture(int size) {
    const QIcon icon = QApplication::windowIcon();
    // The icon is used only when it is non-null and reports at least one available size; anything
    // else falls through to the drawing.
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon.pixmap(size, size);
    // A note sheet with a folded corner and three lines of text.
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // Every coordinate is a fraction of the size, so the drawing scales. At size 64 the sheet
    // spans x 9.6 to 54.4 and y 5.12 to 58.88, and the 16-pixel fold cuts the top-right corner
    // starting at x 38.4.
    const qreal fold = s * 0.25;
    QPainterPath sheet;
    sheet.moveTo(s * 0.15, s * 0.08);
    sheet.lineTo(s * 0.85 - fold, s * 0.08);
    sheet.lineTo(s * 0.85, s * 0.08 + fold);
    sheet.lineTo(s * 0.85, s * 0.92);
    sheet.lineTo(s * 0.15, s * 0.92);
    sheet.closeSubpath();
    painter.setPen(QPen(QColor(0x2f, 0x6d, 0xb5), s / 24));
    painter.setBrush(QColor(0xfd, 0xf6, 0xd8));
    painter.drawPath(sheet);
    // The fold triangle is drawn over the sheet with the sheet's pen, so its edges meet the cut
    // corner.
    QPainterPath corner;
    corner.moveTo(s * 0.85 - fold, s * 0.08);
    corner.lineTo(s * 0.85 - fold, s * 0.08 + fold);
    corner.lineTo(s * 0.85, s * 0.08 + fold);
    painter.setBrush(QColor(0xe8, 0xd9, 0x9c));
    painter.drawPath(corner);
    painter.setPen(QPen(QColor(0x2f, 0x6d, 0xb5), s / 20, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 3; ++line) {
        // The lines sit at 45, 60 and 75 percent of the height (28.8, 38.4 and 48 at size 64). The
        // third ends at 55 percent instead of 73, which makes it shorter like a paragraph's last
        // line.
        const qreal y = s * (0.45 + 0.15 * line);
        painter.drawLine(QPointF(s * 0.27, y), QPointF(s * (line == 2 ? 0.55 : 0.73), y));
    }
    return picture;
}

AboutBox::AboutBox(const Content& content, Platform& platform, QWidget* parent)
    : QDialog(parent), FPlatform(platform) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(content.caption);
    setModal(true);
    // The box is not deleted on close, so whoever creates it owns it and must delete it after
    // showing it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgProgram"));
    picture->setPixmap(ProgramPicture(64));
    picture->setFixedSize(64, 64);

    auto* name = new QLabel(content.title, this);
    name->setObjectName(QStringLiteral("lblName"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    auto* version = new QLabel(content.version, this);
    version->setObjectName(QStringLiteral("lblVersion"));

    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("lblHome"));
    link->setTextFormat(Qt::RichText);
    // The same escaped address serves as href and as visible text. The href only marks the link,
    // because the click handler opens the raw address it captured.
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(content.serverAddress.toHtmlEscaped(), content.serverAddress.toHtmlEscaped()));
    // Qt must not open the link itself; activation goes to openLink, which refuses anything that
    // is not a web link.
    link->setOpenExternalLinks(false);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this,
            [this, address = content.serverAddress] { openLink(address); });

    auto* folder = new QLabel(this);
    folder->setObjectName(QStringLiteral("lblDataFolder"));
    folder->setText(content.dataFolderText + QStringLiteral(": ") + QDir::toNativeSeparators(content.dataFolder));
    folder->setWordWrap(true);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // With no data folder the whole line is hidden, its caption text included.
    folder->setVisible(!content.dataFolder.isEmpty());
    auto* help = new QLabel(this);
    help->setObjectName(QStringLiteral("lblLocalHelp"));
    help->setTextFormat(Qt::RichText);
    // The href "help" only marks the link. Activation calls the lambda's own copy of openHelp, and
    // the null check makes an unset callback do nothing.
    help->setText(QStringLiteral("<a href=\"help\">%1</a>").arg(content.helpText.toHtmlEscaped()));
    help->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    help->setVisible(bool(content.openHelp));
    connect(help, &QLabel::linkActivated, this, [open = content.openHelp] {
        if (open)
            open();
    });

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(version);
    texts->addWidget(folder);
    texts->addWidget(help);
    texts->addWidget(link);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);

    auto* donate = new QPushButton(content.donateText, this);
    donate->setObjectName(QStringLiteral("btnDonate"));
    // Donate must not take Enter. Close is the default button, so Enter closes the box.
    donate->setAutoDefault(false);
    // The result of openLink is dropped here, so a refused or failed donation link simply does
    // nothing.
    connect(donate, &QPushButton::clicked, this, [this, target = content.donateLink] { openLink(target); });
    auto* close = new QPushButton(content.closeText, this);
    close->setObjectName(QStringLiteral("btnOk"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The built-in address is a placeholder: no home page or donation link to offer then.
    const bool site = IsPublicWebAddress(content.serverAddress);
    link->setVisible(site);
    donate->setVisible(site);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(donate);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // The minimum width keeps the box readable when the texts are short.
    setMinimumWidth(360);
}

bool AboutBox::openLink(const QString& link) {
    return OpenWebLink(FPlatform, link);
}

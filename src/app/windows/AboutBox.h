#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class Platform;
class QPixmap;

// Links the program opens itself: only web addresses, so that a hand-edited server
// address cannot make it start a file or another program.
bool IsWebLink(const QUrl& url);
// Hands a web link to the desktop; false, without opening anything, for anything else.
bool OpenWebLink(Platform& platform, const QString& link);

// The program picture: the application icon, or a drawn note when there is none.
QPixmap ProgramPicture(int size);

// The About box: picture, name and version, the data folder, the local help and the
// server address as links, Donate and Close. Made for each showing.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    struct Content {
        QString title;         // application title
        QString version;       // program version
        QString serverAddress; // property 17, the home page
        QString donateLink;    // MakeWebLink("donate")
        QString caption;       // text 0/22
        QString donateText;    // text 0/30
        QString closeText;     // text 12/38
        QString dataFolder = {}; // shown, and selectable for copying, when given
        QString dataFolderText = {};
        QString helpText = {}; // the local help's link, shown with openHelp
        std::function<void()> openHelp = {};
    };

    AboutBox(const Content& content, Platform& platform, QWidget* parent = nullptr);

    // Opens a link of the box; false when it was refused or failed.
    bool openLink(const QString& link);

private:
    Platform& FPlatform;
};
